// The action chooser's parameter rows: what each kind of row shows and edits, the rows a
// user-function call borrows from its function, and the result-variable row.
#include "app/core/path_text.h"
#include "app/engine/object_lists.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace qen::test {
namespace {

using ParamRowsTest = ScriptEditorTest;

// The chooser on an action, set up as its opener does, without a modal run.
SelectActForm& Open(const std::string& action, const std::string& filter = std::string()) {
  SelectActForm& form = SharedSelectActForm();
  CurrentActionRecord() = ParseActionString(action);
  std::string f = filter;
  form.Init(f);
  return form;
}

TEST_F(ParamRowsTest, EachKindOfRowShowsAndEditsItsValue) {
  UserForm& owner = Eng().FormTable[1];
  FormElement field;
  field.id = 12;
  field.kind = kElText;
  field.name = "Title";
  owner.elements.push_back(field);
  owner.elementCount = static_cast<int16_t>(owner.elements.size());
  const std::string ref = "12 " + std::to_string(owner.id);

  // An element reference: the form part and the element part.
  SelectActForm& form = Open(Act("textformula", {ref, "x"}));
  EXPECT_EQ(form.ShownParamCount, 2);
  EXPECT_EQ(form.ParLab[0]->Caption().toStdString(), owner.name + "      ");
  EXPECT_TRUE(form.ParLab2[0]->isVisibleTo(&form));
  EXPECT_EQ(form.ParLab2[0]->Caption(), "Title      ");
  EXPECT_GE(form.ParLab2[0]->x(), form.ParLab[0]->x() + form.ParLab[0]->width());
  EXPECT_FALSE(form.VarPic->isVisibleTo(&form)) << "the action answers no value";
  ui::test::saveGallery(form, "SelectActForm", "element");
  // The element is gone: "?" and no element part.
  owner.elements.pop_back();
  owner.elementCount = static_cast<int16_t>(owner.elements.size());
  form.ShowParams();
  EXPECT_EQ(form.ParLab[0]->Caption(), "?");
  EXPECT_FALSE(form.ParLab2[0]->isVisibleTo(&form));

  // A variable name is typed into its box, a text formula into the formula box.
  SelectActForm& vars = Open(Act("var_strn", {"", ""}));
  EXPECT_EQ(vars.WorkAction.Name, "var_str") << "the older form is shown as the present one";
  Open(Act("var_str", {"", "", ""}));
  EXPECT_TRUE(vars.ParText[0]->isVisibleTo(&vars));
  EXPECT_FALSE(vars.ParTextM[0]->isVisibleTo(&vars));
  EXPECT_TRUE(vars.ParTextM[2]->isVisibleTo(&vars));
  QTest::keyClicks(vars.ParText[0], "total");
  EXPECT_EQ(vars.WorkAction.Params[0], "total");
  vars.ParTextM[2]->setText("[$a] and [$b]");
  EXPECT_EQ(vars.WorkAction.Params[2], "[$a] and [$b]");
  // The clear button empties the value and the row shows its empty text.
  vars.parButtX[0]->click();
  EXPECT_EQ(vars.WorkAction.Params[0], "");
  EXPECT_EQ(vars.ParLab[0]->Caption().toStdString(), CatalogEntryAt(vars.CatalogIndex).ParamEmptyTexts[0]);
  // Choosing another variable action keeps the variable and empties the rest.
  vars.WorkAction.Params[0] = "keep";
  vars.WorkAction.Params[1] = "drop";
  for (int i = 0; i < vars.ActionCombo->ListCount(); ++i)
    if (vars.ActionCombo->List(i).endsWith(" var_user")) vars.ActionCombo->setListIndex(i);
  EXPECT_EQ(vars.WorkAction.Name, "var_user");
  EXPECT_EQ(vars.WorkAction.Params[0], "keep");
  EXPECT_EQ(vars.WorkAction.Params[1], "");
}

TEST_F(ParamRowsTest, AUserFunctionCallBorrowsTheRowsOfItsFunction) {
  AddUserFunction();
  UserFunctionEntry& f = Eng().UserFunctionTable[0];
  f.name = "calc";
  ParSet(f.props, "parn", "2");
  ParSet(f.props, "parname0", "a");
  ParSet(f.props, "pardesc0", "first");
  ParSet(f.props, "parname1", "b");
  ParSet(f.props, "pardesc1", "second");
  ParSet(f.props, "retval", "1");
  ParSet(f.props, "retdesc", "the sum");
  SelectActForm& form = Open(Act("ufunction", {std::to_string(f.id)}));
  EXPECT_EQ(form.ShownParamCount, 3);
  EXPECT_EQ(form.ParCaption[1]->Caption(), "a: first");
  EXPECT_EQ(form.ParCaption[2]->Caption(), "b: second");
  EXPECT_TRUE(form.ParTextM[1]->isVisibleTo(&form));
  EXPECT_TRUE(form.VarPic->isVisibleTo(&form));
  EXPECT_EQ(form.VarText->toolTip(), "the sum");
  EXPECT_EQ(CatalogEntryAt(form.CatalogIndex).ParamCount, 5) << "the catalogue itself is not changed";
  // More parameters than rows: the first ones are shown, nothing breaks.
  ParSet(f.props, "parn", "9");
  form.ShowParams();
  EXPECT_EQ(form.ShownParamCount, 5);
  // A call on records whose function does not exist keeps its two fixed rows.
  SelectActForm& recs = Open(Act("op_on_recs", {"0", "999"}));
  EXPECT_EQ(recs.ShownParamCount, 2);
  // Heights: three rows keep the designed height; the result row adds to it.
  const ChooserHeight h = ComputeChooserHeight(recs.ShownParamCount, false, recs.BaseFormHeight, recs.BaseBottomTop);
  EXPECT_EQ(h.formHeight, recs.BaseFormHeight);
}

// A file to save is chosen in the file system's letters and kept in the database's, as
// every other parameter: the dialog offers the stored name, and the action later writes
// the very file that was chosen.
TEST_F(ParamRowsTest, ASaveFileParameterKeepsTheChosenNameInTheDatabasesLetters) {
  using platform::codepage::B;
  using platform::codepage::Q;
  const QString before = QDir::temp().filePath(QStringLiteral("G\u00e4ste.html"));
  const QString chosen = QDir::temp().filePath(QStringLiteral("R\u00e4ume \u00fcbersicht.html"));
  SelectActForm& form = Open(Act("exportto", {"", "", B(before)}));
  ASSERT_EQ(form.ShownParamCount, 3);
  answers_.Add(platform::dialogs::Answer::Files({chosen}));
  form.parButt[2]->click();
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::SaveFile);
  EXPECT_EQ(answers_.Log().back().value.toStdString(), before.toStdString()) << "the dialog offers the stored file";
  EXPECT_EQ(form.WorkAction.Params[2], B(chosen));
  EXPECT_EQ(FileSystemPath(form.WorkAction.Params[2]), QFile::encodeName(chosen).toStdString());
  EXPECT_TRUE(form.ParLab[2]->Caption().contains(QStringLiteral("R\u00e4ume"))) << form.ParLab[2]->Caption().toStdString();
  ui::test::saveGallery(form, "SelectActForm", "file_to_write");
}

}  // namespace
}  // namespace qen::test
