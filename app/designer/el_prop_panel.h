// The designer's property panel (ElPropPanel): the page list ElPropList and the frames of
// its pages, filled from the element or form the designer shows (LoadElPropPanel) and
// written back into it (StoreElPropPanel). The two are exact inverses: storing a panel
// that was just filled leaves the object byte for byte as it was. Every change a user
// makes in the panel is stored at once and shown on the design surface.
//
// Dialogs of other windows (pickers, the action window, the formula editor, the pages of
// the options dialog) are reached through PanelEditors, whose defaults are the program's.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/core/settings.h"  // FontSpec

class QListWidget;
class QStackedWidget;

namespace qen::designer {

class DesignerForm;

struct PanelEditors {
  std::function<std::optional<int32_t>(int32_t colour)> colour;
  std::function<std::optional<FontSpec>(const FontSpec& font)> font;
  std::function<std::optional<std::string>(const std::string& key)> icon;
  std::function<std::optional<std::string>(const std::string& key)> picture;
  // The action window on an action of the form (filter "" or "only_onsomerec").
  std::function<std::optional<std::string>(const std::string& action, int32_t formId, const std::string& filter)>
      action;
  // The rule-set editor on a rule-set text (empty: a fresh rule set of the form).
  std::function<std::optional<std::string>(const std::string& rule, int32_t formId)> rule;
  std::function<std::optional<std::string>(const std::string& groups)> groups;
  std::function<std::optional<int32_t>(int32_t folderId, const std::string& caption)> folder;
  std::function<std::optional<int32_t>(int32_t formId, int32_t currentId, const std::string& caption,
                                       const std::string& filter)>
      element;
  std::function<std::optional<int32_t>(int32_t currentFormId)> form;
  std::function<std::optional<std::string>(const std::string& text, const std::string& prompt)> listText;
  // A page of the options dialog (mode 6 picture options: "jpeg;size;to"; mode of the
  // display format: the format text with the value kind).
  std::function<std::optional<std::string>(int16_t mode, const std::string& text, int16_t kind)> optionsPage;
  // The formula editor on the formula value of a form element.
  std::function<std::optional<std::string>(const std::string& value, int formIndex, int32_t elementId)> formula;
  // Record-input options and the table-sheet dialog on a grid's whole property string.
  std::function<std::optional<std::string>(const std::string& props)> inputOptions;
  std::function<std::optional<std::string>(const std::string& props)> tableSheet;
  // The relation set (0 ... 8) of a grid and its name.
  std::function<std::optional<int>(int current, int32_t formId, int32_t targetFormId)> relationSet;
  std::function<std::optional<std::string>(const std::string& name)> relationSetName;
};
PanelEditors& Editors();
PanelEditors DefaultEditors();

// The pages of the options dialog: the display format (its text in and out, with the
// format type) and the picture options of a picture field, whose text in and out is
// "<JPEG option>;<size option>;<size text>".
constexpr int16_t kOptionsFormatMode = 5;
constexpr int16_t kOptionsPictureMode = 6;

class ElPropPanel : public QWidget {
  Q_OBJECT

 public:
  ElPropPanel(DesignerForm& designer, QWidget* parent);

  // Fills every control from the element (index) of the form, or from the form (-1).
  void LoadElPropPanel(int formIndex, int elementIndex);
  // Writes the panel into the object it shows (nothing when that object is gone).
  void StoreElPropPanel();
  // Stores and shows the change on the surface (name: the name changed).
  void SetDesignElProp(bool name);
  // Shows the frames of the page selected in ElPropList.
  void ArrangeElPropPages();
  // The panel's title: the page shown, " - ", the form's or the element's name.
  void SetElPanelTitle();
  void SelectPage(const QString& key);
  QString PageKey() const;
  bool PageGhosted(const QString& key) const;
  bool Loading() const { return loading_; }
  // The frame whose name is given (existing editors of the window are placed in them).
  QWidget* Frame(const QString& name) const;
  // The tab-order buttons: 0 earlier, 1 later, 2 by columns, 3 by rows.
  void tabOrdButt_Click(int index);
  void FillTabOrder();
  // Rule rows follow their choices; the combo's base-on caption follows its element.
  void SetEVControls();
  void SetCBaseCheckCaption();
  // The element menu's font and colour entries (0 text colour, 1 background) on one
  // element, the form, or every selected element.
  void PickFontFor(const std::vector<int>& elementIndexes);
  void PickColourFor(int which, const std::vector<int>& elementIndexes);
  // Warns when another related-records grid of the form lists the same form on the
  // element's relation set, and offers the choice of another set.
  void CheckRelSet();

 private:
  void Build();
  QWidget* MakeFrame(const QString& name);
  void SetGhosted(const QString& key, bool ghosted);
  void LoadKindRows(int kind);
  void ApplyKey(const struct ElPropKey& k, const std::string& value);
  std::string ReadKey(const struct ElPropKey& k, const std::string& old) const;
  void Commit();
  // Handlers.
  void ColourClick(int which);
  void FontClick();
  void ActionClick(int slot);
  void RuleClick(int row);
  void BButtClick(int index);
  void RelSetClick();
  void CBaseCheckClick(bool on);
  void ImageOptionsClick();
  void FormatClick();
  void FormulaClick();
  void FormIconClick();
  void FormBackClick(bool remove);
  void ElementPartClick();

  DesignerForm& designer_;
  QListWidget* pages_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::map<QString, QWidget*> frames_;
  bool loading_ = false;
  int formIndex_ = -1;
  int elementIndex_ = -1;
  int32_t objectId_ = 0;  // element id, or the form id negated
  int kind_ = -1;
  bool secondColour_ = true;
};

}  // namespace qen::designer
