// The layout template editor window: the template list, the six areas of the edited
// template, the canvas on which the layout renderer draws the edited area in its design
// view, the element property pages and the bars of template, element and alignment
// commands. Editing changes the working copy of the model; closing writes it back and
// saves the database head, and stays open with a message when that fails.
#pragma once

#include <QDialog>
#include <QRect>

#include <array>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "app/layouteditor/editor_model.h"

class QScrollBar;
class QToolBar;
class QTreeWidget;

namespace qen::layouteditor {

class EditorCanvas;

// Where the editor window stood when it was last closed in this program run (its normal
// geometry, in pixels, and whether it was maximised); not placed before the first opening.
struct EditorPlacement {
  bool placed = false;
  QRect normal;
  bool maximised = false;
};
EditorPlacement& LayoutEditorPlacement();

// The grid the editor's grid command switches on, twips.
constexpr double kDefaultGridStep = 100;
// Shift and an arrow key make an element no narrower or lower than this, twips.
constexpr double kLeastKeyedSize = 120;

class AreaForm : public QDialog {
  Q_OBJECT

 public:
  explicit AreaForm(QWidget* parent = nullptr);
  ~AreaForm() override;

  // Opens the area (-1 or an unknown id: the first template's records area).
  void Start(int32_t areaId);
  // Before the window shows: the first time in a program run centred over the main window
  // and maximised, later where the user left it, kept on the screen.
  void PlaceOnOpening();
  EditorModel& Model() { return model_; }
  EditorCanvas* Canvas() const;
  QScrollBar* VerticalBar() const;
  QTreeWidget* TemplateList() const;

  // The commands of the bars and menus by key: "new", "clone", "delete", "up", "down",
  // "props" (templates); "cut", "copy", "paste", "del", "front", "back" (elements); "ax1" ..
  // "ayc" (alignment of a multi-selection).
  void RunCommand(const std::string& key);
  // A new element of the kind after its questions; its index or -1.
  int AddElement(int16_t kind);
  void OpenSlot(int slot);
  void SetGrid(double step);
  // The measuring unit and the grid as the program settings hold them (also after the
  // options dialog changed them).
  void ApplyEditorSettings();
  // Writes the working copy back and saves the head; false (with the message shown)
  // when the head could not be written.
  bool Save();
  // After any change of the model: the canvas, the rulers and the property pages.
  void Changed();
  // The in-place editor of a text element's text (F2 on a text); null while hidden.
  QWidget* InPlaceEditor() const;
  // The property pages of the selected element filled anew.
  void ShowElementProperties();

 protected:
  // Escape and the close box: the edits are saved first; a failed save keeps the window.
  void reject() override;
  // The canvas takes the focus when the window shows; where it stood is kept when it hides.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Arrows move the selected element by the grid step (shown or not; a pixel when none is
  // set), Shift and an arrow resize it, Ctrl with left or right selects the previous or
  // next one. While several elements are selected the keys do nothing.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
  EditorModel model_;
  bool loading_ = false;
  int shownElement_ = -1;
  int inplaceElement_ = -1;
  // The vertical bar's value per area slot of the template, while another slot is edited.
  std::array<std::optional<int>, 6> slotScroll_{};

  void BuildWindow();
  void BuildMenus(QToolBar* templateBar, QToolBar* elementBar);
  void FillTemplateList();
  void SetKey(const std::string& key, const std::string& value);
  void EditContents();
  // The absolute-position box: on, it asks where on the page (x, then y).
  void AbsolutePositionClick(bool on);
  void ChangeRecordSource(int source);
  void SetAlignCheck(const std::string& key, bool on);
  void ElementGeometryTyped();
  void UpdateScrollRange();
  void EditTextInPlace();
  void LeaveInPlaceText();
  void FitInPlaceText();
  void EditDisplayFormatOfElement();
  void EditTableSettings();
  void ShowAreaTop();
  void ArrowKey(int dx, int dy, Qt::KeyboardModifiers mods);
  // The caption of the box of `alignx` or `aligny`: the element followed, by what it shows.
  QString FollowsCaption(const LayoutElement& el, const char* key) const;
};

// Runs the editor modally on the area (as Design > Edit print layouts does).
void RunLayoutEditor(int32_t areaId);

}  // namespace qen::layouteditor
