// A result window opened by a user's script reads the script's variables: a text formula
// naming a variable and a data field whose record a variable names show what the script
// set, in the window and again when the window prints after the script has ended, and
// still after another script has printed with variables of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTest>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/core/property_string.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/layout/layout_tables.h"
#include "app/layout/printer_setup.h"
#include "app/layout/print_job.h"
#include "app/layout/slide_form.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "platform/ui/picture_box.h"

namespace qen::test {
namespace report_variables_test_detail {

class ReportVariablesTest : public MainWindowTest {
 protected:
  // Buttons on the user bar, each running its action, the bar shown.
  void PutOnTheUserBar(const std::vector<std::pair<std::string, std::string>>& captionsAndActions) {
    UserButtonBar bar;
    bar.count = static_cast<int>(captionsAndActions.size());
    for (size_t i = 0; i < captionsAndActions.size(); ++i) {
      bar.buttons[i].caption = captionsAndActions[i].first;
      bar.buttons[i].action = captionsAndActions[i].second;
    }
    BarToHead(bar, Eng().HeadData);
    CHosts().loadUserButtonBar();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), ui::test::kPatientWaitMs));
  }
  void ClickTheButton(int slot = 0) {
    ui::PictureBox& bar = *c().ubPic[0];
    const MainForm::ButtonGeometry& g = window_->UserButtonGeometry(0, slot);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint((g.left + g.width / 2) / 15, 12));
  }
  static std::string ScriptAction(const std::vector<ScriptLine>& lines) {
    return BuildActionString("script", {BuildScriptText(static_cast<int32_t>(lines.size()), lines)});
  }
  // A report of the form's records whose record area starts with a special showing the
  // text formula "[$who]"; its template index.
  static int ReportShowingWho(int32_t formId, const std::string& name) {
    Engine& e = Eng();
    const int t = CreateTemplateForForm(formId, name);
    const std::optional<int> recordArea = FindAreaIndex(e.LayoutTemplates[static_cast<size_t>(t)].areaIds[0]);
    EXPECT_TRUE(recordArea);
    if (!recordArea) return t;
    LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*recordArea)];
    AddAreaElement(area, 0);
    area.elementCount = 1;
    LayoutElement& special = area.elements[0];
    special.kind = kLayoutSpecial;
    special.width = 3000;
    ParSet(special.props, kSpecialKindKey, "14");
    ParSet(special.props, "specvar", "[$who]");
    return t;
  }
  // The values of one element in every record row the last prepared result holds.
  static std::set<std::string> Column(size_t value) {
    std::set<std::string> column;
    for (const std::vector<std::string>& row : Pj().RecordValues) column.insert(row.size() > value ? row[value] : "(none)");
    return column;
  }
  static SlideForm* ShownResultWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = dynamic_cast<SlideForm*>(w); s && s->isVisible()) return s;
    return nullptr;
  }
};

TEST_F(ReportVariablesTest, AReportFromAScriptShowsTheScriptsVariables) {
  StartWithSample();
  Engine& e = Eng();
  const DbRecord shown = e.RecordNow;
  ASSERT_GT(shown.id, 0);
  const UserForm* form = FindUserForm(shown.formId);
  ASSERT_NE(form, nullptr);
  const FormElement* field = nullptr;
  for (const FormElement& el : form->elements)
    if (neElementHoldsValue(el, false) && !FieldValueText(shown, el.id, false, false, std::string()).empty()) {
      field = &el;
      break;
    }
  ASSERT_NE(field, nullptr) << "the shown record has a field with a value";
  const std::string expectedField = FieldValueText(shown, field->id, false, false, std::string());

  // A report of the folder's records: a special showing the text formula "[$who]" and a
  // data field reading the record whose id the variable "pick" holds.
  const int t = ReportShowingWho(shown.formId, "Who printed");
  const std::optional<int> recordArea = FindAreaIndex(e.LayoutTemplates[static_cast<size_t>(t)].areaIds[0]);
  ASSERT_TRUE(recordArea);
  LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*recordArea)];
  AddAreaElement(area, 1);
  area.elementCount = 2;
  LayoutElement& data = area.elements[1];
  data.kind = kLayoutData;
  data.x = 3300;
  data.width = 4000;
  ParSet(data.props, "field", std::to_string(field->id));
  ParSet(data.props, "rec_source", "2");
  ParSet(data.props, "rec_source_var", "pick");

  const std::vector<ScriptLine> lines = {
      {kLineAction, BuildActionString("var_strn", {"who", "Ann Example"}), std::string()},
      {kLineAction, BuildActionString("var_strn", {"pick", std::to_string(shown.id)}), std::string()},
      {kLineAction,
       BuildActionString("summary", {"2", std::to_string(e.LayoutTemplates[static_cast<size_t>(t)].id), "rep"}),
       std::string()},
  };
  PutOnTheUserBar({{"Report", ScriptAction(lines)}});
  ClickTheButton();
  SlideForm* report = ShownResultWindow();
  ASSERT_NE(report, nullptr) << "the script shows its report";
  ASSERT_GT(report->ResultRecordCount, 0);

  // Each record's row of the report, as the window shows it and as it prints it after the
  // script is over (printing prepares the result again).
  const auto checkRows = [&](const char* when) {
    SCOPED_TRACE(when);
    const PrintJobState& j = Pj();
    ASSERT_EQ(j.RecordValues.size(), static_cast<size_t>(report->ResultRecordCount));
    struct Case {
      size_t value;
      const char* what;
      std::string expected;
    };
    for (const Case& k : {Case{0, "text formula of a variable", "Ann Example"},
                          Case{1, "field of the record a variable names", expectedField}})
      EXPECT_EQ(Column(k.value), std::set<std::string>{k.expected}) << k.what;
  };
  checkRows("shown");
  report->grab().save(ui::test::outputFolder() + "/SlideForm_script_variables.png");
  SetPdfOutput(dir_.filePath("report.pdf"));
  ASSERT_TRUE(report->QuickPrint());
  checkRows("printed");
  CloseResultWindows();
}

// A report window outlives the script that opened it, and other scripts run and end while it
// is open. Refreshing it prepares its result again: that reads the variables of the script
// that opened it, never those of a script that printed since and has ended.
TEST_F(ReportVariablesTest, AReportKeepsItsScriptsVariablesAfterAnotherScriptPrinted) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GT(e.RecordNow.id, 0);
  const int t = ReportShowingWho(e.RecordNow.formId, "Who asked");
  const std::string templateId = std::to_string(e.LayoutTemplates[static_cast<size_t>(t)].id);
  PutOnTheUserBar(
      {{"Report", ScriptAction({{kLineAction, BuildActionString("var_strn", {"who", "Ann Example"}), std::string()},
                                {kLineAction, BuildActionString("summary", {"2", templateId, "rep"}), std::string()}})},
       {"Print", ScriptAction({{kLineAction, BuildActionString("var_strn", {"who", "Bo Other"}), std::string()},
                               {kLineAction, BuildActionString("print", {"", "2", templateId}), std::string()}})}});

  ClickTheButton(0);
  SlideForm* report = ShownResultWindow();
  ASSERT_NE(report, nullptr) << "the first script shows its report";
  ASSERT_GT(report->ResultRecordCount, 0);
  EXPECT_EQ(Column(0), std::set<std::string>{"Ann Example"});

  // The second script opens the print dialog on the same template; the user looks at its
  // preview, which shows that script's variable, and closes it; the script ends.
  std::set<std::string> inThePrintDialog;
  answers_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
    inThePrintDialog = Column(0);
    dialog.grab().save(ui::test::outputFolder() + "/PrinterForm_script_variables.png");
  }));
  ClickTheButton(1);
  EXPECT_EQ(inThePrintDialog, std::set<std::string>{"Bo Other"});

  // Refresh, from the report window's menu.
  report->mnuRefresh->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(Column(0), std::set<std::string>{"Ann Example"}) << "the report's own script's variable";
  report->grab().save(ui::test::outputFolder() + "/SlideForm_refreshed_after_print.png");
  CloseResultWindows();
}

}  // namespace report_variables_test_detail
}  // namespace qen::test
