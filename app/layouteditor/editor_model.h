// The editing state of the layout template editor without its widgets: the working copy
// of the edited area, the selection, the grid, the element clipboard, and every change the
// window makes to elements, areas and templates. All geometry is twips held in 32 bits
// or doubles; canvas coordinates are area coordinates with y shifted up by the view top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

class DrawTarget;

namespace layouteditor {

// The most elements one area holds.
constexpr int kMaxAreaElements = 4048;
// The lowest area height the editor leaves (a dragged or typed height below it is raised).
constexpr int32_t kMinAreaHeight = 300;
// The highest position or size the editor stores.
constexpr int32_t kMaxTwips = 30000;
// An element thinner than this is hit (and framed) as this wide, centred on it.
constexpr int32_t kMinHitSize = 100;

// sign(v) * step * floor(|v| / step + 0.5); v unchanged with step 0.
double SnapToGrid(double value, double step);

struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The box as it is hit and framed: a side thinner than kMinHitSize becomes that long,
// centred on the element's edge.
Rect WidenedBox(Rect r);

// The edges each handle moves: 0 top middle, 1 top right, 2 right middle, 3 bottom right,
// 4 bottom middle, 5 bottom left, 6 left middle, 7 top left.
// The element's box after dragging handle h by (dx, dy) from the press, with varx/vary
// keeping width/height, never below 0 wide or high, snapped.
Rect ResizeByHandle(const LayoutElement& element, int handle, double dx, double dy, double gridStep);

class EditorModel {
 public:
  // The working copy and where it belongs.
  LayoutArea area;
  int areaIndex = -1;
  int templateIndex = -1;
  int slot = 0;
  int selected = -1;
  // Multi-selection flags by element index; empty or all false = none.
  std::vector<bool> multi;
  double viewTop = 0;
  double gridStep = 0;

  // ---- Areas and templates
  // Writes the working copy back into the area table (no-op before the first area).
  void WriteBack();
  // Writes back, then makes the area with the id the edited one; false when no area has it.
  bool OpenArea(int32_t areaId);
  // Opens slot 0 (or the first filled slot) of the template at the index.
  bool OpenTemplate(int index);
  bool OpenSlot(int slotIndex);
  const LayoutTemplate* EditedTemplate() const;
  // The template's printed width (key `width`), at least 100.
  int32_t TemplateWidth() const;
  // Kept between 100 and kMaxTwips.
  void SetTemplateWidth(int32_t width);
  // A template wider than kMaxTwips (made elsewhere, or by an older editor) is brought back
  // to it, and the edited area's elements that would stand past its right edge move in.
  // True when anything changed.
  bool LimitTemplateWidth();
  // Raised to kMinAreaHeight, lowered to kMaxTwips * 4.
  void SetAreaHeight(double height);
  // What the drawing of the edited area asks after it is drawn: the grouped records area's
  // second group line comes up to the drawing's bottom when it lies below it, the template
  // becomes as wide as the drawing and as the other areas' bands (bandsRight), and the area
  // as high as the drawing. Which of width and height grew (height when both).
  enum class Growth { None, Width, Height };
  Growth GrowToDrawing(int32_t right, int32_t bottom, int32_t bandsRight);

  // ---- Geometry rules
  int HitTest(double x, double canvasY) const;
  // The element's box on the canvas, thin elements widened to kMinHitSize.
  Rect CanvasBox(int index) const;
  // Sets x and width (rounded half to even); elements following its right edge through
  // `alignx` move with it, each once, so a loop of references ends. False when unchanged.
  bool SetElementHorizontal(int index, double left, double width);
  bool SetElementVertical(int index, double top, double height);
  // Sizes a varx/vary element to its content measured on the target.
  void FitVariableElement(int index, DrawTarget& target);

  // ---- Selection
  bool HasMulti() const;
  std::vector<int> SelectedIndexes() const;
  void ClearMultiSelection();
  // None: nothing selected; one: that element; several: a multi-selection.
  void SelectElements(const std::vector<int>& indexes);
  // The elements whose box touches or overlaps the rectangle (canvas coordinates).
  std::vector<int> ElementsInRect(double left, double top, double width, double height) const;
  // The frame around a multi-selection (canvas coordinates).
  Rect MultiFrame() const;
  void MoveMultiSelection(double dx, double dy);
  // Moves the selected element so that its top-left corner lands on (left, top), snapped.
  // False when it did not move.
  bool DropSelected(double left, double canvasTop);
  // Alignment buttons on the multi-selection: "ax1", "ax2", "ax3", "axc", "ay1", "ay2",
  // "ay3", "ayc" against the frame.
  void AlignSelected(const std::string& code);
  // Sets `alignx` or `aligny` of the selected element to the element with the id (0 or
  // an own id: cleared). False when the reference would close a loop: it is cleared again.
  bool SetAlignReference(const std::string& key, int32_t targetId);
  // Whether following `key` from the element returns to it; the walk ends at an element
  // without a reference, at an id no element has, or after as many steps as elements.
  bool AlignmentLoops(int index, const std::string& key) const;

  // ---- Clipboard, deletion, stacking
  std::vector<LayoutElement> SelectedElements() const;
  void Copy();
  int ClipboardCount() const { return static_cast<int>(clipboard_.size()); }
  // Pastes the clipboard 300 twips (snapped) right of and below the copies; the pasted
  // elements become the selection. The number skipped: formulas, charts and data fields
  // of another form, charts on the record area, and whatever would pass the element limit.
  // References among pasted elements follow the copies; others are cleared.
  int Paste();
  // Removes the selected elements and clears the references others held to them.
  // False when nothing was selected.
  bool DeleteSelected();
  void SendSelectedToBack();
  void BringSelectedToFront();

  // ---- Record source of data elements
  // Where the element reads its record: 0 the printed record, 1 the fixed record with the
  // id (of the form), 2 the record whose id the variable holds (of the form). The field
  // is cleared when the element's source form changes. False (nothing changed) for a
  // fixed record without a valid id or form, or a variable without a name.
  bool SetRecordSource(int index, int source, int32_t formId, int32_t recordId, const std::string& variable);

  // ---- Template commands (the working copy is written back first)
  // A copy of the edited template under the name, with six new areas equal in content; a
  // slot without an area gets a new empty area of the template's form. The clone is
  // opened. Its index, -1 when no template is edited.
  int CloneTemplate(const std::string& name);
  // Deletes the edited template and its areas and opens the first template. False (and
  // nothing changed) when it is the only one.
  bool DeleteEditedTemplate();
  // Swaps the edited template with the next one of the same form above (up) or below;
  // false when there is none.
  bool MoveTemplate(bool up);

  // Lays the edited template's records area out for grouping by `group_by`: everything
  // moves down below a group header holding the group value, and with a total field a
  // label and the group total go below the footer line. The records area is opened.
  // False when the template has no records area; `groupElement` gets the index of the
  // element that shows the group's value.
  bool InitGrouping(int32_t totalFieldId, int* groupElement = nullptr);

  // Moves group line 0 (header) or 1 (footer) of the edited template to y: refused unless
  // y > 100 and the header line stays more than 100 above the footer line.
  bool MoveGroupLine(int line, double y);

  // ---- New elements
  // Appends an element of the kind with its defaults at x 100 and y = view top; the new
  // element is selected. -1 when the area is full.
  int AddElement(int16_t kind);

 private:
  std::vector<LayoutElement> clipboard_;
  int32_t clipboardFormId_ = 0;
  int clipboardSlot_ = -1;
  bool MoveFollowers(int index, const char* key, int32_t delta, bool horizontal);
};

// Takes the name and property string of the template properties back into the template
// at the index; a default template makes the other templates of its form non-default.
void ApplyTemplateProperties(int templateIndex, const std::string& name, const std::string& props);

}  // namespace layouteditor
}  // namespace qen
