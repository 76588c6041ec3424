// The form host: the component that shows a record in the designed form of its record
// type. The main window's form area and the record window each embed one.
//
// It keeps one control array per element kind (members made on demand, never removed,
// surplus ones hidden), dresses each control from its element (geometry, font, colours,
// border, kind settings), shows the record's values, applies the elements' visibility and
// edit rules together with the user's rights on the record, and turns the user's typing,
// choices, clicks and keys into field changes through SetFieldValue. Typed text is stored
// at once and committed (propagated, then the on-change action) when the control loses the
// focus; choices are stored and propagated at once.
#pragma once

#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"
#include "app/engine/field_changes.h"
#include "app/runforms/element_logic.h"

class QScrollBar;

namespace qen::ui {
class ElementHooks;
class Menu;
class MenuArray;
}  // namespace qen::ui

namespace qen::runforms {

constexpr int kElementKinds = 13;

// The table sheet of a related-records grid element: its property string, with the
// related form as the sheet's form when the element names none and that form's main
// field as the one column when it names no column.
std::string RelatedGridSheet(const FormElement& element);

class FormHost : public QWidget, public FormHostWindow {
  Q_OBJECT

 public:
  // mainWindow: the host is the main window's form area (formula editing, record bar
  // note, related records shown in place).
  explicit FormHost(bool mainWindow, QWidget* parent = nullptr);
  ~FormHost() override;

  // ---- Showing
  // Shows the record (the host edits it in place; it must outlive the showing). Pending
  // edits of the record shown before are committed first. A record whose form no longer
  // exists shows no form and nothing is written. Showing never changes the record.
  void ShowRecord(DbRecord* record);
  // Shows no record (the surface is hidden).
  void ClearRecord();
  // Design mode (the form designer): every element of the shown part is visible whatever
  // its rules and whether or not a record is shown, the controls take neither the mouse
  // nor the focus (the designer's own layer above them does), the form keeps its design
  // size and stands kDesignMargin pixels from the area's top-left corner.
  void setDesignMode(bool on);
  bool designMode() const { return designMode_; }
  static constexpr int kDesignMargin = 12;
  // The area the surface lies in (BackPic).
  QWidget* Viewport() const { return viewport_; }
  // Lays the area out again (after the surface was resized or a scroll bar moved).
  void Relayout() { LayoutArea(); }
  // Scrolls so that the rectangle (surface pixels) is in sight, as far as it fits.
  void EnsureVisible(const QRect& surfacePixels);
  // frSet: lays the form out (controls placed and dressed); nothing when it is shown.
  void frSet(int32_t formIndex);
  // Shows the form part (tab page) at the position; elements of part 0 show on all.
  void SetFormPart(int32_t part);
  // Gives the focus to the first element of the current part in tab order (not labels).
  void FocusFirstElement();
  // Commits the pending typed edits (text fields and multi-line texts), as before a
  // command of the window acts on the record; true when the record may be left.
  void CommitPendingEdits();

  DbRecord* Record() const { return record_; }
  bool isMainWindow() const { return mainWindow_; }
  int32_t FormFormPart() const { return formPart_; }
  // The rights note of the record shown (for the window's record bar).
  const RightsNote& rightsNote() const { return note_; }
  // Called after the note changed.
  std::function<void(const RightsNote&)> onRightsNote;
  // Called when the title of the record shown may read otherwise (its main field changed, or
  // the record was replaced by another copy's save).
  std::function<void()> onRecordTitle;

  // ---- Lookups (control arrays)
  // The control showing the element (nullptr when the element is not shown).
  QWidget* ElementControl(int32_t elementId) const;
  // The member of a kind's array (nullptr when it does not exist yet).
  QWidget* KindControl(int kind, int index) const;
  int KindControlCount(int kind) const;
  QWidget* Surface() const { return surface_; }
  // Counts how often frSet laid a form out and how many controls it made (for tests and
  // benchmarks).
  int layoutCount() const { return layoutCount_; }
  int controlsMade() const { return controlsMade_; }

  // ---- FormHostWindow
  int32_t FormRecordId() const override;
  int32_t FormFormIndex() const override { return formIndex_; }
  void ShowElementValue(const DbRecord& record, int32_t elementId) override;
  void ReapplyElementAccess(const DbRecord& record) override;
  void RefreshRelGrids(const DbRecord& record) override;
  void ApplyEditRights() override;
  DbRecord* WindowRecord() override { return record_; }
  void ShowReplacedRecord(int32_t typedElementId = 0) override;
  void RecordTitleChanged() override;

  // ---- Element operations (also the targets of the controls' events and of actions)
  // Shows the element's value (frShowElValue).
  void frShowElValue(int32_t elementId, bool refreshLinkedButtons);
  // Puts the element's properties on its control again (frSetEl), e.g. after its list of
  // items was edited; nothing for an element the form does not show.
  void ReapplyElement(int32_t elementId);
  // Opens the value editor of a text field (double click, Enter; open flag: the action
  // that opens an element's editor).
  void EditTextElValue(int controlIndex, bool openEditor);
  // The editor of any element (the action that opens an element's editor): the focus
  // goes to its control; a button does what a click does, a related-records grid picks
  // records to link, a picture asks for a file, a text field opens its value editor.
  void OpenElementEditor(int32_t elementId);
  // Button elements: the left click and the key commands.
  void HandleButtElClick(int controlIndex, int mouseButton);
  // A key that went up on a button (Enter, Space, E, C, D).
  void HandleButtElKey(int controlIndex, int key);
  void RunButtElDoing(int elementIndex, bool separateWindow);
  // The element pop-up menu (mnuElPopup) for a grid ("mr", subject: control index) or a
  // button ("butt", subject: element index): item states set, then (unless prepare only)
  // shown and the chosen command run. The chosen command word ("comb2", "move0",
  // "butt3", ... ; empty when none).
  QString RunRelRecordsMenu(int subject, const QString& source, bool prepareOnly);
  // Made on first use (no form host pays for it until an element's pop-up is asked for).
  ui::Menu* ElementMenu() {
    MakeElementMenu();
    return mnuElPopup_;
  }
  // Button commands: 0 use the value, 1 copy the shown text, 3 change, 4 clear.
  void RunButtElCommand(int code, int elementIndex);
  void ChangeButtElValue(int elementIndex);
  // A new entry of a combo box's list, asked from the user (the combo's Enter key).
  void NewComboValue(int controlIndex);
  // Action button and action text.
  void RunActionElement(int32_t elementId, const std::string& typed);
  // Related-records grids: add (pick), remove (selected rows), open the current record.
  // Links the records given; refused without the right to edit the grid unless forced.
  bool AddRelatedRecords(int controlIndex, const std::vector<int32_t>& ids, bool force = false);
  // Lets the user pick the records to link; without the right (and not forced) no picker opens.
  bool PickAndAddRelatedRecords(int controlIndex, bool force);
  bool RemoveSelectedRelatedRecords(int controlIndex);
  // Moves the selected links of a grid to the relation set of another grid of the form
  // (add before remove: a refused add leaves the links where they were).
  bool TransferRelatedRecords(int fromControl, int toControl);
  // A double click (or Enter on a record row): the element's event 3, else by the area
  // under the last pointer release over a grid, the current record or the grid's menu.
  void OpenRelGridRecord(int controlIndex);
  // The buttons that show the current row of a grid (doing 4, "rel2_rel" = the grid).
  void frSetRelButtTexts(int32_t gridElementId, int controlIndex);
  // Image elements: the commands of the image menu. `force` (the editor a form's action
  // opens) lets "change" pass the element's own edit rule; the record's rights still hold.
  bool ImageCommand(int32_t elementId, const std::string& command, const QString& path = QString(),
                    bool force = false);
  // Stores a picture file (prepared: scaled, JPEG as the element says) in the field;
  // `force` skips the element's edit rule, never the record's rights.
  bool StoreImageElFile(int32_t elementId, const QString& path, bool quiet, bool force = false);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Placed {
    int kind = -1;
    int control = -1;  // index in the kind's array
  };
  const UserForm* Form() const;
  const FormElement* ElementAt(int elementIndex) const;
  int ElementIndexOf(int32_t elementId) const;
  int ElementOfControl(int kind, int control) const;
  QWidget* MakeControl(int kind, int index);
  void HookControl(QWidget* control, int kind, int index);
  void DesignControl(QWidget* control);
  void frSetEl(int elementIndex);
  void frSetTabOrder();
  bool frSetElVisible(int elementIndex);
  void frSetElEditable(int elementIndex, bool locked);
  void frApplyEditRights();
  void LayoutArea();
  void PlaceElements(int availableWidthPx, int availableHeightPx);
  void ShowAllValues();
  void FillRelatedGrid(int elementIndex);
  void FillComboList(int elementIndex, int16_t sortMode, const std::string& baseValue);
  bool CheckRecordEditable();
  // Sets a value from a control; a refusal shows the stored value again and runs nothing.
  bool StoreFromControl(int elementIndex, const std::string& value, bool propagate);
  void RunOnChange(int32_t elementId);
  bool RunOnEvent(int32_t elementId, int event);

  // Control events.
  void TextChanged(int index);
  void TextFocusIn(int index);
  void TextFocusOut(int index);
  void MemoChanged(int index);
  void MemoFocusOut(int index);
  // Shows in a typed-into text or memo control the text as `typed` (its bytes) keeps it.
  void ShowAsKept(QWidget* control, const std::string& typed);
  void ComboChosen(int index);
  void CheckClicked(int index);
  void ListChanged(int index);
  void GridKey(int index, int key);
  // The picture's menu, at the given screen point (the mouse's), else at the picture's corner.
  void ImageMenu(int index, std::optional<QPoint> at = std::nullopt);

  bool mainWindow_ = false;
  bool designMode_ = false;
  DbRecord* record_ = nullptr;
  int32_t formIndex_ = -1;
  int32_t formPart_ = 0;
  int32_t shownFormId_ = 0;
  QWidget* viewport_ = nullptr;  // BackPic
  QWidget* surface_ = nullptr;   // MainPic
  QScrollBar* hScroll_ = nullptr;
  QScrollBar* vScroll_ = nullptr;
  std::array<std::vector<QWidget*>, kElementKinds> controls_;
  std::vector<Placed> placed_;  // by element index
  std::array<std::vector<int>, kElementKinds> elementOf_;
  std::vector<std::string> pendingTag_;  // by element index: "1" while a typed change waits
  RightsNote note_;
  // Keeps the toolkit's context menu out of the text boxes.
  ui::ElementHooks* elementHooks_ = nullptr;
  ui::Menu* mnuElPopup_ = nullptr;
  ui::MenuArray* mnuCombo_ = nullptr;
  ui::Menu* mnuMrMove_ = nullptr;
  ui::MenuArray* mnuMrMove2_ = nullptr;
  ui::MenuArray* mnuButt_ = nullptr;
  void MakeElementMenu();
  int buttonKey_ = 0;  // the key last pressed down on a button element
  int layoutCount_ = 0;
  int controlsMade_ = 0;
};

}  // namespace qen::runforms
