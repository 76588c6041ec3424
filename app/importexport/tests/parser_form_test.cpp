// The parser editor driven through its real controls, over a database with one form.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>

#include "app/core/property_string.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/parser_form.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

class ParserFormTest : public OperationsTest {
 protected:
  void SetUp() override {
    ui::test::app();
    OperationsTest::SetUp();
    Engine& e = Eng();
    UserForm& f = e.FormTable[1];
    f.name = "Orders";
    f.elements.clear();
    f.elementCount = 0;
    f.nextElementId = 1;
    for (int k = 0; k < 2; ++k) e.neInitFormElement(0, k, kElText);
    f.elements[0].name = "Customer";
    f.elements[1].name = "Amount";
    f.elementCount = 2;
    e.RecordNow = Record(MakeRecord(MakeFolder(kTopFolderId, "In"), {}));
    form_ = std::make_unique<ParserForm>();
  }
  void TearDown() override {
    form_.reset();
    ParserForm::FieldWizard() = nullptr;
    OperationsTest::TearDown();
  }
  std::string Definition() const {
    std::string p;
    SetParserDefaults(p, Eng().FormTable[1].id);
    ParSet(p, "id", "4");
    ParSet(p, "name", "Order mail");
    ParSet(p, "text", "stored test");
    return p;
  }
  ParserFormControls& C() { return form_->Controls(); }
  std::string Key(const std::string& k) const { return ParGet(form_->ParserProps, k); }
  std::unique_ptr<ParserForm> form_;
};

}  // namespace

// The controls struct is private to the window's source; the test reads the controls it
// needs by their names.
template <typename T>
T* Find(QWidget& w, const char* name) {
  return w.findChild<T*>(QString::fromLatin1(name));
}

namespace {

TEST_F(ParserFormTest, InitWritesTheControlsKeysAndTheIncomingText) {
  form_->Init(Definition(), std::string(), true);
  EXPECT_EQ(Key("text"), "stored test");
  EXPECT_EQ(Key("new_rec"), "0");
  EXPECT_EQ(Key("sep"), "0");
  EXPECT_EQ(Key("act_use"), "0");
  EXPECT_EQ(Key("kw_good"), " ");
  EXPECT_EQ(Key("kw_bad"), " ");
  EXPECT_TRUE(form_->windowTitle().contains("Orders"));
  EXPECT_FALSE(Find<ui::CheckBox>(*form_, "SepCheck")->isEnabled());  // behaviour 0
  EXPECT_FALSE(Find<ui::TextBox>(*form_, "SepText")->isEnabled());
  EXPECT_FALSE(Find<ui::CommandButton>(*form_, "DelParser")->isHidden());

  // Opened for a received text: it replaces the stored test text at once; no deleting.
  ParserForm other;
  other.Init(Definition(), "Order from Ann\r\nAmount: 12", false);
  EXPECT_EQ(ParGet(other.ParserProps, "text"), "Order from Ann\r\nAmount: 12");
  EXPECT_TRUE(Find<ui::CommandButton>(other, "DelParser")->isHidden());
  // Behaviour 1 enables the separator; the stored separator keys stay as they were.
  Find<ui::ComboBox>(other, "BehCombo")->setListIndex(1);
  EXPECT_TRUE(Find<ui::CheckBox>(other, "SepCheck")->isEnabled());
  EXPECT_EQ(ParGet(other.ParserProps, "new_rec"), "1");
  EXPECT_EQ(ParGet(other.ParserProps, "sep_text"), "[BR]");
}

TEST_F(ParserFormTest, OkChecksKeywordsFieldsAndTheTestText) {
  ScriptedAnswers script;
  form_->Init(Definition(), "Order from Ann\r\nAmount: 12", true);
  form_->OkButt_Click();  // no allowed keyword
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text, txtGet(2055, 3));
  EXPECT_EQ(form_->CurrentTab(), 1);

  Find<QPlainTextEdit>(*form_, "kwText(0)")->setPlainText("Order");
  EXPECT_EQ(Key("kw_good"), "Order ");
  form_->OkButt_Click();  // no field
  EXPECT_EQ(script.Log()[1].text, txtGet(2061, 1));
  EXPECT_EQ(form_->CurrentTab(), 2);

  form_->fieldAdd_Click();  // the whole text, without a target
  EXPECT_EQ(Key("field_n"), "1");
  Find<QPlainTextEdit>(*form_, "kwText(0)")->setPlainText("Invoice");
  form_->OkButt_Click();  // the test text lacks the keyword
  EXPECT_EQ(script.Log()[2].text.toStdString(), txtGetBytes(2055, 2) + "Test Result:\r\nKeyword 'Invoice' was not found");
  EXPECT_EQ(form_->CancelMark, "");

  // Delete on a parser that fails the checks: refused, but the mark stays in the copy.
  script.Add(Answer::Press(6));
  form_->DelParser_Click();
  EXPECT_EQ(Key("delete"), "1");
  EXPECT_FALSE(form_->result() == QDialog::Accepted);

  Find<QPlainTextEdit>(*form_, "kwText(0)")->setPlainText("Order");
  form_->OkButt_Click();
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(form_->CancelMark, "");
}

TEST_F(ParserFormTest, TheCloseBoxAsksAndCancelKeepsTheWindowOpen) {
  ScriptedAnswers script;
  form_->Init(Definition(), std::string(), true);
  form_->show();
  script.Add(Answer::Press(2));
  QCloseEvent close;
  QApplication::sendEvent(form_.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_EQ(form_->CancelMark, "1");
  EXPECT_TRUE(form_->isVisible());
  script.Add(Answer::Press(7));
  QCloseEvent again;
  QApplication::sendEvent(form_.get(), &again);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->CancelMark, "1");
}

TEST_F(ParserFormTest, TheFieldListAndTheTestTextCommands) {
  ScriptedAnswers script;
  std::string def = Definition();
  AddParserField(def, 1, "Name:[BR]", "[END]");
  AddParserField(def, 0, "a", "b");
  ParSet(def, "field_var1", "total");
  AddParserField(def, 99, "c", "d");  // a field the form does not have
  form_->Init(def, "Order from Ann\r\nAmount: 12\r\n", false);
  ui::ListBox* list = Find<ui::ListBox>(*form_, "fieldsList");
  ASSERT_EQ(list->ListCount(), 3);
  EXPECT_EQ(list->List(0).toStdString(), ParserFieldRowText(form_->ParserProps, 0));
  EXPECT_NE(list->List(0).toStdString().find("Name:[BR]"), std::string::npos);
  EXPECT_NE(list->List(0).toStdString().find("[Customer]"), std::string::npos);
  EXPECT_NE(list->List(1).toStdString().find("[$total]"), std::string::npos);
  EXPECT_NE(list->List(2).toStdString().find(" to ???"), std::string::npos);
  // Variables only: no target names.
  Find<ui::CheckBox>(*form_, "actCheck(0)")->setValue(1);
  EXPECT_EQ(list->List(0).toStdString().find("[Customer]"), std::string::npos);
  Find<ui::CheckBox>(*form_, "actCheck(0)")->setValue(0);

  // The selection "Ann" becomes the left boundary of the current row, with [BR] kept.
  QPlainTextEdit* box = Find<QPlainTextEdit>(*form_, "IncomeText");
  QTextCursor cursor = box->textCursor();
  cursor.setPosition(11);
  cursor.setPosition(15, QTextCursor::KeepAnchor);  // "Ann\n"
  box->setTextCursor(cursor);
  list->setListIndex(1);
  form_->mnuFieldB_Click(0);
  EXPECT_EQ(Key("field_bl1"), "Ann[BR]");
  // Keywords: added once, refused the second time in another letter case.
  cursor.setPosition(0);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  box->setTextCursor(cursor);
  form_->mnuKw_Click(0);
  EXPECT_EQ(Key("kw_good"), "Order ");
  form_->mnuKw_Click(0);
  EXPECT_EQ(script.Log().back().text, txtGet(2058, 1));
  // An empty selection is said and changes nothing.
  cursor.clearSelection();
  box->setTextCursor(cursor);
  form_->mnuKw_Click(1);
  EXPECT_EQ(script.Log().back().text, txtGet(2058, 0));

  // Add with a cancelled wizard takes the field away again; Delete moves the rest down.
  ParserForm::FieldWizard() = [](std::string&, int) { return false; };
  form_->fieldAdd_Click();
  EXPECT_EQ(Key("field_n"), "3");
  list->setListIndex(0);
  form_->fieldDel_Click();
  EXPECT_EQ(Key("field_n"), "2");
  EXPECT_EQ(Key("field_var0"), "total");

  form_->SelectTab(2);
  EXPECT_TRUE(ui::test::saveGallery(*form_, "ParserForm", "fields"));
  form_->SelectTab(0);
  EXPECT_TRUE(ui::test::saveGallery(*form_, "ParserForm"));
}

TEST(ParserFormTexts, KeywordListsAndSelectionBoundaries) {
  EXPECT_EQ(NormalizeKeywordList("a\r\n\r\n  \r\nb"), "a \r\nb");
  EXPECT_EQ(NormalizeKeywordList(""), "");
  struct Case {
    std::string text;
    int s, l;
    std::string left, right;
  };
  const Case cases[] = {
      {"Order 17 now", 6, 2, "Order ", " now"},
      {"17 left", 0, 2, "", " left"},
      {"end 17", 4, 2, "end ", ""},
      {"x\r\nName: Ann\r\nmore", 9, 3, "[BR]Name:", "[BR]"},
      {"0123456789abcdefXY", 16, 2, "6789abcdef", ""},
  };
  for (const Case& c : cases) {
    std::string l, r;
    SelectionBoundaries(c.text, c.s, c.l, l, r);
    EXPECT_EQ(l, c.left) << c.text;
    EXPECT_EQ(r, c.right) << c.text;
  }
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A right click in the test text brings the window's own pop-up (boundaries, keywords,
// copy), not the toolkit's edit menu.
TEST_F(ParserFormTest, ARightClickInTheTestTextBringsTheWindowsOwnMenu) {
  form_->Init(Definition(), "Order from Ann\r\n", false);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->SelectTab(0);
  QPlainTextEdit* box = Find<QPlainTextEdit>(*form_, "IncomeText");
  ASSERT_NE(box, nullptr);
  if (!box->isVisible()) form_->SelectTab(2);
  QString shown;
  ui::DialogDriver::onNextPopup([&shown](QMenu& menu) {
    shown = menu.objectName();
    ui::DialogDriver::dismiss(menu);
  });
  // Through the window system, which turns the click into the box's menu request.
  QTest::mouseClick(form_->windowHandle(), Qt::RightButton, Qt::NoModifier, box->viewport()->mapTo(form_.get(), QPoint(6, 6)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); })) << "no context menu came";
  EXPECT_EQ(shown, QStringLiteral("mnuPopup"));
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

}  // namespace
}  // namespace qen::test
