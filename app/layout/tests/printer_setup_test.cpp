// The printer keys of templates: a stored printer name chooses among the installed
// printers as older files name them (cut short, any case), and the bin codes map to the
// printer's paper sources both ways.
#include <gtest/gtest.h>

#include <QPrinter>

#include "app/core/property_string.h"
#include "app/layout/printer_setup.h"

namespace qen::test {
namespace {

TEST(PrinterSetupTest, AStoredNameChoosesTheCurrentOrTheFirstInstalledPrinterItBegins) {
  const QStringList installed = {"Office_Laser_2nd_Floor", "Office_Laser_3rd_Floor", "Label-Writer"};
  struct Case {
    const char* current;
    const char* wanted;
    const char* chosen;
  } cases[] = {
      {"Label-Writer", "label-writer", "Label-Writer"},                      // the current one, any case
      {"Label-Writer", "OFFICE_LASER", "Office_Laser_2nd_Floor"},            // cut short: the first it begins
      {"Label-Writer", "Office_Laser_3rd_Floor", "Office_Laser_3rd_Floor"},  // whole
      {"Label-Writer", "Office_Laser_3rd_Floor_West", ""},                   // longer than any: none
      {"Label-Writer", "Printer", ""},
      {"Label-Writer", "", "Label-Writer"},  // no stored name keeps the printer
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchPrinterName(installed, c.current, c.wanted), QString::fromLatin1(c.chosen)) << c.wanted;
}

TEST(PrinterSetupTest, BinCodesAndPaperSourcesMapBothWays) {
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}) {
    const int source = PaperSourceOfCode(code);
    ASSERT_GE(source, 0) << code;
    EXPECT_EQ(BinCodeOfSource(source), code);
  }
  EXPECT_EQ(PaperSourceOfCode(4), QPrinter::Manual);
  EXPECT_EQ(PaperSourceOfCode(14), QPrinter::Cassette);
  for (int code : {0, 12, 13, 16, 256}) EXPECT_EQ(PaperSourceOfCode(code), -1) << code;
  EXPECT_EQ(BinCodeOfSource(QPrinter::CustomSource), 7);
}

}  // namespace
}  // namespace qen::test
