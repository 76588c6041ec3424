// Texts outside ASCII on the roads of the design side, with every window registered as the
// program's start registers it: what the user types into the action chooser and what the
// formula editor's Formula button inserts reach the stored action in the database's code
// page, byte for byte, and work when the action runs.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

#include "app/commands/action_editor.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/engine/queries.h"
#include "app/formula/formula_form.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/textout_templates.h"
#include "app/program/tests/program_fixture.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/tf_form.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/text_formula.h"
#include "app/wizards/wizard_form.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "controls/inputdialogs/color_form.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace design_texts_test_detail {

using platform::dialogs::Answer;

// The Guest form of the sample and its name field.
constexpr int32_t kGuestForm = 1;
constexpr const char* kNameField = "1 1";

class DesignTextsTest : public ProgramTest {
 protected:
  // The script editor on one action line: the user opens the line in the action chooser
  // (answered by the answers the test adds next) and confirms the script.
  void EditTheLineInTheChooser() {
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      auto& script = dynamic_cast<ScriptForm&>(d);
      script.SelectScriptLine(0);
      script.EditCurrentLine();
      script.OkButt->click();
    }));
  }
  static std::string LineOf(const std::string& edited) {
    const ActionRecord script = ParseActionString(edited);
    std::vector<ScriptLine> lines;
    if (script.Name != "script" || !ParseScriptText(script.Params[0], lines) || lines.empty()) return std::string();
    return lines[0].Text;
  }
  // The formula editor's answer: the code typed, then OK.
  // What the formula editor offered under its special-functions button.
  struct Special {
    QString caption;
    QStringList functions;
  };
  static Answer FormulaWritten(const QString& code, Special* offered = nullptr) {
    return Answer::Modal(QDialog::Accepted, [code, offered](QDialog& d) {
      auto& form = dynamic_cast<CodeForm&>(d);
      if (offered) {
        const auto* special = form.findChild<QPushButton*>(QStringLiteral("SpecButt"));
        offered->caption = special->isVisibleTo(&form) ? special->text() : QString();
        for (const QAction* a : form.Menu(QStringLiteral("mnuPrn2"))->actions()) offered->functions << a->objectName();
      }
      form.CodeText()->setText(code);
      form.findChild<QPushButton*>(QStringLiteral("RealOkButt"))->click();
    });
  }
  // The text with its references filled in for a guest being made.
  static std::string FilledInForANewGuest(const std::string& text) {
    DbRecord guest;
    guest.id = -1;
    guest.formId = kGuestForm;
    return ExpandTextFormula(text, guest, TextFormulaOptions{}, nullptr);
  }
  // The parameter box of row k that the chooser shows for the action.
  static QWidget* ShownBox(SelectActForm& form, size_t k) {
    if (form.ParTextM[k]->isVisibleTo(&form)) {
      if (QWidget* rich = form.ParTextM[k]->richText()) return rich;
      return form.ParTextM[k];
    }
    return form.ParText[k];
  }
};

// "Set field to text": the user types "Crème" into the chooser's text box.
TEST_F(DesignTextsTest, TextTypedIntoTheActionChooserIsStoredInTheCodePage) {
  StartProgramWithSample();
  EditTheLineInTheChooser();
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& form = dynamic_cast<SelectActForm&>(d);
    QWidget* box = ShownBox(form, 1);
    ASSERT_TRUE(box->isVisibleTo(&form));
    box->setFocus();
    ui::test::typeText(box, QStringLiteral("Cr\u00E8me"));
    EXPECT_TRUE(ui::test::saveGallery(form, "SelectActForm", "text_typed"));
    form.OkButt->click();
  }));
  std::string filter;
  const std::string edited = EditAction(BuildActionString("textformula", {kNameField, ""}), kGuestForm, filter, std::string());
  const std::string action = LineOf(edited);
  const ActionRecord parsed = ParseActionString(action);
  ASSERT_EQ(parsed.Name, "textformula");
  ASSERT_GE(parsed.Params.size(), 2u);
  EXPECT_EQ(parsed.Params[1], "Cr\xE8me") << "stored as UTF-8 bytes";
  // Run on a guest being made: the field holds the code page's bytes.
  DbRecord guest;
  guest.id = kCreatingRecordId;
  guest.formId = kGuestForm;
  RunActionString(action, guest, nullptr);
  EXPECT_EQ(GetRecordField(guest, 1), "Cr\xE8me");
}

// The text-formula editor opened from the chooser's "..." button; its Formula button opens
// the formula editor, where the user writes the formula. What it inserts works when the
// text is filled in, next to text outside ASCII.
TEST_F(DesignTextsTest, AFormulaInsertedByTheFormulaButtonWorksWhenTheTextIsFilledIn) {
  StartProgramWithSample();
  EditTheLineInTheChooser();
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& form = dynamic_cast<SelectActForm&>(d);
    form.parButt[1]->click();
    form.OkButt->click();
  }));
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto& tf = dynamic_cast<TFForm&>(d);
    tf.CodeText->setText(QStringLiteral("Prix \u00E9t\u00E9: "));
    tf.CodeText->setSelStart(tf.CodeText->Text().size());
    tf.InsMathButt->click();
    EXPECT_TRUE(ui::test::saveGallery(tf, "TFForm", "formula_inserted"));
    tf.OkButt->click();
  }));
  Special offered;
  answers_.Add(FormulaWritten(QStringLiteral("2*3.7"), &offered));
  std::string filter;
  const std::string action =
      LineOf(EditAction(BuildActionString("textformula", {kNameField, ""}), kGuestForm, filter, std::string()));
  const ActionRecord parsed = ParseActionString(action);
  ASSERT_EQ(parsed.Name, "textformula");
  const std::string& text = parsed.Params[1];
  ASSERT_EQ(text.rfind("Prix \xE9t\xE9: [%", 0), 0u) << text;
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "the compiled formula was read as UTF-8";
  // The stored text holds the formula's code, which the text compiles when it is filled in.
  EXPECT_EQ(text, "Prix \xE9t\xE9: [%2*3.7]");
  const std::string shown = FilledInForANewGuest(text);
  EXPECT_EQ(shown.find("Formula Incorrect"), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("Prix \xE9t\xE9: 7.4", 0), 0u) << shown;
  // The formula of a text offers the text output's own functions.
  EXPECT_EQ(offered.caption, txtGet(1773, 1));
  EXPECT_EQ(offered.functions, (QStringList{"textoutcount", "textouttotal"}));
}

// The text-output template editor's Formula button: the formula written in the formula
// editor goes into the area as its code, beside text outside ASCII, and works when the
// template's text is filled in.
TEST_F(DesignTextsTest, AFormulaInsertedIntoATextTemplateIsItsCodeAndWorksWhenFilledIn) {
  StartProgramWithSample();
  ASSERT_TRUE(LoadTextOutStyles());
  const int16_t formIndex = static_cast<int16_t>(Eng().FindFormIndex(kGuestForm));
  ASSERT_GE(formIndex, 0);
  AddFormTextTemplate(formIndex, kTextOutHtml);
  TextOutForm editor;
  editor.Init(formIndex, static_cast<int16_t>(Eng().FormTable[static_cast<size_t>(formIndex) + 1].textTemplateCount - 1));
  editor.resize(900, 560);
  editor.show();
  editor.ArList_Click(0);
  auto* area = editor.findChild<quillet::TextFormulaEdit*>(QStringLiteral("ArEditText"));
  ASSERT_NE(area, nullptr);
  area->setText(QStringLiteral("Prix \u00E9t\u00E9 \u20AC: "));
  area->setSelStart(area->Text().size());
  Special offered;
  answers_.Add(FormulaWritten(QStringLiteral("2*3.7"), &offered));
  editor.findChild<QPushButton*>(QStringLiteral("InsMathButt"))->click();
  EXPECT_EQ(offered.caption, txtGet(1773, 1));
  EXPECT_EQ(offered.functions, (QStringList{"textoutcount", "textouttotal"}));
  EXPECT_TRUE(ui::test::saveGallery(editor, "TextOutForm", "formula_inserted"));
  const std::string text = editor.EditorText();
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "the compiled formula was read as UTF-8";
  EXPECT_EQ(text, "Prix \xE9t\xE9 \x80: [%2*3.7]");
  ASSERT_NE(editor.Current(), nullptr);
  EXPECT_EQ(editor.Current()->areas[0], text) << "the template keeps what the area shows";
  const std::string shown = FilledInForANewGuest(text);
  EXPECT_EQ(shown.find("Formula Incorrect"), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("Prix \xE9t\xE9 \x80: 7.4", 0), 0u) << shown;
}

// The template editor on a fresh HTML template of the Guest form.
class TemplateEditorWindowTest : public DesignTextsTest {
 protected:
  void OpenEditor() {
    StartProgramWithSample();
    ASSERT_TRUE(LoadTextOutStyles());
    formIndex_ = static_cast<int16_t>(Eng().FindFormIndex(kGuestForm));
    ASSERT_GE(formIndex_, 0);
    AddFormTextTemplate(formIndex_, kTextOutHtml);
    editor_ = std::make_unique<TextOutForm>();
    editor_->Init(formIndex_, static_cast<int16_t>(Guest().textTemplateCount - 1));
    editor_->resize(900, 560);
    editor_->show();
  }
  UserForm& Guest() { return Eng().FormTable[static_cast<size_t>(formIndex_) + 1]; }
  int16_t formIndex_ = -1;
  void TearDown() override {
    editor_.reset();
    DesignTextsTest::TearDown();
  }
  std::unique_ptr<TextOutForm> editor_;  // made once the program (and its application) runs
};

// A click on New runs the wizard for the editor's form, free to change; the blank
// template it makes is then shown. Only the button's arrow opens the menu of New and Clone.
TEST_F(TemplateEditorWindowTest, ClickingNewRunsTheWizardAndTheArrowOpensItsMenu) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor());
  auto* newButt = editor_->findChild<QToolButton*>(QStringLiteral("toButt(0)"));
  ASSERT_NE(newButt, nullptr);
  QString formText, lockText;
  bool formFree = false;
  answers_.Add(Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.show();
    formText = w.WizPicTag;
    lockText = w.Tag;
    formFree = w.FFCombo->isEnabled();
    w.UseWizOpt[0]->setValue(true);  // a blank template
    w.NextButt->click();
    w.newTOText[0]->setText(QStringLiteral("Fresh"));
    w.FinButt->click();
  }));
  // A menu that opens instead of the wizard is closed again and noted.
  bool menuOpened = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&menuOpened] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      menuOpened = true;
      popup->close();
    }
  });
  closer.start(20);
  QTest::mouseClick(newButt, Qt::LeftButton, {}, QPoint(6, newButt->height() / 2));
  closer.stop();
  EXPECT_FALSE(menuOpened);
  EXPECT_EQ(formText, QString::number(kGuestForm));
  EXPECT_EQ(lockText, QString());
  EXPECT_TRUE(formFree);
  ASSERT_EQ(Guest().textTemplateCount, 2);
  EXPECT_EQ(Guest().textTemplates[1].name, "Fresh");
  EXPECT_EQ(editor_->CurTemplateIndex, 1);
  EXPECT_EQ(editor_->combo()->currentText(), QStringLiteral("Guest::Fresh"));

  QStringList offered;
  ui::DialogDriver::onNextPopup([&offered](QMenu& menu) {
    for (const QAction* a : menu.actions()) offered << a->text();
    ui::DialogDriver::dismiss(menu);
  });
  QTest::mouseClick(newButt, Qt::LeftButton, {}, QPoint(newButt->width() - 4, newButt->height() / 2));
  EXPECT_EQ(offered, (QStringList{txtGet(1751, 1), txtGet(1751, 4)}));
  EXPECT_EQ(Guest().textTemplateCount, 2) << "the arrow alone makes no template";
}

// The variable button offers the text-formula editor's variable menu; the chosen global
// variable goes into the area at the caret as a reference.
TEST_F(TemplateEditorWindowTest, TheVariableButtonOffersTheVariableMenu) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor());
  Eng().HeadData.variables = "visits\r\ngreeting";
  editor_->ArList_Click(0);
  auto* area = editor_->findChild<quillet::TextFormulaEdit*>(QStringLiteral("ArEditText"));
  ASSERT_NE(area, nullptr);
  area->setText(QStringLiteral("Hello "));
  area->setSelStart(area->Text().size());
  QStringList submenus, globals;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    for (QAction* a : menu.actions()) {
      if (a->menu() == nullptr) continue;
      submenus << a->menu()->objectName();
      if (a->menu()->objectName() != QLatin1String("mnuInsVarG")) continue;
      for (const QAction* g : a->menu()->actions()) globals << g->text();
      a->menu()->actions().at(1)->trigger();
    }
    menu.close();
  });
  QTest::mouseClick(editor_->findChild<QPushButton*>(QStringLiteral("InsVarButt")), Qt::LeftButton);
  EXPECT_EQ(submenus, (QStringList{"mnuInsVarD", "mnuInsVarL", "mnuInsVarG", "mnuInsVarS"}));
  EXPECT_EQ(globals, (QStringList{"visits", "greeting"}));
  EXPECT_TRUE(ui::test::saveGallery(*editor_, "TextOutForm", "variable_inserted"));
  ASSERT_NE(editor_->Current(), nullptr);
  EXPECT_EQ(editor_->Current()->areas[0], "Hello [$greeting]");
}

// The field button offers the text-formula editor's menu of the form's fields, and only in
// the area that the output kind gives the fields ("Each record" of an HTML file): the chosen
// field goes into the area at the caret. In another area a message says so and nothing
// goes in.
TEST_F(TemplateEditorWindowTest, TheFieldButtonOffersTheFieldMenuInTheFieldArea) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor());
  auto* areas = editor_->findChild<QTreeWidget*>(QStringLiteral("ArList"));
  auto* area = editor_->findChild<quillet::TextFormulaEdit*>(QStringLiteral("ArEditText"));
  auto* fieldButt = editor_->findChild<QPushButton*>(QStringLiteral("InsFieldButt"));
  ASSERT_NE(areas, nullptr);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(fieldButt, nullptr);
  auto chooseArea = [&](int node) {
    QTreeWidgetItem* item = areas->topLevelItem(node);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(areas->viewport(), Qt::LeftButton, {}, areas->visualItemRect(item).center());
    ASSERT_EQ(editor_->CurAreaIndex, node);
  };

  ASSERT_NO_FATAL_FAILURE(chooseArea(1));
  area->setText(QStringLiteral("<tr><td>"));
  area->setSelStart(area->Text().size());
  QString menuName;
  QStringList offered;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    menuName = menu.objectName();
    for (const QAction* a : menu.actions()) offered << a->text();
    EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, QStringLiteral("City")));
  });
  QTest::mouseClick(fieldButt, Qt::LeftButton);
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
  EXPECT_EQ(menuName, QStringLiteral("mnuInsField"));
  EXPECT_TRUE(offered.contains(QStringLiteral("Name")) && offered.contains(QStringLiteral("Nights"))) << offered.join(", ").toStdString();
  EXPECT_TRUE(ui::test::saveGallery(*editor_, "TextOutForm", "field_inserted"));
  ASSERT_NE(editor_->Current(), nullptr);
  EXPECT_EQ(editor_->Current()->areas[1], "<tr><td>[City]");

  ASSERT_NO_FATAL_FAILURE(chooseArea(0));
  const std::string head = editor_->Current()->areas[0];
  const size_t boxes = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  QTest::mouseClick(fieldButt, Qt::LeftButton);
  ASSERT_EQ(answers_.Log().size(), boxes + 1);
  EXPECT_EQ(answers_.Log().back().text, txtGet(1772, 1));
  EXPECT_EQ(editor_->Current()->areas[0], head);
}

// The colour dialog behind the designer's colour boxes is made with the main window, before
// the language file loads; it still opens with the captions of the language.
TEST_F(DesignTextsTest, TheColourDialogSpeaksTheLanguageLoadedAtTheStart) {
  StartProgramWithSample();
  ASSERT_FALSE(txtGet(110, 0).isEmpty());
  QString title, ok, cancel;
  ui::DialogDriver::onNextDialog([&](QDialog& d) {
    title = d.windowTitle();
    ok = d.findChild<QPushButton*>(QStringLiteral("OkButt"))->text();
    cancel = d.findChild<QPushButton*>(QStringLiteral("CancelButt"))->text();
    EXPECT_TRUE(ui::test::saveGallery(d, "ColorForm", "after_start"));
    ui::DialogDriver::clickButton(d, QStringLiteral("OkButt"));
  });
  PickColor(0x0000FF);
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
  EXPECT_EQ(ok, txtGet(110, 0));
  EXPECT_EQ(cancel, txtGet(110, 1));
  EXPECT_EQ(title, txtGet(110, 2));
}

}  // namespace design_texts_test_detail
}  // namespace qen::test
