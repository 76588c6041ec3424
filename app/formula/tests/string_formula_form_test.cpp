/*
 * Drives the string formula builder through its buttons, its mouse area and its dialogs, and
 * checks the blocks it shows against the formula text it writes. Init cuts a text into blocks, and
 * edits, moves and deletions change both the blocks and the text. Dialogs are answered by a
 * ScriptedAnswers object, which must be filled before the click that opens them. The host supplies
 * the element names and PriceFields the fields to pick.
 */
#include "app/formula/string_formula_form.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/formula/formula_form.h"
#include "memory_host.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::formula_test {
namespace string_formula_form_test {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Offers the same two fields for every form. Their ids match the elements the tests put into the
// host, so a picked field can be shown by name.
class PriceFields : public FormulaEditorServices {
 public:
  std::vector<std::pair<int32_t, std::string>> PickableFields(int32_t, const std::string&) override {
    return {{12, "Price"}, {13, "Tax"}};
  }
};

// Form 5 (index 0) with the elements Price 12 and Tax 13.
class StringFormTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the form already exists. The names must be in the host
  // before a test calls Init, since element blocks show the host's name.
  void SetUp() override {
    ui::test::app();
    LoadFormulaData();
    host.formNames = {{5, "Booking"}};
    host.elements = {{{5, 12}, "Price"}, {{5, 13}, "Tax"}};
    form.SetServices(&services);
  }
  // Each block as its display text, "#" marking element blocks.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (size_t i = 0; i < form.Blocks().size(); ++i)
      out.push_back((form.Blocks()[i].elementId > 0 ? "#" : "") + form.DisplayText(i));
    return out;
  }
  QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(QString::fromLatin1(name)); }
  // The application and the function table come before the window, which builds its
  // menus from the table.
  bool ready_ = (ui::test::app(), LoadFormulaData(), true);
  // The members are built in this order and destroyed in reverse, so the window goes before the
  // host and the services it uses.
  MemoryHost host;
  PriceFields services;
  StringForm form;
};

TEST_F(StringFormTest, TextIsCutIntoBlocks) {
  struct Case {
    const char* text;
    std::vector<std::string> blocks;
  };
  // Empty brackets still make a block, and a second opening bracket ends the first block, leaving
  // it empty. Only the empty text gives no blocks.
  const Case cases[] = {
      {"Price: [12#Price#0.00] EUR", {"Price: ", "#Price", " EUR"}},
      {"[abc]", {"abc"}},
      {"a[]b", {"a", "", "b"}},
      {"a[[b", {"a", "", "b"}},
      {"plain", {"plain"}},
      {"[99#x#]", {"#"}},  // no such element: an element block without a name
      {"", {}},
  };
  for (const Case& c : cases) {
    form.Init("0", c.text);
    EXPECT_EQ(Shown(), c.blocks) << c.text;
  }
  form.Init("0", "Price: [12#Price#0.00] EUR");
  // The reference has three parts split by "#": 12 is the element, Price its name and 0.00 the
  // format.
  EXPECT_EQ(form.Blocks()[1].format, "0.00");
  EXPECT_EQ(form.Blocks()[1].elementId, 12);
}

TEST_F(StringFormTest, AddedTextAndFieldsBecomeBlocks) {
  form.Init("0", "a");
  {
    ScriptedAnswers script;
    script.Add(Answer::Text("x"));
    Button("AddTButt")->click();
    // The log holds the text the dialog opened with, not the answer "x" given to it.
    EXPECT_EQ(script.Log()[0].value, "text");
  }
  // Adding only appends: the new text gets brackets, and the plain "a" before it stays as it was.
  EXPECT_EQ(form.FormulaText(), "a[x]");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "x"}));
  {
    ScriptedAnswers script;
    script.Add(Answer::Cancel());
    Button("AddTButt")->click();
  }
  EXPECT_EQ(form.FormulaText(), "a[x]");
  {
    // A picked field is written as a reference and reads back as an element block.
    ScriptedAnswers script;
    // The lambda works on the open pick dialog before it is accepted. Row 0 is Price, the first
    // pair PickableFields returns.
    script.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      d.findChild<QListWidget*>(QStringLiteral("PickList"))->setCurrentRow(0);
    }));
    Button("AddFButt")->click();
  }
  EXPECT_EQ(form.FormulaText(), "a[x][12#Price#]");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "x", "#Price"}));
}

TEST_F(StringFormTest, EditsAndMovesAreWrittenBackIntoTheText) {
  form.Init("0", "Price: [12#Price#0.00] EUR");
  form.show();
  // A copy, so the click position does not depend on the form's own block list, which later edits
  // change.
  const StringFormulaBlock third = form.Blocks()[2];
  QTest::mouseClick(form.findChild<QWidget*>("sfPic"), Qt::LeftButton, {},
                    QPoint(third.x + third.width / 2, third.y + third.height / 2));
  EXPECT_EQ(form.SelectedBlock(), 2);
  {
    ScriptedAnswers script;
    script.Add(Answer::Text(" USD"));
    Button("EditButt")->click();
    EXPECT_EQ(script.Log()[0].value, " EUR");
  }
  // An edit writes the whole formula anew from its blocks, so the plain "Price: " gains brackets
  // too, though only the last block changed.
  EXPECT_EQ(form.FormulaText(), "[Price: ][12#Price#0.00][ USD]");
  Button("MoveButt0")->click();
  // The selection moves with the block, from 2 to 1, so a further click moves the same text.
  EXPECT_EQ(form.SelectedBlock(), 1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Price: ", " USD", "#Price"}));
  EXPECT_EQ(form.FormulaText(), "[Price: ][ USD][12#Price#0.00]");
  ASSERT_TRUE(form.grab().save(ui::test::outputFolder() + "/string_formula_builder.png"));

  // At either end a move only beeps.
  Button("MoveButt1")->click();
  EXPECT_EQ(form.SelectedBlock(), 2);
  const std::string before = form.FormulaText();
  Button("MoveButt1")->click();
  EXPECT_EQ(form.FormulaText(), before);
  EXPECT_EQ(form.SelectedBlock(), 2);
  Button("DelButt")->click();
  EXPECT_EQ(form.FormulaText(), "[Price: ][12#Price#0.00]");
  // Block 2 was the last one, so the selection falls back to the new last block.
  EXPECT_EQ(form.SelectedBlock(), 1);
  form.hide();
}

TEST_F(StringFormTest, ClicksSelectOnlyInsideABlockAndBlocksWrap) {
  form.Init("0", "[first][second][third][fourth][fifth][sixth][seventh][eighth][ninth][tenth][eleventh][twelfth]");
  const auto& blocks = form.Blocks();
  ASSERT_EQ(blocks.size(), 12u);
  EXPECT_EQ(blocks[0].x, 10);
  int rows = 1;
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].y != blocks[i - 1].y) {
      ++rows;
      EXPECT_EQ(blocks[i].x, 10);
      // A row may break only where the next block would not have fitted. If the previous block
      // ends at 400, a block 50 wide would reach 453, past 444, and so starts a new row at x 10.
      EXPECT_GT(blocks[i - 1].x + blocks[i - 1].width + 3 + blocks[i].width, 464 - 20);
    } else {
      EXPECT_EQ(blocks[i].x, blocks[i - 1].x + blocks[i - 1].width + 3);
    }
  }
  // Makes sure the texts were long enough for the wrapping checks in the loop to run at all.
  EXPECT_GE(rows, 2);
  form.SelectAt(blocks[3].x + 2, blocks[3].y + 2);
  EXPECT_EQ(form.SelectedBlock(), 3);
  form.SelectAt(blocks[5].x, blocks[5].y + 3);  // on the border
  EXPECT_EQ(form.SelectedBlock(), 3);
  // This point lies left of the first block, and a click on empty space keeps the selection.
  form.SelectAt(1, 1);
  EXPECT_EQ(form.SelectedBlock(), 3);
  form.show();
  ASSERT_TRUE(form.grab().save(ui::test::outputFolder() + "/string_formula_builder_rows.png"));
  form.hide();
}

}  // namespace string_formula_form_test
}  // namespace qen::formula_test

namespace qen::formula_test {
namespace string_formula_form_test {

// The builder opened by a caller: OK hands back the formula as the user left it, Cancel
// hands back nothing, whatever was changed in the window.
TEST(StringFormulaEditing, OkGivesTheEditedFormulaAndCancelNothing) {
  ui::test::app();
  LoadFormulaData();
  MemoryHost host;
  host.formNames = {{5, "Booking"}};
  host.elements = {{{5, 12}, "Price"}};
  PriceFields services;
  const struct {
    const char* what;
    int result;
    // An empty optional means cancelled, which differs from a formula that is an empty text.
    std::optional<std::string> expected;
  } cases[] = {
      {"ok", QDialog::Accepted, std::string("Price: [12#Price#0.00][ EUR]")},
      {"cancel", QDialog::Rejected, std::nullopt},
  };
  for (const auto& ec : cases) {
    SCOPED_TRACE(ec.what);
    ScriptedAnswers script;
    // The answers are used in order: this one serves the builder itself, and its click on AddTButt
    // opens the text question that takes the next answer. The cancelled case makes the same
    // change, so nothing coming back is due to the result alone.
    script.Add(Answer::Modal(ec.result, [](QDialog& d) {
      EXPECT_EQ(static_cast<StringForm&>(d).Blocks().size(), 2u);
      d.findChild<QPushButton*>(QStringLiteral("AddTButt"))->click();
    }));
    script.Add(Answer::Text(" EUR"));
    EXPECT_EQ(EditStringFormula(0, "Price: [12#Price#0.00]", &services), ec.expected);
  }
}

}  // namespace string_formula_form_test
}  // namespace qen::formula_test
