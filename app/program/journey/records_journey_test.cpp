// The lodging journey's work on records, walked through the program's own menus and the
// windows they open: a guest's photo attached, the guests sorted, a query made and run, a
// table sheet with group totals. Each step checks what the user sees and what the file then
// holds, read back by the program's tools in processes of their own.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTreeWidget>

#include "app/commands/attachments_window.h"
#include "app/sheets/sort_form.h"
#include "app/engine/attachments.h"
#include "platform/ui/tree_view.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace records_journey_test_detail {

class RecordsJourney : public JourneyTest {
 protected:
  // A new lodging database whose Guests folder is open with a guest of each name.
  void HouseWithGuests(const QString& file, const QStringList& names) {
    NewLodgingDatabase(file);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
    for (const QString& name : names) {
      OnNewRecordWindow("Guest", {{"Name", name}});
      ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
    }
    ASSERT_EQ(c().MainGrid->rowCount(), names.size());
  }

  // The texts of one column of a grid, row by row, as the user sees them (the rows filled
  // as showing them fills them).
  static QStringList ColumnShown(ui::RecordGrid& grid, int32_t fieldId) {
    const int column = grid.columnByKey(QString::number(fieldId));
    if (column < 0) {
      ADD_FAILURE() << "the grid shows no column of field " << fieldId;
      return {};
    }
    grid.fillVisibleRowsNow();
    QStringList shown;
    for (int p = 0; p < grid.rowCount(); ++p) shown << grid.cell(p, column).toString();
    return shown;
  }
};

// A guest's passport photo: Record > Attach files..., the PNG chosen in the file dialog; the
// Attachments menu and the attachment manager show it under its name, the manager saves an
// identical copy, and the file holds the picture's bytes as the store tool reads them.
TEST_F(RecordsJourney, APhotoAttachedThroughTheRecordMenuIsShownAndKeptInTheFile) {
  const QString file = documents_ + QStringLiteral("Pension Zoë.qen");
  HouseWithGuests(file, {QStringLiteral("Zoë Müller")});
  ASSERT_FALSE(HasFatalFailure());
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();

  // A small photo with a name beyond ASCII, in a folder of its own.
  const QString photos = home_ + QStringLiteral("/Fotos/");
  ASSERT_TRUE(QDir().mkpath(photos));
  const QString photo = photos + QStringLiteral("Zoë Pass.png");
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  for (int x = 0; x < 24; ++x) image.setPixelColor(x, x % 16, QColor(250, 200, 20));
  ASSERT_TRUE(image.save(photo, "PNG"));
  QFile source(photo);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();

  OnText(photo);
  ASSERT_TRUE(Choose(QStringLiteral("mnuAddFiles")));
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_photo_attached"));

  // Record > Attachments lists the photo by its name.
  QAction* entry = ActionNamed(QStringLiteral("mnuAtt2(0)"));
  ASSERT_TRUE(Unreachable(entry).isEmpty()) << Unreachable(entry).toStdString() << "; shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(entry->text().remove(QLatin1Char('&')), QStringLiteral("Zoë Pass.png"));

  // Record > Attachments > Attachment manager: the photo listed, a copy saved to a folder.
  const QString copies = home_ + QStringLiteral("/Kopien/");
  ASSERT_TRUE(QDir().mkpath(copies));
  bool managed = false;
  OnModal<AttForm>([&](AttForm& w) {
    managed = true;
    w.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.AttList->ItemCount(), 1);
    QTreeWidgetItem* item = w.AttList->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("Zoë Pass.png"));
    Picture(w, QStringLiteral("AttForm"), QStringLiteral("journey_photo"));
    w.AttList->setCurrentItem(item);
    item->setSelected(true);
    OnText(copies + QStringLiteral("Attaches"));
    Click(w, QStringLiteral("SaveButt"));
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuAttMan")));
  ASSERT_TRUE(managed) << "Record > Attachments > Attachment manager opened no window";
  QFile copy(copies + QStringLiteral("Zoë Pass.png"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "no copy saved as " << copy.fileName().toStdString();
  EXPECT_EQ(copy.readAll(), bytes) << "the saved copy differs from the photo";

  // The file: the guest lists the attachment, whose stored element holds the photo's bytes.
  int32_t stored = 0;
  for (const FileRecord& r : RecordsOnDisk(file)) {
    if (r.form != FormId("Guest") || !r.fields.count(kAttachmentFieldId)) continue;
    const QStringList props = r.fields.at(kAttachmentFieldId).split(QChar(7));
    const qsizetype at = props.indexOf(QStringLiteral("file0id"));
    if (at >= 0) stored = props.value(at + 1).toInt();
  }
  ASSERT_GT(stored, 0) << "the guest in the file lists no attachment";
  const QByteArray element = RunBytes(QCoreApplication::applicationDirPath() + QStringLiteral("/qenstore"),
                                      {QStringLiteral("get"), file, QString::number(stored)});
  EXPECT_TRUE(element.endsWith(bytes)) << "the stored file is not the photo (" << element.size() << " bytes)";
}

// The guest list in order: Folder > Sort..., the name field chosen; the grid shows the
// guests in the program's order of names (letters compared without case, a letter with a
// mark after the plain ones), then Z-A, and a click on a row shows that guest.
TEST_F(RecordsJourney, TheSortCommandOrdersTheGuestsByNameAsTheProgramComparesLetters) {
  const QStringList guests = {QStringLiteral("Zoë Berg"),   QStringLiteral("émile Roux"),  QStringLiteral("Zoe Adler"),
                              QStringLiteral("Åsa Lind"),   QStringLiteral("Mats Öberg"),  QStringLiteral("ada Brunner"),
                              QStringLiteral("Zoey Park"),  QStringLiteral("Iñigo Nuñez"), QStringLiteral("Ölaf Brand")};
  HouseWithGuests(documents_ + QStringLiteral("Sortiert.qen"), guests);
  ASSERT_FALSE(HasFatalFailure());
  const QStringList ascending = {QStringLiteral("ada Brunner"), QStringLiteral("Iñigo Nuñez"), QStringLiteral("Mats Öberg"),
                                 QStringLiteral("Zoe Adler"),   QStringLiteral("Zoey Park"),   QStringLiteral("Zoë Berg"),
                                 QStringLiteral("Åsa Lind"),    QStringLiteral("émile Roux"),  QStringLiteral("Ölaf Brand")};
  QStringList descending = ascending;
  std::reverse(descending.begin(), descending.end());

  struct Case {
    const char* state;
    bool zToA;
    const QStringList& expected;
  };
  const Case cases[] = {{"journey_sort_a_z", false, ascending}, {"journey_sort_z_a", true, descending}};
  for (const Case& sort : cases) {
    SCOPED_TRACE(sort.state);
    bool sorted = false;
    OnModal<SortForm>([&](SortForm& f) {
      sorted = true;
      f.show();
      auto* field = Find<QComboBox>(f, QStringLiteral("SortFieldCombo(0)"));
      ASSERT_NE(field, nullptr);
      ChooseEntry(*field, QStringLiteral("Name"));
      auto* zToA = Find<QCheckBox>(f, QStringLiteral("SortOrderCheck(0)"));
      ASSERT_NE(zToA, nullptr);
      if (zToA->isChecked() != sort.zToA) QTest::mouseClick(zToA, Qt::LeftButton, {}, QPoint(4, zToA->height() / 2));
      EXPECT_EQ(zToA->isChecked(), sort.zToA);
      Picture(f, QStringLiteral("SortForm"), QString::fromLatin1(sort.state));
      Click(f, QStringLiteral("SortButt"));
    });
    ASSERT_TRUE(Choose(QStringLiteral("mnuSort")));
    ASSERT_TRUE(sorted) << "Folder > Sort... opened no sort window";
    EXPECT_EQ(ColumnShown(*c().MainGrid, FieldId("Guest", "Name")), sort.expected);
    Picture(*window_, QStringLiteral("MainForm"), QString::fromLatin1(sort.state));
    // A click on a row shows the guest of that row.
    for (int row : {0, 5, 8}) {
      c().MainGrid->setCurrentRow(row);
      QCoreApplication::processEvents();
      EXPECT_EQ(FieldText("Name"), sort.expected.value(row)) << "row " << row;
    }
  }
}

}  // namespace records_journey_test_detail
}  // namespace qen::test
