/*
 * Draws the rulers beside the editing canvas and builds the area editor's whole window: tool bars,
 * template and slot lists, property pages, canvas and menus. BuildWindow creates the controls,
 * keeps the ones needed later in c_, and calls BuildMenus last, which puts the bars' own actions
 * into the menus. An edit in a property page goes through a handler to SetKey or a dialog and from
 * there to the selected element in model_, while commands go through RunCommand. Scrolling changes
 * the view offsets, viewTop in the model and viewLeft in the canvas, which canvas and rulers
 * share. Signals are mostly connected after a control has its range and entries, so that building
 * the window stores nothing.
 */
#include "app/layouteditor/editor_texts.h"
#include "app/layouteditor/area_form.h"
#include "app/layouteditor/area_form_parts.h"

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

using namespace area_form_detail;

// The marks of the selected element's edges on the rulers.
const QColor kRulerMarkColour(220, 0, 0);
// The grid's steps, along the edge next to the canvas.
const QColor kRulerGridColour(0, 0, 255);

// Paints in layers, later ones on top: background, unit marks, grid steps, the line along the
// canvas side, then the selected element's edges. Both orientations share the code; h chooses the
// axis. Positions come from the canvas's ToPixels, so the marks follow the same scrolling as the
// drawing. The vertical axis hands over its position less viewTop, the horizontal one as it is.
void EditorRuler::paintEvent(QPaintEvent*) {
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
  // Starts one half unit before the view's edge, so that a number whose mark is just scrolled out
  // can be considered, and never below 0. The loop has no end of its own: positions grow with k
  // until one lies beyond the ruler.
  for (int k = std::max(0, static_cast<int>(from / (UnitTwips() / 2)) - 1);; ++k) {
    const double twips = k * UnitTwips() / 2;
    const int at = h ? canvas_.ToPixels(twips, 0).x() : canvas_.ToPixels(0, twips - model_.viewTop).y();
    if (at > extent) break;
    if (at < 0) continue;
    // k counts half units: k = 3 is 1.5 and gets a short mark of 4 pixels, k = 4 is 2 and gets 8
    // pixels and the number 2.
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
  // With the grid on, its steps where elements snap: at the area's multiples of the step,
  // over the 30 % of the ruler next to the canvas. Steps of three pixels or less would only
  // make a blue band; snapping still uses them.
  const double step = model_.gridStep;
  // A step of zero fails this test as well, so the division by step below is not reached with it.
  if (step > 3 * kScreenTpp) {
    p.setPen(kRulerGridColour);
    // On a ruler 20 pixels thick the grid marks are 6 pixels deep.
    const int depth = static_cast<int>(std::lround((h ? height() : width()) * 0.3));
    // Begins at the last multiple of the step at or before the view's edge. With a step of 100 and
    // the view at 250, k starts at 2, that is at 200, which is skipped if it falls outside the
    // ruler.
    for (int64_t k = std::max<int64_t>(0, static_cast<int64_t>(std::floor(from / step)));; ++k) {
      // Each position is multiplied out from k rather than added up, so rounding errors do not
      // pile up along the ruler.
      const double twips = static_cast<double>(k) * step;
      const int at = h ? canvas_.ToPixels(twips, 0).x() : canvas_.ToPixels(0, twips - model_.viewTop).y();
      if (at > extent) break;
      if (at < 0) continue;
      p.drawLine(h ? QLine(at, height() - depth, at, height() - 1) : QLine(width() - depth, at, width() - 1, at));
    }
  }
  // The grid may have left its own pen set, so the grey one is chosen again for the edge line.
  p.setPen(QColor(90, 90, 90));
  p.drawLine(h ? QLine(0, height() - 1, width(), height() - 1) : QLine(width() - 1, 0, width() - 1, height()));
  // The selected element's edges, across the ruler.
  if (const std::optional<Rect> r = canvas_.RulerMarks()) {
    p.setPen(kRulerMarkColour);
    // The near and far edge on this ruler's axis: an element at x 300 with width 200 gives marks
    // at 300 and 500. Without marks from the canvas nothing is drawn here.
    const double from = h ? r->x : r->y, to = from + (h ? r->width : r->height);
    for (const double edge : {from, to}) {
      const int at = h ? canvas_.ToPixels(edge, 0).x() : canvas_.ToPixels(0, edge - model_.viewTop).y();
      p.drawLine(h ? QLine(at, 0, at, height() - 1) : QLine(0, at, width() - 1, at));
    }
  }
}

// Wraps a property page in a stack of two: index 0 is the page itself, index 1 a note with a
// button that opens the table settings. The stack is kept in pageStack[which], so the two can be
// swapped later without touching the tab. The value of which indexes three arrays and ends the
// object names, so each wrapped page needs its own. The label starts empty; its text has to be set
// before the note is shown.
QWidget* AreaForm::Controls::NotApplying(QWidget* page, int which, AreaForm* form) {
  auto* stack = new QStackedWidget;
  stack->addWidget(page);
  auto* note = new QWidget;
  auto* l = new QVBoxLayout(note);
  notApplyingNote[which] = new QLabel;
  notApplyingNote[which]->setObjectName(QStringLiteral("NoTextLab%1").arg(which));
  notApplyingNote[which]->setWordWrap(true);
  l->addWidget(notApplyingNote[which]);
  notApplyingTable[which] = new QPushButton(T(1451, 0));
  notApplyingTable[which]->setObjectName(QStringLiteral("NoTextButt%1").arg(which));
  l->addWidget(notApplyingTable[which], 0, Qt::AlignLeft);
  l->addStretch(1);
  // The form is the connection's context object, so the handler is dropped together with the form
  // that it captures.
  QObject::connect(notApplyingTable[which], &QPushButton::clicked, form, [form] { form->EditTableSettings(); });
  stack->addWidget(note);
  pageStack[which] = stack;
  // The stack has no parent yet; the tab widget that the caller adds it to takes ownership.
  return stack;
}

// Creates every control and connects it, and must run once, before anything reads c_. The order
// matters in places: the canvas is needed by the rulers, the list rows by the height calculation,
// and both bars with their named actions by BuildMenus.
void AreaForm::BuildWindow() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  // The user may make the window smaller than its panels ask for (a small or scaled
  // screen must hold it); they are squeezed then rather than the window kept off-screen.
  root->setSizeConstraint(QLayout::SetNoConstraint);
  // With no size constraint from the layout, this is the lower limit that holds for the window.
  setMinimumSize(400, 300);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("RSBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Each key has three uses: its position picks the caption in text 3752, it ends the action's
  // object name, and it is the command given to RunCommand. BuildMenus looks for tmp_new and
  // tmp_props by name, so a renamed key must be changed there too.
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
    // A negative entry stands for a separator. The other numbers are element kinds, used for the
    // caption, the object name and the kind that AddElement creates.
    if (k < 0) {
      addBar->addSeparator();
      continue;
    }
    QAction* a = addBar->addAction(T(3753, k));
    a->setObjectName(QStringLiteral("add_%1").arg(k));
    connect(a, &QAction::triggered, this, [this, k] { AddElement(static_cast<int16_t>(k)); });
  }
  addBar->addSeparator();
  // The position picks the caption in text 3754, where front is 4 and back is 5; the position page
  // uses these two captions again. BuildMenus finds the actions by op_ and the key.
  const char* opKeys[] = {"cut", "copy", "paste", "del", "front", "back"};
  for (int i = 0; i < 6; ++i) {
    if (i == 4) addBar->addSeparator();
    QAction* a = addBar->addAction(T(3754, i));
    a->setObjectName(QStringLiteral("op_") + QLatin1String(opKeys[i]));
    const std::string key = opKeys[i];
    connect(a, &QAction::triggered, this, [this, key] { RunCommand(key); });
    // Paste gets a pointer of its own while the five other operations are collected in
    // elementActions, so that the two can be handled apart.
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
    // The key is copied out first, as the item is not to be used once FillTemplateList has run.
    const QString key = item->data(0, Qt::UserRole).toString();
    // Template rows carry temp and the template's number: temp12 gives 12, which is then looked up
    // as an index. Rows with another key do nothing on a click.
    if (!key.startsWith(QStringLiteral("temp"))) return;
    const int index = FindTemplateIndex(key.mid(4).toInt());
    // A click on the template that is already open stops here, so the scroll positions and the
    // view stay as they are.
    if (index < 0 || index == model_.templateIndex) return;
    model_.OpenTemplate(index);
    // The kept scroll positions belong to the areas of the template just left, so they are cleared
    // before the new one is shown.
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
    // Rows stand in the order of kSlotOrder, not of the slot numbers. The slot number is stored
    // with the row, and the click handler passes that to OpenSlot instead of the row.
    item->setData(Qt::UserRole, kSlotOrder[i]);
  }
  // Makes the list exactly high enough for its rows, as its scroll bar is switched off next. The
  // height of row 0 is measured, so the rows must be there already. With rows of 18 pixels and a
  // frame of 1, the list gets 6 pixels more than its rows need.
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
  // The entries are added in the order text, data field, formula, special value, picture, figure,
  // chart. Code that picks an entry by index depends on this order, so a new kind belongs at the
  // end or needs the indexes adapted.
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
      // textChanged is also sent when the box is filled by code. While loading_ is set the text
      // comes from the element, and writing it back would count as an edit.
      if (loading_) return;
      // Line ends are stored as CR LF, as the renderer splits them.
      QString t = c_->text->toPlainText();
      // The text box gives bare line feeds, so a text of two lines, a and b, is stored with CR LF
      // between them.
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
    // The index of the entry goes to ChangeRecordSource, so the order of the captions is part of
    // its meaning.
    for (int i = 0; i < 3; ++i) c_->recordSource->addItem(T(3758, i));
    l->addWidget(c_->recordSource);
    c_->tableSettings = new QPushButton(T(3768, 2));
    c_->tableSettings->setObjectName(QStringLiteral("MRConfig"));
    l->addWidget(c_->tableSettings);
    connect(c_->tableSettings, &QPushButton::clicked, this, [this] { EditTableSettings(); });
    l->addStretch(1);
    // The same EditContents serves the field, formula, picture and chart settings buttons as well
    // as F2. It gets no argument, so it has to tell from the selection what to edit.
    connect(c_->field, &QPushButton::clicked, this, [this] { EditContents(); });
    // activated is sent for a choice by the user only, so setting the combo box from code does not
    // come back as a change.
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
    // The position in this list is the number stored as the special kind; entries may be added at
    // the end but not reordered without changing the meaning of stored layouts.
    for (int i = 0; i < 15; ++i) c_->special->addItem(T(1505, i));
    l->addWidget(c_->special);
    // The label the print window shows for an input text, or the key of an edition value.
    c_->specialNameLabel = new QLabel(T(1613, 0));
    c_->specialNameLabel->setObjectName(QStringLiteral("taLabel3b"));
    l->addWidget(c_->specialNameLabel);
    c_->specialName = new QLineEdit;
    c_->specialName->setObjectName(QStringLiteral("taSpecName"));
    l->addWidget(c_->specialName);
    // The text an input text prints until the user types another in the print window.
    c_->specialTextLabel = new QLabel(T(1613, 1));
    c_->specialTextLabel->setObjectName(QStringLiteral("taLabel3a"));
    l->addWidget(c_->specialTextLabel);
    c_->specialText = new QPlainTextEdit;
    c_->specialText->setObjectName(QStringLiteral("taSpecialText"));
    c_->specialText->setMaximumHeight(60);
    l->addWidget(c_->specialText);
    c_->variableLabel = new QLabel(T(1613, 4));
    c_->variableLabel->setObjectName(QStringLiteral("taVarLab"));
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
      // A cancelled dialog returns nothing and leaves box and element as they were.
      if (const auto edited = Questions().textFormula(platform::codepage::B(c_->variable->text()), model_.area.formId)) {
        c_->variable->setText(platform::codepage::Q(*edited));
        // setText does not send textEdited, so the key has to be stored here as well.
        SetKey("specvar", *edited);
      }
    });
    connect(c_->special, &QComboBox::activated, this, [this](int i) {
      SetKey(kSpecialKindKey, std::to_string(i));
      // The panel is shown anew because the meaning of the name and text boxes depends on the
      // special kind.
      ShowElementProperties();
    });
    connect(c_->specialText, &QPlainTextEdit::textChanged, this,
            [this] { SetKey("spectext", platform::codepage::B(c_->specialText->toPlainText())); });
    connect(c_->specialName, &QLineEdit::textEdited, this,
            [this](const QString& v) { SetKey("specname", platform::codepage::B(v)); });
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
    // A closed shape needs at least three corners.
    c_->vertices->setRange(3, 40);
    l->addWidget(c_->vertices);
    l->addWidget(new QLabel(T(3757, 11)));
    c_->rotation = new QSpinBox;
    c_->rotation->setObjectName(QStringLiteral("RotSlider"));
    // Ends at 359 since 360 degrees would be the same position as 0.
    c_->rotation->setRange(0, 359);
    l->addWidget(c_->rotation);
    l->addWidget(new QLabel(T(3757, 12)));
    c_->star = new QDoubleSpinBox;
    c_->star->setObjectName(QStringLiteral("StarSlider"));
    c_->star->setRange(1, 20);
    c_->star->setDecimals(1);
    l->addWidget(c_->star);
    // Created without a caption; its handler has the panel shown anew after each change of
    // position.
    c_->linePosition = new QPushButton;
    c_->linePosition->setObjectName(QStringLiteral("LinePosButt"));
    l->addWidget(c_->linePosition);
    // Each click turns the line to its next position, the fourth back to the first.
    connect(c_->linePosition, &QPushButton::clicked, this, [this] {
      if (model_.selected < 0) return;
      // The present position is read from the element, not remembered by the button, so the button
      // stays right when another element is selected.
      const int now = ParGetNum(model_.area.elements[static_cast<size_t>(model_.selected)].props, "fig_line_pos");
      SetKey("fig_line_pos", std::to_string(now + 1 > 3 ? 0 : now + 1));
      ShowElementProperties();
    });
    l->addStretch(1);
    // These handlers are connected after the ranges are set. A new spin box holds 0, so
    // setRange(3, 40) alone moves it to 3 and would already send valueChanged.
    connect(c_->rotation, &QSpinBox::valueChanged, this, [this](int v) { SetKey("fig_rot", std::to_string(v)); });
    // QString::number writes 2.5 as "2.5", with a point in every locale and without trailing
    // zeros.
    connect(c_->star, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { SetKey("fig_star", QString::number(v).toStdString()); });
    // The combo box's index is the stored figure number.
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
      // Written back before the wizard opens; the reference to the element is taken afterwards, so
      // it points into the list as WriteBack leaves it.
      model_.WriteBack();
      LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
      const auto chosen = Questions().chartWizard(11, model_.area.formId, el.props);
      // A cancelled wizard and an empty answer are treated alike: the element keeps its chart
      // data.
      if (!chosen || chosen->empty()) return;
      // The data settings chosen replace the element's chart keys; the series are named anew.
      ApplyChartData(el, *chosen, model_.area.formId);
      // ApplyChartData works on the element itself and not through SetKey, so the change is
      // announced here.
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
  // The row lies below the stack and not in one of its entries, so a single format box serves all
  // the kinds that have a format.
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
    // The boxes show the chosen unit while the limit is kept in twips, hence the division: with
    // 567 twips to the unit, a limit of 5670 would read 10.
    c_->geometry[i]->setRange(0, kMaxTwips / UnitTwips());
    c_->geometry[i]->setSingleStep(0.1);
    pl->addWidget(c_->geometry[i], i, 1);
    // Taken when the user presses Enter or leaves the box, not at each digit, so that typing 12
    // does not first place or size the element at 1. One handler serves all four boxes and gets no
    // index.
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
  // The four geometry boxes fill rows 0 to 3. The check boxes take rows 4 to 8, the two order
  // buttons share row 9, and row 10 takes the spare room.
  int row = 4;
  for (QCheckBox* box : {c_->varx, c_->vary, c_->alignx, c_->aligny, c_->absolute}) pl->addWidget(box, row++, 0, 1, 2);
  // The element's place in the stacking order, beside where it lies.
  const std::pair<const char*, const char*> orderButtons[] = {{"arPosUp", "front"}, {"arPosDown", "back"}};
  for (int i = 0; i < 2; ++i) {
    // Captions 4 and 5 are those of front and back on the element bar, and the same commands are
    // run.
    auto* b = new QPushButton(T(3754, 4 + i));
    b->setObjectName(QLatin1String(orderButtons[i].first));
    const std::string key = orderButtons[i].second;
    connect(b, &QPushButton::clicked, this, [this, key] { RunCommand(key); });
    pl->addWidget(b, row, i);
  }
  ++row;
  pl->setRowStretch(row, 1);
  // Off is stored as an empty value, not as 0.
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
    // Two by two below the line width: part 3 goes to row 5, column 1.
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
    // Index 0 is the horizontal scale and 1 the vertical one, each a whole percentage. Connected
    // last, since the range lifts the box from 0 to 1.
    connect(c_->picScale[i], &QSpinBox::valueChanged, this,
            [this, i](int v) { SetKey(i == 0 ? "picscx" : "picscy", std::to_string(v)); });
  }
  connect(c_->bkPicture, &QPushButton::clicked, this, [this] {
    if (model_.selected < 0) return;
    // The present picture key is handed to the dialog as its starting point; a cancelled dialog
    // changes nothing.
    const std::string now = ParGet(model_.area.elements[static_cast<size_t>(model_.selected)].props, "pic");
    if (const auto key = Questions().picture(now)) {
      SetKey("pic", *key);
      ShowElementProperties();
    }
  });
  connect(c_->noBkPicture, &QPushButton::clicked, this, [this] {
    // An empty key means no background picture.
    SetKey("pic", "");
    ShowElementProperties();
  });
  connect(c_->picRepeat, &QCheckBox::toggled, this, [this](bool on) {
    // toggled is also sent when the panel sets the box for another element. Without this test,
    // merely selecting an element could reset its picture scale to 100 %.
    if (loading_) return;
    // Switching between stretched and repeated starts the scale afresh.
    SetKey("picsize", on ? "1" : "0");
    SetKey("picscx", "100");
    SetKey("picscy", "100");
    // Brings the scale boxes to the 100 just stored.
    ShowElementProperties();
  });
  kl->setRowStretch(9, 1);
  // Shared by the three colour buttons, which differ only in the key they edit. It is local to
  // BuildWindow, so the handlers below capture it by value; a reference would be dangling by the
  // time a button is clicked.
  const auto pickColour = [this](const char* key) {
    if (model_.selected < 0) return;
    // Colours are stored as decimal text, so the present one is turned into a whole number for the
    // dialog, and the chosen one is written back as text.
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
    // No background is a special number under the same key as the colour, so choosing a colour
    // later replaces it without a second flag to clear.
    SetKey("bkcol", std::to_string(kNoBackground));
    ShowElementProperties();
  });
  connect(c_->lineWidth, &QSpinBox::valueChanged, this, [this](int v) { SetKey("linew", std::to_string(v)); });
  // This page takes place 0 and the font page place 1 among the pages that can be exchanged for a
  // note. The other pages are added to the tabs directly.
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
  // A typed factor such as 1.3 is used but does not become a new entry of the list.
  c_->lineSpacing->setInsertPolicy(QComboBox::NoInsert);
  for (const char* factor : {"1", "1.15", "1.5", "2", "3"}) c_->lineSpacing->addItem(QString::fromLatin1(factor));
  c_->lineSpacing->lineEdit()->setPlaceholderText(QStringLiteral("1"));
  fl->addWidget(c_->lineSpacing);
  fl->addStretch(1);
  // Connected after the factors are added, because adding the first one to an empty combo box
  // already puts 1 into its edit field. Blanks around the typed factor are cut off, so a box with
  // blanks only counts as empty.
  connect(c_->lineSpacing, &QComboBox::editTextChanged, this,
          [this](const QString& factor) { SetKey("linespace", platform::codepage::B(factor.trimmed())); });
  connect(c_->font, &QPushButton::clicked, this, [this] {
    if (model_.selected < 0) return;
    const std::string now = ParGet(model_.area.elements[static_cast<size_t>(model_.selected)].props, "font");
    // Stored only if a font was chosen; on cancel the present one stays.
    if (const std::optional<std::string> f = Questions().font(now)) SetKey("font", *f);
  });
  // The index is stored as it is: centred, the third entry, becomes 2.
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
      // Stored in whole twips: with 567 twips to the unit, 0.25 gives 141.75 and is stored as 142.
      // UnitTwips is asked at each change, so the factor is the one for the unit then in use,
      // whatever the parameter is called.
      SetKey("margin" + std::to_string(i), std::to_string(static_cast<int32_t>(std::lround(cm * UnitTwips()))));
    });
  }
  ml->setRowStretch(4, 1);
  c_->pages->addTab(marPage, T(3756, 4));

  // The multi-selection page: the alignment buttons.
  c_->multiPage = new QWidget;
  // Unlike the pages before it, this one is not added to the tabs here and is reached through
  // c_->multiPage.
  c_->multiPage->setObjectName(QStringLiteral("MultiElFrame"));
  auto* al = new QGridLayout(c_->multiPage);
  const char* codes[] = {"ax1", "ax2", "ax3", "axc", "ay1", "ay2", "ay3", "ayc"};
  for (int i = 0; i < 8; ++i) {
    auto* b = new QPushButton(T(3755, i));
    b->setObjectName(QStringLiteral("AlignButt2_%1").arg(i));
    // The ax codes fill the first column and the ay codes the second: ay3, at index 6, goes to row
    // 2, column 1. The codes are also the commands run.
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
  // Created before the rulers, which are given a reference to it for converting positions and
  // reading the view's left edge.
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
    // A scroll bar step is 150 twips, so value 10 puts the view's top at 1500. Whatever sets the
    // bar's range or value must use the same factor.
    model_.viewTop = 150.0 * v;
    // The kept drawing moves; the renderer runs only when the view leaves it.
    c_->canvas->update();
    // Only the vertical ruler depends on viewTop; the horizontal one is repainted by the other
    // scroll bar, which moves viewLeft.
    c_->rulerY->update();
  });
  connect(c_->hbar, &QScrollBar::valueChanged, this, [this](int v) {
    c_->canvas->viewLeft = 150.0 * v;
    c_->canvas->update();
    c_->rulerX->update();
  });
  // A child of the canvas, so it lies over the drawing at the element's place and uses the
  // canvas's coordinates. It stays hidden until a text is edited in place.
  c_->inplace = new InPlaceText(c_->canvas);
  c_->inplace->setObjectName(QStringLiteral("EditText"));
  c_->inplace->setFrameStyle(QFrame::NoFrame);
  c_->inplace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  c_->inplace->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  c_->inplace->hide();
  c_->inplace->onEscape = [this] { LeaveInPlaceText(); };
  connect(c_->inplace, &QPlainTextEdit::textChanged, this, [this] {
    // Changes made while the box is hidden are not typing and must not reach the element.
    if (!c_->inplace->isVisible()) return;
    // Fitted before loading_ is tested, so that a text put in by code also gets a box of the right
    // size, though it is not stored again.
    FitInPlaceText();
    if (loading_) return;
    // The panel's text box takes it; its handler stores the element's text.
    c_->text->setPlainText(c_->inplace->toPlainText());
  });
  c_->canvas->onChanged = [this] { Changed(); };
  // While an element is dragged only the rulers are repainted, so that their marks follow it,
  // without the work of a full Changed.
  c_->canvas->onDragMoved = [this] {
    c_->rulerX->update();
    c_->rulerY->update();
  };
  c_->canvas->onBandClicked = [this](int slot, double x, double y) {
    // The slot is opened first, so that the hit test looks at the elements of the clicked band and
    // viewTop is read as OpenSlot leaves it. If no element is hit, the result is negative and the
    // band is simply opened.
    OpenSlot(slot);
    // The element under the pointer in that band is selected at once.
    if (const int hit = model_.HitTest(x, y - model_.viewTop); hit >= 0) {
      model_.SelectElements({hit});
      Changed();
    }
  };
  // editMenu is set only by BuildMenus further down; that works because the handler reads it when
  // the menu is asked for.
  c_->canvas->onContextMenu = [this](const QPoint& at) { c_->editMenu->exec(at); };
  // Both halves are already children of the splitter. Adding them in this order fixes left as
  // index 0 and right as 1, which the stretch factors and sizes rely on: extra width goes to the
  // canvas side.
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  left->setMinimumWidth(400);
  split->setSizes({400, 700});
  // Comes last because it searches both bars for their actions and attaches a pop-up menu to the
  // template list.
  BuildMenus(bar, addBar);
}

// Puts the bars' own QAction objects into the menus instead of making new ones, so that caption,
// enabled state and handler are the same in both places. Both bars must be complete, and the form
// must already have its layout.
void AreaForm::BuildMenus(QToolBar* templateBar, QToolBar* elementBar) {
  auto* menus = new QMenuBar(this);
  // The menu bar is handed to the form's layout, which keeps it above the contents; without a
  // layout this call would fail.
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
  // Finds an action of the element bar by its key. The callers use the result without testing it,
  // so a key given here must be one of opKeys in BuildWindow.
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
    // The shortcut is set on the shared action. A second action with the same keys in this window
    // would make them ambiguous in Qt, and neither would be triggered. Delete gets an empty
    // sequence, that is, no shortcut.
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
  // Mirrors the template bar in its order, separators included, and gives shortcuts to new and
  // properties by their object names.
  for (QAction* a : templateBar->actions()) {
    if (a->isSeparator()) templates->addSeparator();
    else templates->addAction(a);
    if (a->objectName() == QStringLiteral("tmp_new")) a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    if (a->objectName() == QStringLiteral("tmp_props")) a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  }
  c_->templates->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling view the requested position is in the viewport's coordinates, so it is the
  // viewport, not the tree, that maps it to the screen.
  connect(c_->templates, &QWidget::customContextMenuRequested, this,
          [this, templates](const QPoint& at) { templates->exec(c_->templates->viewport()->mapToGlobal(at)); });

  // The add-element bar's entries in its order, its separator included.
  QMenu* add = menus->addMenu(T(3766, 3));
  add->setObjectName(QStringLiteral("mnuEl2"));
  // Remembers a separator until another add entry follows. The one between chart and text is
  // therefore drawn, while the one after the last add entry is not, as only op_ actions come after
  // it. The test for an empty menu keeps a separator from coming first.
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
    // The options dialog is supplied by the main window through a hook. Where none is set, a
    // message is shown and the handler ends.
    if (!WindowHosts().showOptions) return Questions().message(B(3763, 19));
    WindowHosts().showOptions(2);
    // Runs after the dialog call has returned, so that it finds the new settings.
    ApplyEditorSettings();
  });
  c_->gridAction = tools->addAction(T(3766, 8));
  c_->gridAction->setObjectName(QStringLiteral("mnuGrid"));
  c_->gridAction->setCheckable(true);
  c_->gridAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(c_->gridAction, &QAction::toggled, this, [this](bool on) {
    // The setting is written first, as ApplyEditorSettings gets no argument and works from the
    // settings. toggled is sent only when the state really changes, so setting the action to the
    // state it already has does not call this again.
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

}  // namespace qen::layouteditor
