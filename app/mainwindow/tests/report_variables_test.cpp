// A result window opened by a user's script reads the script's variables: a text formula
// naming a variable and a data field whose record a variable names show what the script
// set, in the window and again when the window prints after the script has ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <set>
#include <string>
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
  // A button on the user bar that runs `action`, the bar shown.
  void PutOnTheUserBar(const std::string& action) {
    UserButtonBar bar;
    bar.count = 1;
    bar.buttons[0].caption = "Report";
    bar.buttons[0].action = action;
    BarToHead(bar, Eng().HeadData);
    CHosts().loadUserButtonBar();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), ui::test::kPatientWaitMs));
  }
  void ClickTheButton() {
    ui::PictureBox& bar = *c().ubPic[0];
    const MainForm::ButtonGeometry& g = window_->UserButtonGeometry(0, 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint((g.left + g.width / 2) / 15, 12));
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
  const int t = CreateTemplateForForm(shown.formId, "Who printed");
  const std::optional<int> recordArea = FindAreaIndex(e.LayoutTemplates[static_cast<size_t>(t)].areaIds[0]);
  ASSERT_TRUE(recordArea);
  LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*recordArea)];
  AddAreaElement(area, 0);
  AddAreaElement(area, 1);
  area.elementCount = 2;
  LayoutElement& special = area.elements[0];
  special.kind = kLayoutSpecial;
  special.width = 3000;
  ParSet(special.props, kSpecialKindKey, "14");
  ParSet(special.props, "specvar", "[$who]");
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
  PutOnTheUserBar(BuildActionString("script", {BuildScriptText(static_cast<int32_t>(lines.size()), lines)}));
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
                          Case{1, "field of the record a variable names", expectedField}}) {
      std::set<std::string> column;
      for (const std::vector<std::string>& row : j.RecordValues) column.insert(row.size() > k.value ? row[k.value] : "(none)");
      EXPECT_EQ(column, std::set<std::string>{k.expected}) << k.what;
    }
  };
  checkRows("shown");
  report->grab().save(ui::test::outputFolder() + "/SlideForm_script_variables.png");
  SetPdfOutput(dir_.filePath("report.pdf"));
  ASSERT_TRUE(report->QuickPrint());
  checkRows("printed");
  CloseResultWindows();
}

}  // namespace report_variables_test_detail
}  // namespace qen::test
