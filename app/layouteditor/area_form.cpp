#include "app/layouteditor/editor_texts.h"
#include "app/layouteditor/area_form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/dialog_protocol.h"
#include "app/commands/help_texts.h"
#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/render_state.h"
#include "app/layout/text_drawing.h"
#include "app/layouteditor/chart_settings.h"
#include "app/layouteditor/editor_canvas.h"
#include "app/layouteditor/editor_questions.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_geometry.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/wheel_scroll.h"

namespace qen::layouteditor {

namespace area_form_detail {

// The area slots in the order they stand on the printed page.
constexpr int kSlotOrder[kAreaSlots] = {kSlotPageHeader, kSlotTitle, kSlotRecordsHeader, kSlotRecords, kSlotSummary,
                                        kSlotPageFooter};

// A small box painted in a stored colour for the colour buttons. A system colour shows as
// the screen paints it now; with noneWhenNegative (the background) it means no colour: a
// white box crossed out.
QIcon ColourSwatch(const std::string& stored, bool noneWhenNegative) {
  QPixmap box(28, 16);
  const int32_t value = RoundEven(ccTextToNumber(stored));
  const bool none = noneWhenNegative && value < 0;
  box.fill(none ? QColor(Qt::white) : ui::toQColor(value));
  QPainter p(&box);
  p.setPen(QColor(90, 90, 90));
  p.drawRect(box.rect().adjusted(0, 0, -1, -1));
  if (none) {
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(2, box.height() - 3, box.width() - 3, 2);
  }
  return QIcon(box);
}

// The name of the field a data element shows, in the form it reads its record from.
QString FieldCaption(const LayoutElement& el, int32_t areaFormId) {
  const int32_t field = ParGetNum(el.props, "field");
  if (field <= 0) return QString();
  const UserForm* form = FindUserForm(GetElementSourceForm(el, areaFormId));
  const FormElement* fe = form ? FindFormElement(*form, field) : nullptr;
  return fe ? platform::codepage::Q(fe->name) : T(3763, 18);
}

// The panel's title: the element's kind and its description.
QString ElementTitle(const LayoutArea& area, int index) {
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  return T(3753, std::clamp<int>(el.kind, 0, kLayoutChart)) + QStringLiteral(": ") +
         platform::codepage::Q(DescribeLayoutElement(index, area, std::string()));
}

// A button captioned with what it holds, cut to the room (pixels) with the whole text as
// its tip; the plain caption while it holds nothing.
void SetFittedCaption(QPushButton* button, const QString& shown, const QString& plain, int room) {
  QString text = shown.simplified();
  if (text.isEmpty()) {
    button->setText(plain);
    button->setToolTip(QString());
    return;
  }
  const QString cut = button->fontMetrics().elidedText(text, Qt::ElideRight, room);
  button->setText(cut);
  button->setToolTip(cut == text ? QString() : text);
}

}  // namespace area_form_detail

using namespace area_form_detail;

// The marks of the selected element's edges on the rulers.
const QColor kRulerMarkColour(220, 0, 0);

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
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 240, 240));
    p.setPen(QColor(90, 90, 90));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const bool h = orientation_ == Qt::Horizontal;
    const int extent = h ? width() : height();
    // Half centimetres; whole ones numbered.
    const double from = h ? canvas_.viewLeft : model_.viewTop;
    for (int k = std::max(0, static_cast<int>(from / (UnitTwips() / 2)) - 1);; ++k) {
      const double twips = k * UnitTwips() / 2;
      const int at = h ? canvas_.ToPixels(twips, 0).x() : canvas_.ToPixels(0, twips - model_.viewTop).y();
      if (at > extent) break;
      if (at < 0) continue;
      const bool whole = k % 2 == 0;
      const int len = whole ? 8 : 4;
      if (h) {
        p.drawLine(at, height() - len, at, height() - 1);
        if (whole) p.drawText(at + 2, 10, QString::number(k / 2));
      } else {
        p.drawLine(width() - len, at, width() - 1, at);
        if (whole) p.drawText(2, at + 10, QString::number(k / 2));
      }
    }
    p.drawLine(h ? QLine(0, height() - 1, width(), height() - 1) : QLine(width() - 1, 0, width() - 1, height()));
    // The selected element's edges, across the ruler.
    if (const std::optional<Rect> r = canvas_.RulerMarks()) {
      p.setPen(kRulerMarkColour);
      const double from = h ? r->x : r->y, to = from + (h ? r->width : r->height);
      for (const double edge : {from, to}) {
        const int at = h ? canvas_.ToPixels(edge, 0).x() : canvas_.ToPixels(0, edge - model_.viewTop).y();
        p.drawLine(h ? QLine(at, 0, at, height() - 1) : QLine(0, at, width() - 1, at));
      }
    }
  }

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
  QPlainTextEdit* specialText = nullptr;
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

QWidget* AreaForm::Controls::NotApplying(QWidget* page, int which, AreaForm* form) {
  auto* stack = new QStackedWidget;
  stack->addWidget(page);
  auto* note = new QWidget;
  auto* l = new QVBoxLayout(note);
  notApplyingNote[which] = new QLabel;
  notApplyingNote[which]->setObjectName(QStringLiteral("NoTextLab%1").arg(which));
  notApplyingNote[which]->setWordWrap(true);
  l->addWidget(notApplyingNote[which]);
  notApplyingTable[which] = new QPushButton(T(3768, 2));
  notApplyingTable[which]->setObjectName(QStringLiteral("NoTextButt%1").arg(which));
  l->addWidget(notApplyingTable[which], 0, Qt::AlignLeft);
  l->addStretch(1);
  QObject::connect(notApplyingTable[which], &QPushButton::clicked, form, [form] { form->EditTableSettings(); });
  stack->addWidget(note);
  pageStack[which] = stack;
  return stack;
}

AreaForm::AreaForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  setObjectName(QStringLiteral("AreaForm"));
  setWindowTitle(T(3750));
  BuildWindow();
  resize(1100, 720);
}

AreaForm::~AreaForm() = default;

EditorCanvas* AreaForm::Canvas() const { return c_->canvas; }
QScrollBar* AreaForm::VerticalBar() const { return c_->vbar; }
QTreeWidget* AreaForm::TemplateList() const { return c_->templates; }
QWidget* AreaForm::InPlaceEditor() const { return c_->inplace->isVisible() ? c_->inplace : nullptr; }

void AreaForm::BuildWindow() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  // The user may make the window smaller than its panels ask for (a small or scaled
  // screen must hold it); they are squeezed then rather than the window kept off-screen.
  root->setSizeConstraint(QLayout::SetNoConstraint);
  setMinimumSize(400, 300);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("RSBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const char* templateKeys[] = {"new", "clone", "delete", "up", "down", "props"};
  for (int i = 0; i < 6; ++i) {
    if (i == 3 || i == 5) bar->addSeparator();
    QAction* a = bar->addAction(T(3752, i));
    a->setObjectName(QStringLiteral("tmp_") + QLatin1String(templateKeys[i]));
    const std::string key = templateKeys[i];
    connect(a, &QAction::triggered, this, [this, key] { RunCommand(key); });
  }
  root->addWidget(bar);
  auto* addBar = new QToolBar(this);
  addBar->setObjectName(QStringLiteral("AddElBar"));
  addBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The values first, then the static elements.
  const int addKinds[] = {kLayoutData, kLayoutFormula, kLayoutSpecial, kLayoutChart, -1,
                          kLayoutText, kLayoutImage,   kLayoutFigure};
  for (int k : addKinds) {
    if (k < 0) {
      addBar->addSeparator();
      continue;
    }
    QAction* a = addBar->addAction(T(3753, k));
    a->setObjectName(QStringLiteral("add_%1").arg(k));
    connect(a, &QAction::triggered, this, [this, k] { AddElement(static_cast<int16_t>(k)); });
  }
  addBar->addSeparator();
  const char* opKeys[] = {"cut", "copy", "paste", "del", "front", "back"};
  for (int i = 0; i < 6; ++i) {
    if (i == 4) addBar->addSeparator();
    QAction* a = addBar->addAction(T(3754, i));
    a->setObjectName(QStringLiteral("op_") + QLatin1String(opKeys[i]));
    const std::string key = opKeys[i];
    connect(a, &QAction::triggered, this, [this, key] { RunCommand(key); });
    if (key == "paste") c_->pasteAction = a;
    else c_->elementActions.push_back(a);
  }
  root->addWidget(addBar);

  auto* split = new QSplitter(Qt::Horizontal, this);
  root->addWidget(split, 1);
  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(new QLabel(T(3750, 2), left));
  c_->templates = new QTreeWidget(left);
  c_->templates->setObjectName(QStringLiteral("TmpList"));
  c_->templates->setHeaderHidden(true);
  leftLayout->addWidget(c_->templates, 2);
  connect(c_->templates, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QString key = item->data(0, Qt::UserRole).toString();
    if (!key.startsWith(QStringLiteral("temp"))) return;
    const int index = FindTemplateIndex(key.mid(4).toInt());
    if (index < 0 || index == model_.templateIndex) return;
    model_.OpenTemplate(index);
    slotScroll_ = {};
    FillTemplateList();
    Changed();
    ShowAreaTop();
  });
  leftLayout->addWidget(new QLabel(T(3750, 3), left));
  c_->slotList = new QListWidget(left);
  c_->slotList->setObjectName(QStringLiteral("ViewPicB"));
  for (int i = 0; i < kAreaSlots; ++i) {
    auto* item = new QListWidgetItem(T(3751, kSlotOrder[i]), c_->slotList);
    item->setData(Qt::UserRole, kSlotOrder[i]);
  }
  c_->slotList->setFixedHeight(kAreaSlots * c_->slotList->sizeHintForRow(0) + 2 * c_->slotList->frameWidth() + 4);
  c_->slotList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(c_->slotList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { OpenSlot(item->data(Qt::UserRole).toInt()); });
  leftLayout->addWidget(c_->slotList);

  c_->elementTitle = new QLabel(left);
  c_->elementTitle->setObjectName(QStringLiteral("ArPropLab"));
  leftLayout->addWidget(c_->elementTitle);
  c_->pages = new QTabWidget(left);
  c_->pages->setObjectName(QStringLiteral("ElPropList"));
  c_->pages->setUsesScrollButtons(false);
  c_->pages->tabBar()->setExpanding(false);
  {
    // With nothing selected the pages go, and their room stays empty.
    QSizePolicy policy = c_->pages->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    c_->pages->setSizePolicy(policy);
  }
  leftLayout->addWidget(c_->pages, 4);

  // Contents page: one stack entry per element kind.
  auto* contentsPage = new QWidget;
  auto* cl = new QVBoxLayout(contentsPage);
  c_->contents = new QStackedWidget(contentsPage);
  cl->addWidget(c_->contents);
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(T(3757, 0)));
    c_->text = new QPlainTextEdit;
    c_->text->setObjectName(QStringLiteral("taTextText"));
    l->addWidget(c_->text);
    connect(c_->text, &QPlainTextEdit::textChanged, this, [this] {
      if (loading_) return;
      // Line ends are stored as CR LF, as the renderer splits them.
      QString t = c_->text->toPlainText();
      t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      SetKey("text", platform::codepage::B(t));
      // The title names the element by its text: it follows the typing.
      if (model_.selected >= 0 && !model_.HasMulti())
        c_->elementTitle->setText(ElementTitle(model_.area, model_.selected));
    });
    c_->contents->addWidget(w);
  }
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    c_->field = new QPushButton(T(3757, 1));
    c_->field->setObjectName(QStringLiteral("taFieldButt"));
    l->addWidget(c_->field);
    l->addWidget(new QLabel(T(3757, 2)));
    c_->recordSource = new QComboBox;
    c_->recordSource->setObjectName(QStringLiteral("taRecCombo"));
    for (int i = 0; i < 3; ++i) c_->recordSource->addItem(T(3758, i));
    l->addWidget(c_->recordSource);
    c_->tableSettings = new QPushButton(T(3768, 2));
    c_->tableSettings->setObjectName(QStringLiteral("MRConfig"));
    l->addWidget(c_->tableSettings);
    connect(c_->tableSettings, &QPushButton::clicked, this, [this] { EditTableSettings(); });
    l->addStretch(1);
    connect(c_->field, &QPushButton::clicked, this, [this] { EditContents(); });
    connect(c_->recordSource, &QComboBox::activated, this, [this](int i) { ChangeRecordSource(i); });
    c_->contents->addWidget(w);
  }
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    c_->formula = new QPushButton(T(3757, 3));
    c_->formula->setObjectName(QStringLiteral("taMathButt"));
    l->addWidget(c_->formula);
    l->addStretch(1);
    connect(c_->formula, &QPushButton::clicked, this, [this] { EditContents(); });
    c_->contents->addWidget(w);
  }
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(T(3757, 4)));
    c_->special = new QComboBox;
    c_->special->setObjectName(QStringLiteral("taSpecialCombo"));
    for (int i = 0; i < 15; ++i) c_->special->addItem(T(1505, i));
    l->addWidget(c_->special);
    l->addWidget(new QLabel(T(3757, 9)));
    c_->specialText = new QPlainTextEdit;
    c_->specialText->setObjectName(QStringLiteral("taSpecialText"));
    c_->specialText->setMaximumHeight(60);
    l->addWidget(c_->specialText);
    c_->variableLabel = new QLabel(T(3757, 10));
    l->addWidget(c_->variableLabel);
    c_->variable = new QLineEdit;
    c_->variable->setObjectName(QStringLiteral("taVarText"));
    {
      auto* row = new QHBoxLayout;
      row->addWidget(c_->variable, 1);
      c_->variableButton = new QPushButton(T(3768, 14));
      c_->variableButton->setObjectName(QStringLiteral("taVarButt"));
      row->addWidget(c_->variableButton);
      l->addLayout(row);
    }
    l->addStretch(1);
    connect(c_->variable, &QLineEdit::textEdited, this,
            [this](const QString& v) { SetKey("specvar", platform::codepage::B(v)); });
    connect(c_->variableButton, &QPushButton::clicked, this, [this] {
      if (const auto edited = Questions().textFormula(platform::codepage::B(c_->variable->text()))) {
        c_->variable->setText(platform::codepage::Q(*edited));
        SetKey("specvar", *edited);
      }
    });
    connect(c_->special, &QComboBox::activated, this, [this](int i) {
      SetKey(kSpecialKindKey, std::to_string(i));
      ShowElementProperties();
    });
    connect(c_->specialText, &QPlainTextEdit::textChanged, this,
            [this] { SetKey("spectext", platform::codepage::B(c_->specialText->toPlainText())); });
    c_->contents->addWidget(w);
  }
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    c_->picture = new QPushButton(T(3757, 5));
    c_->picture->setObjectName(QStringLiteral("StatIButt"));
    l->addWidget(c_->picture);
    l->addStretch(1);
    connect(c_->picture, &QPushButton::clicked, this, [this] { EditContents(); });
    c_->contents->addWidget(w);
  }
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(T(3757, 6)));
    c_->figure = new QComboBox;
    c_->figure->setObjectName(QStringLiteral("taFigCombo"));
    for (int i = 0; i < 5; ++i) c_->figure->addItem(T(3764, i));
    l->addWidget(c_->figure);
    l->addWidget(new QLabel(T(3757, 13)));
    c_->vertices = new QSpinBox;
    c_->vertices->setObjectName(QStringLiteral("VertexSlider"));
    c_->vertices->setRange(3, 40);
    l->addWidget(c_->vertices);
    l->addWidget(new QLabel(T(3757, 11)));
    c_->rotation = new QSpinBox;
    c_->rotation->setObjectName(QStringLiteral("RotSlider"));
    c_->rotation->setRange(0, 359);
    l->addWidget(c_->rotation);
    l->addWidget(new QLabel(T(3757, 12)));
    c_->star = new QDoubleSpinBox;
    c_->star->setObjectName(QStringLiteral("StarSlider"));
    c_->star->setRange(1, 20);
    c_->star->setDecimals(1);
    l->addWidget(c_->star);
    c_->linePosition = new QPushButton;
    c_->linePosition->setObjectName(QStringLiteral("LinePosButt"));
    l->addWidget(c_->linePosition);
    // Each click turns the line to its next position, the fourth back to the first.
    connect(c_->linePosition, &QPushButton::clicked, this, [this] {
      if (model_.selected < 0) return;
      const int now = ParGetNum(model_.area.elements[static_cast<size_t>(model_.selected)].props, "fig_line_pos");
      SetKey("fig_line_pos", std::to_string(now + 1 > 3 ? 0 : now + 1));
      ShowElementProperties();
    });
    l->addStretch(1);
    connect(c_->rotation, &QSpinBox::valueChanged, this, [this](int v) { SetKey("fig_rot", std::to_string(v)); });
    connect(c_->star, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { SetKey("fig_star", QString::number(v).toStdString()); });
    connect(c_->figure, &QComboBox::activated, this, [this](int i) { SetKey("fig_i", std::to_string(i)); });
    connect(c_->vertices, &QSpinBox::valueChanged, this, [this](int v) { SetKey("fig_vertex", std::to_string(v)); });
    c_->contents->addWidget(w);
  }
  {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    c_->chartSettings = new QPushButton(T(3757, 7));
    c_->chartSettings->setObjectName(QStringLiteral("ChartButt0"));
    c_->chartData = new QPushButton(T(3757, 8));
    c_->chartData->setObjectName(QStringLiteral("ChartButt1"));
    l->addWidget(c_->chartSettings);
    l->addWidget(c_->chartData);
    l->addStretch(1);
    connect(c_->chartSettings, &QPushButton::clicked, this, [this] { EditContents(); });
    connect(c_->chartData, &QPushButton::clicked, this, [this] {
      if (model_.selected < 0) return;
      model_.WriteBack();
      LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
      const auto chosen = Questions().chartWizard(11, model_.area.formId, el.props);
      if (!chosen || chosen->empty()) return;
      // The data settings chosen replace the element's chart keys; the series are named anew.
      ApplyChartData(el, *chosen, model_.area.formId);
      Changed();
    });
    c_->contents->addWidget(w);
  }
  // The display format of the values (data fields, formulas, specials).
  c_->formatRow = new QWidget(contentsPage);
  {
    auto* l = new QHBoxLayout(c_->formatRow);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(T(3768, 0)));
    c_->format = new QLineEdit;
    c_->format->setObjectName(QStringLiteral("taFormatText"));
    l->addWidget(c_->format, 1);
    c_->formatButton = new QPushButton(T(3768, 1));
    c_->formatButton->setObjectName(QStringLiteral("taFormatButt"));
    l->addWidget(c_->formatButton);
    connect(c_->format, &QLineEdit::textEdited, this,
            [this](const QString& v) { SetKey("txtformat", platform::codepage::B(v)); });
    connect(c_->formatButton, &QPushButton::clicked, this, [this] { EditDisplayFormatOfElement(); });
  }
  cl->addWidget(c_->formatRow);
  c_->pages->addTab(contentsPage, T(3756, 0));

  // Position and size page.
  auto* posPage = new QWidget;
  auto* pl = new QGridLayout(posPage);
  for (int i = 0; i < 4; ++i) {
    pl->addWidget(c_->UnitLabel(T(3759, i)), i, 0);
    c_->geometry[i] = new QDoubleSpinBox;
    c_->geometry[i]->setObjectName(QStringLiteral("taGeometry%1").arg(i));
    c_->geometry[i]->setDecimals(2);
    c_->geometry[i]->setRange(0, kMaxTwips / UnitTwips());
    c_->geometry[i]->setSingleStep(0.1);
    pl->addWidget(c_->geometry[i], i, 1);
    connect(c_->geometry[i], &QDoubleSpinBox::editingFinished, this, [this] { ElementGeometryTyped(); });
  }
  c_->varx = new QCheckBox(T(3760, 0));
  c_->varx->setObjectName(QStringLiteral("VarXCheck"));
  c_->vary = new QCheckBox(T(3760, 1));
  c_->vary->setObjectName(QStringLiteral("VarYCheck"));
  c_->alignx = new QCheckBox(T(3760, 2));
  c_->alignx->setObjectName(QStringLiteral("ElAlignXCheck"));
  c_->aligny = new QCheckBox(T(3760, 3));
  c_->aligny->setObjectName(QStringLiteral("ElAlignYCheck"));
  c_->absolute = new QCheckBox(T(3760, 4));
  c_->absolute->setObjectName(QStringLiteral("ElFixPosCheck"));
  int row = 4;
  for (QCheckBox* box : {c_->varx, c_->vary, c_->alignx, c_->aligny, c_->absolute}) pl->addWidget(box, row++, 0, 1, 2);
  pl->setRowStretch(row, 1);
  connect(c_->varx, &QCheckBox::toggled, this, [this](bool on) { SetKey("varx", on ? "1" : ""); });
  connect(c_->vary, &QCheckBox::toggled, this, [this](bool on) { SetKey("vary", on ? "1" : ""); });
  connect(c_->alignx, &QCheckBox::toggled, this, [this](bool on) { SetAlignCheck("alignx", on); });
  connect(c_->aligny, &QCheckBox::toggled, this, [this](bool on) { SetAlignCheck("aligny", on); });
  connect(c_->absolute, &QCheckBox::toggled, this, [this](bool on) { AbsolutePositionClick(on); });
  c_->pages->addTab(posPage, T(3756, 1));

  // Colours and border page.
  auto* colPage = new QWidget;
  auto* kl = new QGridLayout(colPage);
  c_->colour = new QPushButton(T(3761, 0));
  c_->colour->setObjectName(QStringLiteral("taColPic"));
  c_->background = new QPushButton(T(3761, 1));
  c_->background->setObjectName(QStringLiteral("taColBkPic"));
  c_->noBackground = new QPushButton(T(3761, 2));
  c_->noBackground->setObjectName(QStringLiteral("taBkXButt"));
  c_->borderColour = new QPushButton(T(3761, 3));
  c_->borderColour->setObjectName(QStringLiteral("taBorderPic"));
  kl->addWidget(c_->colour, 0, 0);
  kl->addWidget(c_->background, 1, 0);
  kl->addWidget(c_->noBackground, 1, 1);
  kl->addWidget(c_->borderColour, 2, 0);
  kl->addWidget(new QLabel(T(3761, 4)), 3, 0);
  c_->lineWidth = new QSpinBox;
  c_->lineWidth->setObjectName(QStringLiteral("taLineWSlider"));
  c_->lineWidth->setRange(0, 20);
  kl->addWidget(c_->lineWidth, 3, 1);
  for (int i = 0; i < 4; ++i) {
    c_->borderPart[i] = new QCheckBox(T(3761, 5 + i));
    c_->borderPart[i]->setObjectName(QStringLiteral("BorderPartPic%1").arg(i));
    kl->addWidget(c_->borderPart[i], 4 + i / 2, i % 2);
    // The stored key names the parts left out.
    connect(c_->borderPart[i], &QCheckBox::toggled, this,
            [this, i](bool on) { SetKey("border_skip_part" + std::to_string(i), on ? "" : "1"); });
  }
  c_->bkPicture = new QPushButton(T(3768, 3));
  c_->bkPicture->setObjectName(QStringLiteral("taPicButt"));
  c_->noBkPicture = new QPushButton(T(3768, 4));
  c_->noBkPicture->setObjectName(QStringLiteral("taPicXButt"));
  c_->picRepeat = new QCheckBox(T(3768, 5));
  c_->picRepeat->setObjectName(QStringLiteral("taPicCheck"));
  kl->addWidget(c_->bkPicture, 6, 0);
  kl->addWidget(c_->noBkPicture, 6, 1);
  kl->addWidget(c_->picRepeat, 7, 0, 1, 2);
  for (int i = 0; i < 2; ++i) {
    c_->picScale[i] = new QSpinBox;
    c_->picScale[i]->setObjectName(i == 0 ? QStringLiteral("taPicXSl") : QStringLiteral("taPicYSl"));
    c_->picScale[i]->setRange(1, 1000);
    c_->picScale[i]->setSuffix(QStringLiteral(" %"));
    c_->picScale[i]->setPrefix(T(3768, 8 + i) + QStringLiteral(" "));
    kl->addWidget(c_->picScale[i], 8, i);
    connect(c_->picScale[i], &QSpinBox::valueChanged, this,
            [this, i](int v) { SetKey(i == 0 ? "picscx" : "picscy", std::to_string(v)); });
  }
  connect(c_->bkPicture, &QPushButton::clicked, this, [this] {
    if (model_.selected < 0) return;
    const std::string now = ParGet(model_.area.elements[static_cast<size_t>(model_.selected)].props, "pic");
    if (const auto key = Questions().picture(now)) {
      SetKey("pic", *key);
      ShowElementProperties();
    }
  });
  connect(c_->noBkPicture, &QPushButton::clicked, this, [this] {
    SetKey("pic", "");
    ShowElementProperties();
  });
  connect(c_->picRepeat, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    // Switching between stretched and repeated starts the scale afresh.
    SetKey("picsize", on ? "1" : "0");
    SetKey("picscx", "100");
    SetKey("picscy", "100");
    ShowElementProperties();
  });
  kl->setRowStretch(9, 1);
  const auto pickColour = [this](const char* key) {
    if (model_.selected < 0) return;
    const int32_t now = RoundEven(ccTextToNumber(ParGet(model_.area.elements[static_cast<size_t>(model_.selected)].props, key)));
    if (const std::optional<int32_t> c = Questions().colour(now)) {
      SetKey(key, std::to_string(*c));
      ShowElementProperties();  // the button shows the new colour
    }
  };
  connect(c_->colour, &QPushButton::clicked, this, [pickColour] { pickColour("col"); });
  connect(c_->background, &QPushButton::clicked, this, [pickColour] { pickColour("bkcol"); });
  connect(c_->borderColour, &QPushButton::clicked, this, [pickColour] { pickColour("bordercol"); });
  connect(c_->noBackground, &QPushButton::clicked, this, [this] {
    SetKey("bkcol", std::to_string(kNoBackground));
    ShowElementProperties();
  });
  connect(c_->lineWidth, &QSpinBox::valueChanged, this, [this](int v) { SetKey("linew", std::to_string(v)); });
  c_->pages->addTab(c_->NotApplying(colPage, 0, this), T(3756, 2));

  // Font page.
  auto* fontPage = new QWidget;
  auto* fl = new QVBoxLayout(fontPage);
  c_->font = new QPushButton(T(3762, 0));
  c_->font->setObjectName(QStringLiteral("taFontButt"));
  fl->addWidget(c_->font);
  fl->addWidget(new QLabel(T(3762, 1)));
  c_->textAlign = new QComboBox;
  c_->textAlign->setObjectName(QStringLiteral("taAlignCombo"));
  // In the order of the stored numbers: left, right, centred, justified.
  for (const QString& caption : {T(3762, 2), T(3762, 4), T(3762, 3), T(3774, 3)}) c_->textAlign->addItem(caption);
  fl->addWidget(c_->textAlign);
  fl->addWidget(new QLabel(T(3774, 2)));
  // A factor of the font's line height, kept as typed (an empty box is single spacing).
  c_->lineSpacing = new QComboBox;
  c_->lineSpacing->setObjectName(QStringLiteral("taLineSpace"));
  c_->lineSpacing->setEditable(true);
  c_->lineSpacing->setInsertPolicy(QComboBox::NoInsert);
  for (const char* factor : {"1", "1.15", "1.5", "2", "3"}) c_->lineSpacing->addItem(QString::fromLatin1(factor));
  c_->lineSpacing->lineEdit()->setPlaceholderText(QStringLiteral("1"));
  fl->addWidget(c_->lineSpacing);
  fl->addStretch(1);
  connect(c_->lineSpacing, &QComboBox::editTextChanged, this,
          [this](const QString& factor) { SetKey("linespace", platform::codepage::B(factor.trimmed())); });
  connect(c_->font, &QPushButton::clicked, this, [this] {
    if (model_.selected < 0) return;
    const std::string now = ParGet(model_.area.elements[static_cast<size_t>(model_.selected)].props, "font");
    if (const std::optional<std::string> f = Questions().font(now)) SetKey("font", *f);
  });
  connect(c_->textAlign, &QComboBox::activated, this, [this](int i) { SetKey("talign", std::to_string(i)); });
  c_->pages->addTab(c_->NotApplying(fontPage, 1, this), T(3756, 3));

  // Inner margins page.
  auto* marPage = new QWidget;
  auto* ml = new QGridLayout(marPage);
  for (int i = 0; i < 4; ++i) {
    ml->addWidget(c_->UnitLabel(T(3765, 2 + i)), i, 0);
    c_->margin[i] = new QDoubleSpinBox;
    c_->margin[i]->setObjectName(QStringLiteral("taMarText%1").arg(i));
    c_->margin[i]->setDecimals(2);
    c_->margin[i]->setRange(0, 10);
    c_->margin[i]->setSingleStep(0.05);
    ml->addWidget(c_->margin[i], i, 1);
    connect(c_->margin[i], &QDoubleSpinBox::valueChanged, this, [this, i](double cm) {
      SetKey("margin" + std::to_string(i), std::to_string(static_cast<int32_t>(std::lround(cm * UnitTwips()))));
    });
  }
  ml->setRowStretch(4, 1);
  c_->pages->addTab(marPage, T(3756, 4));

  // The multi-selection page: the alignment buttons.
  c_->multiPage = new QWidget;
  c_->multiPage->setObjectName(QStringLiteral("MultiElFrame"));
  auto* al = new QGridLayout(c_->multiPage);
  const char* codes[] = {"ax1", "ax2", "ax3", "axc", "ay1", "ay2", "ay3", "ayc"};
  for (int i = 0; i < 8; ++i) {
    auto* b = new QPushButton(T(3755, i));
    b->setObjectName(QStringLiteral("AlignButt2_%1").arg(i));
    al->addWidget(b, i % 4, i / 4);
    const std::string code = codes[i];
    connect(b, &QPushButton::clicked, this, [this, code] { RunCommand(code); });
  }
  al->setRowStretch(4, 1);

  // The canvas with its scroll bars.
  auto* right = new QWidget(split);
  auto* grid = new QGridLayout(right);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  c_->canvas = new EditorCanvas(model_, right);
  c_->vbar = new QScrollBar(Qt::Vertical, right);
  c_->vbar->setObjectName(QStringLiteral("ViewPicScroll"));
  c_->hbar = new QScrollBar(Qt::Horizontal, right);
  c_->hbar->setObjectName(QStringLiteral("HScroll1"));
  c_->rulerX = new EditorRuler(Qt::Horizontal, *c_->canvas, model_, right);
  c_->rulerY = new EditorRuler(Qt::Vertical, *c_->canvas, model_, right);
  QLabel* corner = c_->UnitLabel(QString());
  corner->setObjectName(QStringLiteral("CorPic"));
  corner->setAlignment(Qt::AlignCenter);
  grid->addWidget(corner, 0, 0);
  grid->addWidget(c_->rulerX, 0, 1);
  grid->addWidget(c_->rulerY, 1, 0);
  grid->addWidget(c_->canvas, 1, 1);
  grid->addWidget(c_->vbar, 1, 2);
  grid->addWidget(c_->hbar, 2, 1);
  ui::InstallWheelScroll(*c_->canvas, *c_->vbar);
  c_->vbar->setSingleStep(1);
  connect(c_->vbar, &QScrollBar::valueChanged, this, [this](int v) {
    model_.viewTop = 150.0 * v;
    // The kept drawing moves; the renderer runs only when the view leaves it.
    c_->canvas->update();
    c_->rulerY->update();
  });
  connect(c_->hbar, &QScrollBar::valueChanged, this, [this](int v) {
    c_->canvas->viewLeft = 150.0 * v;
    c_->canvas->update();
    c_->rulerX->update();
  });
  c_->inplace = new InPlaceText(c_->canvas);
  c_->inplace->setObjectName(QStringLiteral("EditText"));
  c_->inplace->setFrameStyle(QFrame::NoFrame);
  c_->inplace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  c_->inplace->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  c_->inplace->hide();
  c_->inplace->onEscape = [this] { LeaveInPlaceText(); };
  connect(c_->inplace, &QPlainTextEdit::textChanged, this, [this] {
    if (!c_->inplace->isVisible()) return;
    FitInPlaceText();
    if (loading_) return;
    // The panel's text box takes it; its handler stores the element's text.
    c_->text->setPlainText(c_->inplace->toPlainText());
  });
  c_->canvas->onChanged = [this] { Changed(); };
  c_->canvas->onDragMoved = [this] {
    c_->rulerX->update();
    c_->rulerY->update();
  };
  c_->canvas->onBandClicked = [this](int slot, double x, double y) {
    OpenSlot(slot);
    // The element under the pointer in that band is selected at once.
    if (const int hit = model_.HitTest(x, y - model_.viewTop); hit >= 0) {
      model_.SelectElements({hit});
      Changed();
    }
  };
  c_->canvas->onContextMenu = [this](const QPoint& at) { c_->editMenu->exec(at); };
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  left->setMinimumWidth(400);
  split->setSizes({400, 700});
  BuildMenus(bar, addBar);
}

void AreaForm::BuildMenus(QToolBar* templateBar, QToolBar* elementBar) {
  auto* menus = new QMenuBar(this);
  layout()->setMenuBar(menus);
  QMenu* editor = menus->addMenu(T(3766, 0));
  editor->setObjectName(QStringLiteral("mnuEd"));
  QAction* closeAction = editor->addAction(T(3766, 6));
  closeAction->setObjectName(QStringLiteral("mnuExit"));
  connect(closeAction, &QAction::triggered, this, &AreaForm::reject);

  // The edit menu is also the canvas's pop-up menu.
  QMenu* edit = menus->addMenu(T(3766, 1));
  edit->setObjectName(QStringLiteral("mnuEdit"));
  c_->contentsAction = edit->addAction(T(3766, 7));
  c_->contentsAction->setObjectName(QStringLiteral("mnuEdit2_0"));
  c_->contentsAction->setShortcut(Qt::Key_F2);
  connect(c_->contentsAction, &QAction::triggered, this, [this] { EditContents(); });
  edit->addSeparator();
  const auto op = [elementBar](const char* key) {
    for (QAction* a : elementBar->actions())
      if (a->objectName() == QStringLiteral("op_") + QLatin1String(key)) return a;
    return static_cast<QAction*>(nullptr);
  };
  const std::pair<const char*, QKeySequence> editItems[] = {{"cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
                                                             {"copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                                                             {"paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                                                             {"del", QKeySequence()}};
  for (const auto& [key, shortcut] : editItems) {
    QAction* a = op(key);
    a->setShortcut(shortcut);
    edit->addAction(a);
  }
  edit->addSeparator();
  c_->orderMenu = edit->addMenu(T(3766, 10));
  c_->orderMenu->setObjectName(QStringLiteral("mnuZOrder"));
  c_->orderMenu->addAction(op("front"));
  c_->orderMenu->addAction(op("back"));
  c_->editMenu = edit;

  QMenu* templates = menus->addMenu(T(3766, 2));
  templates->setObjectName(QStringLiteral("mnuRS"));
  for (QAction* a : templateBar->actions()) {
    if (a->isSeparator()) templates->addSeparator();
    else templates->addAction(a);
    if (a->objectName() == QStringLiteral("tmp_new")) a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    if (a->objectName() == QStringLiteral("tmp_props")) a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  }
  c_->templates->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(c_->templates, &QWidget::customContextMenuRequested, this,
          [this, templates](const QPoint& at) { templates->exec(c_->templates->viewport()->mapToGlobal(at)); });

  // The add-element bar's entries in its order, its separator included.
  QMenu* add = menus->addMenu(T(3766, 3));
  add->setObjectName(QStringLiteral("mnuEl2"));
  bool gap = false;
  for (QAction* a : elementBar->actions()) {
    if (a->isSeparator()) {
      gap = !add->actions().isEmpty();
    } else if (a->objectName().startsWith(QStringLiteral("add_"))) {
      if (std::exchange(gap, false)) add->addSeparator();
      add->addAction(a);
    }
  }

  QMenu* tools = menus->addMenu(T(3766, 4));
  tools->setObjectName(QStringLiteral("mnuTools"));
  // The editor's settings page of the options dialog (unit, grid, default font); the unit
  // and the grid follow what it leaves in the settings.
  QAction* settingsAction = tools->addAction(txtGet(1650, 1));
  settingsAction->setObjectName(QStringLiteral("mnuSettings"));
  settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(settingsAction, &QAction::triggered, this, [this] {
    if (!WindowHosts().showOptions) return Questions().message(B(3763, 19));
    WindowHosts().showOptions(2);
    ApplyEditorSettings();
  });
  c_->gridAction = tools->addAction(T(3766, 8));
  c_->gridAction->setObjectName(QStringLiteral("mnuGrid"));
  c_->gridAction->setCheckable(true);
  c_->gridAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(c_->gridAction, &QAction::toggled, this, [this](bool on) {
    Settings().LayoutGridShown = on;
    ApplyEditorSettings();
  });
  QMenu* help = menus->addMenu(T(3766, 5));
  help->setObjectName(QStringLiteral("mnuHelp"));
  QAction* helpAction = help->addAction(T(3766, 9));
  helpAction->setObjectName(QStringLiteral("mnuHelp2"));
  helpAction->setShortcut(Qt::Key_F1);
  connect(helpAction, &QAction::triggered, this, [] { ShowHelpTopic("area_editor.htm"); });
}

void AreaForm::FillTemplateList() {
  QSignalBlocker block(c_->templates);
  c_->templates->clear();
  Engine& e = Eng();
  // A node per form with its templates under it, in the order of the template table; a
  // template whose form is gone stands on its own.
  const ui::ImageList* icons = MenuIcons();
  const auto icon = [icons](const std::string& key) {
    const QString k = QString::fromStdString(key);
    return icons && icons->contains(k) ? QIcon(icons->pixmap(k)) : QIcon();
  };
  std::map<int32_t, QTreeWidgetItem*> forms;
  for (int t = 0; t < TemplatesInUse(); ++t) {
    const LayoutTemplate& tmpl = e.LayoutTemplates[static_cast<size_t>(t)];
    const int32_t formId = ParGetNum(tmpl.props, "formid");
    QTreeWidgetItem* parent = nullptr;
    if (const UserForm* form = FindUserForm(formId)) {
      QTreeWidgetItem*& node = forms[form->id];
      if (!node) {
        node = new QTreeWidgetItem(c_->templates, {T(1601) + QStringLiteral(" ") + platform::codepage::Q(form->name)});
        node->setData(0, Qt::UserRole, QStringLiteral("form%1").arg(form->id));
        node->setIcon(0, icon(form->icon));
      }
      parent = node;
    }
    auto* item = parent ? new QTreeWidgetItem(parent, {platform::codepage::Q(tmpl.name)})
                        : new QTreeWidgetItem(c_->templates, {platform::codepage::Q(tmpl.name)});
    item->setData(0, Qt::UserRole, QStringLiteral("temp%1").arg(tmpl.id));
    item->setIcon(0, icon("ar"));
    if (t == model_.templateIndex) c_->templates->setCurrentItem(item);
  }
  c_->templates->expandAll();
}

void AreaForm::Start(int32_t areaId) {
  if (!model_.OpenArea(areaId)) model_.OpenTemplate(0);
  ApplyEditorSettings();
  FillTemplateList();
  Changed();
  ShowAreaTop();
}

void AreaForm::OpenSlot(int slot) {
  if (slot == model_.slot) return;
  // Each area of the template comes back scrolled where it was left.
  if (model_.slot >= 0 && model_.slot < kAreaSlots) slotScroll_[static_cast<size_t>(model_.slot)] = c_->vbar->value();
  model_.OpenSlot(slot);
  Changed();
  if (const std::optional<int> v = slotScroll_[static_cast<size_t>(model_.slot)]) c_->vbar->setValue(*v);
  else ShowAreaTop();
}

void AreaForm::ShowAreaTop() {
  // The edited area's top with its band's header strip just above it.
  c_->vbar->setValue(-static_cast<int>(std::ceil(kBandHeader / 150)));
}

void AreaForm::ApplyEditorSettings() {
  const ProgramSettings& s = Settings();
  // A step under one pixel (what a fresh settings file holds) makes no usable grid: the
  // editor's own step stands in for it.
  SetGrid(!s.LayoutGridShown ? 0 : s.LayoutGridStep >= kScreenTpp ? s.LayoutGridStep : kDefaultGridStep);
  const QString unit = GetUnitName();
  for (QLabel* label : c_->unitLabels)
    label->setText(label->property("caption").toString() + (label->property("caption").toString().isEmpty()
                                                                ? unit
                                                                : QStringLiteral(" (") + unit + QStringLiteral(")")));
  for (QDoubleSpinBox* box : c_->geometry) box->setRange(0, kMaxTwips / UnitTwips());
  c_->rulerX->update();
  c_->rulerY->update();
  ShowElementProperties();
}

void AreaForm::SetGrid(double step) {
  model_.gridStep = step;
  if (c_->gridAction) {
    QSignalBlocker block(c_->gridAction);
    c_->gridAction->setChecked(step > 0);
  }
  c_->canvas->Invalidate();
}

void AreaForm::UpdateScrollRange() {
  const int32_t height = std::max<int32_t>(model_.area.height, 0);
  const int visible = static_cast<int>(c_->canvas->height() * kScreenTpp);
  QSignalBlocker block(c_->vbar);
  // The bands of the other areas stand above and below the edited one.
  const int above = static_cast<int>(std::ceil(c_->canvas->BandsAbove() / 150));
  const int below = static_cast<int>(c_->canvas->BandsBelow());
  c_->vbar->setRange(-above, std::max(0, (height + below + 600 - visible) / 150));
  c_->vbar->setPageStep(std::max(1, visible / 150));
  model_.viewTop = 150.0 * c_->vbar->value();
  const int visibleX = static_cast<int>(c_->canvas->width() * kScreenTpp);
  QSignalBlocker blockX(c_->hbar);
  c_->hbar->setRange(0, std::max(0, (model_.TemplateWidth() + 1000 - visibleX) / 150));
  c_->hbar->setPageStep(std::max(1, visibleX / 150));
  c_->hbar->setVisible(c_->hbar->maximum() > 0);
}

void AreaForm::Changed() {
  model_.LimitTemplateWidth();
  for (int i = 0; i < c_->slotList->count(); ++i)
    if (c_->slotList->item(i)->data(Qt::UserRole).toInt() == model_.slot) c_->slotList->setCurrentRow(i);
  UpdateScrollRange();
  ShowElementProperties();
  c_->canvas->Invalidate();
  c_->rulerX->update();
  c_->rulerY->update();
}

void AreaForm::ShowElementProperties() {
  loading_ = true;
  if (c_->inplace->isVisible() && (model_.HasMulti() || model_.selected != inplaceElement_)) LeaveInPlaceText();
  const bool multi = model_.HasMulti();
  const bool one = !multi && model_.selected >= 0 && model_.selected < ElementsInUse(model_.area);
  for (QAction* a : c_->elementActions) a->setEnabled(one || multi);
  c_->orderMenu->setEnabled(one || multi);
  c_->contentsAction->setEnabled(one);
  // F2 names what it does with the selected element's kind.
  c_->contentsAction->setText(
      one ? T(3769, std::clamp<int>(model_.area.elements[static_cast<size_t>(model_.selected)].kind, 0, kLayoutChart))
          : T(3766, 7));
  c_->pasteAction->setEnabled(model_.ClipboardCount() > 0);
  // The multi-selection page stands alone while several elements are selected.
  const bool hasMultiPage = c_->pages->indexOf(c_->multiPage) >= 0;
  if (multi && !hasMultiPage) c_->pages->addTab(c_->multiPage, T(3756, 5));
  if (!multi && hasMultiPage) c_->pages->removeTab(c_->pages->indexOf(c_->multiPage));
  for (int i = 0; i < c_->pages->count(); ++i) c_->pages->setTabEnabled(i, c_->pages->widget(i) == c_->multiPage || one);
  if (multi) c_->pages->setCurrentWidget(c_->multiPage);
  else if (!c_->pages->isTabEnabled(c_->pages->currentIndex()) || shownElement_ != model_.selected) c_->pages->setCurrentIndex(0);
  shownElement_ = multi ? -1 : model_.selected;
  // No page of an element is left on screen, greyed, once nothing is selected.
  c_->pages->setVisible(one || multi);
  c_->elementTitle->setVisible(one || multi);
  if (!one) {
    c_->formatRow->hide();
    c_->elementTitle->setText(multi ? T(3756, 5) : QString());
    loading_ = false;
    return;
  }
  {
    // A polygon or star needs three corners: one stored with fewer (or none) gets three
    // when it is selected, so that it is drawn and printed as the panel shows it.
    LayoutElement& figure = model_.area.elements[static_cast<size_t>(model_.selected)];
    if (figure.kind == kLayoutFigure && ParGetNum(figure.props, "fig_vertex") < 3) {
      ParSet(figure.props, "fig_vertex", "3");
      c_->canvas->Invalidate();
    }
  }
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  c_->elementTitle->setText(ElementTitle(model_.area, model_.selected));
  c_->contents->setCurrentIndex(std::clamp<int>(el.kind, 0, kLayoutChart));
  QString text = platform::codepage::Q(ParGet(el.props, "text"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (c_->text->toPlainText() != text) c_->text->setPlainText(text);
  c_->recordSource->setCurrentIndex(std::clamp(ParGetNum(el.props, "rec_source"), 0, 2));
  c_->special->setCurrentIndex(std::clamp(ParGetNum(el.props, kSpecialKindKey), 0, 14));
  const QString spectext = platform::codepage::Q(ParGet(el.props, "spectext"));
  if (c_->specialText->toPlainText() != spectext) c_->specialText->setPlainText(spectext);
  const int specialKind = std::clamp(ParGetNum(el.props, kSpecialKindKey), 0, 14);
  c_->variable->setText(platform::codepage::Q(ParGet(el.props, "specvar")));
  c_->variable->setVisible(specialKind == 14);
  c_->variableButton->setVisible(specialKind == 14);
  c_->linePosition->setText(T(3768, 10 + std::clamp(ParGetNum(el.props, "fig_line_pos"), 0, 3)));
  c_->variableLabel->setVisible(specialKind == 14);
  c_->figure->setCurrentIndex(std::clamp(ParGetNum(el.props, "fig_i"), 0, 4));
  c_->rotation->setValue(std::clamp(ParGetNum(el.props, "fig_rot"), 0, 359));
  c_->star->setValue(std::max(1.0, ccTextToNumber(ParGet(el.props, "fig_star"))));
  c_->vertices->setValue(std::max(3, ParGetNum(el.props, "fig_vertex")));
  const double values[4] = {static_cast<double>(el.x), static_cast<double>(el.y), static_cast<double>(el.width),
                            static_cast<double>(el.height)};
  for (int i = 0; i < 4; ++i) c_->geometry[i]->setValue(values[i] / UnitTwips());
  c_->varx->setChecked(ParGet(el.props, "varx") == "1");
  c_->vary->setChecked(ParGet(el.props, "vary") == "1");
  c_->alignx->setChecked(!ParGet(el.props, "alignx").empty());
  c_->aligny->setChecked(!ParGet(el.props, "aligny").empty());
  c_->alignx->setText(FollowsCaption(el, "alignx"));
  c_->aligny->setText(FollowsCaption(el, "aligny"));
  c_->absolute->setChecked(ParGet(el.props, "absolutepos") == "1");
  c_->alignx->setEnabled(!c_->absolute->isChecked());
  c_->aligny->setEnabled(!c_->absolute->isChecked());
  c_->lineWidth->setValue(ParGetNum(el.props, "linew"));
  for (int i = 0; i < 4; ++i)
    c_->borderPart[i]->setChecked(ParGet(el.props, "border_skip_part" + std::to_string(i)) != "1");
  c_->textAlign->setCurrentIndex(std::clamp(ParGetNum(el.props, "talign"), 0, 3));
  const QString spacing = platform::codepage::Q(ParGet(el.props, "linespace"));
  if (c_->lineSpacing->currentText() != spacing) {
    c_->lineSpacing->setCurrentIndex(c_->lineSpacing->findText(spacing));
    c_->lineSpacing->setEditText(spacing);
  }
  // The buttons show what they stand for: the colours, the field's name, the formula.
  c_->colour->setIcon(ColourSwatch(ParGet(el.props, "col"), false));
  c_->background->setIcon(ColourSwatch(ParGet(el.props, "bkcol"), true));
  // Only a colour of its own can be taken away: not the system's, not "none", nor black.
  c_->noBackground->setEnabled(RoundEven(ccTextToNumber(ParGet(el.props, "bkcol"))) > 0);
  c_->borderColour->setIcon(ColourSwatch(ParGet(el.props, "bordercol"), false));
  const int room = std::max(200, c_->pages->width() - 60);
  const QString fieldName = el.kind == kLayoutData ? FieldCaption(el, model_.area.formId) : QString();
  const QString formulaText =
      el.kind == kLayoutFormula ? platform::codepage::Q(neGetFormulaSource(el.formula)) : QString();
  SetFittedCaption(c_->field, fieldName, T(3757, 1), room);
  SetFittedCaption(c_->formula, formulaText, T(3757, 3), room);
  for (int i = 0; i < 4; ++i)
    c_->margin[i]->setValue(ccTextToNumber(ParGet(el.props, "margin" + std::to_string(i))) / UnitTwips());
  const bool value = el.kind == kLayoutData || el.kind == kLayoutFormula || el.kind == kLayoutSpecial;
  const int16_t drawClass = GetElementDrawClass(model_.area, model_.selected);
  // Text settings apply to what is drawn as text; colours and borders to all but tables.
  for (int which = 0; which < 2; ++which) {
    const bool applies = which == 0 ? drawClass != 3 : drawClass == 0;
    c_->pageStack[which]->setCurrentIndex(applies ? 0 : 1);
    c_->notApplyingNote[which]->setText(drawClass == 3 ? T(1654, 1) : T(1654, 0));
    c_->notApplyingTable[which]->setVisible(drawClass == 3);
  }
  c_->formatRow->setVisible(value && drawClass == 0);
  c_->format->setText(platform::codepage::Q(ParGet(el.props, "txtformat")));
  c_->tableSettings->setVisible(drawClass == 3);
  const bool hasPicture = !ParGet(el.props, "pic").empty();
  const bool repeat = ParGet(el.props, "picsize") == "1";
  c_->picRepeat->setChecked(repeat);
  c_->picRepeat->setEnabled(hasPicture);
  c_->noBkPicture->setEnabled(hasPicture);
  c_->picScale[0]->setValue(std::clamp(RoundEven(ccTextToNumber(ParGet(el.props, "picscx"))), 1, 1000));
  c_->picScale[1]->setValue(std::clamp(RoundEven(ccTextToNumber(ParGet(el.props, "picscy"))), 1, 1000));
  for (QSpinBox* box : c_->picScale) box->setEnabled(hasPicture && repeat);
  loading_ = false;
}

QString AreaForm::FollowsCaption(const LayoutElement& el, const char* key) const {
  // Named by what the element it follows shows (a field's name, a formula), on one line.
  const int sub = key == std::string("alignx") ? 0 : 1;
  if (ParGet(el.props, key).empty()) return T(3760, 2 + sub) + QStringLiteral("...");
  const std::optional<int> anchor = FindAreaElementIndex(model_.area, ParGetNum(el.props, key));
  if (!anchor) return T(3760, 5 + sub).replace(QStringLiteral("[*]"), T(3760, 7));
  QString name = platform::codepage::Q(DescribeLayoutElement(*anchor, model_.area, std::string()));
  name = name.section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0, QString::SectionSkipEmpty).simplified();
  if (name.isEmpty()) name = T(3753, std::clamp<int>(model_.area.elements[static_cast<size_t>(*anchor)].kind, 0, kLayoutChart));
  name = fontMetrics().elidedText(name, Qt::ElideRight, 220);
  return T(3760, 5 + sub).replace(QStringLiteral("[*]"), QStringLiteral("\u201C") + name + QStringLiteral("\u201D"));
}

void AreaForm::LeaveInPlaceText() {
  c_->inplace->hide();
  inplaceElement_ = -1;
  c_->canvas->setFocus();
  c_->canvas->Invalidate();
}

void AreaForm::EditTextInPlace() {
  const int i = model_.selected;
  if (i < 0 || model_.HasMulti()) return;
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(i)];
  if (el.kind != kLayoutText) return;
  // Over the element, in its font, colours and alignment.
  const QPoint a = c_->canvas->ToPixels(el.x, el.y - model_.viewTop);
  const QPoint b = c_->canvas->ToPixels(static_cast<double>(el.x) + el.width,
                                        static_cast<double>(el.y) + el.height - model_.viewTop);
  c_->inplace->setGeometry(QRect(a, b).normalized().adjusted(0, 0, 1, 1) | QRect(a, QSize(60, 20)));
  QFont font = LayoutFont(ParGet(el.props, "font"));
  font.setPixelSize(std::max(6, static_cast<int>(std::lround(font.pointSizeF() * 20 / kScreenTpp))));
  c_->inplace->setFont(font);
  const int32_t bk = RoundEven(ccTextToNumber(ParGet(el.props, "bkcol")));
  const int32_t col = RoundEven(ccTextToNumber(ParGet(el.props, "col")));
  QPalette palette = c_->inplace->palette();
  palette.setColor(QPalette::Base, bk < 0 ? QColor(Qt::white) : QColor(bk & 0xFF, (bk >> 8) & 0xFF, (bk >> 16) & 0xFF));
  palette.setColor(QPalette::Text, col < 0 ? QColor(Qt::black) : QColor(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF));
  c_->inplace->setPalette(palette);
  QString text = platform::codepage::Q(ParGet(el.props, "text"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  loading_ = true;
  c_->inplace->setPlainText(text);
  const int align = ParGetNum(el.props, "talign");
  QTextOption option = c_->inplace->document()->defaultTextOption();
  option.setAlignment(align == kAlignRight    ? Qt::AlignRight
                      : align == kAlignCentre ? Qt::AlignHCenter
                      : align == kAlignJustify ? Qt::AlignJustify
                                               : Qt::AlignLeft);
  c_->inplace->document()->setDefaultTextOption(option);
  loading_ = false;
  inplaceElement_ = i;
  c_->inplace->setProperty("elementHeight", c_->inplace->height());
  c_->inplace->show();
  FitInPlaceText();
  c_->inplace->raise();
  c_->inplace->setFocus();
  c_->inplace->moveCursor(QTextCursor::End);
}

void AreaForm::FitInPlaceText() {
  // At least the element's height, taller while the typed lines need it.
  const int lines = c_->inplace->document()->lineCount();
  const int needed = lines * c_->inplace->fontMetrics().lineSpacing() + 8;
  c_->inplace->resize(c_->inplace->width(), std::max(c_->inplace->property("elementHeight").toInt(), needed));
}

void AreaForm::EditDisplayFormatOfElement() {
  if (model_.selected < 0 || model_.HasMulti()) return;
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  // The format page follows the value: a field's own kind, a formula's number, else text.
  int16_t kind = 1;
  if (el.kind == kLayoutFormula) {
    kind = 2;
  } else if (el.kind == kLayoutData) {
    // A field whose form is gone has no kind to go by: its format is edited as a text's.
    if (const UserForm* form = FindUserForm(GetElementSourceForm(el, model_.area.formId))) {
      kind = DisplayFormatKind(GetFieldValueKind(*form, ParGetNum(el.props, "field"), true));
    }
  }
  if (const auto format = Questions().displayFormat(ParGet(el.props, "txtformat"), kind)) {
    c_->format->setText(platform::codepage::Q(*format));
    SetKey("txtformat", *format);
    Changed();
  }
}

void AreaForm::EditTableSettings() {
  if (model_.selected < 0 || model_.HasMulti()) return;
  LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  const auto edited = Questions().tableSettings(el.props);
  if (!edited) return;
  el.props = *edited;
  DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
  model_.FitVariableElement(model_.selected, measure);
  Changed();
}

void AreaForm::SetKey(const std::string& key, const std::string& value) {
  if (loading_) return;
  std::vector<int> targets = model_.SelectedIndexes();
  if (targets.empty()) return;
  for (int i : targets) ParSet(model_.area.elements[static_cast<size_t>(i)].props, key, value);
  if (key == "text" || key == "font" || key == "linespace" || key == "varx" || key == "vary" || key == "margin0" ||
      key == "margin1" || key == "margin2" || key == "margin3") {
    DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
    for (int i : targets) model_.FitVariableElement(i, measure);
  }
  c_->canvas->Invalidate();
  if (key != "text" && key != "spectext") {
    loading_ = true;
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(targets.front())];
    const double values[4] = {static_cast<double>(el.x), static_cast<double>(el.y), static_cast<double>(el.width),
                              static_cast<double>(el.height)};
    for (int i = 0; i < 4; ++i) c_->geometry[i]->setValue(values[i] / UnitTwips());
    loading_ = false;
  }
}

void AreaForm::ElementGeometryTyped() {
  if (loading_ || model_.selected < 0 || model_.HasMulti()) return;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = std::round(c_->geometry[i]->value() * UnitTwips());
  model_.SetElementHorizontal(model_.selected, v[0], v[2]);
  model_.SetElementVertical(model_.selected, v[1], v[3]);
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  if (static_cast<int64_t>(el.y) + el.height > model_.area.height) model_.SetAreaHeight(static_cast<double>(el.y) + el.height);
  Changed();
}

void AreaForm::SetAlignCheck(const std::string& key, bool on) {
  if (loading_ || model_.selected < 0) return;
  if (!on) {
    model_.SetAlignReference(key, 0);
  } else {
    const int32_t now = ParGetNum(model_.area.elements[static_cast<size_t>(model_.selected)].props, key);
    const std::optional<int32_t> id = Questions().areaElement(model_.area, now);
    if (!id) {
      model_.SetAlignReference(key, 0);
    } else if (!model_.SetAlignReference(key, *id)) {
      Questions().message(B(3763, 3));
    }
  }
  Changed();
}

void AreaForm::EditContents() {
  if (model_.selected < 0 || model_.HasMulti()) return;
  LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  EditorQuestions& q = Questions();
  switch (el.kind) {
    case kLayoutText: return EditTextInPlace();
    case kLayoutData: {
      const int32_t form = GetElementSourceForm(el, model_.area.formId);
      if (const auto f = q.field(form, ParGetNum(el.props, "field"))) {
        ParSet(el.props, "field", std::to_string(*f));
        // The field belongs to the source form: its table settings come from there.
        SetTableElementDefaults(el, form);
      }
      break;
    }
    case kLayoutFormula: {
      if (const auto f = q.formula(el.formula, model_.area.formId)) el.formula = *f;
      break;
    }
    case kLayoutSpecial: {
      if (const auto s = q.special(ParGetNum(el.props, kSpecialKindKey))) ParSet(el.props, kSpecialKindKey, std::to_string(*s));
      break;
    }
    case kLayoutImage: {
      if (const auto p = q.picture(ParGet(el.props, "static_image"))) ParSet(el.props, "static_image", *p);
      break;
    }
    case kLayoutChart: {
      if (const auto s = q.chartSettings(el.formula)) el.formula = *s;
      break;
    }
    case kLayoutFigure:
      // A figure's content is its fill.
      c_->background->click();
      break;
    default: break;
  }
  DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
  model_.FitVariableElement(model_.selected, measure);
  Changed();
}

void AreaForm::ChangeRecordSource(int source) {
  if (loading_ || model_.selected < 0 || model_.HasMulti()) return;
  bool ok = false;
  if (source == 0) {
    ok = model_.SetRecordSource(model_.selected, 0, 0, 0, std::string());
  } else {
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
    RecordSourceAnswer current;
    current.formId = ParGetNum(el.props, "rec_source_form");
    current.recordId = ParGetNum(el.props, "rec_source_id");
    current.variable = ParGet(el.props, "rec_source_var");
    if (const auto a = Questions().recordSource(source, current))
      ok = model_.SetRecordSource(model_.selected, source, a->formId, a->recordId, a->variable);
  }
  // A cancelled or unusable answer leaves the element as it was (the panel shows its
  // source again); a new source asks for its field, as the field button does.
  if (ok) return EditContents();
  Changed();
}

int AreaForm::AddElement(int16_t kind) {
  if (ElementsInUse(model_.area) >= kMaxAreaElements) {
    Questions().message(FillPlaceholder(B(3763, 0), static_cast<double>(kMaxAreaElements)));
    return -1;
  }
  if (kind == kLayoutChart && model_.slot == 0) {
    Questions().message(B(3763, 13));
    return -1;
  }
  EditorQuestions& q = Questions();
  const int32_t form = model_.area.formId;
  // The content first: a cancelled question adds nothing.
  std::vector<std::pair<std::string, std::string>> keys;
  std::string formula, chartProps;
  std::optional<RecordSourceAnswer> source;
  int sourceKind = 0;
  switch (kind) {
    case kLayoutText: {
      const auto t = q.text(B(3763, 9), "Hello");
      if (!t || t->empty()) return -1;
      keys = {{"text", *t}};
      break;
    }
    case kLayoutData: {
      // On the records area a field shows the printed record; elsewhere there is no
      // printed record of its own, so the field reads a fixed record or one a variable names.
      int32_t sourceForm = form;
      if (ParGet(model_.area.props, "onlyform") != "1") {
        const std::optional<int> choice = q.recordSourceKind();
        if (!choice) return -1;
        source = q.recordSource(*choice, RecordSourceAnswer{});
        if (!source) return -1;
        sourceKind = *choice;
        sourceForm = source->formId;
      }
      const auto f = q.field(sourceForm, 0);
      if (!f) return -1;
      keys = {{"field", std::to_string(*f)}, {"rec_source", "0"}};
      break;
    }
    case kLayoutFormula: {
      const auto f = q.formula(std::string(), form);
      if (!f) return -1;
      formula = *f;
      break;
    }
    case kLayoutSpecial: {
      const auto s = q.special(0);
      if (!s) return -1;
      keys = {{kSpecialKindKey, std::to_string(*s)}};
      if (*s == 0) keys.emplace_back("specname", "Variable Text");
      break;
    }
    case kLayoutImage: {
      const auto p = q.picture(std::string());
      if (!p || p->empty()) return -1;
      keys = {{"static_image", *p}};
      break;
    }
    case kLayoutFigure: {
      const auto f = q.figure();
      if (!f) return -1;
      keys = {{"fig_i", std::to_string(*f)}};
      break;
    }
    case kLayoutChart: {
      model_.WriteBack();
      const auto chosen = q.chartWizard(12, form, std::string());
      if (!chosen) return -1;
      chartProps = *chosen;
      break;
    }
    default: return -1;
  }
  const int index = model_.AddElement(kind);
  if (index < 0) return -1;
  LayoutElement& el = model_.area.elements[static_cast<size_t>(index)];
  for (const auto& [k, v] : keys) ParSet(el.props, k, v);
  if (kind == kLayoutFormula) el.formula = formula;
  if (kind == kLayoutChart) ApplyNewChartSettings(el, chartProps, form);
  if (kind == kLayoutData) {
    if (source && !model_.SetRecordSource(index, sourceKind, source->formId, source->recordId, source->variable)) {
      // An answer the element cannot use: nothing is added.
      model_.DeleteSelected();
      Changed();
      return -1;
    }
    // The field chosen on the source form (the source's form may have cleared it).
    ParSet(el.props, "field", keys.front().second);
    SetTableElementDefaults(el, GetElementSourceForm(el, form));
  }
  DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
  model_.FitVariableElement(index, measure);
  if (static_cast<int64_t>(el.y) + el.height > model_.area.height) model_.SetAreaHeight(static_cast<double>(el.y) + el.height);
  Changed();
  return index;
}

void AreaForm::RunCommand(const std::string& key) {
  EditorQuestions& q = Questions();
  // Another template's areas start at their tops.
  if (key == "new" || key == "clone" || key == "delete") slotScroll_ = {};
  if (key == "copy" || key == "cut") {
    if (model_.SelectedIndexes().empty()) return q.message(B(3763, 2));
    model_.Copy();
    if (key == "cut") model_.DeleteSelected();
  } else if (key == "paste") {
    if (model_.ClipboardCount() == 0) return;
    const int skipped = model_.Paste();
    if (skipped > 0) q.message(FillPlaceholder(B(3763, 1), static_cast<double>(skipped)));
  } else if (key == "del") {
    if (!model_.DeleteSelected()) q.message(B(3763, 2));
  } else if (key == "front") {
    model_.BringSelectedToFront();
  } else if (key == "back") {
    model_.SendSelectedToBack();
  } else if (key.size() == 3 && key[0] == 'a' && (key[1] == 'x' || key[1] == 'y')) {
    model_.AlignSelected(key);
  } else if (key == "new") {
    model_.WriteBack();
    // The last template of the table opens, the wizard's new one or, when it made none,
    // the one that was last before.
    q.templateWizard();
    model_.OpenTemplate(TemplatesInUse() - 1);
    FillTemplateList();
  } else if (key == "clone") {
    const LayoutTemplate* t = model_.EditedTemplate();
    if (!t) return;
    const auto name = q.text(B(3763, 7), FillPlaceholder(B(3763, 8), t->name));
    if (!name) return;
    model_.CloneTemplate(*name);
    FillTemplateList();
    Save();
  } else if (key == "delete") {
    const LayoutTemplate* t = model_.EditedTemplate();
    if (!t) return;
    if (TemplatesInUse() <= 1) return q.message(B(3763, 5));
    if (!q.confirm(FillPlaceholder(B(3763, 6), t->name))) return;
    model_.DeleteEditedTemplate();
    FillTemplateList();
    Save();
  } else if (key == "up" || key == "down") {
    if (!model_.MoveTemplate(key == "up")) QApplication::beep();
    FillTemplateList();
  } else if (key == "props") {
    if (model_.templateIndex < 0) return;
    model_.WriteBack();
    LayoutTemplate& t = Eng().LayoutTemplates[static_cast<size_t>(model_.templateIndex)];
    std::string name = t.name, props = t.props;
    const int32_t form = ParGetNum(t.props, "formid");
    const bool grouped = ParGetNum(t.props, "group_by") > 0;
    if (!q.templateProperties(name, props, form)) return;
    ApplyTemplateProperties(model_.templateIndex, name, props);
    if (!grouped && ParGetNum(props, "group_by") > 0) {
      // Grouping just switched on: the records area gets its group header and, when a
      // field to total is chosen, the group total.
      const std::optional<int32_t> total = q.groupTotalField(form);
      model_.InitGrouping(total.value_or(0));
    } else {
      model_.OpenArea(model_.area.id);
    }
    FillTemplateList();
  }
  Changed();
  if (key == "new" || key == "clone" || key == "delete") ShowAreaTop();
}

bool AreaForm::Save() {
  model_.WriteBack();
  Engine& e = Eng();
  if (e.NetMode == 2) {
    Questions().message(B(3763, 10));
    return true;
  }
  if (!e.neSaveHead()) {
    Questions().message(B(3763, 4));
    return false;
  }
  return true;
}

void AreaForm::reject() {
  if (!Eng().NoDatabaseOpen && !Save()) return;
  QDialog::reject();
}

void AreaForm::AbsolutePositionClick(bool on) {
  if (loading_) return;
  SetKey("absolutepos", on ? "1" : "");
  c_->alignx->setEnabled(!on);
  c_->aligny->setEnabled(!on);
  if (!on || model_.selected < 0) return;
  // The place on the page, in the user's unit; a cancelled answer switches it off again.
  const std::string unit = " (" + platform::codepage::B(GetUnitName()) + "):";
  const std::optional<std::string> x = Questions().text(B(1667, 0) + unit, "0");
  const std::optional<std::string> y = x ? Questions().text(B(1667, 1) + unit, "0") : std::nullopt;
  if (!x || !y) {
    c_->absolute->setChecked(false);
    return;
  }
  const auto twips = [](const std::string& answer) {
    return std::to_string(std::lround(std::max(0.0, ccTextToNumber(answer)) * UnitTwips()));
  };
  SetKey("absoluteposx", twips(*x));
  SetKey("absoluteposy", twips(*y));
  c_->alignx->setChecked(false);
  c_->aligny->setChecked(false);
}

void AreaForm::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (event->key()) {
    case Qt::Key_Left: return ArrowKey(-1, 0, mods);
    case Qt::Key_Right: return ArrowKey(1, 0, mods);
    case Qt::Key_Up: return ArrowKey(0, -1, mods);
    case Qt::Key_Down: return ArrowKey(0, 1, mods);
    case Qt::Key_Delete: return RunCommand("del");
    default: break;
  }
  QDialog::keyPressEvent(event);
}

void AreaForm::ArrowKey(int dx, int dy, Qt::KeyboardModifiers mods) {
  // Keys do nothing while several elements are selected.
  if (model_.HasMulti()) return;
  // One step of the grid, shown or not; one screen pixel when no step is set.
  const double set = Settings().LayoutGridStep;
  const double step = model_.gridStep > 0 ? model_.gridStep : set >= kScreenTpp ? set : kScreenTpp;
  const int count = ElementsInUse(model_.area);
  const bool one = model_.selected >= 0 && model_.selected < count;
  if (mods == Qt::NoModifier) {
    if (one) {
      const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
      model_.SetElementHorizontal(model_.selected, std::max(0.0, el.x + dx * step), el.width);
      model_.SetElementVertical(model_.selected, std::max(0.0, el.y + dy * step), el.height);
    } else {
      return;
    }
  } else if (mods == Qt::ShiftModifier) {
    // Resizes the selected element by a step; a size below the least one is refused with
    // a beep, the other direction still changes.
    if (!one) return;
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
    double width = el.width + dx * step, height = el.height + dy * step;
    if (width < kLeastKeyedSize) {
      width = el.width;
      QApplication::beep();
    }
    if (height < kLeastKeyedSize) {
      height = el.height;
      QApplication::beep();
    }
    const int32_t x = el.x, y = el.y;
    model_.SetElementHorizontal(model_.selected, x, std::min<double>(width, kMaxTwips));
    model_.SetElementVertical(model_.selected, y, std::min<double>(height, kMaxTwips));
  } else if (mods == Qt::ControlModifier) {
    // Left and right select the previous and the next element, round the area.
    if (dx == 0 || count == 0) return;
    int next = 0;
    if (dx > 0) next = one && model_.selected + 1 < count ? model_.selected + 1 : 0;
    else next = one && model_.selected > 0 ? model_.selected - 1 : count - 1;
    model_.SelectElements({next});
  } else {
    return;
  }
  Changed();
}

EditorPlacement& LayoutEditorPlacement() {
  static EditorPlacement placement;
  return placement;
}

void AreaForm::PlaceOnOpening() {
  EditorPlacement& kept = LayoutEditorPlacement();
  if (!kept.placed) {
    CenterOnMainWindow(this);
    setWindowState(windowState() | Qt::WindowMaximized);
    kept.placed = true;
    return;
  }
  // The screen may have shrunk or changed since: the window comes back inside it.
  const QScreen* screen = QGuiApplication::screenAt(kept.normal.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const mainwindow::PixelRect r = mainwindow::RestoredWindowRect(
      {kept.normal.x(), kept.normal.y(), kept.normal.width(), kept.normal.height()},
      {area.x(), area.y(), area.width(), area.height()}, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  setWindowState(windowState() & ~Qt::WindowMaximized);
  setGeometry(r.left, r.top, r.width, r.height);
  if (kept.maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

void AreaForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) c_->canvas->setFocus();
}

void AreaForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;
  EditorPlacement& kept = LayoutEditorPlacement();
  if (!kept.placed) return;
  kept.maximised = isMaximized();
  kept.normal = kept.maximised ? normalGeometry() : geometry();
}

void RunLayoutEditor(int32_t areaId) {
  QPointer<AreaForm> window = new AreaForm(MainForm::Instance());
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->Start(areaId);
  window->PlaceOnOpening();
  platform::dialogs::RunModal(*window);
  delete window.data();
}

}  // namespace qen::layouteditor
