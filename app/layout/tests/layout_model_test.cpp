// The template model and the element lookups of the drawing.
#include <gtest/gtest.h>

#include "app/layout/tests/layout_fixture.h"

namespace qen::test {
namespace {

// Checks the template and area tables, the filling of areas from a form, and the lookups that
// drawing relies on: element counts, descriptions, draw classes, page band clipping and font
// texts. The tests run on the LayoutTest fixture, whose SetUp gives empty layout tables and the
// fruit form. Some work on the engine's tables through a template index, others on a local area
// that InitAreaDefaults must prepare before elements are added. Expected numbers depend on the
// fixture's field ids and field order.
TEST_F(LayoutTest, FreshTablesGiveTheFirstNewTemplateAndAreaIdTwo) {
  EXPECT_EQ(Eng().layoutTemplateCount, 0);
  EXPECT_EQ(Eng().layoutAreaCount, 0);
  const int t = CreateTemplateForForm(kFruitForm, "Fruit list");
  EXPECT_EQ(Eng().LayoutTemplates[static_cast<size_t>(t)].id, 2);
  EXPECT_EQ(Eng().LayoutAreas[0].id, 2);
  EXPECT_EQ(Eng().layoutAreaCount, 6);
  // Only the area of the records, slot 0, is marked here as bound to its form; slot 3 is not,
  // though both carry the form's id.
  EXPECT_EQ(ParGet(AreaOf(t, 0).props, "onlyform"), "1");
  EXPECT_EQ(ParGet(AreaOf(t, 3).props, "onlyform"), "");
  for (int slot = 0; slot < kAreaSlots; ++slot) EXPECT_EQ(AreaOf(t, slot).formId, kFruitForm);
  EXPECT_EQ(ParGetNum(TemplateProps(t), "formid"), kFruitForm);
}

TEST_F(LayoutTest, DeletingTemplatesAndAreas) {
  const int keep = CreateTemplateForForm(kFruitForm, "keep");
  const int empty = AddTemplate();  // every slot -1
  ASSERT_EQ(Eng().layoutAreaCount, 6);
  // Slots of -1 own no area, so the six areas of the other template must survive. The index in
  // keep stays valid as well.
  DeleteTemplate(empty);
  EXPECT_EQ(Eng().layoutAreaCount, 6);
  EXPECT_EQ(Eng().layoutTemplateCount, 1);
  DeleteArea(12345);  // no such area
  EXPECT_EQ(Eng().layoutAreaCount, 6);
  DeleteTemplate(keep);
  EXPECT_EQ(Eng().layoutAreaCount, 0);
  EXPECT_EQ(Eng().layoutTemplateCount, 0);
}

TEST_F(LayoutTest, PurgeRemovesAdjacentOrphansAndEmptiesTheSlotsThatNamedThem) {
  const int t = CreateTemplateForForm(kFruitForm, "fruit");
  // Two neighbours in the table are orphaned on purpose: a loop that steps on after removing entry
  // 1 would pass over the one that moved into its place.
  Eng().LayoutAreas[1].formId = 77;  // a form that does not exist
  Eng().LayoutAreas[2].formId = 78;
  // The ids are noted first because the purge moves the remaining areas to other positions.
  const int32_t gone1 = Eng().LayoutAreas[1].id, gone2 = Eng().LayoutAreas[2].id;
  Eng().LayoutAreas[3].formId = -1;  // no form: kept
  PurgeOrphanAreas();
  // Six areas less the two orphans; the one with form -1 still counts.
  EXPECT_EQ(Eng().layoutAreaCount, 4);
  EXPECT_FALSE(FindAreaIndex(gone1));
  EXPECT_FALSE(FindAreaIndex(gone2));
  const LayoutTemplate& lt = Eng().LayoutTemplates[static_cast<size_t>(t)];
  EXPECT_EQ(lt.areaIds[1], -1);
  EXPECT_EQ(lt.areaIds[2], -1);
  // A stale slot is an empty slot, never another template's area.
  EXPECT_EQ(TemplateArea(lt, 1), nullptr);
  EXPECT_NE(TemplateArea(lt, 0), nullptr);
}

TEST_F(LayoutTest, FillingAnAreaFromAFormStacksOrOffsetsTabPages) {
  UserForm& f = Eng().FormTable[1];
  f.height = 5000;
  f.sheets = {FormSheet{101, "a", ""}, FormSheet{102, "b", ""}, FormSheet{103, "c", ""}};
  f.sheetCount = 3;
  f.elements[0].sheetId = 103;  // Name on the third page
  f.elements[0].top = 200;
  // Left 9000 lies beyond the form's width of 8000, so Amount is missing from every result below.
  f.elements[1].sheetId = 101;
  f.elements[1].left = 9000;  // right of the form's width: left out
  FormElement label;
  label.id = 20;
  label.kind = kElLabel;
  label.name = "Caption";
  label.sheetId = 102;
  label.borderStyle = 3;
  f.elements.push_back(label);
  // The element was pushed by hand, so the count has to be brought in line with the list.
  f.elementCount = static_cast<int16_t>(f.elements.size());

  struct Case {
    int16_t selector;
    int32_t nameY;   // -1: Name absent
    int count;
  };
  // Selector -2 stacks the pages: Name on the third page moves down two form heights, 200 + 2 *
  // 5000 = 10200. Selector -1 takes all pages too but shifts Name by only 300, to 500. From 0 up
  // the selector is a page index: 1 takes Caption alone, 2 takes Name alone. The count of 4 is
  // Name, Group, Photo and Caption; Group and Photo, which are on no page, drop out when one page
  // is picked.
  for (const Case& c : {Case{-2, 200 + 10000, 4}, Case{-1, 500, 4}, Case{1, -1, 1}, Case{2, 500, 1}}) {
    LayoutArea area;
    InitAreaDefaults(area);
    FillAreaFromForm(0, area, c.selector);
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(ElementsInUse(area), c.count);
    // The area keeps the height of one page even when the pages are stacked.
    EXPECT_EQ(area.height, 5000);
    EXPECT_EQ(ParGet(area.props, "onlyform"), "1");
    bool found = false;
    for (int i = 0; i < ElementsInUse(area); ++i) {
      const LayoutElement& el = area.elements[static_cast<size_t>(i)];
      if (el.kind == kLayoutData && ParGetNum(el.props, "field") == kFruitName) {
        found = true;
        EXPECT_EQ(el.y, c.nameY);
      }
      if (el.kind == kLayoutText) {
        EXPECT_EQ(ParGet(el.props, "text"), "Caption");
        EXPECT_EQ(ParGet(el.props, "linew"), "1");  // border code limited to 0..1
      }
      EXPECT_NE(ParGetNum(el.props, "field"), kFruitAmount);
    }
    EXPECT_EQ(found, c.nameY != -1);
  }
}

TEST_F(LayoutTest, ElementsGrowTheArrayAndValueElementsAreNumbered) {
  LayoutArea area;
  InitAreaDefaults(area);
  AddAreaElement(area, 6);
  // Asking for index 6 grows the array to 32 entries, not to 7, so its size says nothing about how
  // many elements are in use.
  EXPECT_EQ(area.elements.size(), 32u);
  EXPECT_EQ(ParGet(area.elements[6].props, "bkcol"), "-2147483633");
  EXPECT_EQ(ParGet(area.elements[6].props, "text"), "Hello");
  // Makes Add start again at index 0, which the expected indexes below rely on.
  area.elementCount = 0;
  Add(area, kLayoutText, 0, 0, 100, 100);
  Add(area, kLayoutImage, 0, 0, 100, 100);
  EXPECT_EQ(CountValueElements(area), 0);
  Add(area, kLayoutFormula, 0, 0, 100, 100);
  Add(area, kLayoutFigure, 0, 0, 100, 100);
  Add(area, kLayoutSpecial, 0, 0, 100, 100);
  // The formula at index 2 and the special element at 4 carry values; text, image and figure do
  // not.
  EXPECT_EQ(CountValueElements(area), 2);
  EXPECT_EQ(NextValueElement(area, 0), 2);
  EXPECT_EQ(NextValueElement(area, 3), 4);
  // Index 5 is past the last element, which gives -1 and not an error.
  EXPECT_EQ(NextValueElement(area, 5), -1);
  // A damaged count never reads past the elements.
  area.elementCount = 30000;
  EXPECT_EQ(ElementsInUse(area), static_cast<int>(area.elements.size()));
}

TEST_F(LayoutTest, DescriptionsByKind) {
  LayoutArea area;
  InitAreaDefaults(area);
  area.formId = kFruitForm;
  Add(area, kLayoutText, 0, 0, 1, 1, {{"text", "Total"}});
  Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "11"}});
  SetFormula(Add(area, kLayoutFormula, 0, 0, 1, 1), "1+2");
  Add(area, kLayoutSpecial, 0, 0, 1, 1, {{kSpecialKindKey, "14"}, {"specvar", "who"}});
  Add(area, kLayoutImage, 0, 0, 1, 1);
  Add(area, kLayoutFigure, 0, 0, 1, 1);
  Add(area, kLayoutChart, 0, 0, 1, 1);
  Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "11"}, {"rec_source", "1"}, {"rec_source_form", "9"}});
  // A chart has an empty description, and its tip is empty too, without a kind prefix.
  const std::vector<std::string> plain = {"Total", "Amount", "1+2", "who", "Image", "Figura", "", "???"};
  const std::vector<std::string> tip = {"TEXT: Total", "DATA: Amount", "MATH: 1+2", "SPEC: who", "IMAG: Image",
                                        "FIGU: Figura", "", "DATA: ???"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(DescribeLayoutElement(i, area, ""), plain[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(DescribeLayoutElement(i, area, "tip"), tip[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(DescribeLayoutElement(99, area, "tip"), "");
}

TEST_F(LayoutTest, ClippingToThePageBand) {
  // The band runs from 2000 to 8000; the last number is its height, 6000.
  Rs().PageBand = PageBandState{true, 2000, 8000, 6000};
  struct Case {
    int32_t top, height, outTop, outHeight;
    bool inside;
  };
  // An element from 1500 to 2500 is cut to 2000 with height 500, and one from 7500 to 8500 keeps
  // its top and loses 500 below. Wholly outside, the height becomes 0 and the result false; an
  // element of height 0 within the band still counts as inside.
  for (const Case& c : {Case{1500, 1000, 2000, 500, true}, Case{7500, 1000, 7500, 500, true},
                        Case{500, 1000, 2000, 0, false}, Case{8500, 400, 8500, 0, false}, Case{3000, 0, 3000, 0, true}}) {
    int32_t t = c.top, h = c.height;
    EXPECT_EQ(ClipToPageBand(t, h, c.top, c.height, false), c.inside) << c.top;
    EXPECT_EQ(t, c.outTop) << c.top;
    EXPECT_EQ(h, c.outHeight) << c.top;
  }
  int32_t t = 0, h = 0;
  // With the last argument true the band is ignored: 500 to 1500 lies above it, yet top and height
  // come back uncut.
  EXPECT_TRUE(ClipToPageBand(t, h, 500, 1000, true));
  EXPECT_EQ(t, 500);
  EXPECT_EQ(h, 1000);
  Rs().PageBand.active = false;
  t = 500;
  h = 1000;
  EXPECT_TRUE(ClipToPageBand(t, h, 500, 1000, false));
  EXPECT_EQ(h, 1000);
}

TEST_F(LayoutTest, DrawClassFollowsTheFieldOfTheSourceForm) {
  AddField(14, kElRelatedGrid, "Related", {{"rel_rectype", "1"}});
  LayoutArea area;
  InitAreaDefaults(area);
  area.formId = kFruitForm;
  Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "10"}});
  Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "13"}});
  Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "14"}});
  Add(area, kLayoutChart, 0, 0, 1, 1);
  // Field 13 is a picture in the fruit form and would give class 1; the source form 7 must decide
  // instead.
  Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "13"}, {"rec_source", "1"}, {"rec_source_form", "7"}});
  EXPECT_EQ(GetElementDrawClass(area, 0), 0);
  EXPECT_EQ(GetElementDrawClass(area, 1), 1);
  EXPECT_EQ(GetElementDrawClass(area, 2), 3);
  EXPECT_EQ(GetElementDrawClass(area, 3), 2);
  // An index outside the area falls back to class 0.
  EXPECT_EQ(GetElementDrawClass(area, -1), 0);
  EXPECT_EQ(GetElementSourceForm(area.elements[4], kFruitForm), 7);
  EXPECT_EQ(GetElementDrawClass(area, 4), 0);  // form 7 does not exist
  // The grid's rel_rectype of 1 leads to the fruit form, whose index here is 0 although its id is
  // 1.
  EXPECT_EQ(GetRelatedFormIndex(area.elements[2].props, kFruitForm), 0);
}

TEST_F(LayoutTest, ATableElementTakesTheGridsSettings) {
  AddField(20, kElRelatedGrid, "Related",
           {{"rel_rectype", "1"}, {"ts_col_n", "2"}, {"ts_col_id0", "10"}, {"ts_col_id1", "-3"}, {"ts_id", "7"},
            {"ts_header", "1"}, {"other", "x"}});
  LayoutArea area;
  InitAreaDefaults(area);
  LayoutElement& el = Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "20"}});
  // A copy, unlike el: the call below changes this object and not the area's element.
  LayoutElement plain = Add(area, kLayoutData, 0, 0, 1, 1, {{"field", "10"}});
  const std::string before = plain.props;
  SetTableElementDefaults(el, kFruitForm);
  SetTableElementDefaults(plain, kFruitForm);
  // Field 10 is no grid, so the call must leave its element as it was.
  EXPECT_EQ(plain.props, before);
  EXPECT_EQ(ParGet(el.props, "ts_id"), "7");
  EXPECT_EQ(ParGet(el.props, "ts_header"), "1");
  // Only the grid's table settings are taken over, not its other properties; ts_grid3d, which the
  // grid lacks, is filled in as 0.
  EXPECT_EQ(ParGet(el.props, "other"), "");
  EXPECT_EQ(ParGet(el.props, "ts_grid3d"), "0");
  FontSpec small = Settings().DefaultElementFont;
  small.size = 8;
  // Column fonts are keyed by the column's id (10 and -3), not by its position, and take the
  // default element font at size 8.
  EXPECT_EQ(ParGet(el.props, "ts_col_font10"), LayoutFontText(small));
  EXPECT_EQ(ParGet(el.props, "ts_col_font-3"), LayoutFontText(small));
  EXPECT_EQ(ParGet(el.props, "ts_header_font"), LayoutFontText(small));
}

TEST_F(LayoutTest, FontTextsRoundTrip) {
  FontSpec f;
  f.name = "DejaVu Serif";
  f.size = 12;
  f.bold = true;
  // Four parts parted by carriage returns: bold comes first, name and size last.
  EXPECT_EQ(LayoutFontText(f), "True\rFalse\rDejaVu Serif\r12");
  EXPECT_EQ(LayoutFontFromText(LayoutFontText(f)), f);
  EXPECT_EQ(LayoutFontFromText("").name, FontSpec{}.name);
  // The empty name and the size -5 must not get through; a size that is not usable leaves the
  // default in place.
  EXPECT_EQ(LayoutFontFromText("x\rx\r\r-5").size, FontSpec{}.size);  // damaged size kept at default
}

}  // namespace
}  // namespace qen::test
