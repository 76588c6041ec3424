// Sheet keys, defaults, the sheet table and the column model.
#include "app/core/language_texts.h"
#include "app/core/fonts.h"
#include "app/core/settings.h"
#include "app/sheets/tests/sheet_fixture.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Adds nothing to the fixture; it gives these tests a suite name of their own while the database
// set-up and the check for unexpected boxes are inherited.
class SheetDefinitionTest : public SheetTest {};

// Reads only as many slots as ts_col_n says, so ids left in the text beyond the count do not
// appear in the result.
std::vector<int32_t> ColumnIds(const std::string& sheet) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < tsNum(sheet, "ts_col_n"); ++i) ids.push_back(tsNum(sheet, "ts_col_id" + std::to_string(i)));
  return ids;
}

TEST_F(SheetDefinitionTest, DefaultsByType) {
  struct Case {
    int32_t type;
    std::vector<int32_t> columns;
  };
  for (const Case& c : {Case{1, {-3, -2}}, Case{2, {-3, -2}}, Case{3, {-3, -2, -5, -6}}}) {
    SCOPED_TRACE(c.type);
    std::string sheet;
    // The name goes in and comes back: for "N-N-M" tsSetDefaults puts a language text in its place
    // and stores the same text as ts_name.
    std::string name = "N-N-M";
    tsSetDefaults(sheet, 7, 1234, c.type, name);
    EXPECT_EQ(name, txtGetBytes(12, 2));
    EXPECT_EQ(ParGet(sheet, "ts_name"), name);
    EXPECT_EQ(ColumnIds(sheet), c.columns);
    EXPECT_EQ(ParGet(sheet, "ts_col_width-3"), "500");
    for (const int32_t id : c.columns) {
      // The icon column -3 has its own width of 500, checked above; the other default columns
      // share 1500.
      if (id != -3) {
        EXPECT_EQ(ParGet(sheet, "ts_col_width" + std::to_string(id)), "1500");
      }
      EXPECT_EQ(ParGet(sheet, "ts_col_colb" + std::to_string(id)), "16777215");
      EXPECT_EQ(ParGet(sheet, "ts_col_colf" + std::to_string(id)), "0");
      EXPECT_EQ(ParGet(sheet, "ts_col_font" + std::to_string(id)), FontSpecToText(Settings().SheetFont));
    }
    EXPECT_EQ(ParGet(sheet, "ts_id"), "1234");
    EXPECT_EQ(ParGet(sheet, "ts_form_id"), "7");
    EXPECT_EQ(ParGet(sheet, "ts_sel_colf"), "65535");
    EXPECT_EQ(ParGet(sheet, "ts_sel_colb"), "6553600");
    EXPECT_EQ(ParGet(sheet, "ts_sel_colb2"), "13107200");
    EXPECT_EQ(ParGet(sheet, "ts_header_colb"), "15132390");
    EXPECT_EQ(ParGet(sheet, "ts_header_colf"), "16711680");
    EXPECT_EQ(ParGet(sheet, "ts_grid_col"), "14474460");
    EXPECT_EQ(ParGet(sheet, "ts_header"), "1");
    EXPECT_EQ(ParGet(sheet, "ts_grid"), "1");
  }
}

TEST_F(SheetDefinitionTest, ResettingKeepsWhatTheDefaultsDoNotWrite) {
  // The five ids fill slots 0 to 4, with kDay (12) in slot 3. The reset to type 1 writes slots 0
  // and 1 and sets the count to 2, so slot 3 survives unread.
  std::string sheet = SheetWith({-3, kName, kAmount, kDay, -2});
  ParSet(sheet, "ts_col_title10", "Label");
  ParSet(sheet, "ts_group_id0", "11");
  ParSet(sheet, "ts_new", "1");
  ParSet(sheet, "ts_sort", "1;10");
  std::string name = "Again";
  tsSetDefaults(sheet, kTestForm, 5, 1, name);
  EXPECT_EQ(ColumnIds(sheet), (std::vector<int32_t>{-3, -2}));
  EXPECT_EQ(ParGet(sheet, "ts_col_id3"), "12");  // left in the text, beyond the count
  EXPECT_EQ(ParGet(sheet, "ts_col_title10"), "Label");
  EXPECT_EQ(ParGet(sheet, "ts_group_id0"), "11");
  EXPECT_EQ(ParGet(sheet, "ts_new"), "1");
  EXPECT_EQ(ParGet(sheet, "ts_sort"), "1;10");
}

TEST_F(SheetDefinitionTest, MissingColumnsAreDroppedInOrder) {
  struct Case {
    std::vector<int32_t> before;
    std::vector<int32_t> gone;
    std::vector<int32_t> after;
  };
  // The third case loses its only column and falls back to -3 and -2, so a sheet does not end up
  // without columns. The fourth shows that negative ids need no form element to stay.
  const std::vector<Case> cases = {
      {{-3, kName, kAmount, -2}, {kName}, {-3, kAmount, -2}},
      {{-3, kName, kAmount, -2}, {kName, kAmount}, {-3, -2}},
      {{kName}, {kName}, {-3, -2}},
      {{-41, kDay, -6}, {}, {-41, kDay, -6}},
  };
  for (const Case& c : cases) {
    // Each case erases elements from the form, so the database is set up again per case; otherwise
    // one case's losses would carry over into the next.
    SetUp();
    for (const int32_t id : c.gone) {
      auto& els = Eng().FormTable[1].elements;
      els.erase(std::remove_if(els.begin(), els.end(), [&](const FormElement& el) { return el.id == id; }), els.end());
      // The form keeps its element count apart from the vector, so both have to shrink together.
      Eng().FormTable[1].elementCount = static_cast<int16_t>(els.size());
    }
    std::string sheet = SheetWith(c.before);
    tsRemoveMissingColumns(Eng(), sheet);
    EXPECT_EQ(ColumnIds(sheet), c.after);
    TearDown();
  }
  // A sheet whose form is gone keeps only its special columns.
  std::string sheet = SheetWith({-3, kName, -5});
  ParSet(sheet, "ts_form_id", "99");
  tsRemoveMissingColumns(Eng(), sheet);
  EXPECT_EQ(ColumnIds(sheet), (std::vector<int32_t>{-3, -5}));
}

TEST_F(SheetDefinitionTest, ColumnDefaultsOnlyForUnusableWidths) {
  // The limit lies above 0.5 and no higher than 1: a missing, zero, fractional 0.5 or negative
  // width is unusable, while 1 is kept as it stands.
  for (const auto& [width, rewritten] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"0", true}, {"0.5", true}, {"-20", true}, {"1", false}, {"2400", false}}) {
    SCOPED_TRACE(width);
    std::string sheet;
    ParSet(sheet, "ts_col_width12", width);
    ParSet(sheet, "ts_col_colb12", "255");
    tsEnsureColumnDefaults(sheet, 12);
    EXPECT_EQ(ParGet(sheet, "ts_col_width12"), rewritten ? "1500" : width);
    // The colour shows that the width decides for the whole column: an unusable width resets the
    // colour 255 too, a usable one leaves it alone.
    EXPECT_EQ(ParGet(sheet, "ts_col_colb12"), rewritten ? "16777215" : "255");
  }
}

TEST_F(SheetDefinitionTest, ColumnTitles) {
  std::string sheet = SheetWith({-3, kName, -2});
  ParSet(sheet, "ts_col_title10", "   ");
  ParSet(sheet, "ts_col_title11", " Price ");
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, kName, true), "Name");  // blanks fall back
  // Titles are stored by field id, not by slot, so kAmount has one although it is no column of
  // this sheet. The blanks around it are trimmed.
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, kAmount, true), "Price");
  // With false the sheet's own title is passed over and the form element's name is used.
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, kAmount, false), "Amount");
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, 999, true), "");
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, -2, true), txtGetBytes(855, 0));
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, -25, true), txtGetBytes(855, 7));
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, -40, true), "");
  EXPECT_EQ(tsGetColumnTitle(Eng(), sheet, kTestForm, -50, true), "");
}

TEST_F(SheetDefinitionTest, FormColumnsTakeTheFirstTenValueElements) {
  Engine& e = Eng();
  // Labels, shapes and action buttons are no columns; 14 value elements give 10 columns.
  UserForm& f = e.FormTable[1];
  f.elements.clear();
  AddElement(100, kElLabel, "Caption", {});
  // Text and check elements alternate, so both kinds are seen to count. F0 to F9 become columns
  // 200 to 209, and 210 to 213 fall beyond the limit; the label in front uses up no place.
  for (int i = 0; i < 14; ++i) AddElement(200 + i, i % 2 ? kElCheck : kElText, "F" + std::to_string(i), {});
  AddElement(300, kElShape, "Box", {});
  const int16_t before = e.HeadData.sheetCount;
  // A slot of -1 asks for a new sheet, which is appended: its slot equals the old sheet count.
  const int32_t slot = tsAddFormColumns(e, 0, -1);
  ASSERT_EQ(slot, before);
  const std::string& sheet = e.HeadData.sheets[static_cast<size_t>(slot)];
  std::vector<int32_t> expected{-3};
  for (int i = 0; i < 10; ++i) expected.push_back(200 + i);
  EXPECT_EQ(ColumnIds(sheet), expected);
  EXPECT_EQ(ParGet(sheet, "ts_new"), "1");
  EXPECT_EQ(ParGet(sheet, "ts_name"), txtGetBytes(12, 5) + " " + std::to_string(before));
  // Taken as a number now because sheet refers to the slot itself, which the rebuild below writes
  // again.
  const int32_t id = tsNum(sheet, "ts_id");

  // Rebuilding an existing slot keeps its id; a form of labels only keeps icon and title.
  f.elements.clear();
  AddElement(100, kElLabel, "Caption", {});
  AddElement(101, kElActionButton, "Go", {});
  ASSERT_EQ(tsAddFormColumns(e, 0, slot), slot);
  // The title column -2 comes in only when no value element is found; the ten-column sheet above
  // had none.
  EXPECT_EQ(ColumnIds(e.HeadData.sheets[static_cast<size_t>(slot)]), (std::vector<int32_t>{-3, -2}));
  EXPECT_EQ(tsNum(e.HeadData.sheets[static_cast<size_t>(slot)], "ts_id"), id);
  EXPECT_EQ(e.HeadData.sheetCount, before + 1);
}

TEST_F(SheetDefinitionTest, AFullSheetTableRefusesWithAMessage) {
  Engine& e = Eng();
  const int32_t firstId = e.HeadData.nextSheetId;
  std::string name = "N-N-M";
  const int32_t slot = tsAddSheet(e, kTestForm, name);
  ASSERT_GE(slot, 0);
  // The counter is raised before it is used, so the first new sheet gets firstId + 1.
  EXPECT_EQ(tsNum(e.HeadData.sheets[static_cast<size_t>(slot)], "ts_id"), firstId + 1);
  EXPECT_EQ(name, txtGetBytes(12, 2));
  while (e.HeadData.sheetCount < kMaxTableSheets) {
    std::string n = "x";
    // The assertion also ends the loop: a refused sheet would leave the count unchanged and the
    // loop would never finish.
    ASSERT_GE(tsAddSheet(e, kTestForm, n), 0);
  }
  // The counter and the last slot are noted so that the refusal can be shown to change neither.
  const int32_t counter = e.HeadData.nextSheetId;
  const std::string lastSlot = e.HeadData.sheets[kSheetSlots - 1];
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  std::string n = "one more";
  EXPECT_EQ(tsAddSheet(e, kTestForm, n), -1);
  // No answer left over means the message box really came up and took the OK.
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(e.HeadData.sheetCount, kMaxTableSheets);
  EXPECT_EQ(e.HeadData.nextSheetId, counter);
  EXPECT_EQ(e.HeadData.sheets[kSheetSlots - 1], lastSlot);
}

TEST_F(SheetDefinitionTest, SheetTableLookupsAndCopies) {
  std::array<std::string, 4> sheets;
  std::string n = "a";
  tsSetDefaults(sheets[0], kTestForm, 1001, 2, n);
  tsSetDefaults(sheets[1], 5, 2001, 1, n);
  tsSetDefaults(sheets[2], kTestForm, 2002, 1, n);
  EXPECT_EQ(tsFindSheetById(sheets.data(), 4, 2002), 2);
  EXPECT_EQ(tsFindSheetById(sheets.data(), 4, 7), -1);
  EXPECT_EQ(tsFindSheetByForm(sheets.data(), 4, 5), 1);
  // An unknown form gives slot 0, not -1 as an unknown id does, so the result alone does not tell
  // a miss from a hit in slot 0.
  EXPECT_EQ(tsFindSheetByForm(sheets.data(), 4, 77), 0);
  std::array<std::string, 2> emptyFirst;
  tsSetDefaults(emptyFirst[1], kTestForm, 3000, 1, n);
  // The empty slot 0 hides the sheet in slot 1, so the lookup relies on a table filled from the
  // front.
  EXPECT_EQ(tsFindSheetById(emptyFirst.data(), 2, 3000), -1);

  std::string target;
  ParSet(target, "ts_id", "9");
  ParSet(target, "ts_form_id", "3");
  ParSet(target, "own", "kept");
  std::string source = sheets[2];
  ParSet(source, "other", "not copied");
  ParSet(source, "ts_col_title10", "T");
  // With true the target keeps its own id and form. The copy merges: ts_ properties come over,
  // "other" stays behind and the target's "own" is not removed.
  tsCopySheetProps(target, source, true);
  EXPECT_EQ(ParGet(target, "ts_id"), "9");
  EXPECT_EQ(ParGet(target, "ts_form_id"), "3");
  EXPECT_EQ(ParGet(target, "ts_col_title10"), "T");
  EXPECT_EQ(ParGet(target, "ts_grid_col"), "14474460");
  EXPECT_EQ(ParGet(target, "own"), "kept");
  EXPECT_EQ(ParGet(target, "other"), "");
  // With false the identity is copied as well, so the target now carries the source's id 2002.
  tsCopySheetProps(target, source, false);
  EXPECT_EQ(ParGet(target, "ts_id"), "2002");
}

}  // namespace
}  // namespace qen::test
