// The statistics page: the count and its report over a store whose elements our own writer
// split into pieces, and the defragmentation of 100,000 records with progress and stop.
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/db_statistics.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/os/fault_file.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "store/include/vaultrin.h"
#include "store/src/testing.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kOk;

constexpr int32_t kRecordType = 0x30000003;

class DBStatisticsTest : public PropertiesTest {
 protected:
  void SetUp() override {
    PropertiesTest::SetUp();
    Eng().HeadData.filePath = path_;
    // The progress is drawn at most every tenth of a second, counted from the last drawing
    // of any run: a run of an earlier test a moment ago must not hide this test's first one.
    Eng().LastDefragRedraw = {};
  }

  // `count` small record elements in one write, each naming its own id as records do; every
  // `grow`-th is then rewritten larger.
  // asOlderBuilds: each grown record keeps its old place and gets a second piece, as older
  // builds left them (a file for the defragmentation to work on); otherwise it moves whole.
  static void MakeRecords(int32_t count, int32_t grow, bool asOlderBuilds = false) {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> lengths(static_cast<size_t>(count), 24);
    for (int32_t i = 0; i < count; ++i) {
      Bytes b;
      b.I32(kRecordType).I32(i).Str("r").Raw(std::vector<uint8_t>(11, 0x41));
      bytes.insert(bytes.end(), b.data().begin(), b.data().end());
    }
    std::vector<int32_t> ids(static_cast<size_t>(count));
    const int32_t ownId = 4;
    ASSERT_EQ(ffCreateEls(bytes.data(), lengths.data(), &count, &ownId, ids.data()), 1);
    if (grow <= 0) return;
    vaultrin::testing::SetGrowthInPieces(asOlderBuilds);
    for (int32_t i = 0; i < count; i += grow) {
      Bytes big;
      big.I32(kRecordType).I32(ids[static_cast<size_t>(i)]).Raw(std::vector<uint8_t>(396, 0x42));
      const bool grown = UpdateRaw(ids[static_cast<size_t>(i)], big.data());
      if (!grown) vaultrin::testing::SetGrowthInPieces(false);
      ASSERT_TRUE(grown);
    }
    vaultrin::testing::SetGrowthInPieces(false);
  }

  void OpenStatPage() {
    dialog_ = std::make_unique<DBProps>();
    dialog_->SetMode("2");
    dialog_->Trigger();
  }
  DBPropsControls& c() { return dialog_->controls(); }

  std::unique_ptr<DBProps> dialog_;
};

TEST_F(DBStatisticsTest, ReportFiguresAndVerdict) {
  struct SizeCase {
    int64_t bytes;
    const char* text;
  };
  for (const SizeCase& k : {SizeCase{1536, "1.5"}, SizeCase{1023, "0.9"}, SizeCase{0, "0.0"},
                            SizeCase{int64_t{5} << 31, "10485760.0"}})
    EXPECT_EQ(KilobyteText(k.bytes), k.text) << k.bytes;

  struct VerdictCase {
    int32_t lastId, elements, lastPieces, middlePieces, verdict;
  };
  const VerdictCase cases[] = {
      {100, 10, 0, 10, 2},   // ratio exactly 1
      {99, 10, 0, 50, 1},    // too few ids
      {1000, 0, 0, 0, 1},    // no element at all: no division
      {1000, 10, 10, 2, 1},  // 0.9
      {1000, 10, 0, 0, 1},
  };
  for (const VerdictCase& k : cases) {
    StoreStatistics s;
    s.lastId = k.lastId;
    s.elements = k.elements;
    s.lastPieces = k.lastPieces;
    s.middlePieces = k.middlePieces;
    EXPECT_EQ(FragmentationVerdict(s), k.verdict) << k.lastId << "/" << k.elements;
  }
}

TEST_F(DBStatisticsTest, TheCountSeesRecordsAndTheirPieces) {
  // Each change on the device as it is saved: the file on the disk waits for the next
  // checkpoint to take the changes, the figures do not.
  const int32_t full = 2;
  ffSetSyncMode(&full);
  const StoreStatistics empty = CountStoreElements({});
  MakeRecords(600, 3);
  const uint32_t storeSize = ffProGetFileSize(nullptr);
  ASSERT_NE(QFileInfo(QString::fromStdString(path_)).size(), int64_t{storeSize}) << "the file on the disk lags";
  OpenStatPage();
  c().StatButt1->click();
  const StoreStatistics s = CountStoreElements({});
  EXPECT_EQ(s.fileSize, storeSize);
  EXPECT_EQ(s.records, empty.records + 600);
  EXPECT_EQ(s.elements, empty.elements + 600);
  // A grown record stays one piece: the 200 grown records add no last piece of their own (the
  // store's filling of the places they left may cut a few large neighbours in two).
  EXPECT_LT(s.lastPieces, empty.lastPieces + 10);
  const QString report = c().StatText->toPlainText();
  EXPECT_TRUE(report.contains(QStringLiteral("%1: %2").arg(txtGet(435, 0)).arg(s.records))) << report.toStdString();
  EXPECT_TRUE(report.startsWith(QStringLiteral("%1: %2 Kb").arg(txtGet(430, 7), QString::fromStdString(KilobyteText(storeSize)))))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("%1: %2").arg(txtGet(430, 4)).arg(s.lastPieces)));
  EXPECT_TRUE(report.contains(QStringLiteral("\n\n12Last ID Number: %1\n\n").arg(s.lastId))) << report.toStdString();
  EXPECT_TRUE(report.endsWith(txtGet(432, FragmentationVerdict(s))));
  EXPECT_TRUE(c().StatButt1->isEnabled());
  // The legend shows the map's colours: three of them, the first that of the element
  // starts at the map's left end.
  QColor legend[3];
  for (int i = 0; i < 3; ++i) {
    auto* swatch = dialog_->findChild<QWidget*>(QStringLiteral("StatSwatch(%1)").arg(i));
    ASSERT_NE(swatch, nullptr) << i;
    legend[i] = swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2);
  }
  EXPECT_NE(legend[0], legend[1]);
  EXPECT_NE(legend[1], legend[2]);
  EXPECT_NE(legend[0], legend[2]);
  const QImage map = c().StatInfo->grab().toImage();
  EXPECT_EQ(map.pixelColor(4, map.height() / 2), legend[0]);
  ui::test::saveGallery(*dialog_, "DBProps", "statistics");

  // Another tab during the count stops it: a message, no report.
  answers_.Add(Answer::Press(kOk));
  dialog_->StatCountClick();  // the page is shown: runs whole
  c().MainTab->setSelectedIndex(1);
  dialog_->StatCountClick();
  EXPECT_TRUE(c().StatText->toPlainText().isEmpty());
  EXPECT_EQ(BoxTexts().back(), txtGet(431, 2));
}

TEST_F(DBStatisticsTest, DefragmentationJoinsThePiecesOf100000RecordsAndCanBeStopped) {
  MakeRecords(100000, 7, true);
  const StoreStatistics before = CountStoreElements({});
  std::vector<std::vector<uint8_t>> samples;
  for (int32_t id = 4990; id < 5010; ++id) samples.push_back(ReadRaw(id));
  ASSERT_GT(before.lastPieces, 0);
  // The database file's size as the store holds it: the file on the disk may lag it.
  const int64_t sizeBefore = ffProGetFileSize(nullptr);
  OpenStatPage();

  // A click on the button while the store works asks it to stop; the file stays as it was.
  int progressCalls = 0;
  Hosts().showDefragProgress = [&](int32_t percent, const std::string& label) {
    ++progressCalls;
    dialog_->DefragProgress(percent, label);
    if (progressCalls == 1) {
      EXPECT_TRUE(dialog_->Defragmenting());
      EXPECT_FALSE(c().OkButt->isVisibleTo(dialog_.get()));
      QTimer::singleShot(0, [this] { c().StatButt2->click(); });
      QCoreApplication::processEvents();
    }
  };
  answers_.Add(Answer::Press(kOk));
  c().StatButt2->click();
  EXPECT_EQ(BoxTexts().back(), txtGet(431, 2));
  EXPECT_FALSE(dialog_->Defragmenting());
  EXPECT_EQ(int64_t{ffProGetFileSize(nullptr)}, sizeBefore);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path_) + ".opt.tmp"));
  EXPECT_EQ(CountStoreElements({}).lastPieces, before.lastPieces);

  // Now to the end: the file is the compacted copy, open again, with every record.
  progressCalls = 0;
  int lastPercent = -1;
  Hosts().showDefragProgress = [&](int32_t percent, const std::string& label) {
    ++progressCalls;
    lastPercent = percent;
    dialog_->DefragProgress(percent, label);
  };
  answers_.Add(Answer::Press(kOk));
  c().StatButt2->click();
  EXPECT_EQ(BoxTexts().back(), txtGet(432, 0));
  EXPECT_GT(progressCalls, 0);
  EXPECT_GE(lastPercent, 0);
  const StoreStatistics after = CountStoreElements({});
  EXPECT_EQ(after.records, before.records);
  EXPECT_EQ(after.elements, before.elements);
  EXPECT_EQ(after.lastPieces + after.middlePieces, 0);
  EXPECT_LT(int64_t{ffProGetFileSize(nullptr)}, sizeBefore);
  EXPECT_EQ(QFileInfo(QString::fromStdString(path_)).size(), int64_t{ffProGetFileSize(nullptr)})
      << "the compacted file is on the disk whole";
  EXPECT_FALSE(c().StatText->toPlainText().isEmpty()) << "a fresh count follows";
  ASSERT_TRUE(Eng().storeOpen());
  for (int32_t id = 4990; id < 5010; ++id) EXPECT_EQ(ReadRaw(id), samples[static_cast<size_t>(id - 4990)]) << id;
  int32_t a = 0, b = 0, cc = 0, version = 0;
  EXPECT_EQ(ffReadHeadBytes(&a, &b, &cc, &version), 1);
  ui::test::saveGallery(*dialog_, "DBProps", "defragmented");
}

// At the default sync setting the last changes wait in the redo log beside the file. When
// the close before the swap cannot write them into the old file (a flush that fails), the log
// is kept for that file; the compacted copy, which holds those changes, takes the path and no
// log of the old file stays beside it.
TEST_F(DBStatisticsTest, ACloseThatFailsBeforeTheSwapLeavesNoRedoLogBesideTheCopy) {
  MakeRecords(300, 3, true);
  const QByteArray sync = qgetenv("QEN_STORE_SYNC");
  qputenv("QEN_STORE_SYNC", "full");
  os::FaultInjectingFileSystem faults(os::DefaultFileSystem());
  Eng().CloseStoreFile();
  vaultrin::testing::SetFileSystem(&faults);
  Eng().OpenStoreFile(path_);
  Bytes changed;
  changed.I32(kRecordType).Raw(std::vector<uint8_t>(30, 0x43));
  ASSERT_TRUE(UpdateRaw(150, changed.data()));  // held by the log, not yet in the file
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path_ + "-redo")));
  // From the last progress on: the copy's own flush goes through, the close's fails.
  Hosts().showDefragProgress = [&](int32_t, const std::string&) { faults.FailSync(2); };
  EXPECT_EQ(DefragmentStore(path_, [](const std::string&) { return int64_t{1} << 40; }), DefragResult::kDone);
  EXPECT_GE(faults.faults(), 1) << "the close failed";
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path_ + "-redo")));
  EXPECT_EQ(ReadRaw(150), std::vector<uint8_t>(changed.data().begin() + 4, changed.data().end()));
  Eng().CloseStoreFile();
  vaultrin::testing::SetFileSystem(nullptr);
  Eng().OpenStoreFile(path_);
  EXPECT_EQ(ReadRaw(150), std::vector<uint8_t>(changed.data().begin() + 4, changed.data().end()));
  EXPECT_EQ(CountStoreElements({}).lastPieces, 0);
  qputenv("QEN_STORE_SYNC", sync);
}

TEST_F(DBStatisticsTest, TooLittleFreeSpaceBesideTheFileChangesNothing) {
  MakeRecords(50, 2);
  const int32_t pieces = CountStoreElements({}).lastPieces;
  // Room for the database as the store holds it (the file on the disk may lag it) is enough.
  const int64_t size = ffProGetFileSize(nullptr);
  std::string asked;
  EXPECT_EQ(DefragmentStore(path_, [&](const std::string& folder) {
              asked = folder;
              return size - 1;
            }),
            DefragResult::kNoSpace);
  EXPECT_EQ(asked, QFileInfo(QString::fromStdString(path_)).absolutePath().toStdString())
      << "the free space of the database's own file system";
  EXPECT_EQ(CountStoreElements({}).lastPieces, pieces);  // the refused copy changed nothing
  EXPECT_EQ(DefragmentStore(path_, [&](const std::string&) { return size; }), DefragResult::kDone);
  EXPECT_EQ(CountStoreElements({}).lastPieces, 0);
}

}  // namespace
}  // namespace qen::test
