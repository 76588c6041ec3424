/*
 * Keeps the engine's tables of layout templates, areas and area elements: it creates records with
 * defaults, finds and deletes them, and builds areas from forms. The vectors hold spare slots, so
 * the separate counts, clamped by the InUse functions, decide which records are valid. Templates
 * name their areas by id, with -1 for an empty slot, because indexes shift when a record is
 * erased. Adding a record can move a whole table, so references must be taken after the add.
 * RegisterLayoutEngineHosts makes part of this available to the engine through its hooks.
 */
#include "app/layout/layout_tables.h"

#include <algorithm>
#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace layout_tables_detail {

// Appending keeps spare slots: the vector is sized to count + 3 before the new record
// goes into slot count.
template <class T>
T& AppendRecord(std::vector<T>& table, int32_t& count) {
  if (count < 0) count = 0;
  // With a count of 5, a table shorter than 9 grows to 9 and slot 5 is used. Growing can move the
  // records, so the returned reference holds only until the table next changes size.
  if (static_cast<int64_t>(table.size()) < static_cast<int64_t>(count) + 4) table.resize(static_cast<size_t>(count) + 4);
  T& r = table[static_cast<size_t>(count)];
  // The slot may already hold data, as slot 0 does after InitLayoutTables, so it is reset before
  // use.
  r = T{};
  ++count;
  return r;
}

// The form table is counted from 1, so its first form is at index 1; without forms the id is 0.
int32_t FirstFormId() {
  const Engine& e = Eng();
  return e.HeadData.formCount >= 1 ? e.FormTable[1].id : 0;
}

}  // namespace layout_tables_detail

using namespace layout_tables_detail;

// The stored count is limited to the vector's size, so a wrong count can neither run past the end
// nor turn negative. Loops over elements should take their limit from here.
int ElementsInUse(const LayoutArea& area) {
  return std::clamp(static_cast<int>(area.elementCount), 0, static_cast<int>(area.elements.size()));
}
int TemplatesInUse() {
  const Engine& e = Eng();
  return std::clamp(e.layoutTemplateCount, 0, static_cast<int32_t>(e.LayoutTemplates.size()));
}
int AreasInUse() {
  const Engine& e = Eng();
  return std::clamp(e.layoutAreaCount, 0, static_cast<int32_t>(e.LayoutAreas.size()));
}

// Works on the engine passed in rather than on Eng(). Both counts stay 0 although slot 0 is
// filled, so the first AddArea overwrites that slot and receives id 2.
void InitLayoutTables(Engine& engine) {
  engine.layoutAreaCount = 0;
  engine.nextLayoutAreaId = 1;
  engine.layoutTemplateCount = 0;
  engine.nextLayoutTemplateId = 1;
  engine.LayoutAreas.assign(1, LayoutArea{});
  engine.LayoutTemplates.assign(1, LayoutTemplate{});
  // The defaults of the uncounted slot 0 take id 1 from each table.
  LayoutArea& a = engine.LayoutAreas[0];
  a.id = engine.nextLayoutAreaId++;
  a.name = "Simple Area";
  a.formId = engine.HeadData.formCount >= 1 ? engine.FormTable[1].id : 0;
  a.height = 1000;
  a.elements.resize(6);
  LayoutTemplate& t = engine.LayoutTemplates[0];
  t.id = engine.nextLayoutTemplateId++;
  t.name = txtGetBytes(12, 4);
  ParSet(t.props, "prn_copies", "1");
  ParSet(t.props, "prn_size", "9");
  for (const char* m : {"margin0", "margin1", "margin2", "margin3"}) ParSet(t.props, m, "1000");
  ParSet(t.props, "formid", std::to_string(a.formId));
  ParSet(t.props, "width", "10000");
}

void InitTemplateDefaults(LayoutTemplate& t) {
  Engine& e = Eng();
  t = LayoutTemplate{};
  t.id = e.nextLayoutTemplateId++;
  t.name = txtGetBytes(12, 4);
  // The printer settings are copied first, so that the copies, paper size and margins set below
  // take precedence over them.
  CopyPrinterSettings(t.props);
  ParSet(t.props, "prn_copies", "1");
  ParSet(t.props, "prn_size", "9");
  for (const char* m : {"margin0", "margin1", "margin2", "margin3"}) ParSet(t.props, m, "1000");
  ParSet(t.props, "formid", std::to_string(FirstFormId()));
  ParSet(t.props, "width", "10000");
}

void InitAreaDefaults(LayoutArea& a) {
  Engine& e = Eng();
  a = LayoutArea{};
  a.id = e.nextLayoutAreaId++;
  a.name = "Simple Area";
  a.formId = FirstFormId();
  a.height = 1000;
  // The six elements made below are spare slots only; the count of 0 keeps them out of every loop
  // that uses ElementsInUse.
  a.elementCount = 0;
  a.nextElementId = 1;
  a.elements.resize(6);
}

int AddTemplate() {
  Engine& e = Eng();
  // Taken before the append, which raises the count. A negative count is treated as 0, just as
  // AppendRecord does, so the index names the slot that is really filled.
  const int index = std::max(0, e.layoutTemplateCount);
  InitTemplateDefaults(AppendRecord(e.LayoutTemplates, e.layoutTemplateCount));
  return index;
}

int AddArea() {
  Engine& e = Eng();
  const int index = std::max(0, e.layoutAreaCount);
  InitAreaDefaults(AppendRecord(e.LayoutAreas, e.layoutAreaCount));
  return index;
}

// Fills the slot at index with a new text element, replacing whatever was there. It does not raise
// elementCount; the caller must do that, as FillAreaFromForm does at its end.
void AddAreaElement(LayoutArea& area, int index) {
  if (index < 0) return;
  // Grows with room to spare: index 6 in a vector of 6 resizes it to 32. References to elements
  // taken before this call may then be invalid.
  if (index >= static_cast<int>(area.elements.size())) area.elements.resize(static_cast<size_t>(index) + 26);
  LayoutElement& el = area.elements[static_cast<size_t>(index)];
  el = LayoutElement{};
  el.id = area.nextElementId++;
  el.x = 100;
  el.y = 100;
  el.width = 1000;
  el.height = 400;
  el.kind = kLayoutText;
  ParSet(el.props, "bkcol", std::to_string(kNoBackground));
  ParSet(el.props, "col", "0");
  ParSet(el.props, "bordercol", "0");
  ParSet(el.props, "linew", "0");
  ParSet(el.props, "text", "Hello");
  ParSet(el.props, "font", LayoutFontText(Settings().DefaultElementFont));
  ParSet(el.props, "linespace", "1");
  ParSet(el.props, "picscx", "100");
  ParSet(el.props, "picscy", "100");
  CompiledFormula compiled;
  // A new element starts as text but still carries a complete formula, with both the source and
  // the compiled form of 0.
  ccCompile("0", compiled);
  el.formula = neMakeFormulaValue("0", compiled);
}

// Removes the area and moves the later ones down by one index. Template slots that name the id are
// not changed here; PurgeOrphanAreas resets them itself. An unknown id does nothing.
void DeleteArea(int32_t areaId) {
  const std::optional<int> index = FindAreaIndex(areaId);
  if (!index) return;
  Engine& e = Eng();
  e.LayoutAreas.erase(e.LayoutAreas.begin() + *index);
  --e.layoutAreaCount;
}

void DeleteTemplate(int templateIndex) {
  Engine& e = Eng();
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return;
  const LayoutTemplate t = e.LayoutTemplates[static_cast<size_t>(templateIndex)];
  // The template's areas are removed along with it. If two slots name the same id, the second call
  // finds no area and does nothing.
  for (int32_t id : t.areaIds)
    if (id != -1) DeleteArea(id);
  e.LayoutTemplates.erase(e.LayoutTemplates.begin() + templateIndex);
  --e.layoutTemplateCount;
}

void DeleteAreaElement(LayoutArea& area, int index) {
  const int n = ElementsInUse(area);
  if (index < 0 || index >= n) return;
  // Later elements move down by one, so indexes held by a caller change, while ids stay.
  // nextElementId is not lowered, so the id of the deleted element is not given out again.
  area.elements.erase(area.elements.begin() + index);
  --area.elementCount;
}

// Removes areas whose form no longer exists and clears the template slots that named them. Areas
// with form id -1 are kept.
void PurgeOrphanAreas() {
  Engine& e = Eng();
  for (int i = 0; i < AreasInUse();) {
    const LayoutArea& a = e.LayoutAreas[static_cast<size_t>(i)];
    if (a.formId != -1 && !e.neFormExists(a.formId)) {
      // The id is copied because a refers to a slot that DeleteArea erases; afterwards that slot
      // holds the next area or nothing.
      const int32_t id = a.id;
      DeleteArea(id);
      for (int t = 0; t < TemplatesInUse(); ++t)
        for (int32_t& slotId : e.LayoutTemplates[static_cast<size_t>(t)].areaIds)
          if (slotId == id) slotId = -1;
      continue;  // the area moved into this index is examined too
    }
    ++i;
  }
}

// Returns the first match among the areas in use. Absence is an empty optional here but -1 in
// FindTemplateIndex, so the two results need different tests.
std::optional<int> FindAreaIndex(int32_t areaId) {
  const Engine& e = Eng();
  for (int i = 0; i < AreasInUse(); ++i)
    if (e.LayoutAreas[static_cast<size_t>(i)].id == areaId) return i;
  return std::nullopt;
}

int FindTemplateIndex(int32_t templateId) {
  const Engine& e = Eng();
  for (int i = 0; i < TemplatesInUse(); ++i)
    if (e.LayoutTemplates[static_cast<size_t>(i)].id == templateId) return i;
  return -1;
}

std::optional<int> FindAreaElementIndex(const LayoutArea& area, int32_t elementId) {
  for (int i = 0; i < ElementsInUse(area); ++i)
    if (area.elements[static_cast<size_t>(i)].id == elementId) return i;
  return std::nullopt;
}

// Gives a null pointer for a slot out of range, an empty slot or an id without an area. The
// pointer leads into the area table, so it must not be kept across adding or deleting areas.
const LayoutArea* TemplateArea(const LayoutTemplate& layoutTemplate, int slot) {
  if (slot < 0 || slot >= kAreaSlots) return nullptr;
  const int32_t id = layoutTemplate.areaIds[static_cast<size_t>(slot)];
  if (id == -1) return nullptr;
  const std::optional<int> index = FindAreaIndex(id);
  return index ? &Eng().LayoutAreas[static_cast<size_t>(*index)] : nullptr;
}

// Gives every slot of the new template a fresh area bound to the form; only the area in slot 0 is
// marked onlyform. Returns the template's index.
int CreateTemplateForForm(int32_t formId, const std::string& name) {
  Engine& e = Eng();
  const int t = AddTemplate();
  ParSet(e.LayoutTemplates[static_cast<size_t>(t)].props, "formid", std::to_string(formId));
  e.LayoutTemplates[static_cast<size_t>(t)].name = name;
  for (int slot = 0; slot < kAreaSlots; ++slot) {
    const int a = AddArea();
    // Taken anew in each round, because AddArea can move the whole area table.
    LayoutArea& area = e.LayoutAreas[static_cast<size_t>(a)];
    area.formId = formId;
    if (slot == 0) ParSet(area.props, "onlyform", "1");
    e.LayoutTemplates[static_cast<size_t>(t)].areaIds[static_cast<size_t>(slot)] = area.id;
  }
  return t;
}

// Rebuilds the area from a form, overwriting its elements from index 0. Selector -2 stacks all
// sheets below each other, 0 or more takes only that sheet, and other negative values take every
// element. A form index out of range leaves the area unchanged.
void FillAreaFromForm(int formIndex, LayoutArea& area, int16_t selector) {
  Engine& e = Eng();
  if (formIndex < 0 || formIndex >= kMaxForms) return;
  const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  area.height = form.height;
  area.formId = form.id;
  const int sheetCount = std::clamp(static_cast<int>(form.sheetCount), 0, static_cast<int>(form.sheets.size()));
  const int elementCount = std::clamp(static_cast<int>(form.elementCount), 0, static_cast<int>(form.elements.size()));
  int added = 0;
  for (int i = 0; i < elementCount; ++i) {
    const FormElement& fe = form.elements[static_cast<size_t>(i)];
    int32_t offset = 300;
    if (selector == -2) {
      int page = 0;
      for (int k = 0; k < sheetCount; ++k)
        if (form.sheets[static_cast<size_t>(k)].id == fe.sheetId) page = k;
      // Each sheet is moved down by whole form heights. With a height of 6000, an element at top
      // 500 on the third sheet lands at 12500. An element whose sheet is not found counts as on
      // the first.
      offset = page * form.height;
    } else if (selector >= 0) {
      if (selector >= sheetCount || form.sheets[static_cast<size_t>(selector)].id != fe.sheetId) continue;
    }
    // Elements that start beyond the form's right edge are left out. They use no index, because
    // added is raised only for elements that are taken.
    if (fe.left > form.width) continue;
    AddAreaElement(area, added);
    // Taken after AddAreaElement, which may have resized the vector.
    LayoutElement& el = area.elements[static_cast<size_t>(added)];
    el.x = fe.left;
    el.y = fe.top + offset;
    el.width = fe.width;
    el.height = fe.height;
    ParSet(el.props, "font", LayoutFontText(fe.font));
    ParSet(el.props, "talign", std::to_string(fe.alignment));
    ParSet(el.props, "col", std::to_string(fe.foreColor));
    ParSet(el.props, "bkcol", std::to_string(fe.backColor));
    // Whatever the border style, the line width becomes 0 or 1.
    ParSet(el.props, "linew", std::to_string(static_cast<int>(ClampValue(static_cast<double>(fe.borderStyle), 0, 1))));
    // Elements that hold a value become data elements bound by field id; the others become fixed
    // text showing their name.
    if (neElementHoldsValue(fe, false)) {
      el.kind = kLayoutData;
      ParSet(el.props, "field", std::to_string(fe.id));
    } else {
      el.kind = kLayoutText;
      ParSet(el.props, "text", fe.name);
    }
    ++added;
  }
  ParSet(area.props, "onlyform", "1");
  // Set last, since AddAreaElement leaves the count alone. Elements left from an earlier, longer
  // filling fall beyond it and are no longer in use.
  area.elementCount = static_cast<int16_t>(added);
}

// Copies the grid's table settings into an element whose field is a related grid of the area's
// form. For any other field, or a missing form, the element stays as it is.
void SetTableElementDefaults(LayoutElement& element, int32_t areaFormId) {
  const int32_t field = ParGetNum(element.props, "field");
  const UserForm* form = FindUserForm(areaFormId);
  const FormElement* grid = form ? FindFormElement(*form, field) : nullptr;
  if (!grid || grid->kind != kElRelatedGrid) return;
  // Every table-sheet key of the grid, its own id and form included.
  std::string_view src = grid->props;
  size_t pos = 0;
  // Names and values alternate, separated by kPropSep, and the last value may lack its separator.
  // Walking pair by pair keeps a value that happens to begin with ts_ from being taken for a name.
  while (pos <= src.size()) {
    const size_t nameEnd = src.find(kPropSep, pos);
    if (nameEnd == std::string_view::npos) break;
    size_t valueEnd = src.find(kPropSep, nameEnd + 1);
    if (valueEnd == std::string_view::npos) valueEnd = src.size();
    const std::string name(src.substr(pos, nameEnd - pos));
    if (name.rfind("ts_", 0) == 0) ParSet(element.props, name, src.substr(nameEnd + 1, valueEnd - nameEnd - 1));
    pos = valueEnd + 1;
  }
  // Runs after the copy, because the column count and ids are read from the element's new
  // settings. The fonts copied from the grid are replaced by the default font at size 8.
  FontSpec small = Settings().DefaultElementFont;
  small.size = 8;
  const std::string fontText = LayoutFontText(small);
  const int columns = ParGetNum(element.props, "ts_col_n");
  // The limit equals the most columns DrawTableElement will use, so a damaged count cannot run on
  // for long.
  for (int i = 0; i < columns && i < 1000; ++i) {
    const int32_t id = ParGetNum(element.props, "ts_col_id" + std::to_string(i));
    ParSet(element.props, "ts_col_font" + std::to_string(id), fontText);
  }
  ParSet(element.props, "ts_header_font", fontText);
  ParSet(element.props, "ts_grid3d", "0");
}

std::string DescribeLayoutElement(int index, const LayoutArea& area, const std::string& mode) {
  if (index < 0 || index >= ElementsInUse(area)) return std::string();
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  std::string caption;
  switch (el.kind) {
    case kLayoutText: caption = ParGet(el.props, "text"); break;
    case kLayoutData: {
      const int32_t formId = GetElementSourceForm(el, area.formId);
      const UserForm* form = FindUserForm(formId);
      const FormElement* fe = form ? FindFormElement(*form, ParGetNum(el.props, "field")) : nullptr;
      // Shown when the source form or the field can no longer be found.
      caption = fe ? fe->name : "???";
      break;
    }
    case kLayoutFormula: caption = neGetFormulaSource(el.formula); break;
    case kLayoutSpecial: {
      const int which = ParGetNum(el.props, kSpecialKindKey);
      // Kinds 0 and 8 are described by the element's own specname and kind 14 by its specvar; the
      // rest take a text from the language table, chosen by the kind number.
      if (which == 0 || which == 8) caption = ParGet(el.props, "specname");
      else if (which == 14) caption = ParGet(el.props, "specvar");
      else caption = txtGetBytes(1505, which);
      break;
    }
    case kLayoutImage: caption = "Image"; break;
    case kLayoutFigure: caption = "Figura"; break;
    default: break;
  }
  if (mode == "tip") {
    // Indexed directly by the element kind, so the order must follow the kind numbers 0 to 5. A
    // kind outside that range gets no prefix.
    static const char* const kPrefix[] = {"TEXT: ", "DATA: ", "MATH: ", "SPEC: ", "IMAG: ", "FIGU: "};
    if (el.kind >= 0 && el.kind <= 5) caption = kPrefix[el.kind] + caption;
  }
  return caption;
}

bool IsValueElementKind(int16_t kind) { return kind == kLayoutData || kind == kLayoutFormula || kind == kLayoutSpecial; }

int CountValueElements(const LayoutArea& area) {
  int n = 0;
  for (int i = 0; i < ElementsInUse(area); ++i)
    if (IsValueElementKind(area.elements[static_cast<size_t>(i)].kind)) ++n;
  return n;
}

// The search includes start itself, so a loop must continue from the found index plus one. A
// negative start counts as 0, and -1 means there are no more.
int NextValueElement(const LayoutArea& area, int start) {
  for (int i = std::max(0, start); i < ElementsInUse(area); ++i)
    if (IsValueElementKind(area.elements[static_cast<size_t>(i)].kind)) return i;
  return -1;
}

// Writes four fields separated by carriage returns: bold, italic, name and size. A bold font of
// size 10 gives True, False, its name and 10. LayoutFontFromText reads the same order, so the two
// must change together.
std::string LayoutFontText(const FontSpec& font) {
  const std::string name = platform::codepage::Current().FromQString(font.name);
  return std::string(font.bold ? "True" : "False") + "\r" + (font.italic ? "True" : "False") + "\r" + name + "\r" +
         std::to_string(font.size);
}

FontSpec LayoutFontFromText(const std::string& text) {
  FontSpec font;
  std::vector<std::string> parts(1);
  for (char c : text) {
    // Line feeds are dropped, so text with full line ends reads the same. Fields that are missing
    // keep the defaults of FontSpec.
    if (c == '\r') parts.emplace_back();
    else if (c != '\n') parts.back() += c;
  }
  auto isTrue = [](const std::string& s) { return LowerText(TrimBlanks(s)) == "true"; };
  if (parts.size() > 0) font.bold = isTrue(parts[0]);
  if (parts.size() > 1) font.italic = isTrue(parts[1]);
  if (parts.size() > 2 && !parts[2].empty()) font.name = platform::codepage::Current().ToQString(parts[2]);
  if (parts.size() > 3) {
    const double size = ccTextToNumber(parts[3]);
    // Sizes of 0 or below and from 2000 up are ignored, leaving the default; others are rounded,
    // so 10.5 becomes 11.
    if (size > 0 && size < 2000) font.size = static_cast<int16_t>(std::lround(size));
  }
  return font;
}

void RegisterLayoutEngineHosts() {
  Hosts().initLayoutTables = &InitLayoutTables;
  // The element is recognised by its address, so it must be the one stored in the area's own
  // vector; a copy is not found and gives 0.
  Hosts().layoutElementDrawClass = [](Engine&, const LayoutArea& area, const LayoutElement& element) {
    for (int i = 0; i < ElementsInUse(area); ++i)
      if (&area.elements[static_cast<size_t>(i)] == &element) return static_cast<int>(GetElementDrawClass(area, i));
    return 0;
  };
  Hosts().areaFromOldForm = [](int formIndex, int32_t areaFormId, const std::string& templateName) {
    Engine& e = Eng();
    const int index = AddArea();
    FillAreaFromForm(formIndex, e.LayoutAreas[static_cast<size_t>(index)], -2);
    // Must follow FillAreaFromForm, which has just set formId to the form the elements were read
    // from.
    e.LayoutAreas[static_cast<size_t>(index)].formId = areaFormId;
    const int32_t areaId = e.LayoutAreas[static_cast<size_t>(index)].id;
    const int t = CreateTemplateForForm(areaFormId, templateName);
    // Slot 0 is pointed at the area filled above, in place of the empty one that
    // CreateTemplateForForm assigned; the other slots keep their new areas.
    e.LayoutTemplates[static_cast<size_t>(t)].areaIds[0] = areaId;
  };
  RegisterPrintJobFormulaHooks();
}

}  // namespace qen
