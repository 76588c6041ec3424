// Where the text-formula editor takes what it offers: the fields of the form its opener
// names, the variable names of the window that opened it; the chooser's template row
// clearing the style row after it; the form and element icons of the trees and rows.
#include <QImage>
#include <QMenu>
#include <QTreeWidget>

#include "app/commands/action_editor.h"
#include "app/commands/dialog_state.h"
#include "app/commands/value_dialogs.h"
#include "app/engine/icon_list.h"
#include "app/scripteditor/editor_icons.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"
#include "app/scripteditor/tf_form.h"
#include "app/scripts/script_text.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using TextFormulaSourcesTest = ScriptEditorTest;

// Takes the captions of visible actions only, in menu order, so a test can compare the whole offer
// with one list.
QStringList Items(const QMenu* menu) {
  QStringList texts;
  for (const QAction* a : menu->actions())
    if (a->isVisible()) texts << a->text();
  return texts;
}

// Form 1 with a text field, a label and a check box.
UserForm& FormWithFields() {
  // Slot 1 is the first real form, since slot 0 of FormTable stands for no form. The reference
  // points into the table itself, so whatever a test changes through it is what the editor reads.
  UserForm& form = Eng().FormTable[1];
  form.elements.clear();
  struct Made {
    int32_t id;
    int16_t kind;
    const char* name;
  };
  // The label is there to be left out: it holds no value, so a field menu built from these three
  // elements offers Title and Paid only.
  for (const Made& m : {Made{41, kElText, "Title"}, Made{42, kElLabel, "Heading"}, Made{43, kElCheck, "Paid"}}) {
    FormElement el;
    el.id = m.id;
    el.kind = m.kind;
    el.name = m.name;
    form.elements.push_back(el);
  }
  // The editor reads no more elements than the smaller of elementCount and the vector's size, so a
  // count left at 0 would hide all the fields.
  form.elementCount = static_cast<int16_t>(form.elements.size());
  return form;
}

// Runs the real editor with a scripted answer that notes the field menu, inserts the last field if
// there is one, and presses OK. The text that comes back shows whether the insertion worked.
TEST_F(TextFormulaSourcesTest, TheEditorOpenedOnATextOffersTheFieldsOfTheFormItIsGiven) {
  const UserForm& form = FormWithFields();
  struct Case {
    int32_t formId;
    QStringList fields;  // empty: the field button is off
  };
  // Only the first id finds a form. Ids 0 and -1 fail the editor's test for a positive id, and
  // form.id + 999 is positive but belongs to no form.
  const Case cases[] = {{form.id, {"Title", "Paid"}}, {0, {}}, {-1, {}}, {form.id + 999, {}}};
  for (const Case& k : cases) {
    QStringList offered;
    // Starts as true so that a case without fields fails if the scripted answer never ran.
    bool buttonOn = true;
    // The answer must be queued before the editor is called, because the call blocks in the modal
    // dialog. The click on OK confirms the text, and the editor goes by that and not by the
    // Rejected given here.
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
      auto& tf = dynamic_cast<TFForm&>(dialog);
      buttonOn = tf.InsFieldButt->isEnabled();
      offered = Items(tf.mnuInsField);
      // A field goes in at the caret. With the caret at 7, behind "Total: ", choosing Paid gives
      // "Total: [Paid]".
      tf.CodeText->setSelStart(tf.CodeText->Text().size());
      if (!offered.isEmpty()) tf.mnuInsField->actions().constLast()->trigger();
      tf.OkButt->click();
    }));
    const std::string edited = EditTextFormula("Total: ", k.formId, std::string(), std::string());
    EXPECT_EQ(buttonOn, !k.fields.isEmpty()) << k.formId;
    EXPECT_EQ(offered, k.fields) << k.formId;
    EXPECT_EQ(edited, k.fields.isEmpty() ? "Total: " : "Total: [Paid]") << k.formId;
    EXPECT_EQ(Dialogs().gInputCancel, "");
  }
}

// Fills all the sources with different names, so the names in the menus tell which source won. The
// order is the chooser, the script's lists, the options folder, then the global variables of the
// database.
TEST_F(TextFormulaSourcesTest, TheVariableMenusComeFromTheWindowThatOpensTheEditor) {
  Eng().HeadData.variables = "g1\r\ng2";
  ActionVarNameLists().Global.Names = {"chooser"};
  OptionsVarNameLists().Global.Names = {"options"};
  OptionsVarNameLists().Local.Names = {"opening"};
  bool optionsShown = false;
  // The host reads the local flag by reference, so each case can switch the options folder on or
  // off without registering the host again.
  CHosts().optionsFolderShown = [&] { return optionsShown; };
  struct Case {
    bool chooserShown, scriptNames, optionsShown;
    QStringList global, local;
  };
  // Each row switches off the winner of the row before. The last one is left with the database's
  // "g1\r\ng2", which becomes two global names and no local ones.
  const Case cases[] = {
      {true, true, true, {"chooser"}, {}},
      {false, true, true, {"script"}, {"line"}},
      {false, false, true, {"options"}, {"opening"}},
      {false, false, false, {"g1", "g2"}, {}},
  };
  for (const Case& k : cases) {
    SharedSelectActForm().setVisible(k.chooserShown);
    // The script's lists count as a source as soon as they hold a name, so names from the case
    // before must go first.
    ClearVarNameLists(EditorVarNameLists());
    if (k.scriptNames) {
      EditorVarNameLists().Global.Names = {"script"};
      EditorVarNameLists().Local.Names = {"line"};
    }
    optionsShown = k.optionsShown;
    TFForm form;
    form.Init(std::string(), -1, std::string());
    EXPECT_EQ(Items(form.mnuInsVarG), k.global) << k.chooserShown << k.scriptNames << k.optionsShown;
    EXPECT_EQ(Items(form.mnuInsVarL), k.local) << k.chooserShown << k.scriptNames << k.optionsShown;
    EXPECT_EQ(form.mnuInsVarL->isEnabled(), !k.local.isEmpty());
  }
  // The chooser window and these lists outlive the test. A chooser left visible would decide the
  // source of the variable names in later tests as well.
  SharedSelectActForm().hide();
  ClearVarNameLists(OptionsVarNameLists());
  ClearVarNameLists(ActionVarNameLists());
}

// A catalogue of the test's own: a template row followed by a style row, a template row
// followed by another kind, and a template row last.
constexpr char kStyledCatalogue[] =
    "test catalogue\n***\n"
    "0,\"styled\",\"COM: Styled output\",3\n"
    "105,\"Template\",\"(no template)\"\n95,\"Style\",\"(no style)\"\n115,\"Text\",\"(empty)\"\n\n"
    "0,\"plain\",\"COM: Plain output\",2\n"
    "105,\"Template\",\"(no template)\"\n115,\"Text\",\"(empty)\"\n\n"
    "0,\"lastrow\",\"COM: Template last\",5\n"
    "115,\"A\",\"-\"\n115,\"B\",\"-\"\n115,\"C\",\"-\"\n95,\"Style\",\"-\"\n105,\"Template\",\"-\"\n";

TEST_F(TextFormulaSourcesTest, ChoosingATemplateClearsOnlyTheStyleRowAfterIt) {
  ASSERT_TRUE(LoadActionCatalogText(kStyledCatalogue)) << ActionCatalog().loadError;
  // Stands in for the template window and picks "7 2" at once, so the click on the row button
  // returns without a dialog.
  SHosts().choosers.pickTextTemplate = [](const std::string&) -> std::optional<std::string> { return "7 2"; };
  struct Case {
    std::string action;
    int row;
    std::vector<std::string> after;
  };
  // In "styled" the style in row 1 follows the template in row 0 and is cleared, while "x" in row
  // 2 stays. In "plain" the next row is a text, so "keep" survives. In "lastrow" the style in row
  // 3 stands before the template in row 4 and is kept. Rows that an action does not have are
  // expected to be empty.
  const Case cases[] = {
      {Act("styled", {"3 2", "1:Bold", "x"}), 0, {"7 2", "", "x", "", ""}},
      {Act("plain", {"3 2", "keep"}), 0, {"7 2", "keep", "", "", ""}},
      {Act("lastrow", {"a", "b", "c", "1:Bold", "3 2"}), 4, {"a", "b", "c", "1:Bold", "7 2"}},
  };
  for (const Case& k : cases) {
    SelectActForm& form = SharedSelectActForm();
    // Init loads the chooser from the current action record, so the record has to be set first.
    CurrentActionRecord() = ParseActionString(k.action);
    std::string filter;
    form.Init(filter);
    form.parButt[static_cast<size_t>(k.row)]->click();
    for (size_t i = 0; i < k.after.size(); ++i) EXPECT_EQ(form.WorkAction.Params[i], k.after[i]) << k.action << " " << i;
  }
  // A cancelled choice keeps the template and the style.
  SHosts().choosers.pickTextTemplate = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  CurrentActionRecord() = ParseActionString(Act("styled", {"3 2", "1:Bold", "x"}));
  std::string filter;
  SharedSelectActForm().Init(filter);
  SharedSelectActForm().parButt[0]->click();
  EXPECT_EQ(SharedSelectActForm().WorkAction.Params[1], "1:Bold") << "an unchanged template keeps its style";
}

// Both pictures are brought to one format because QImage also compares formats, and equal pixels
// stored differently would count as different. A null picture matches nothing, so two missing
// icons cannot pass as the same.
bool SamePicture(const QPixmap& a, const QPixmap& b) {
  return !a.isNull() && !b.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(TextFormulaSourcesTest, TreesAndElementRowsShowTheFormsOwnIconAndTheElementsKind) {
  Engine& e = Eng();
  // Two forms: the first without an icon, the second with one from the icon list.
  UserForm& plain = FormWithFields();
  plain.name = "Plain";
  UserForm& marked = e.FormTable[2];
  // The copy takes the elements along, so both forms now hold ids 41 to 43. Only the form id,
  // changed on the next line, tells which form an element reference means.
  marked = plain;
  marked.id = plain.id + 1;
  marked.name = "Rooms";
  marked.icon = "rooms_icon";
  e.HeadData.formCount = 2;
  QPixmap red(kEditorIconPixels, kEditorIconPixels);
  red.fill(Qt::red);
  ProgramIconList().add(QStringLiteral("rooms_icon"), red);
  // One script goes on the text field of the second form and one on the check box of the first, so
  // each form gets a group of its own in the browse tree.
  ParSet(marked.elements[0].props, "action", Act("script", {BuildScriptText(1, {Line(kLineComment, "room")})}));
  ParSet(plain.elements[2].props, "action", Act("script", {BuildScriptText(1, {Line(kLineComment, "plain")})}));

  EXPECT_TRUE(SamePicture(FormIconPixmap(marked), red));
  EXPECT_FALSE(SamePicture(FormIconPixmap(plain), red)) << "a form without an icon has the drawn mark";
  EXPECT_FALSE(FormIconPixmap(plain).isNull());

  // The browse tree: each element script's group shows its own form's icon.
  int32_t nodes = 0;
  auto& designer = static_cast<ScriptForm&>(*CHosts().initScriptDesigner(nodes));
  QTreeWidgetItem* roomsGroup = nullptr;
  QTreeWidgetItem* plainGroup = nullptr;
  // The groups are looked up by caption, so the test does not depend on their order or on other
  // groups in the tree.
  for (int i = 0; i < designer.BrowseTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = designer.BrowseTree->topLevelItem(i);
    if (g->text(0) == "Rooms") roomsGroup = g;
    if (g->text(0) == "Plain") plainGroup = g;
  }
  ASSERT_NE(roomsGroup, nullptr);
  ASSERT_NE(plainGroup, nullptr);
  EXPECT_TRUE(SamePicture(roomsGroup->icon(0).pixmap(kEditorIconPixels), red));
  EXPECT_TRUE(SamePicture(plainGroup->icon(0).pixmap(kEditorIconPixels), FormIconPixmap(plain)));
  EXPECT_TRUE(SamePicture(roomsGroup->child(0)->icon(0).pixmap(kEditorIconPixels), EditorNodeIcon("script")));
  designer.show();
  ui::test::saveGallery(designer, "ScriptForm", "browse");
  designer.hide();

  // The element kinds have marks of their own.
  const FormElement& text = marked.elements[0];
  const FormElement& check = marked.elements[2];
  // Differs from the text field in one property only, which shows that the mark depends on that
  // property as well as on the element kind.
  FormElement number = text;
  ParSet(number.props, "ttype", "5");
  EXPECT_FALSE(SamePicture(ElementIconPixmap(text), ElementIconPixmap(check)));
  EXPECT_FALSE(SamePicture(ElementIconPixmap(text), ElementIconPixmap(number)));

  // An element-reference row: the form's icon before the form's name, the element's
  // before the element's name; neither caption starts under its icon.
  SelectActForm& form = SharedSelectActForm();
  // The reference is the element id followed by the form id, so 43 means the check box of the
  // second form, the one with the red icon.
  CurrentActionRecord() = ParseActionString(Act("textformula", {"43 " + std::to_string(marked.id), "x"}));
  std::string filter;
  form.Init(filter);
  form.show();
  ASSERT_TRUE(form.ParIco[0]->isVisibleTo(&form));
  ASSERT_TRUE(form.ParIco2[0]->isVisibleTo(&form));
  EXPECT_TRUE(SamePicture(form.ParIco[0]->pixmap(), red));
  EXPECT_TRUE(SamePicture(form.ParIco2[0]->pixmap(), ElementIconPixmap(check)));
  EXPECT_GE(form.ParIco[0]->x(), form.ParLab[0]->x());
  EXPECT_LE(form.ParIco[0]->x() + form.ParIco[0]->width(), form.ParLab2[0]->x());
  EXPECT_GE(form.ParIco2[0]->x(), form.ParLab2[0]->x());
  // The caption is indented by at least the icon's width, so its text begins to the right of the
  // icon laid over it.
  EXPECT_GE(form.ParLab[0]->indent(), kEditorIconPixels);
  ui::test::saveGallery(form, "SelectActForm", "icons");
  // Another action on the same chooser: no icons left over.
  CurrentActionRecord() = ParseActionString(Act("var_str", {"", "", ""}));
  // The chooser is one shared window, so Init has to hide the icons that the action before it had
  // shown.
  form.Init(filter);
  EXPECT_FALSE(form.ParIco[0]->isVisibleTo(&form));
  EXPECT_FALSE(form.ParIco2[0]->isVisibleTo(&form));
  // The icon list is shared by the whole program and would carry the test's icon into later tests.
  ProgramIconList().remove(QStringLiteral("rooms_icon"));
}

}  // namespace
}  // namespace qen::test
