// The choosers of action parameter values on the program's pickers: a choice comes back as
// the parameter's text, a cancel keeps the value, and a chooser whose window is still to
// come says so and keeps the value.
#include <QFile>
#include <QTreeWidgetItem>

#include "app/commands/list_picker.h"
#include "app/engine/engine.h"
#include "app/importexport/importexport_form.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/scripts/param_values.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// Picks the list entry with the text (or presses Cancel for an empty text).
Answer PickEntry(const QString& text) {
  return Answer::Modal(1, [text](QDialog& d) {
    auto& picker = static_cast<SelectFieldForm&>(d);
    if (text.isEmpty()) {
      ui::DialogDriver::clickButton(d, "CancelButt");
      return;
    }
    ui::ListView* lv = picker.lv1;
    lv->clearSelection();
    bool found = false;
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
      if (lv->topLevelItem(i)->text(0) != text) continue;
      lv->setCurrentItem(lv->topLevelItem(i), 0, QItemSelectionModel::Select);
      found = true;
    }
    EXPECT_TRUE(found) << text.toStdString();
    ui::DialogDriver::clickButton(d, "OkButt");
  });
}

TEST_F(MainWindowTest, ParameterChoosersAnswerThroughThePickers) {
  StartWithSample();
  const Engine& e = Eng();
  int32_t rooms = 0;
  for (int f = 1; f <= e.HeadData.formCount; ++f)
    if (e.FormTable[static_cast<size_t>(f)].name == "Room") rooms = e.FormTable[static_cast<size_t>(f)].id;
  ASSERT_GT(rooms, 0);
  const QString notYet = QStringLiteral("This window is not available yet.");
  struct Case {
    const char* what;
    int type;
    std::string value;
    Answer answer;
    std::string result;
    QString message;
  };
  const Case cases[] = {
      {"a form", 103, "0", PickEntry("Room"), std::to_string(rooms), QString()},
      {"a form, cancelled", 103, "7", PickEntry(QString()), "7", QString()},
      {"record input options", 122, "", Answer::Press(platform::dialogs::kOk), "", notYet},
      {"a rule set", 161, "rules", Answer::Press(platform::dialogs::kOk), "rules", notYet},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    answers_.Add(k.answer);
    EXPECT_EQ(ChooseActionParamValue(k.type, k.value, std::string(), std::string()), k.result);
    if (!k.message.isEmpty()) {
      ASSERT_FALSE(answers_.Log().empty());
      EXPECT_EQ(answers_.Log().back().text, k.message);
    }
  }
}

// The export dialog's condition button chooses which records go out through the list of
// scopes; a variable's records ask for the variable's name; a cancel keeps the choice.
TEST_F(MainWindowTest, TheExportConditionButtonChoosesTheScope) {
  StartWithSample();
  const QString csv = dir_.filePath("out.csv");
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Name\r\nAnna\r\n");
  file.close();
  ImForm form;
  form.ImportMode = false;
  form.Init(csv.toStdString(), 0);
  ASSERT_EQ(form.WhereValue(), "rg0");
  auto* shown = form.findChild<QWidget*>(QStringLiteral("ImToRootText"));
  ASSERT_NE(shown, nullptr);
  const auto text = [shown] { return shown->property("text").toString(); };
  const auto typeVariable = [](const QString& name) {
    return Answer::Modal(1, [name](QDialog& d) {
      auto* box = d.findChild<ui::TextBox*>(QStringLiteral("Text1"));
      ASSERT_NE(box, nullptr);
      box->setTextValue(name);
      ui::DialogDriver::clickButton(d, "OkButt");
    });
  };
  const struct {
    const char* what;
    std::vector<Answer> answers;
    std::string where;
    QString shownText;
  } cases[] = {
      {"query results", {PickEntry(txtGet(472, 4))}, "rg4", txtGet(472, 4)},
      {"cancelled", {PickEntry(QString())}, "rg4", txtGet(472, 4)},
      {"a variable", {PickEntry(txtGet(472, 5)), typeVariable(QStringLiteral("guests"))}, "rg5 - guests",
       txtGet(473) + QStringLiteral(": guests")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (const Answer& a : k.answers) answers_.Add(a);
    ui::DialogDriver::clickButton(form, "WhereButt");
    EXPECT_EQ(form.WhereValue(), k.where);
    EXPECT_EQ(text(), k.shownText);
  }
  ui::test::saveGallery(form, "ImForm", "export_condition");
}

}  // namespace
}  // namespace qen::test
