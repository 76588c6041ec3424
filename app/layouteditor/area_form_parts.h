// What the layout editor's window shares between building its controls and working with
// them: the controls it keeps, its rulers, the in-place text box and a few caption helpers.
#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/layout/layout_tables.h"
#include "app/layouteditor/area_form.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QIcon;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace qen::layouteditor {

namespace area_form_detail {

// The area slots in the order they stand on the printed page.
inline constexpr int kSlotOrder[kAreaSlots] = {kSlotPageHeader, kSlotTitle, kSlotRecordsHeader, kSlotRecords, kSlotSummary,
                                        kSlotPageFooter};

// A small box painted in a stored colour for the colour buttons. A system colour shows as
// the screen paints it now; with noneWhenNegative (the background) it means no colour: a
// white box crossed out.
QIcon ColourSwatch(const std::string& stored, bool noneWhenNegative);
// The name of the field a data element shows, in the form it reads its record from.
QString FieldCaption(const LayoutElement& el, int32_t areaFormId);
// The panel's title: the element's kind and its description.
QString ElementTitle(const LayoutArea& area, int index);
// A button captioned with what it holds, cut to the room (pixels) with the whole text as
// its tip; the plain caption while it holds nothing.
void SetFittedCaption(QPushButton* button, const QString& shown, const QString& plain, int room);

}  // namespace area_form_detail

// A ruler beside the canvas: centimetre marks numbered from the area's edge, following the
// canvas as it scrolls, and the selected element's edges.
class EditorRuler : public QWidget {
 public:
  EditorRuler(Qt::Orientation orientation, EditorCanvas& canvas, EditorModel& model, QWidget* parent)
      : QWidget(parent), orientation_(orientation), canvas_(canvas), model_(model) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("GridXPic") : QStringLiteral("GridYPic"));
    if (orientation == Qt::Horizontal) setFixedHeight(20);
    else setFixedWidth(26);
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Qt::Orientation orientation_;
  EditorCanvas& canvas_;
  EditorModel& model_;
};

// The text of a text element typed where it stands on the canvas; Escape leaves it.
class InPlaceText : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      if (onEscape) onEscape();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

struct AreaForm::Controls {
  QTreeWidget* templates = nullptr;
  QListWidget* slotList = nullptr;
  EditorCanvas* canvas = nullptr;
  QScrollBar* vbar = nullptr;
  QScrollBar* hbar = nullptr;
  QTabWidget* pages = nullptr;
  QLabel* elementTitle = nullptr;
  // Contents.
  QStackedWidget* contents = nullptr;
  QPlainTextEdit* text = nullptr;
  QPushButton* field = nullptr;
  QComboBox* recordSource = nullptr;
  QPushButton* formula = nullptr;
  QComboBox* special = nullptr;
  // An input text's text (special 0), and the label (0), key (8) or variable (14) above it.
  QLabel* specialTextLabel = nullptr;
  QPlainTextEdit* specialText = nullptr;
  QLabel* specialNameLabel = nullptr;
  QLineEdit* specialName = nullptr;
  QLabel* variableLabel = nullptr;
  QLineEdit* variable = nullptr;
  QPushButton* variableButton = nullptr;
  QPushButton* linePosition = nullptr;
  QPushButton* picture = nullptr;
  QComboBox* figure = nullptr;
  QSpinBox* vertices = nullptr;
  QSpinBox* rotation = nullptr;
  QDoubleSpinBox* star = nullptr;
  QPushButton* tableSettings = nullptr;
  QWidget* formatRow = nullptr;
  QLineEdit* format = nullptr;
  QPushButton* formatButton = nullptr;
  InPlaceText* inplace = nullptr;
  QPushButton* chartSettings = nullptr;
  QPushButton* chartData = nullptr;
  // Position.
  QDoubleSpinBox* geometry[4] = {};
  QCheckBox* varx = nullptr;
  QCheckBox* vary = nullptr;
  QCheckBox* alignx = nullptr;
  QCheckBox* aligny = nullptr;
  QCheckBox* absolute = nullptr;
  // Colours and border.
  QPushButton* colour = nullptr;
  QPushButton* background = nullptr;
  QPushButton* noBackground = nullptr;
  QPushButton* borderColour = nullptr;
  QSpinBox* lineWidth = nullptr;
  QCheckBox* borderPart[4] = {};
  // Background picture.
  QPushButton* bkPicture = nullptr;
  QPushButton* noBkPicture = nullptr;
  QCheckBox* picRepeat = nullptr;
  QSpinBox* picScale[2] = {};
  // Font.
  QPushButton* font = nullptr;
  QComboBox* textAlign = nullptr;
  QComboBox* lineSpacing = nullptr;
  // Margins.
  QDoubleSpinBox* margin[4] = {};
  // The multi-selection page.
  QWidget* multiPage = nullptr;
  EditorRuler* rulerX = nullptr;
  EditorRuler* rulerY = nullptr;
  QAction* gridAction = nullptr;
  std::vector<QAction*> elementActions;
  // Pages that show a note in their place for elements they do not apply to: the page and
  // the note with its table-settings button (colours 0, font 1).
  QStackedWidget* pageStack[2] = {};
  QLabel* notApplyingNote[2] = {};
  QPushButton* notApplyingTable[2] = {};
  QWidget* NotApplying(QWidget* page, int which, AreaForm* form);
  // Labels that name the measuring unit.
  std::vector<QLabel*> unitLabels;
  QLabel* UnitLabel(const QString& caption) {
    auto* label = new QLabel;
    label->setProperty("caption", caption);
    unitLabels.push_back(label);
    return label;
  }
  QAction* pasteAction = nullptr;
  QAction* contentsAction = nullptr;
  QMenu* editMenu = nullptr;
  QMenu* orderMenu = nullptr;
};

}  // namespace qen::layouteditor
