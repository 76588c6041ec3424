// Pages of the options dialog opened through the commands, and the print window.
#include "app/commands/options_wrappers.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "app/engine/queries.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class OptionsWrappersTest : public CommandsTest {};

TEST_F(OptionsWrappersTest, PagesHandTheirTextsInAndOut) {
  std::vector<int16_t> modes;
  std::string cancel = "0";
  // The stub adds to the text even when it answers cancel, so the caller's treatment of the mark
  // shows in what comes back.
  CHosts().optionsPage = [&](int16_t mode, std::string& text, int16_t) {
    modes.push_back(mode);
    text += "+edited";
    return cancel;
  };
  EXPECT_EQ(EditRecordInputOptions("opts", 5), "opts+edited");
  cancel = "1";
  // Format and record-input pages answer whatever the cancel mark.
  EXPECT_EQ(EditDisplayFormat("0.00", 8), "0.00+edited");
  script_.Add(Answer::Press(1));
  EXPECT_EQ(EditDisplayFormat("0.00", 100), "0.00");
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(1596));
  // Two pages opened, 11 for the record input and 5 for the format. The call with 100 gave a
  // message and added no mode.
  EXPECT_EQ(modes, (std::vector<int16_t>{11, 5}));

  RuleSet rs;
  InitRuleSet(rs, 1, 7);
  const std::string before = RuleSetToText(rs);
  // cancel still holds "1" from above, so the text the stub added must not reach rs.
  EXPECT_FALSE(EditRuleSet(rs));  // cancelled
  EXPECT_EQ(RuleSetToText(rs), before);
  // This page confirms and leaves the text alone, so a rule set written as text and read back has
  // to give the same text.
  CHosts().optionsPage = [](int16_t, std::string&, int16_t) { return std::string("0"); };
  EXPECT_TRUE(EditRuleSet(rs));
  EXPECT_EQ(RuleSetToText(rs), before);
}

TEST_F(OptionsWrappersTest, PrintWindowOrTheNoPrinterMessage) {
  // No print window is set yet, so the message is expected, and its answer is queued before the
  // call.
  script_.Add(Answer::Press(1));
  OpenPrinterDialog(DbRecord{}, "4", -1, true);
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(1567, 1));
  bool printedNow = false;
  CHosts().printWindow = [&](const DbRecord&, const std::string& where, int32_t, bool now) {
    printedNow = now && where == "4";
    return true;
  };
  OpenPrinterDialog(DbRecord{}, "4", -1, true);
  EXPECT_TRUE(printedNow);
}

}  // namespace
}  // namespace qen::test
