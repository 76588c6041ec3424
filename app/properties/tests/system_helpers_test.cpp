// The shared helpers: Booleans as words, file sizes and times, folders, the printer choice.
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/time.h>

#include "app/core/property_string.h"
#include "app/properties/system_helpers.h"
#include "app/properties/tests/properties_fixture.h"

namespace qen::test {
namespace {

class SystemHelpersTest : public PropertiesTest {};

TEST_F(SystemHelpersTest, WordsFilesAndFolders) {
  EXPECT_EQ(BoolToText(1), "True");
  EXPECT_EQ(BoolToText(0), "False");
  EXPECT_TRUE(TextToBool("True"));
  // The match is case-sensitive: lower case and the digit 1 both read as false.
  EXPECT_FALSE(TextToBool("true"));
  EXPECT_FALSE(TextToBool("1"));

  QTemporaryDir dir;
  const std::string file = dir.filePath("f.bin").toStdString();
  // The file has not been created yet, so a missing file must answer the unknown size.
  EXPECT_EQ(GetFileSizeByName(file), kUnknownFileSize);
  {
    // The end of this block destroys both QFile objects, which flushes and closes them. Otherwise
    // the 1234 bytes could still be in the write buffer when the size is read.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    // A sparse file past 2 GB: its size does not fit the 32-bit answer.
    QFile big(dir.filePath("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 5 << 30 is 5368709120 bytes, past the 32-bit maximum of 2147483647. The shift itself needs
    // qint64 for the same reason.
    ASSERT_TRUE(big.resize(qint64{5} << 30));
  }
  EXPECT_EQ(GetFileSizeByName(file), 1234);
  EXPECT_EQ(GetFileSizeByName(dir.filePath("big.bin").toStdString()), kUnknownFileSize);
  EXPECT_EQ(GetFileSizeByName(dir.path().toStdString()), kUnknownFileSize) << "a folder has no file size";

  // 5 March 2011, 14:07:09 UTC.
  const struct timeval times[2] = {{1299334029, 0}, {1299334029, 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
  // The blanks around the path must be ignored. The list below puts the day before the month, so
  // 5, 3 is 5 March.
  const FileDateTime t = GetFileModifiedTime("  " + file + " ");
  EXPECT_EQ(std::vector<int>({t.year, t.day, t.month, t.hour, t.minute, t.second}),
            std::vector<int>({2011, 5, 3, 14, 7, 9}));
  // A missing file answers a date in 1601, where Windows file times begin, so callers get a valid
  // date and no error.
  const FileDateTime missing = GetFileModifiedTime(file + ".none");
  EXPECT_EQ(missing.year, 1601);
  EXPECT_EQ(GetFileCreationDate(file + ".none"), QDate(1601, 1, 1));
  EXPECT_TRUE(GetFileCreationDate(file).isValid());

  EXPECT_TRUE(GetSpecialFolderPath(40).endsWith('/'));
  EXPECT_EQ(GetSpecialFolderPath(12345), "");
  EXPECT_EQ(GetCodePageCharsetName(), "ISO-8859-1");
  EXPECT_FALSE(IsThemed());
}

TEST_F(SystemHelpersTest, TopMostAndPrinterChoice) {
  QWidget w;
  // Without force, each call flips the state and answers the new one: on, then off. With force,
  // the answer is off both times.
  EXPECT_TRUE(ToggleTopMost(&w, false));
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(ToggleTopMost(&w, false));
  EXPECT_FALSE(ToggleTopMost(&w, true));
  EXPECT_FALSE(ToggleTopMost(&w, true)) << "forced off whatever the state";
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  const QStringList installed = {"Office Laser", "Office Colour", "Label"};
  struct Case {
    const char* current;
    const char* name;
    int chosen;
  };
  // Case is ignored, and part of a name is enough: "office" fits entries 0 and 1, and the first
  // wins. A name that fits nothing answers -1.
  const Case cases[] = {{"Label", "label", 2}, {"Label", "office", 0}, {"", "", 0}, {"Label", "Plotter", -1},
                        {"Office Colour", "OFFICE COLOUR", 1}};
  for (const Case& k : cases) EXPECT_EQ(ChoosePrinterByName(installed, k.current, k.name), k.chosen) << k.name;

  // A name that selects nothing: the current printer's name once, then no further try.
  std::string props;
  ParSet(props, "prn_name", "Gone");
  int tries = 0;
  // The comma operator counts the call and then refuses the name. "Gone" and "Broken" are tried
  // once each, and "Broken" stays in the properties although it was refused too.
  EXPECT_FALSE(ResolvePrinterName(props, [&](const QString&) { return ++tries, false; }, "Broken"));
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(ParGet(props, "prn_name"), "Broken");
  tries = 0;
  // The properties still hold "Broken" from the call above. It is accepted at the first try, so
  // "Other" is not needed.
  EXPECT_TRUE(ResolvePrinterName(props, [&](const QString& n) { return ++tries, n == "Broken"; }, "Other"));
  EXPECT_EQ(tries, 1);
}

}  // namespace
}  // namespace qen::test
