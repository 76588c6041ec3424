// The form designer window (DesignerForm): the forms tree, the editor bar that arms element
// kinds and runs the element and form commands, and the design surface, on which the form
// is shown through the same element controls as at run time (a FormHost in design mode)
// under a layer that takes the mouse and the keys: selecting (click, Shift, rubber band),
// the selection frame with its handles, moving and resizing with grid snapping, creating by
// click. Every change is written into the form's records at once.
//
// The right-hand panel is the property panel of the element or form shown; while several
// elements are selected it shows their list and the alignment buttons.
#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/designer/design_geometry.h"
#include "app/engine/engine_types.h"

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class QLabel;
class QMenu;
class QAction;
class QComboBox;
class QPushButton;
class QLineEdit;

namespace qen::runforms {
class FormHost;
}

namespace qen::designer {

class DesignLayer;
class ElPropPanel;
class GridLayer;

class DesignerForm : public QDialog {
  Q_OBJECT

 public:
  explicit DesignerForm(QWidget* parent = nullptr);
  ~DesignerForm() override;

  // Entering: shows the form (the first one when the index names none), makes the form
  // itself current and fills the forms tree. No modal show.
  void Prepare(int formIndex);

  // ---- Forms
  void SetFormsList();
  // Shows a form in design mode (elements, background, grid); its own index.
  void ShowForm(int formIndex);
  int CurrentFormIndex() const { return formIndex_; }
  // The part (tab page) shown and its id (0 on a form without parts).
  int32_t ShownPartId() const;

  // ---- Selection
  // -1 makes the form itself current.
  void SelectDesignEl(int elementIndex);
  void SelectDesignEls(const std::vector<int>& elementIndexes);
  int CurrentElementIndex() const { return current_; }
  bool MultiSelection() const { return multi_; }
  std::vector<int> SelectedIndexes() const;
  std::vector<int32_t> SelectedIds() const;
  // The multi-selection's frame (surface twips).
  TwipsRect MultiFrame() const { return multiFrame_; }
  // The rectangle of the current object: the element, or the surface when the form is
  // current.
  TwipsRect CurrentRect() const;

  // ---- Editor bar and commands
  // Presses an element button ("elma0" ...): arms its kind, or releases it when armed.
  void PressElementButton(const QString& key);
  QString ArmedKey() const { return armed_; }
  void MakeNoElPrepared();
  // A click at a surface point with a kind armed creates it there; false when none was.
  bool TryCreateEl(TwipsPoint at);
  // "cut", "copy", "paste", "del", "fnew", "fclone", "fdel", "fup", "fdown", "fprop".
  void EditorCommand(const QString& key);
  void ToggleGrid();
  const DesignGrid& Grid() const { return grid_; }
  void SetGrid(const DesignGrid& grid);
  // Aligns the multi-selection ("ax1" ... "ayc").
  void AlignSelectedEls(const std::string& key);
  // The editors of the current element and form: a scaling toggle clicked (0..2
  // horizontal: left edge, width, right edge fixed; 3..5 vertical), the text alignment
  // (0 left, 1 right, 2 centred) and the form's placement (0 top left, 1 centred, 2 fitted).
  void ScButt_Click(int index);
  void AlignCombo_Click(int code);
  void posCombo_Click(int code);
  // The part commands on the part shown: "add", "del", "up", "down", "name".
  void PartCommand(const QString& key);
  // The Edit menu's part entries: 0 puts the selected elements on every part, i >= 1 on
  // part i - 1 (the surface follows them there).
  void mnuEpSheet_Click(int index);
  // The name box: typing renames the element (as typed) or the form's tree node; the end
  // of the edit stores the form's name made valid and warns of element names formulas
  // cannot tell apart.
  void NameTxt_Edited(const QString& text);
  void NameTxt_Finished();
  // The element-id button (shown with the internal ids switch): asks a new id.
  void ElementIdClick();
  // True while the design surface (or the multi-selection's list) has the keyboard focus.
  bool SurfaceFocused() const;
  // The program-wide switch that shows internal ids (off by default).
  static bool& ShowInternalIds();
  QMenu* PartMenu() const { return partMenu_; }
  // The shaded strip that invites the click while a kind is armed (empty when none is),
  // and its place on the surface (pixels).
  const QImage& PlaceHerePicture() const { return placeHere_; }
  QRect PlaceHereRect() const;
  // The form placement preview as the placement list shows it.
  QImage PlacementPreview() const;
  // Moves the selection by key (arrows), or resizes it (Shift).
  void Nudge(int dx, int dy, bool resize);
  // The designer's own element clipboard (it lives as long as the program).
  static std::vector<FormElement>& Clipboard();

  // ---- Mouse on the surface (surface twips; the layer converts and calls these)
  void SurfacePress(TwipsPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void SurfaceMove(TwipsPoint at, Qt::MouseButtons buttons);
  void SurfaceRelease(TwipsPoint at, Qt::MouseButton button);

  // What the layer draws.
  struct Overlay {
    bool handles = false;
    TwipsRect frame;            // the current object
    bool band = false;
    TwipsRect bandRect;
    bool multi = false;
    TwipsRect multiRect;
    std::vector<TwipsRect> selected;  // the members of a multi-selection
    std::vector<QString> ids;         // their ids, written on them while ids are shown
    bool guides = false;
    TwipsRect guideRect;        // where a dragged element would land
    // Which guides show: a resize shows the two lines of the axis it changes, no outline.
    bool guideRows = true, guideColumns = true, guideOutline = true;
    bool placeHere = false;     // the strip of an armed kind
  };
  const Overlay& overlay() const { return overlay_; }

  runforms::FormHost* Host() const { return host_; }
  DesignLayer* Layer() const { return layer_; }
  ElPropPanel* Panel() const { return panel_; }
  // The background and grid drawn again after the form's look changed.
  void RedrawSurfaceLook();
  // The panel's header: the form (with its icon) or the element the panel shows.
  void frSetFormInfo();
  // Brings up the part an element lies on.
  void ShowPartOf(int32_t elementId);
  // The element menu's entries on the current element or the multi-selection: font,
  // colour (0 text, 1 background), border and text alignment (the code).
  void mnuEpFont_Click();
  void mnuEpMisc_Click(int which);
  void mnuEpBorder2_Click(int code);
  void mnuEpTextA2_Click(int code);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void BuildEditorBar(QWidget* parent);
  void BuildMenus();
  void BuildPanel(QWidget* parent);
  void FormsListClick(QTreeWidgetItem* item);
 public:
  // The forms menu as the tree's context menu offers it over the item (nullptr: none).
  QMenu* FormsMenuFor(QTreeWidgetItem* item);

 private:
  void RefreshAfterChange(const std::vector<int32_t>& selectIds);
  void ReshowMultiLook();
  void ApplyElementRect(int elementIndex, const TwipsRect& r);
  void ApplySurfaceSize(int32_t width, int32_t height);
  void UpdateOverlay();
  void UpdateEditCommands();
  void UpdatePanel();
  void ShowCurrentInSight();
  void ShowScaleToggle(int index, bool on);
  void RefreshPartMenu();
  void RefreshElPanelMenus();
  void RefreshPartList();
  void ShowPart(int part);
  // The part the part buttons act on: the highlighted line of the part list.
  int SelectedPart() const;
  void ShowPlacementPreview();
  void msListClick();
  int HitElement(TwipsPoint at) const;
  TwipsRect ElementRect(int elementIndex) const;
  void DeleteSelectedEls();
  void CopySelectedEls();
  void PasteDesignEls();

  runforms::FormHost* host_ = nullptr;
  DesignLayer* layer_ = nullptr;
  GridLayer* gridLayer_ = nullptr;
  QTreeWidget* formsList_ = nullptr;
  QLabel* headerIcon_ = nullptr;
  QLabel* header_ = nullptr;
  QWidget* propPanel_ = nullptr;
  QWidget* multiFrame_w = nullptr;
  QListWidget* msList_ = nullptr;
  std::vector<QToolButton*> elementButtons_;
  std::vector<QToolButton*> commandButtons_;
  QAction* gridAction_ = nullptr;
  QAction* idsAction_ = nullptr;
  std::array<QAction*, 4> editActions_{};
  QAction* addLabel_ = nullptr;
  std::array<QPushButton*, 6> scButt_{};
  ElPropPanel* panel_ = nullptr;
  std::array<QAction*, 3> borderActions_{};
  std::array<QAction*, 3> alignActions_{};
  QAction* fontAction_ = nullptr;
  std::array<QAction*, 2> colourActions_{};
  QComboBox* alignCombo_ = nullptr;
  QComboBox* posCombo_ = nullptr;
  QLabel* editHelpPic_ = nullptr;
  QLineEdit* nameTxt_ = nullptr;
  QPushButton* idButt_ = nullptr;
  bool nameEdited_ = false;
  QMenu* partMenu_ = nullptr;
  QImage placeHere_;
  bool panelLoading_ = false;

  int formIndex_ = -1;
  int current_ = -1;  // element index; -1 the form
  bool multi_ = false;
  std::vector<bool> multiFlags_;  // by element index, as long as the form's list
  SelectionBounds multiBounds_;
  TwipsRect multiFrame_;
  QString armed_;
  DesignGrid grid_;
  bool msListFilling_ = false;

  // The mouse: what a press started.
  enum class Drag { None, Pending, Moving, Resizing, Band, BandPending };
  Drag drag_ = Drag::None;
  bool dragMulti_ = false;
  TwipsPoint press_;
  TwipsPoint pressOffset_;
  int handle_ = -1;
  TwipsRect atPress_;
  Overlay overlay_;
};

}  // namespace qen::designer
