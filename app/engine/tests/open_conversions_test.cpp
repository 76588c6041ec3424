// The conversions that opening runs on files of older head versions.
#include <algorithm>

#include "app/core/property_string.h"
#include "app/engine/tests/engine_fixture.h"

namespace qen::test {
namespace {

// These tests put old-style data straight into the shared Engine, run a single conversion on it
// and compare the fields, elements or properties it leaves behind. SetUp prepares the head and
// form elements and resets the engine state, so the tests start from the same base and don't
// depend on each other. Where a conversion goes by the head version, the test must set HeadVersion
// before the call. Font and draw class answers come from host callbacks that the sort test
// replaces with fixed ones.
class OpenConversionsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MakeHeadAndFormsElements();
    Eng().neResetState();
  }
  // The height follows from the id, so area 10 is 110 high and area 11 is 111. A copied area can
  // then be told by its content even though its id differs.
  static LayoutArea Area(int32_t id, int32_t oldWidth, const std::string& name) {
    LayoutArea a;
    a.id = id;
    a.oldWidth = oldWidth;
    a.name = name;
    a.height = 100 + id;
    return a;
  }
};

TEST_F(OpenConversionsTest, FormulaListsMoveOutOfTheirRecordElements) {
  Engine& e = Eng();
  e.HeadVersion = 0x10000003;
  e.HeadData.formCount = 2;
  CreateRaw(Bytes().I32(kFolderTypeWord).data());  // element 3, the top folder's place
  DbRecord list;
  int32_t id = 0;
  // The id comes back through the reference and must be put into the record before it is written.
  e.neCreateElement(id, kRecordTypeWord);
  list.id = id;
  list.fieldIds = {3, 7};
  list.values = {"a+b", "c*2"};
  ASSERT_TRUE(e.neWriteRecord(list));
  e.FormTable[1].oldRecordElementId = id;
  // Form 2 names an element that is no record: it is left alone.
  const int32_t folder = CreateRaw(Bytes().I32(kFolderTypeWord).Str("").data());
  e.FormTable[2].oldRecordElementId = folder;
  e.neConvertOldFormRecords();
  EXPECT_EQ(e.FormTable[1].formulaCount, 2);
  EXPECT_EQ(e.FormTable[1].formulaIds, (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(e.FormTable[1].formulaTexts, (std::vector<std::string>{"a+b", "c*2"}));
  // The element must stop being a record once its ids and texts are in the form table.
  EXPECT_FALSE(e.neIsRecordElement(id));
  EXPECT_EQ(e.FormTable[2].formulaCount, 0);
  EXPECT_TRUE(e.neIsElementOfType(folder, kFolderTypeWord));
}

TEST_F(OpenConversionsTest, TemplatesGetAreasOfTheirOwnAndTheWidestWidth) {
  Engine& e = Eng();
  e.HeadVersion = 0x10000005;
  e.layoutAreaCount = 3;
  e.LayoutAreas = {Area(10, 5000, "shared"), Area(11, 3000, "own"), Area(12, 100, "unused")};
  // One above the highest id in use, so that newly made areas cannot collide with 10 to 12.
  e.nextLayoutAreaId = 13;
  e.layoutTemplateCount = 2;
  e.LayoutTemplates.assign(2, LayoutTemplate{});
  e.LayoutTemplates[0].id = 1;
  // A slot of -1 is empty; the conversion has to fill it with a new area.
  e.LayoutTemplates[0].areaIds = {10, 11, -1, -1, -1, -1};
  // The form id is expected to read as 4 despite the leading space and the trailing text.
  ParSet(e.LayoutTemplates[0].props, "formid", " 4 (old)");
  ParSet(e.LayoutTemplates[0].props, "width", "4000");  // narrower than area 10
  e.LayoutTemplates[1].id = 2;
  e.LayoutTemplates[1].areaIds = {10, -1, -1, -1, -1, -1};
  ParSet(e.LayoutTemplates[1].props, "formid", "6");
  ParSet(e.LayoutTemplates[1].props, "width", "9000");
  e.neConvertFormWidths();

  // Searches only the first layoutAreaCount entries. The pointer goes into the vector, so don't
  // keep it across another conversion.
  const auto area = [&](int32_t id) -> const LayoutArea* {
    for (int32_t i = 0; i < e.layoutAreaCount; ++i) {
      if (e.LayoutAreas[static_cast<size_t>(i)].id == id) return &e.LayoutAreas[static_cast<size_t>(i)];
    }
    return nullptr;
  };
  // Six areas per template, none shared, none left over.
  EXPECT_EQ(e.layoutAreaCount, 12);
  std::vector<int32_t> all;
  for (const LayoutTemplate& t : e.LayoutTemplates) {
    for (int32_t id : t.areaIds) {
      ASSERT_NE(area(id), nullptr) << id;
      all.push_back(id);
    }
  }
  // Sorting brings equal ids together, which adjacent_find needs to detect an area used twice.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(area(12), nullptr);
  // The second template's first slot is a copy of the shared area, with the same content.
  const LayoutArea* copy = area(e.LayoutTemplates[1].areaIds[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->id, 10);
  EXPECT_EQ(copy->name, "shared");
  EXPECT_EQ(copy->height, area(10)->height);
  EXPECT_EQ(copy->formId, 6);
  EXPECT_EQ(area(10)->formId, 4);
  // The widest of 4000, 5000 and 3000 wins; the second template keeps 9000 because its area is
  // only 5000 wide.
  EXPECT_EQ(ParGet(e.LayoutTemplates[0].props, "width"), "5000");
  EXPECT_EQ(ParGet(e.LayoutTemplates[1].props, "width"), "9000");

  // A current file is left as it is.
  e.HeadVersion = kHeadTypeWord;
  const int32_t count = e.layoutAreaCount;
  // An emptied slot gives the conversion something to fill, so the unchanged -1 shows that the
  // version check stopped it.
  e.LayoutTemplates[0].areaIds[5] = -1;
  e.neConvertFormWidths();
  EXPECT_EQ(e.layoutAreaCount, count);
  EXPECT_EQ(e.LayoutTemplates[0].areaIds[5], -1);
}

TEST_F(OpenConversionsTest, QueriesGetASortKeyAndATableSheet) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  h.queryCount = 3;
  struct Case {
    int32_t show, sort;
    const char* existingSort;
    const char* columns;
    const char* sortKey;
  };
  // With form 2, showing and sorting by field 5 gives "2;5". Sorting by 8 in descending order
  // gives "2;8z" and one more column, while an existing key "2;1" stays.
  const Case cases[] = {{5, 5, "", "2", "2;5"}, {5, 8, "", "3", "2;8z"}, {5, 8, "2;1", "3", "2;1"}};
  for (int i = 0; i < 3; ++i) {
    QueryDef& q = h.queries[static_cast<size_t>(i)];
    q.formId = 2;
    ParSet(q.props, "show_by_id", std::to_string(cases[i].show));
    ParSet(q.props, "sort_by_id", std::to_string(cases[i].sort));
    if (cases[i].show != cases[i].sort) ParSet(q.props, "sort_za", "1");
    if (*cases[i].existingSort) ParSet(q.props, "sort", cases[i].existingSort);
  }
  Hosts().defaultFontText = [] { return std::string("Arial;10"); };
  // Layout elements: only data fields of list-type fields get a sort key, and only when
  // they have none.
  e.layoutAreaCount = 1;
  e.LayoutAreas.assign(1, LayoutArea{});
  LayoutArea& area = e.LayoutAreas[0];
  area.elementCount = 3;
  area.elements.assign(3, LayoutElement{});
  for (size_t i = 0; i < 3; ++i) {
    // The kind equals the index, which lets the draw class callback below tell element 0 from the
    // other two.
    area.elements[i].kind = static_cast<int16_t>(i);
    ParSet(area.elements[i].props, "ts_form_id", "4");
    ParSet(area.elements[i].props, "ts_sort_id", "11");
  }
  ParSet(area.elements[2].props, "ts_sort", "4;1");
  Hosts().layoutElementDrawClass = [](Engine&, const LayoutArea&, const LayoutElement& el) {
    return el.kind == 0 ? 1 : 3;
  };
  e.ConvertLayoutAndQuerySorts();
  EXPECT_EQ(ParGet(area.elements[0].props, "ts_sort"), "");
  // Built from ts_form_id 4 and ts_sort_id 11. Element 0 has the same properties but another draw
  // class, so it gets no key.
  EXPECT_EQ(ParGet(area.elements[1].props, "ts_sort"), "4;11");
  EXPECT_EQ(ParGet(area.elements[2].props, "ts_sort"), "4;1");
  for (int i = 0; i < 3; ++i) {
    const std::string& p = h.queries[static_cast<size_t>(i)].props;
    EXPECT_EQ(ParGet(p, "ts_col_n"), cases[i].columns) << i;
    EXPECT_EQ(ParGet(p, "ts_col_id1"), std::to_string(cases[i].show)) << i;
    EXPECT_EQ(ParGet(p, "ts_col_id2"), cases[i].show == cases[i].sort ? "" : std::to_string(cases[i].sort)) << i;
    EXPECT_EQ(ParGet(p, "sort"), cases[i].sortKey) << i;
    EXPECT_FALSE(ParGet(p, "ts_form_id").empty()) << i;
    // The font property's name ends in the field id, not the column number: ts_col_font8 for a
    // sort by field 8.
    EXPECT_EQ(ParGet(p, "ts_col_font" + std::to_string(cases[i].sort)), "Arial;10") << i;
  }
}

}  // namespace
}  // namespace qen::test
