// The print layout model kept in the database head (Engine::LayoutTemplates and
// LayoutAreas): templates of six area slots, areas of positioned elements, and the
// operations that create, delete, find, fill and describe them.
//
// Both tables keep their records at indexes 0 .. count - 1 of a vector that may hold
// spare slots; every reader bounds an index by the count and by the vector's size, so a
// damaged count read from a file never reads outside the table. An area's elements are
// bounded the same way by elementCount and the element vector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/settings.h"  // FontSpec

namespace qen {

class Engine;
struct LayoutArea;
struct LayoutElement;
struct LayoutTemplate;

enum LayoutElementKind : int16_t {
  kLayoutText = 0,
  kLayoutData = 1,
  kLayoutFormula = 2,
  kLayoutSpecial = 3,
  kLayoutImage = 4,
  kLayoutFigure = 5,
  kLayoutChart = 6,
};

// The property under which a special element keeps which special text it shows (page
// number, date, a variable, ...). Stored databases name it so; it never changes.
inline constexpr const char* kSpecialKindKey = "spec";

// Area slots of a template.
enum LayoutSlot : int {
  kSlotRecords = 0, kSlotPageHeader = 1, kSlotPageFooter = 2, kSlotTitle = 3, kSlotSummary = 4,
  kSlotRecordsHeader = 5, kAreaSlots = 6,
};

// The default background of a new element (the button-face system colour: no fill).
constexpr int32_t kNoBackground = -2147483633;

// Both tables empty (counts 0); slot 0 of each holds a default record with id 1, not
// counted, so the first area and template made afterwards get id 2.
void InitLayoutTables(Engine& engine);
void RegisterLayoutEngineHosts();

// Number of elements in use, bounded by the element vector.
int ElementsInUse(const LayoutArea& area);
int TemplatesInUse();
int AreasInUse();

void InitTemplateDefaults(LayoutTemplate& layoutTemplate);
void InitAreaDefaults(LayoutArea& area);
// Append a default record; the index of the new record.
int AddTemplate();
int AddArea();
// A default element at the index (the element vector grows to index + 25 slots when the
// index lies beyond it); the element count is left to the caller.
void AddAreaElement(LayoutArea& area, int index);
void DeleteArea(int32_t areaId);
void DeleteTemplate(int templateIndex);
void DeleteAreaElement(LayoutArea& area, int index);
// Deletes every area whose form no longer exists, and empties (-1) the template slots
// that named it, so that no slot is left pointing at a missing area.
void PurgeOrphanAreas();

std::optional<int> FindAreaIndex(int32_t areaId);
// -1 when absent.
int FindTemplateIndex(int32_t templateId);
std::optional<int> FindAreaElementIndex(const LayoutArea& area, int32_t elementId);
// The area in a slot of a template, nullptr for an empty slot or a missing area.
const LayoutArea* TemplateArea(const LayoutTemplate& layoutTemplate, int slot);

// A new template for the form with six new areas of that form; the template's index.
int CreateTemplateForForm(int32_t formId, const std::string& name);
// Fills the area with elements copying the elements of the form at the 0-based index.
// Selector -2: all tab pages stacked; -1: all pages, offset 300; k >= 0: page k only.
void FillAreaFromForm(int formIndex, LayoutArea& area, int16_t selector);
// A data element showing a related-records grid takes over the grid's table settings.
void SetTableElementDefaults(LayoutElement& element, int32_t areaFormId);
// The element's caption; mode "tip" prefixes the kind.
std::string DescribeLayoutElement(int index, const LayoutArea& area, const std::string& mode);

bool IsValueElementKind(int16_t kind);
int CountValueElements(const LayoutArea& area);
// First value element at or after start; -1 when none.
int NextValueElement(const LayoutArea& area, int start);

// The font text of element keys (bold, CR, italic, CR, name, CR, size; "True"/"False").
std::string LayoutFontText(const FontSpec& font);
FontSpec LayoutFontFromText(const std::string& text);

}  // namespace qen
