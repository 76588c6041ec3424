// Formulas in the running program: a formula error shows the red strip once and switches
// formulas off until the strip's button or a new work view switches them on again; the
// program answers the formulas' questions (ask(), related records, field names).
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <cctype>

#include "app/commands/main_window_states.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/relations.h"
#include "app/engine/field_changes.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/formula/formula_host.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

std::string Eval(const std::string& source, int32_t recordId) {
  CompiledFormula compiled;
  ccCompile(source, compiled);
  FormulaRecord record;
  record.id = recordId;
  return ccEvalForRecord(record, -1, compiled, nullptr);
}

class FormulaErrorsTest : public MainWindowTest {
 protected:
  void TearDown() override {
    ccResetFormulaError();
    MainWindowTest::TearDown();
  }
  void Picture(const QString& state) {
    window_->show();
    QApplication::processEvents();
    EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/MainForm_" + state + ".png"));
  }
};

TEST_F(FormulaErrorsTest, AnErrorShowsTheStripAndItsButtonsSwitchFormulasOnAgain) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t shown = e.RecordNow.id;
  ASSERT_GT(shown, 0);
  ASSERT_EQ(Eval("2*3", shown), "6");

  // The first error: one warning box, then the strip stays with the text.
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  ccReportFormulaError("The test formula failed.", shown);
  EXPECT_EQ(answers_.Log().back().text, QStringLiteral("The test formula failed."));
  EXPECT_FALSE(c().ccErrPic->isHidden());
  EXPECT_EQ(Eval("2*3", shown), FormulaErrorText());
  // A second error while the strip shows brings no second box.
  ccReportFormulaError("Another one.", shown);
  Picture("formula_error");

  // "More information" shows the record and the error text.
  window_->frSetRoot(FolderNamed("Rooms"), 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  QTest::mouseClick(c().ccErrButt[0], Qt::LeftButton);
  EXPECT_EQ(answers_.Log().back().text, QStringLiteral("Another one."));
  EXPECT_EQ(e.RecordNow.id, shown);

  // "Enable formulas again": the strip goes and formulas are calculated again.
  QTest::mouseClick(c().ccErrButt[1], Qt::LeftButton);
  EXPECT_TRUE(c().ccErrPic->isHidden());
  EXPECT_FALSE(FormulaErrorFlag);
  EXPECT_EQ(Eval("2*3", shown), "6");
  EXPECT_EQ(e.RecordNow.id, shown);

  // A new work view starts with formulas on.
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  ccReportFormulaError("Once more.", shown);
  ASSERT_TRUE(FormulaErrorFlag);
  window_->PrepareWorkMode();
  EXPECT_FALSE(FormulaErrorFlag);
  EXPECT_TRUE(c().ccErrPic->isHidden());
  EXPECT_EQ(Eval("2*3", shown), "6");
}

TEST_F(FormulaErrorsTest, TheProgramAnswersTheFormulasQuestions) {
  StartWithSample();
  Engine& e = Eng();
  FormulaHost& host = GetFormulaHost();

  // ask(): the input dialog, its answer or a cancel.
  answers_.Add(Answer::Modal(1, [](QDialog& d) {
    ui::DialogDriver::setField(d, "Text1", "42");
    ui::DialogDriver::clickButton(d, "OkButt");
  }));
  std::string answer;
  EXPECT_TRUE(host.AskText("How many?", "1", answer));
  EXPECT_EQ(answer, "42");
  answers_.Add(Answer::Cancel());
  EXPECT_FALSE(host.AskText("How many?", "1", answer));

  // Field names of the form, in brackets, bars or capitals; a label is no field.
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(formIndex, 0);
  const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  const FormElement* field = nullptr;
  const FormElement* label = nullptr;
  for (const FormElement& el : form.elements) {
    if (field == nullptr && el.kind == kElText) field = &el;
    if (label == nullptr && el.kind == kElLabel) label = &el;
  }
  for (const FormElement& el : form.elements)
    if (label != nullptr && el.kind != kElLabel && el.name == label->name) label = nullptr;
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(host.FieldIdByName(formIndex, "[" + field->name + "]"), field->id);
  std::string upper = field->name;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(host.FieldIdByName(formIndex, "|" + upper + "|"), field->id);
  EXPECT_EQ(host.FieldIdByName(formIndex, "_id"), -7);
  if (label != nullptr) {
    EXPECT_EQ(host.FieldIdByName(formIndex, label->name), -1);
  }
  EXPECT_EQ(host.FieldIdByName(formIndex, "no such field"), -1);
  EXPECT_EQ(host.FieldIdByName(-1, field->name), -1);

  // The related records of a record through its link slot.
  const int32_t a = e.RecordNow.id;
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  const int32_t b = grid.rowRecordId(1), d = grid.rowRecordId(2);
  DbRecord record;
  e.neLoadYqRec(a, record, true);
  // The record as a window holds it, links included.
  ASSERT_TRUE(neAddLinkPair(record, b, record.formId, 7));
  ASSERT_TRUE(neAddLinkPair(record, d, record.formId, 7));
  FormulaRecord fr;
  fr.id = a;
  fr.formId = record.formId;
  fr.hostRecord = &record;
  EXPECT_EQ(host.RelatedIds(fr, record.formId, 7), (std::vector<int32_t>{b, d}));
  EXPECT_TRUE(host.RelatedIds(fr, record.formId + 1, 7).empty());
  EXPECT_TRUE(host.RelatedIds(fr, record.formId, 8).empty());
}

}  // namespace
}  // namespace qen::test
