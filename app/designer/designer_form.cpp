// The form designer window.
#include "app/designer/designer_form.h"

#include <QAction>
#include <QKeySequence>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "app/commands/commands_hosts.h"
#include "platform/ui/image_list.h"
#include "app/commands/engine_commands.h"
#include "app/commands/launchers.h"
#include "app/commands/help_texts.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/mainwindow/name_checks.h"
#include "app/designer/design_layers.h"
#include "app/designer/design_model.h"
#include "app/designer/el_prop_panel.h"
#include "platform/ui/wheel_scroll.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/runforms/form_host.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/units.h"
#include "platform/ui/wheel_scroll.h"

namespace qen::designer {

using platform::codepage::B;
using platform::codepage::Q;

namespace designer_form_detail {

// The editor bar: toolbars from top to bottom, each with its title and buttons (key, icon
// letters, tool tip text id and sub-number).
struct BarButton {
  // Doubles as the button's object name and as the command: keys beginning with "elm" go to
  // ElementButtonOfKey by way of PressElementButton, the others to EditorCommand. Renaming one
  // means changing those places and the icon table in ElementKindPicture as well.
  const char* key;
  const char* letters;
  // The two arguments of txtGet for the tool tip. They play no part in what the button does.
  int text, sub;
};
struct Bar {
  // Picks the bar's title (sub-number of text 134) and goes into the object names EditorLab(n) and
  // EditorBar(n). It is not the position on screen: the bars stand in the order of the list, which
  // is 3, 4, 0, 2, 5, 1.
  int index;
  std::vector<BarButton> buttons;
};
// Built once on the first call and shared from then on. BuildEditorBar makes the buttons from it
// and ElementKindPicture takes its letters from it, so a changed letter shows in both places.
const std::vector<Bar>& EditorBars() {
  static const std::vector<Bar> bars = {
      {3, {{"fnew", "+F", 75, 1}, {"fclone", "2F", 75, 2}, {"fdel", "-F", 75, 3}, {"fup", "\u25B2", 73, 2},
           {"fdown", "\u25BC", 73, 2}, {"fprop", "P", 73, 3}}},
      {4, {{"cut", "Cut", 1607, 0}, {"copy", "Cpy", 1607, 1}, {"paste", "Pst", 1607, 2}, {"del", "Del", 1607, 3}}},
      {0, {{"elma0", "Ab", 260, 0}, {"elma1", "**", 260, 1}, {"elma2", "12", 260, 2}, {"elma3", "=f", 260, 3},
           {"elma4", "Dt", 260, 4}, {"elma5", "Tm", 260, 5}}},
      {2, {{"elmb1", "Cb", 261, 1}, {"elmb2", "Mt", 261, 2}, {"elmb3", "Pi", 261, 3}, {"elmb4", "Ck", 261, 4},
           {"elmb5", "Ls", 261, 5}, {"elmb13", "Id", 261, 10}}},
      {5, {{"elmb0", "Lb", 261, 0}, {"elmb6", "Ac", 261, 6}, {"elmb7", "At", 261, 7}, {"elmb11", "Sh", 261, 8},
           {"elmb12", "Im", 261, 9}}},
      {1, {{"elmc0", "@", 262, 0}, {"elmc1", "www", 262, 1}, {"elmc5", "Gr", 262, 5}, {"elmc2", "R1", 262, 2},
           {"elmc3", "Rn", 262, 3}, {"elmc4", "Fo", 262, 4}}},
  };
  return bars;
}

// Separates the buttons that arm a kind for the next click on the surface ("elma0") from those
// that run a command at once ("fnew").
bool IsElementKey(const QString& key) { return key.startsWith(QLatin1String("elm")); }

// Kinds without a text alignment of their own: pictures, choices, check boxes, lists,
// action buttons and figures. Their alignment row and menu entries are greyed.
bool AlignmentGreyed(int kind) {
  return kind == kElPicture || kind == kElCombo || kind == kElCheck || kind == kElList || kind == kElActionButton ||
         kind == kElShape || kind == kElImage;
}

// The picture of an element kind (the key that GetElIconKey gives): the letters of the
// editor-bar button that makes the kind, in a small box; empty for an unknown key.
QPixmap ElementKindPicture(const std::string& iconKey) {
  // Maps an icon key to the bar button whose letters stand for it: "2text" leads to "elma0" and so
  // to the letters "Ab". A button key named here must exist in EditorBars, or the box is drawn
  // with no letters in it.
  static const std::pair<const char*, const char*> kButtonOfIcon[] = {
      {"2text", "elma0"}, {"2pass", "elma1"}, {"2number", "elma2"}, {"2formula", "elma3"}, {"2date", "elma4"},
      {"2time", "elma5"}, {"2c", "elmb1"},    {"2m", "elmb2"},      {"2i", "elmb3"},       {"2f", "elmb4"},
      {"2p", "elmb5"},    {"2id", "elmb13"},  {"2l", "elmb0"},      {"rb", "elmb6"},       {"addat", "elmb7"},
      {"addgr", "elmb11"}, {"stim", "elmb12"}, {"2mail", "elmc0"},  {"2url", "elmc1"},     {"rel2", "elmc5"},
      {"rel1", "elmc2"},  {"rel0", "elmc3"},  {"rootid", "elmc4"}};
  const char* button = nullptr;
  for (const auto& [icon, key] : kButtonOfIcon)
    if (iconKey == icon) button = key;
  // A null pixmap tells frSetFormInfo to hide the icon label rather than show an empty box.
  if (!button) return {};
  QString letters;
  for (const Bar& bar : EditorBars())
    for (const BarButton& b : bar.buttons)
      if (std::string(b.key) == button) letters = QString::fromUtf8(b.letters);
  QPixmap pm(28, 18);
  pm.fill(QColor(240, 240, 240));
  QPainter p(&pm);
  p.setPen(QColor(128, 128, 128));
  // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle, so the 28 x
  // 18 picture needs a 27 x 17 rectangle for its outline to lie fully inside.
  p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
  QFont f = p.font();
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(pm.rect(), Qt::AlignCenter, letters);
  return pm;
}

}  // namespace designer_form_detail

using namespace designer_form_detail;

// One clipboard for all designer windows, living as long as the program. It holds copies of the
// elements, so a paste still works after the originals are deleted or another form is shown.
std::vector<FormElement>& DesignerForm::Clipboard() {
  static std::vector<FormElement> clipboard;
  return clipboard;
}

DesignerForm::DesignerForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DesignerForm"));
  // The title reuses the text of a command, whose trailing dots have no place in a window title.
  setWindowTitle(txtGet(22, 1).remove(QStringLiteral("...")));
  // This layout must be installed before BuildMenus runs, because that method fetches it through
  // layout() to hang the menu bar on it.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  BuildMenus();
  auto* row = new QHBoxLayout;
  row->setContentsMargins(4, 4, 4, 4);
  outer->addLayout(row, 1);

  auto* left = new QVBoxLayout;
  formsList_ = new QTreeWidget(this);
  formsList_->setObjectName(QStringLiteral("FormsList"));
  formsList_->setHeaderHidden(true);
  formsList_->setMinimumWidth(150);
  connect(formsList_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { FormsListClick(item); });
  formsList_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, which is what itemAt expects and why the
  // viewport does the mapping to the screen. Over empty space FormsMenuFor gives null and nothing
  // pops up.
  connect(formsList_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = FormsMenuFor(formsList_->itemAt(at))) menu->popup(formsList_->viewport()->mapToGlobal(at));
  });
  left->addWidget(formsList_, 1);
  auto* rt = new QLabel(txtGet(156), this);
  rt->setObjectName(QStringLiteral("FormRTLab"));
  rt->setWordWrap(true);
  rt->setMaximumWidth(180);
  left->addWidget(rt);
  auto* leftBox = new QWidget(this);
  leftBox->setLayout(left);
  leftBox->setMaximumWidth(190);
  row->addWidget(leftBox);

  auto* barBox = new QWidget(this);
  barBox->setObjectName(QStringLiteral("EditorBarPic"));
  BuildEditorBar(barBox);
  row->addWidget(barBox);

  auto* centre = new QVBoxLayout;
  auto* tabs = new QTabBar(this);
  tabs->setObjectName(QStringLiteral("FormsSwitch"));
  tabs->hide();
  // Runs for a click on a tab and also when ShowForm rebuilds the tabs. An index of -1 means the
  // last tab has gone. The connection is made before host_ exists, hence the test. Code that must
  // change the tab without losing the selection blocks the bar's signals first.
  connect(tabs, &QTabBar::currentChanged, this, [this](int i) {
    if (i < 0 || !host_) return;
    host_->SetFormPart(i);
    SelectDesignEl(-1);
  });
  centre->addWidget(tabs);
  host_ = new runforms::FormHost(false, this);
  host_->setDesignMode(true);
  ui::InstallWheelScroll(*host_->Viewport(), *host_->findChild<QScrollBar*>(QStringLiteral("VScroll1")));
  host_->setMinimumSize(300, 200);
  centre->addWidget(host_, 1);
  row->addLayout(centre, 1);
  gridLayer_ = new GridLayer(host_->Surface());
  layer_ = new DesignLayer(*this, host_->Viewport(), host_->Surface());
  // The wheel over the design surface scrolls a form taller than the window.
  if (auto* bar = host_->findChild<QScrollBar*>(QStringLiteral("VScroll1"))) ui::InstallWheelScroll(*layer_, *bar);

  // Creates propPanel_, so it has to run before the row can take that widget.
  BuildPanel(this);
  row->addWidget(propPanel_);

  // The stored steps are clamped before use, since the settings may hold anything. Nothing is
  // drawn yet: ShowForm paints the grid once a form is known.
  DesignGrid g;
  g.on = Settings().DesignGridShown;
  g.stepX = ClampGridStep(Settings().DesignGridX);
  g.stepY = ClampGridStep(Settings().DesignGridY);
  grid_ = g;
  resize(1100, 700);
}

DesignerForm::~DesignerForm() = default;

// Builds the menu bar and keeps the actions that are later enabled or ticked. Others are found
// again by object name: FormsMenuFor looks up "mnuForms" and "mnuForm2(n)", RefreshElPanelMenus
// looks up "mnuEpTextA" and "mnuEpBorder". Those names must therefore stay in step with the
// lookups.
void DesignerForm::BuildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("DesignerMenuBar"));
  static_cast<QVBoxLayout*>(layout())->setMenuBar(bar);
  QMenu* file = bar->addMenu(txtGet(20));
  file->setObjectName(QStringLiteral("mnuEditFile"));
  QAction* back = file->addAction(txtGet(23, 1));
  back->setObjectName(QStringLiteral("mnuDBMode"));
  connect(back, &QAction::triggered, this, [this] { close(); });
  QMenu* edit = bar->addMenu(txtGet(1620));
  edit->setObjectName(QStringLiteral("mnuFrEdit"));
  static const char* const kEdit[4] = {"cut", "copy", "paste", "del"};
  // Three keys for four entries: delete gets no shortcut here, and the test i < 3 below keeps the
  // loop from reading past the end of this array.
  static const QKeySequence::StandardKey kEditKeys[3] = {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste};
  for (int i = 0; i < 4; ++i) {
    QAction* a = edit->addAction(txtGet(1607, i));
    a->setObjectName(QStringLiteral("mnuFrEdit2(%1)").arg(i));
    if (i < 3) a->setShortcut(QKeySequence(kEditKeys[i]));
    const QString key = QLatin1String(kEdit[i]);
    // The menu's editing keys act on elements only while the surface has the focus, never
    // while the user edits a text of the panel.
    connect(a, &QAction::triggered, this, [this, key] {
      if (SurfaceFocused()) EditorCommand(key);
    });
    editActions_[static_cast<size_t>(i)] = a;
  }
  // The look of the current element or of every selected one: colours and border, font
  // and text alignment; then the part they lie on, and a label for the element.
  edit->addSeparator();
  // Entry 0 is the text colour and entry 1 the other colour. mnuEpMisc_Click maps them to the
  // panel's ColPic2 and ColPic1, that is, in reverse order.
  for (int i = 0; i < 2; ++i) {
    QAction* a = edit->addAction(txtGet(1618, i));
    a->setObjectName(QStringLiteral("mnuEpMisc(%1)").arg(i));
    connect(a, &QAction::triggered, this, [this, i] { mnuEpMisc_Click(i); });
    colourActions_[static_cast<size_t>(i)] = a;
  }
  QMenu* borderMenu = edit->addMenu(txtGet(160, 0));
  borderMenu->setObjectName(QStringLiteral("mnuEpBorder"));
  edit->addSeparator();
  fontAction_ = edit->addAction(txtGet(211, 0));
  fontAction_->setObjectName(QStringLiteral("mnuEpFont"));
  connect(fontAction_, &QAction::triggered, this, [this] { mnuEpFont_Click(); });
  QMenu* alignMenu = edit->addMenu(txtGet(175, 0));
  alignMenu->setObjectName(QStringLiteral("mnuEpTextA"));
  // Both submenus have three entries, so one loop fills them. The index i is also the value stored
  // in the element (alignment or borderStyle, 0 to 2), while the caption is sub-number i + 1
  // because sub-number 0 is the submenu's own title.
  for (int i = 0; i < 3; ++i) {
    QAction* a = alignMenu->addAction(txtGet(175, i + 1));
    a->setObjectName(QStringLiteral("mnuEpTextA2(%1)").arg(i));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { mnuEpTextA2_Click(i); });
    alignActions_[static_cast<size_t>(i)] = a;
    QAction* b = borderMenu->addAction(txtGet(160, i + 1));
    b->setObjectName(QStringLiteral("mnuEpBorder2(%1)").arg(i));
    b->setCheckable(true);
    connect(b, &QAction::triggered, this, [this, i] { mnuEpBorder2_Click(i); });
    borderActions_[static_cast<size_t>(i)] = b;
  }
  // The selected elements' part: every part, or one of the form's parts (filled anew with
  // every change of selection).
  edit->addSeparator();
  partMenu_ = edit->addMenu(txtGet(184, 2));
  partMenu_->setObjectName(QStringLiteral("mnuEpSheetP"));
  edit->addSeparator();
  addLabel_ = edit->addAction(txtGet(132, 1));
  addLabel_->setObjectName(QStringLiteral("mnuAddLabel(1)"));
  connect(addLabel_, &QAction::triggered, this, [this] {
    // A refusal gives -1 and leaves the display alone. Otherwise the form is fetched anew and the
    // label's id is passed on, since RefreshAfterChange selects by id and not by index.
    const int index = AddLabelFor(formIndex_, current_, ShownPartId());
    if (index >= 0) RefreshAfterChange({FormAt(formIndex_)->elements[static_cast<size_t>(index)].id});
  });
  QMenu* forms = bar->addMenu(txtGet(73));
  forms->setObjectName(QStringLiteral("mnuForms"));
  static const char* const kForms[3] = {"fnew", "fclone", "fdel"};
  for (int i = 0; i < 3; ++i) {
    QAction* a = forms->addAction(txtGet(75, i + 1));
    a->setObjectName(QStringLiteral("mnuForm2(%1)").arg(i));
    const QString key = QLatin1String(kForms[i]);
    connect(a, &QAction::triggered, this, [this, key] { EditorCommand(key); });
  }
  QMenu* options = bar->addMenu(txtGet(50));
  options->setObjectName(QStringLiteral("mnuEditOpt"));
  gridAction_ = options->addAction(txtGet(40, 1));
  gridAction_->setObjectName(QStringLiteral("mnuGrid"));
  gridAction_->setCheckable(true);
  gridAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  // Connected to triggered and not to toggled: SetGrid and ShowForm call setChecked on this
  // action, which emits toggled but not triggered, so they do not switch the grid back again.
  connect(gridAction_, &QAction::triggered, this, [this] { ToggleGrid(); });
  // The program's internal ids: with them the panel offers the editor of the element's id.
  idsAction_ = options->addAction(txtGet(40, 2));
  idsAction_->setObjectName(QStringLiteral("mnuShowIds"));
  idsAction_->setCheckable(true);
  idsAction_->setChecked(ShowInternalIds());
  // Uses toggled, with the connection made after setChecked so that the start value runs no
  // handler. idButt_ is tested because the menus are built before the panel that creates the
  // button.
  connect(idsAction_, &QAction::toggled, this, [this](bool on) {
    ShowInternalIds() = on;
    if (idButt_) idButt_->setVisible(on);
    UpdateOverlay();
  });
  // The designer page of the program's options, where the options dialog is present.
  if (WindowHosts().showOptions) {
    QAction* opt = options->addAction(txtGet(23) + QStringLiteral("..."));
    opt->setObjectName(QStringLiteral("mnuEditOpt2"));
    connect(opt, &QAction::triggered, this, [this] {
      WindowHosts().showOptions(1);
      // Takes over grid settings that the options dialog may have changed. SetGrid clamps the
      // steps and redraws.
      SetGrid({Settings().DesignGridShown, Settings().DesignGridX, Settings().DesignGridY});
    });
  }
  QMenu* help = bar->addMenu(txtGet(55));
  help->setObjectName(QStringLiteral("mnuDesHelp"));
  QAction* page = help->addAction(txtGet(55));
  page->setObjectName(QStringLiteral("mnuDesHelp2"));
  page->setShortcut(QKeySequence(Qt::Key_F1));
  connect(page, &QAction::triggered, this, [] { ShowHelpTopic("form_editor.htm"); });
}

// Stacks the bars of EditorBars under each other, a bold title above each strip of buttons. The
// buttons are sorted into elementButtons_, which PressElementButton checks and unchecks, and
// commandButtons_, which UpdateEditCommands enables and disables.
void DesignerForm::BuildEditorBar(QWidget* parent) {
  auto* grid = new QVBoxLayout(parent);
  grid->setContentsMargins(2, 0, 2, 0);
  grid->setSpacing(2);
  for (const Bar& bar : EditorBars()) {
    auto* title = new QLabel(txtGet(134, bar.index), parent);
    title->setObjectName(QStringLiteral("EditorLab(%1)").arg(bar.index));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    grid->addWidget(title);
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("EditorBar(%1)").arg(bar.index));
    auto* flow = new QGridLayout(strip);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(1);
    int n = 0;
    for (const BarButton& b : bar.buttons) {
      auto* button = new QToolButton(strip);
      const QString key = QLatin1String(b.key);
      // Later code recognises a button by this name: PressElementButton and UpdateEditCommands
      // compare it with the key.
      button->setObjectName(key);
      button->setText(QString::fromUtf8(b.letters));
      button->setToolTip(txtGet(b.text, b.sub));
      button->setFixedSize(34, 26);
      if (IsElementKey(key)) {
        // A click flips the checked state by itself, but PressElementButton then sets the state of
        // all element buttons again, so the armed kind decides what appears pressed.
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [this, key] { PressElementButton(key); });
        elementButtons_.push_back(button);
      } else {
        connect(button, &QToolButton::clicked, this, [this, key] { EditorCommand(key); });
        commandButtons_.push_back(button);
      }
      // Three buttons to a row: the fourth (n = 3) starts row 1 at column 0, and the sixth (n = 5)
      // ends that row at column 2.
      flow->addWidget(button, n / 3, n % 3);
      ++n;
    }
    grid->addWidget(strip);
  }
  grid->addStretch(1);
}

// Builds the right-hand side: header, name row, id button, the pages of ElPropPanel and the list
// for several elements. ElPropPanel supplies named frames, and this method fills some of them with
// controls that the designer itself handles. UpdatePanel later decides which of them show.
void DesignerForm::BuildPanel(QWidget* parent) {
  propPanel_ = new QWidget(parent);
  propPanel_->setObjectName(QStringLiteral("ElPropFrame"));
  propPanel_->setFixedWidth(300);
  auto* v = new QVBoxLayout(propPanel_);
  auto* headerRow = new QHBoxLayout;
  headerIcon_ = new QLabel(propPanel_);
  headerIcon_->setObjectName(QStringLiteral("ElPropIcon"));
  headerRow->addWidget(headerIcon_);
  header_ = new QLabel(propPanel_);
  header_->setObjectName(QStringLiteral("ElPropPic"));
  QFont f = header_->font();
  f.setBold(true);
  header_->setFont(f);
  header_->setWordWrap(true);
  headerRow->addWidget(header_, 1);
  v->addLayout(headerRow);
  // The name of the element or form and, with internal ids shown, the element's id.
  auto* nameRow = new QHBoxLayout;
  auto* nameLab = new QLabel(txtGet(155, 0), propPanel_);
  nameLab->setObjectName(QStringLiteral("NameLab"));
  nameRow->addWidget(nameLab);
  nameTxt_ = new QLineEdit(propPanel_);
  nameTxt_->setObjectName(QStringLiteral("NameTxt"));
  // textEdited comes from the user's typing and not from setText, so filling the box does not
  // write back into the form. editingFinished also comes when the box merely loses the focus,
  // which is why NameTxt_Finished asks nameEdited_ whether anything was typed.
  connect(nameTxt_, &QLineEdit::textEdited, this, [this](const QString& t) { NameTxt_Edited(t); });
  connect(nameTxt_, &QLineEdit::editingFinished, this, [this] { NameTxt_Finished(); });
  nameRow->addWidget(nameTxt_, 1);
  v->addLayout(nameRow);
  idButt_ = new QPushButton(propPanel_);
  idButt_->setObjectName(QStringLiteral("XQAedId"));
  connect(idButt_, &QPushButton::clicked, this, [this] { ElementIdClick(); });
  idButt_->setVisible(ShowInternalIds());
  v->addWidget(idButt_);
  // The pages of the current element or form.
  panel_ = new ElPropPanel(*this, propPanel_);
  v->addWidget(panel_, 1);
  // The scaling toggles.
  QWidget* scaling = panel_->Frame(QStringLiteral("ScalingFrame"));
  auto* ev = new QGridLayout(scaling);
  ev->setContentsMargins(2, 2, 2, 2);
  auto* scLab = new QLabel(txtGet(130, 0), scaling);
  scLab->setObjectName(QStringLiteral("ScTitle"));
  scLab->setFont(f);
  ev->addWidget(scLab, 0, 0, 1, 3);
  // Buttons 0 to 2 scale horizontally (valueB) and 3 to 5 vertically (valueC). Each group takes a
  // row of labels with its buttons below: i = 4 puts its label at row 3 and its button at row 4,
  // both in column 1.
  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(scaling);
    b->setObjectName(QStringLiteral("ScButt(%1)").arg(i));
    b->setFlat(true);
    // The toggle's state lives in this property as "0" or "1"; ShowScaleToggle writes it and
    // ScButt_Click reads it back. The buttons are not checkable, so isChecked says nothing.
    b->setProperty("Tag", QStringLiteral("0"));
    connect(b, &QPushButton::clicked, this, [this, i] { ScButt_Click(i); });
    b->setToolTip(txtGet(183, i));
    scButt_[static_cast<size_t>(i)] = b;
    auto* what = new QLabel(txtGet(183, i), scaling);
    what->setObjectName(QStringLiteral("ScWhat(%1)").arg(i));
    ev->addWidget(what, 1 + 2 * (i / 3), i % 3);
    ev->addWidget(b, 2 + 2 * (i / 3), i % 3);
  }
  auto* note = new QLabel(txtGet(131, 2), scaling);
  note->setWordWrap(true);
  note->setObjectName(QStringLiteral("ScLab(6)"));
  ev->addWidget(note, 5, 0, 1, 3);
  for (int i = 0; i < 3; ++i) {
    auto* help = new QPushButton(txtGet(136, i), scaling);
    help->setObjectName(QStringLiteral("ScFrameHelp(%1)").arg(i));
    // The first button opens the help page; the other two make the form current, so the panel
    // changes from the element to the form's own settings.
    connect(help, &QPushButton::clicked, this, [this, i] {
      if (i == 0) ShowHelpTopic("form_editor.htm#layout");
      else SelectDesignEl(-1);
    });
    ev->addWidget(help, 6 + i, 0, 1, 3);
  }
  ev->setRowStretch(9, 1);
  // The text alignment, with the common rows.
  QWidget* common = panel_->Frame(QStringLiteral("DefaultFrame"));
  // This frame already has a grid layout from the panel, and the alignment goes into its row 3.
  // The frames filled before and after it get a new layout here instead.
  auto* cg = static_cast<QGridLayout*>(common->layout());
  alignCombo_ = new QComboBox(common);
  alignCombo_->setObjectName(QStringLiteral("AlignCombo"));
  // Sub-number 0 is the caption, so the entries start at 1. The combo box index 0 to 2 is then
  // exactly the value stored as the element's alignment.
  for (int i = 1; i <= 3; ++i) alignCombo_->addItem(txtGet(175, i));
  // activated comes from a user's choice and not from setCurrentIndex. UpdatePanel can therefore
  // set the box freely, while mnuEpTextA2_Click has to call AlignCombo_Click itself.
  connect(alignCombo_, &QComboBox::activated, this, [this](int i) { AlignCombo_Click(i); });
  // The text names the setting, as the element menu's entry does; the label adds a colon.
  auto* alignLab = new QLabel(txtGet(175, 0) + QLatin1Char(':'), common);
  alignLab->setObjectName(QStringLiteral("AlignLab"));
  cg->addWidget(alignLab, 3, 0);
  cg->addWidget(alignCombo_, 3, 1, 1, 2);
  // The element's place, or the form's placement.
  QWidget* position = panel_->Frame(QStringLiteral("PosFrame"));
  auto* pg = new QGridLayout(position);
  pg->setContentsMargins(2, 2, 2, 2);
  auto* place = new QLabel(position);
  place->setObjectName(QStringLiteral("PosLab(0)"));
  pg->addWidget(place, 0, 0, 1, 3);
  posCombo_ = new QComboBox(position);
  posCombo_->setObjectName(QStringLiteral("posCombo(1)"));
  // As with the alignment, the entry's index 0 to 2 is the stored value, here the form's
  // layoutMode.
  for (int i = 1; i <= 3; ++i) posCombo_->addItem(txtGet(209, i));
  connect(posCombo_, &QComboBox::activated, this, [this](int i) { posCombo_Click(i); });
  auto* posLab = new QLabel(txtGet(182, 2), position);
  posLab->setObjectName(QStringLiteral("PosLab(1)"));
  pg->addWidget(posLab, 1, 0, 1, 3);
  pg->addWidget(posCombo_, 2, 0, 1, 3);
  editHelpPic_ = new QLabel(position);
  editHelpPic_->setObjectName(QStringLiteral("EditHelpPic(0)"));
  editHelpPic_->setFixedSize(ui::twipsToPixelsX(3375), ui::twipsToPixelsY(1695));
  editHelpPic_->setFrameShape(QFrame::Box);
  pg->addWidget(editHelpPic_, 3, 0, 1, 3);
  pg->setRowStretch(4, 1);
  // The form's parts: the list switches the part shown; the commands act on it.
  QWidget* partsFrame = panel_->Frame(QStringLiteral("TabsFrame"));
  auto* tg = new QGridLayout(partsFrame);
  tg->setContentsMargins(2, 2, 2, 2);
  struct PartButton {
    const char* name;
    const char* key;
    QString caption;
    QString tip;
  };
  // The move buttons carry bare arrows: their tips say what they do.
  const PartButton partButtons[] = {{"tabAddButt", "add", txtGet(135, 0), QString()},
                                    {"tabDelButt", "del", txtGet(135, 1), QString()},
                                    {"tabNameButt", "name", txtGet(135, 2), QString()},
                                    {"tabMoveButt(0)", "up", QStringLiteral("/\\"), txtGet(100, 2) + txtGet(104, 1) + txtGet(102, 0)},
                                    {"tabMoveButt(1)", "down", QStringLiteral("\\/"), txtGet(100, 2) + txtGet(104, 1) + txtGet(102, 1)}};
  auto* partsLab = new QLabel(txtGet(2654, 29), partsFrame);
  partsLab->setObjectName(QStringLiteral("PartsLab"));
  tg->addWidget(partsLab, 0, 0, 1, 3);
  auto* partList = new QListWidget(partsFrame);
  partList->setObjectName(QStringLiteral("tabList(0)"));
  // Acts on a click and not on a change of the current row, so RefreshPartList and ShowPart can
  // move the highlight without switching parts again. A click on the part already in sight does
  // nothing.
  connect(partList, &QListWidget::itemClicked, this, [this, partList] {
    const int row = partList->currentRow();
    if (row >= 0 && row != host_->FormFormPart()) ShowPart(row);
  });
  tg->addWidget(partList, 1, 0, 1, 3);
  // Counting from 6 puts the five buttons below the list: add, delete and rename in row 2, the two
  // arrows in row 3, columns 0 and 1.
  int pb = 6;
  for (const PartButton& b : partButtons) {
    auto* button = new QPushButton(b.caption, partsFrame);
    button->setObjectName(QLatin1String(b.name));
    button->setToolTip(b.tip);
    const QString key = QLatin1String(b.key);
    connect(button, &QPushButton::clicked, this, [this, key] { PartCommand(key); });
    tg->addWidget(button, pb / 3, pb % 3);
    ++pb;
  }
  tg->setRowStretch(5, 1);
  // The widget shown in place of the pages while several elements are selected. It is easily
  // confused with multiFrame_, which is the selection's rectangle in twips.
  multiFrame_w = new QWidget(propPanel_);
  multiFrame_w->setObjectName(QStringLiteral("MultiElFrame"));
  auto* mv = new QVBoxLayout(multiFrame_w);
  mv->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(txtGet(1605), multiFrame_w);
  title->setFont(f);
  mv->addWidget(title);
  msList_ = new QListWidget(multiFrame_w);
  msList_->setObjectName(QStringLiteral("msList"));
  // Each click ticks or unticks one entry and leaves the others alone. An unticked element stays
  // in the list and can be ticked again.
  msList_->setSelectionMode(QAbstractItemView::MultiSelection);
  msList_->setToolTip(txtGet(1605, 1));
  connect(msList_, &QListWidget::itemSelectionChanged, this, [this] { msListClick(); });
  mv->addWidget(msList_, 1);
  // The first four keys work along x and the last four along y, which the loops below rely on:
  // axis 1 covers k = 4 to 7, so k = 5 is "ay2". The key travels unchanged to AlignRect.
  static const char* const kAlign[8] = {"ax1", "ax2", "ax3", "axc", "ay1", "ay2", "ay3", "ayc"};
  static const char* const kAlignText[8] = {"|\u2190", "\u2192|", "\u2194", "\u2016", "\u2191", "\u2193", "\u2195", "="};
  for (int axis = 0; axis < 2; ++axis) {
    auto* lab = new QLabel(txtGet(1606, axis), multiFrame_w);
    lab->setObjectName(QStringLiteral("mLabel%1").arg(axis + 1));
    mv->addWidget(lab);
    auto* h = new QHBoxLayout;
    for (int k = axis * 4; k < axis * 4 + 4; ++k) {
      auto* b = new QPushButton(QString::fromUtf8(kAlignText[k]), multiFrame_w);
      b->setObjectName(QStringLiteral("AlignButt2(%1)").arg(k));
      b->setProperty("Tag", QLatin1String(kAlign[k]));
      b->setFixedSize(40, 30);
      const std::string key = kAlign[k];
      connect(b, &QPushButton::clicked, this, [this, key] { AlignSelectedEls(key); });
      h->addWidget(b);
    }
    mv->addLayout(h);
  }
  multiFrame_w->hide();
  v->addWidget(multiFrame_w, 2);
}

// Has to run before the window is used, as it brings the element lists of the open database's
// forms to their exact length and shows the first form. An index outside the table falls back to
// form 0. The forms list comes last because it highlights formIndex_, which ShowForm sets.
void DesignerForm::Prepare(int formIndex) {
  Engine& e = Eng();
  for (int f = 0; f < e.HeadData.formCount && f < kMaxForms; ++f) NormaliseElements(e.FormTable[static_cast<size_t>(f) + 1]);
  ShowForm(formIndex >= 0 && formIndex < e.HeadData.formCount ? formIndex : 0);
  UpdateEditCommands();
  SetFormsList();
}

// Rebuilds the tree from the form table. clear() deletes the old items, so no item pointer may be
// kept across a call. Call it after ShowForm, since the node of formIndex_ becomes the current
// one.
void DesignerForm::SetFormsList() {
  formsList_->clear();
  // Each node shows its picture from the main window's image list: the root's, then each form's.
  const auto setPicture = [](QTreeWidgetItem* item, const QString& key) {
    // Both host functions are optional. Without them, or when the list lacks the key, the node
    // stands without a picture.
    if (CHosts().ensureIcon) CHosts().ensureIcon(key);
    const ui::ImageList* images = CHosts().iconList ? CHosts().iconList() : nullptr;
    if (images != nullptr && images->contains(key)) item->setIcon(0, QIcon(images->pixmap(key)));
  };
  auto* root = new QTreeWidgetItem(formsList_, QStringList(txtGet(145, 1)));
  root->setData(0, Qt::UserRole, QStringLiteral("xxxx0"));
  setPicture(root, QStringLiteral("<ico>root"));
  const Engine& e = Eng();
  for (int f = 0; f < e.HeadData.formCount && f < kMaxForms; ++f) {
    const UserForm& form = e.FormTable[static_cast<size_t>(f) + 1];
    auto* item = new QTreeWidgetItem(root, QStringList(Q(form.name)));
    // The node carries the 0-based form index, while the form lies one slot further in the table:
    // "form2" stands for FormTable[3].
    item->setData(0, Qt::UserRole, QStringLiteral("form%1").arg(f));
    setPicture(item, Q(form.icon));
    if (f == formIndex_) formsList_->setCurrentItem(item);
  }
  root->setExpanded(true);
}

QMenu* DesignerForm::FormsMenuFor(QTreeWidgetItem* item) {
  // Over the root only a new form; over a form its clone and delete (acting on the form
  // shown); over empty space nothing.
  if (!item) return nullptr;
  const bool root = item->data(0, Qt::UserRole).toString() == QLatin1String("xxxx0");
  // This is the menu bar's own forms menu, borrowed as a context menu. Entries 0, 1 and 2 are new,
  // clone and delete, so over the root only entry 0 stays enabled and over a form only 1 and 2.
  auto* menu = findChild<QMenu*>(QStringLiteral("mnuForms"));
  for (int i = 0; i < 3; ++i) {
    if (auto* a = findChild<QAction*>(QStringLiteral("mnuForm2(%1)").arg(i))) a->setEnabled(root ? i == 0 : i != 0);
  }
  // The menu bar uses the same actions, so they are enabled again as soon as the popup closes. The
  // connection serves once; otherwise every opening would add another handler.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    for (int i = 0; i < 3; ++i)
      if (auto* a = findChild<QAction*>(QStringLiteral("mnuForm2(%1)").arg(i))) a->setEnabled(true);
  }, Qt::SingleShotConnection);
  return menu;
}

void DesignerForm::FormsListClick(QTreeWidgetItem* item) {
  const QString key = item ? item->data(0, Qt::UserRole).toString() : QString();
  // The root's key "xxxx0" falls out here. For a form the number begins after four characters:
  // "form12" gives 12.
  if (!key.startsWith(QLatin1String("form"))) return;
  ShowForm(key.mid(4).toInt());
}

// Makes a form the one being edited and resets all that depended on the one before: armed kind,
// tabs, grid, selection flags and selection. An index without a form changes nothing. Calling it
// for the form already shown is the way to rebuild after its parts have changed.
void DesignerForm::ShowForm(int formIndex) {
  UserForm* form = FormAt(formIndex);
  if (!form) return;
  // A form shown anew starts with no kind armed: the strip was made for the surface shown
  // before, and a click meant for the old form must not create on this one.
  MakeNoElPrepared();
  NormaliseElements(*form);
  formIndex_ = formIndex;
  host_->frSet(formIndex);
  // Removing and adding tabs can fire currentChanged, whose handler sets the part and clears the
  // selection. formIndex_ and the host must therefore already be on the new form at this point.
  auto* tabs = findChild<QTabBar*>(QStringLiteral("FormsSwitch"));
  while (tabs->count() > 0) tabs->removeTab(0);
  // A form with a single part shows no tabs. The loop stops at both sheetCount and the real length
  // of the list, so a count that is too high reads nothing beyond it.
  if (form->sheetCount > 1) {
    for (int s = 0; s < form->sheetCount && s < static_cast<int>(form->sheets.size()); ++s)
      tabs->addTab(Q(form->sheets[static_cast<size_t>(s)].name));
    tabs->show();
  } else {
    tabs->hide();
  }
  gridLayer_->Redraw(grid_, form->width, form->height);
  gridAction_->setChecked(grid_.on);
  multiFlags_.assign(form->elements.size(), false);
  SelectDesignEl(-1);
}

// The part on which new, pasted and label elements are put. The answer 0 stands for a form without
// parts or a position outside the list, and an element with part id 0 lies on every part.
int32_t DesignerForm::ShownPartId() const {
  const UserForm* form = FormAt(formIndex_);
  const int part = host_->FormFormPart();
  if (!form || form->sheetCount <= 0 || part < 0 || part >= static_cast<int>(form->sheets.size())) return 0;
  return form->sheets[static_cast<size_t>(part)].id;
}

// Position and size in twips. A bad index gives an empty rectangle, so callers can pass an index
// without testing it first.
TwipsRect DesignerForm::ElementRect(int i) const {
  const UserForm* form = FormAt(formIndex_);
  if (!form || i < 0 || i >= static_cast<int>(form->elements.size())) return {};
  const FormElement& el = form->elements[static_cast<size_t>(i)];
  return {el.left, el.top, el.width, el.height};
}

// With no element current the form itself is meant, as a rectangle from (0, 0) to its size. Nudge
// depends on this to resize the form with the keys.
TwipsRect DesignerForm::CurrentRect() const {
  if (current_ >= 0) return ElementRect(current_);
  const UserForm* form = FormAt(formIndex_);
  return form ? TwipsRect{0, 0, form->width, form->height} : TwipsRect{};
}

// With several elements the ticked ones count, in ascending order of index; otherwise the current
// one, or none while the form is current. The commands on elements take their targets from here,
// so unticking an entry takes it out of them.
std::vector<int> DesignerForm::SelectedIndexes() const {
  std::vector<int> out;
  if (multi_) {
    for (size_t i = 0; i < multiFlags_.size(); ++i)
      if (multiFlags_[i]) out.push_back(static_cast<int>(i));
  } else if (current_ >= 0) {
    out.push_back(current_);
  }
  return out;
}

// Ids survive changes to the element list, whereas indexes move when an element is deleted.
std::vector<int32_t> DesignerForm::SelectedIds() const {
  std::vector<int32_t> ids;
  const UserForm* form = FormAt(formIndex_);
  if (!form) return ids;
  for (int i : SelectedIndexes()) ids.push_back(form->elements[static_cast<size_t>(i)].id);
  return ids;
}

// Selects one element, or the form with -1, and ends a multiple selection. An index beyond the
// list also means the form. Panel, commands and overlay are refreshed here, so callers need not do
// it.
void DesignerForm::SelectDesignEl(int elementIndex) {
  const UserForm* form = FormAt(formIndex_);
  if (!form || elementIndex >= static_cast<int>(form->elements.size())) elementIndex = -1;
  current_ = elementIndex;
  multi_ = false;
  if (elementIndex >= 0) {
    // An element on another part than the one shown brings its part up.
    const FormElement& el = form->elements[static_cast<size_t>(elementIndex)];
    // Part id 0 means the element lies on every part and is in sight already, so the part shown
    // stays.
    if (el.sheetId != 0 && el.sheetId != ShownPartId()) {
      for (int s = 0; s < form->sheetCount && s < static_cast<int>(form->sheets.size()); ++s) {
        if (form->sheets[static_cast<size_t>(s)].id == el.sheetId) {
          host_->SetFormPart(s);
          if (auto* tabs = findChild<QTabBar*>(QStringLiteral("FormsSwitch")); tabs && s < tabs->count()) {
            // Without the block the tab's handler would call SelectDesignEl(-1) and undo the
            // selection being made.
            QSignalBlocker block(tabs);
            tabs->setCurrentIndex(s);
          }
        }
      }
    }
  }
  // The editing commands of the menu work only while the surface has the focus, so a selection
  // brings the focus there.
  if (layer_) layer_->setFocus();
  UpdatePanel();
  UpdateEditCommands();
  UpdateOverlay();
}

// Selects several elements at once. Indexes outside the list and repeated ones are dropped, and
// fewer than two left means an ordinary selection: {4, 4, 99} on a form of 10 elements selects
// element 4 alone. current_ keeps its old value during a multiple selection, so code must ask
// multi_ before using it.
void DesignerForm::SelectDesignEls(const std::vector<int>& indexes) {
  const UserForm* form = FormAt(formIndex_);
  if (!form) return;
  std::vector<int> valid;
  for (int i : indexes)
    if (i >= 0 && i < static_cast<int>(form->elements.size()) && std::find(valid.begin(), valid.end(), i) == valid.end())
      valid.push_back(i);
  if (valid.size() < 2) {
    SelectDesignEl(valid.empty() ? -1 : valid.front());
    return;
  }
  // The flags are as long as the form's list, whatever its size.
  multiFlags_.assign(form->elements.size(), false);
  multiBounds_ = SelectionBounds{};
  {
    // setSelected fires itemSelectionChanged for the entries as they are added; the flag makes
    // msListClick ignore that while the list is half filled.
    QScopedValueRollback<bool> filling(msListFilling_, true);
    msList_->clear();
    for (int i : valid) {
      multiFlags_[static_cast<size_t>(i)] = true;
      multiBounds_.Add(ElementRect(i));
      auto* item = new QListWidgetItem(Q(form->elements[static_cast<size_t>(i)].name), msList_);
      // The entry remembers the element's index, which msListClick and ReshowMultiLook read back.
      // It is valid until the element list changes.
      item->setData(Qt::UserRole, i);
      item->setSelected(true);
    }
  }
  // multiBounds_ is the exact extent of the elements and serves the alignment; multiFrame_ is made
  // from it with the grid and is what is drawn and nudged. Whatever moves one must move the other.
  multiFrame_ = SelectionFrame(multiBounds_, grid_);
  multi_ = true;
  UpdatePanel();
  UpdateEditCommands();
  UpdateOverlay();
}

// Copies the ticks of the list into multiFlags_. Bounds and frame stay as they were when the
// selection was made, so alignment still refers to the whole group after an entry is unticked.
void DesignerForm::msListClick() {
  if (msListFilling_ || !multi_) return;
  for (int k = 0; k < msList_->count(); ++k) {
    const int i = msList_->item(k)->data(Qt::UserRole).toInt();
    if (i >= 0 && i < static_cast<int>(multiFlags_.size())) multiFlags_[static_cast<size_t>(i)] = msList_->item(k)->isSelected();
  }
  UpdateEditCommands();
  UpdateOverlay();
}

// Builds the description of what the design layer draws from the present state, starting from an
// empty one, so nothing of the last selection lingers. Call it after any change to rectangles,
// selection or armed kind.
void DesignerForm::UpdateOverlay() {
  overlay_ = Overlay{};
  overlay_.handles = !multi_;
  overlay_.frame = CurrentRect();
  if (multi_) {
    overlay_.multi = true;
    overlay_.multiRect = multiFrame_;
    const UserForm* form = FormAt(formIndex_);
    for (size_t i = 0; i < multiFlags_.size(); ++i) {
      if (!multiFlags_[i]) continue;
      overlay_.selected.push_back(ElementRect(static_cast<int>(i)));
      // Ids are added in step with the rectangles above, so entry n of one list belongs to entry n
      // of the other. With the ids switched off the list stays empty.
      if (ShowInternalIds() && form && i < form->elements.size()) overlay_.ids.push_back(QString::number(form->elements[i].id));
    }
  }
  // The strip needs both an armed kind and a finished picture. PressElementButton provides them in
  // that order and then calls this method.
  overlay_.placeHere = !armed_.isEmpty() && !placeHere_.isNull();
  if (layer_) layer_->update();
}

// Enables bar buttons and menu entries alike. Cut, copy and delete need a selection, and a
// multiple selection with all entries unticked counts as none. Paste depends on the clipboard
// alone.
void DesignerForm::UpdateEditCommands() {
  const bool any = multi_ ? !SelectedIndexes().empty() : current_ >= 0;
  for (QToolButton* b : commandButtons_) {
    const QString key = b->objectName();
    if (key == QLatin1String("cut") || key == QLatin1String("copy") || key == QLatin1String("del")) b->setEnabled(any);
    if (key == QLatin1String("paste")) b->setEnabled(!Clipboard().empty());
  }
  editActions_[0]->setEnabled(any);
  editActions_[1]->setEnabled(any);
  editActions_[2]->setEnabled(!Clipboard().empty());
  editActions_[3]->setEnabled(any);
  // A label is not given a label of its own.
  const UserForm* form = FormAt(formIndex_);
  addLabel_->setEnabled(!multi_ && form && current_ >= 0 && current_ < static_cast<int>(form->elements.size()) &&
                        form->elements[static_cast<size_t>(current_)].kind != kElLabel);
  RefreshPartMenu();
}

// Shows the current state in the panel: the list for several elements, or the pages of one element
// or the form. The form's controls and the element's controls share frames, so they are hidden in
// turn here.
void DesignerForm::UpdatePanel() {
  const UserForm* form = FormAt(formIndex_);
  if (!form) return;
  multiFrame_w->setVisible(multi_);
  panel_->setVisible(!multi_);
  // The name box follows the page shown (the panel arranges it); several elements have none.
  if (multi_) findChild<QLabel*>(QStringLiteral("NameLab"))->hide(), nameTxt_->hide();
  {
    // Filling the editors runs none of their handlers.
    QScopedValueRollback<bool> loading(panelLoading_, true);
    const bool element = current_ >= 0;
    for (QPushButton* b : scButt_) b->setVisible(element);
    findChild<QLabel*>(QStringLiteral("ScTitle"))->setVisible(element);
    for (int i = 0; i < 6; ++i) findChild<QLabel*>(QStringLiteral("ScWhat(%1)").arg(i))->setVisible(element);
    // A grid keeps its alignment (the menu sets it) but shows no choice for it.
    const int kind = element ? form->elements[static_cast<size_t>(current_)].kind : -1;
    const bool alignRow = element && !AlignmentGreyed(kind) && kind != kElRelatedGrid;
    alignCombo_->setVisible(alignRow);
    findChild<QLabel*>(QStringLiteral("AlignLab"))->setVisible(alignRow);
    posCombo_->setVisible(!element);
    editHelpPic_->setVisible(!element);
    findChild<QLabel*>(QStringLiteral("PosLab(1)"))->setVisible(!element);
    findChild<QLabel*>(QStringLiteral("PosLab(0)"))->setVisible(element);
    findChild<QLabel*>(QStringLiteral("ScLab(6)"))->setVisible(element);
    // The box is about to show another name. Without the reset, leaving it later would check or
    // store a name that nobody typed.
    nameEdited_ = false;
    nameTxt_->setText(Q(element ? form->elements[static_cast<size_t>(current_)].name : form->name));
    idButt_->setText(element ? QStringLiteral("ID: %1").arg(form->elements[static_cast<size_t>(current_)].id)
                             : QStringLiteral("Form: %1").arg(form->id));
    idButt_->setEnabled(element);
    if (element) {
      const FormElement& el = form->elements[static_cast<size_t>(current_)];
      // The single stored mode of each direction is split into three toggles: valueB fills buttons
      // 0 to 2 and valueC fills buttons 3 to 5. ScButt_Click does the reverse.
      const auto h = TogglesOfScaleMode(el.valueB), v = TogglesOfScaleMode(el.valueC);
      for (int i = 0; i < 3; ++i) {
        ShowScaleToggle(i, h[static_cast<size_t>(i)]);
        ShowScaleToggle(i + 3, v[static_cast<size_t>(i)]);
      }
      // A stored value outside 0 to 2 shows as no choice at all; the element keeps it until the
      // user picks an entry.
      alignCombo_->setCurrentIndex(el.alignment >= 0 && el.alignment <= 2 ? el.alignment : -1);
      findChild<QLabel*>(QStringLiteral("PosLab(0)"))
          ->setText(QStringLiteral("ID: %1\n%2, %3\n%4 \u00D7 %5").arg(el.id).arg(el.left).arg(el.top).arg(el.width).arg(el.height));
    } else {
      posCombo_->setCurrentIndex(form->layoutMode >= 0 && form->layoutMode <= 2 ? form->layoutMode : -1);
      ShowPlacementPreview();
    }
  }
  msList_->setEnabled(multi_);
  frSetFormInfo();
  RefreshPartList();
  // Must come before RefreshElPanelMenus, which reads from the panel's rows which settings the
  // current kind has.
  if (!multi_) panel_->LoadElPropPanel(formIndex_, current_);
  RefreshElPanelMenus();
}

void DesignerForm::frSetFormInfo() {
  // What the panel works on: the form with its icon, or the element. An armed kind changes
  // nothing here; the strip on the surface says what a click will do.
  const UserForm* form = FormAt(formIndex_);
  if (!form) return;
  const bool element = current_ >= 0 && current_ < static_cast<int>(form->elements.size());
  if (element) headerIcon_->setPixmap(ElementKindPicture(GetElIconKey(form->elements[static_cast<size_t>(current_)])));
  else if (!ShowIconInPicture(headerIcon_, Q(form->icon))) headerIcon_->clear();
  // The pixmap is null for an unknown element kind or a form whose icon was not found; the label
  // then gives up its space.
  headerIcon_->setVisible(!headerIcon_->pixmap().isNull());
  header_->setText(Q(element ? form->elements[static_cast<size_t>(current_)].name : form->name));
}

void DesignerForm::RefreshPartList() {
  const UserForm* form = FormAt(formIndex_);
  auto* list = findChild<QListWidget*>(QStringLiteral("tabList(0)"));
  if (!form || !list) return;
  const int parts = std::min<int>(form->sheetCount, static_cast<int>(form->sheets.size()));
  // These commands need a part to act on. The add button is left out because it is how a form
  // without parts gets its first.
  for (const char* name : {"tabDelButt", "tabNameButt", "tabMoveButt(0)", "tabMoveButt(1)"})
    findChild<QPushButton*>(QLatin1String(name))->setEnabled(parts > 0);
  list->clear();
  for (int i = 0; i < parts; ++i) {
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(PartIconPicture())),
                                     Q(form->sheets[static_cast<size_t>(i)].name), list);
    item->setData(Qt::UserRole, QStringLiteral("tabi%1").arg(i));
  }
  // clear() dropped the highlight, so it goes back to the part in sight, kept within the list in
  // case there are now fewer parts.
  if (parts > 0) list->setCurrentRow(std::clamp(host_->FormFormPart(), 0, parts - 1));
}

// Sets what the look commands of the edit menu allow and which entries are ticked. For a single
// element it goes by the panel's rows, so the panel must be loaded first. Several elements allow
// all of them and tick none, as their values may differ.
void DesignerForm::RefreshElPanelMenus() {
  const UserForm* form = FormAt(formIndex_);
  if (!form || !fontAction_) return;
  const bool element = !multi_ && current_ >= 0;
  const FormElement* el = element ? &form->elements[static_cast<size_t>(current_)] : nullptr;
  // Whether the element's kind shows the row: the page the panel is on does not matter.
  auto visible = [this](const char* name) {
    QWidget* w = findChild<QWidget*>(QLatin1String(name));
    // isHidden tells whether the row itself was hidden. isVisible would also be false when the
    // row's page is not in front or the window is not yet shown, and the commands would be greyed
    // for no reason.
    return w && !w->isHidden() && w->isEnabled();
  };
  fontAction_->setEnabled(multi_ || (element && visible("FontButt")));
  // The text colour only where the element has one (the panel shows its second colour box).
  colourActions_[0]->setEnabled(multi_ || (element && visible("ColPic2")));
  colourActions_[1]->setEnabled(true);
  const bool align = multi_ || (element && !AlignmentGreyed(el->kind));
  if (auto* m = findChild<QMenu*>(QStringLiteral("mnuEpTextA"))) m->setEnabled(align);
  if (auto* m = findChild<QMenu*>(QStringLiteral("mnuEpBorder"))) m->setEnabled(multi_ || visible("BorderCombo") || !element);
  for (int i = 0; i < 3; ++i) {
    alignActions_[static_cast<size_t>(i)]->setEnabled(align);
    if (multi_) alignActions_[static_cast<size_t>(i)]->setChecked(false);
    else if (el) alignActions_[static_cast<size_t>(i)]->setChecked(el->alignment == i);
    // An element keeps its border in borderStyle, the form keeps its own in backgroundMode; both
    // use 0 to 2 in the order of the submenu.
    const int16_t border = el ? el->borderStyle : form->backgroundMode;
    borderActions_[static_cast<size_t>(i)]->setChecked(!multi_ && border == i);
  }
}

void DesignerForm::RedrawSurfaceLook() {
  const UserForm* form = FormAt(formIndex_);
  if (form) gridLayer_->Redraw(grid_, form->width, form->height);
}

// Brings up the part of an element given by id and leaves the selection alone, because ShowPart
// blocks the tab handler. An unknown id or a part already in sight switches nothing.
void DesignerForm::ShowPartOf(int32_t elementId) {
  const UserForm* form = FormAt(formIndex_);
  const int i = form ? FindElementIndex(*form, elementId) : -1;
  if (i < 0) return;
  const int32_t sheet = form->elements[static_cast<size_t>(i)].sheetId;
  for (int s = 0; s < form->sheetCount && s < static_cast<int>(form->sheets.size()); ++s)
    if (form->sheets[static_cast<size_t>(s)].id == sheet && s != host_->FormFormPart()) ShowPart(s);
  UpdateOverlay();
}

// For one element it presses the panel's own button, so menu and panel share one path. A disabled
// button ignores click(), so a kind without a font stays untouched.
void DesignerForm::mnuEpFont_Click() {
  if (multi_) {
    panel_->PickFontFor(SelectedIndexes());
    ReshowMultiLook();
  } else {
    if (QPushButton* b = findChild<QPushButton*>(QStringLiteral("FontButt"))) b->click();
  }
}

void DesignerForm::mnuEpMisc_Click(int which) {
  if (multi_) {
    panel_->PickColourFor(which, SelectedIndexes());
    ReshowMultiLook();
  } else {
    if (QPushButton* b = findChild<QPushButton*>(which == 0 ? QStringLiteral("ColPic2") : QStringLiteral("ColPic1"))) b->click();
  }
}

// For several elements the value is written straight into each ticked one. Otherwise it passes
// through the panel's border list and SetDesignElProp, which serves the form as well as an
// element.
void DesignerForm::mnuEpBorder2_Click(int code) {
  UserForm* form = FormAt(formIndex_);
  if (!form || code < 0 || code > 2) return;
  if (multi_) {
    for (int i : SelectedIndexes()) form->elements[static_cast<size_t>(i)].borderStyle = static_cast<int16_t>(code);
    ReshowMultiLook();
    return;
  }
  findChild<QComboBox*>(QStringLiteral("BorderCombo"))->setCurrentIndex(code);
  panel_->SetDesignElProp(false);
  // Clicking a checkable entry flips its tick, even when it was already the chosen one. The update
  // ticks the entry that matches the stored value again.
  UpdatePanel();
}

// Like the border command, but the form has no alignment, so nothing happens while it is current.
// setCurrentIndex does not fire activated, hence the direct call of AlignCombo_Click.
void DesignerForm::mnuEpTextA2_Click(int code) {
  UserForm* form = FormAt(formIndex_);
  if (!form || code < 0 || code > 2) return;
  if (multi_) {
    for (int i : SelectedIndexes()) form->elements[static_cast<size_t>(i)].alignment = static_cast<int16_t>(code);
    ReshowMultiLook();
    return;
  }
  if (current_ < 0) return;
  alignCombo_->setCurrentIndex(code);
  AlignCombo_Click(code);
  UpdatePanel();
}

// Keeps state, caption and colour of a toggle together. Always change a toggle through here:
// ScButt_Click trusts the Tag, while the user sees the other two.
void DesignerForm::ShowScaleToggle(int index, bool on) {
  QPushButton* b = scButt_[static_cast<size_t>(index)];
  b->setProperty("Tag", on ? QStringLiteral("1") : QStringLiteral("0"));
  b->setText(txtGet(182, on ? 1 : 0));
  b->setStyleSheet(on ? QStringLiteral("color: rgb(255, 0, 0);") : QStringLiteral("color: black;"));
}

// Reads all six states, lets ClickScaleToggle apply the click, and shows all six again, since one
// click may change other toggles too. Each group of three then becomes one stored mode.
void DesignerForm::ScButt_Click(int index) {
  UserForm* form = FormAt(formIndex_);
  if (!form || current_ < 0 || multi_ || index < 0 || index > 5) return;
  std::array<bool, 6> on{};
  for (int i = 0; i < 6; ++i) on[static_cast<size_t>(i)] = scButt_[static_cast<size_t>(i)]->property("Tag").toString() == QLatin1String("1");
  ClickScaleToggle(on, index);
  for (int i = 0; i < 6; ++i) ShowScaleToggle(i, on[static_cast<size_t>(i)]);
  FormElement& el = form->elements[static_cast<size_t>(current_)];
  el.valueB = ScaleModeFromToggles(on[0], on[1], on[2]);
  el.valueC = ScaleModeFromToggles(on[3], on[4], on[5]);
}

void DesignerForm::AlignCombo_Click(int code) {
  UserForm* form = FormAt(formIndex_);
  // Ignored while the panel is being filled and when the form or several elements are selected, so
  // the list can never write into an element the user does not see in it.
  if (panelLoading_ || !form || current_ < 0 || multi_ || code < 0 || code > 2) return;
  FormElement& el = form->elements[static_cast<size_t>(current_)];
  el.alignment = static_cast<int16_t>(code);
  host_->ReapplyElement(el.id);
}

void DesignerForm::posCombo_Click(int code) {
  // The preview follows the list even while the panel fills; only a choice is stored.
  ShowPlacementPreview();
  UserForm* form = FormAt(formIndex_);
  if (panelLoading_ || !form || current_ >= 0 || code < 0 || code > 2) return;
  form->layoutMode = static_cast<int16_t>(code);
}

// Gives a reference to the program's setting, so the menu can assign to it directly.
bool& DesignerForm::ShowInternalIds() { return ShowObjectIds(); }

// Runs for each key typed. An element's name goes into the form at once, whereas the form's name
// is shown in the tree and stored only by NameTxt_Finished.
void DesignerForm::NameTxt_Edited(const QString& text) {
  UserForm* form = FormAt(formIndex_);
  if (panelLoading_ || !form || multi_) return;
  nameEdited_ = true;
  if (current_ >= 0) {
    // An element's name is kept as typed; the control and the header follow each key.
    FormElement& el = form->elements[static_cast<size_t>(current_)];
    el.name = B(text);
    host_->ReapplyElement(el.id);
    frSetFormInfo();
    panel_->SetElPanelTitle();
    return;
  }
  // The form's name is made valid only when the edit ends (an empty box or a stray ";"
  // while typing is no reason for a message); the form's node shows what is typed, whichever
  // node the user last clicked.
  const QString key = QStringLiteral("form%1").arg(formIndex_);
  for (QTreeWidgetItemIterator it(formsList_); *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key) {
      (*it)->setText(0, text);
      break;
    }
  }
}

void DesignerForm::NameTxt_Finished() {
  UserForm* form = FormAt(formIndex_);
  if (!nameEdited_ || panelLoading_ || !form || multi_) return;
  // Cleared before the message box opens: the box takes the focus away, editingFinished can then
  // come a second time, and the same message would appear again.
  nameEdited_ = false;
  if (current_ >= 0) {
    // Problem 1 (name already in use) shows text 187/0 and problem 2 (a forbidden character) shows
    // 187/1. The name stays as typed in both cases.
    const int problem = ElementNameProblem(*form, current_, form->elements[static_cast<size_t>(current_)].name);
    if (problem > 0) ShowMessageBox(txtGet(187, problem - 1), kMbWarning);
    return;
  }
  // The corrected name can differ from what was typed, so it is written back into the box below,
  // with panelLoading_ set.
  form->name = FixObjectName(B(nameTxt_->text()));
  {
    QScopedValueRollback<bool> loading(panelLoading_, true);
    nameTxt_->setText(Q(form->name));
  }
  SetFormsList();
  frSetFormInfo();
  panel_->SetElPanelTitle();
}

void DesignerForm::ElementIdClick() {
  UserForm* form = FormAt(formIndex_);
  if (!form || multi_ || current_ < 0) return;
  const int32_t old = form->elements[static_cast<size_t>(current_)].id;
  const auto answer = AskText("Select New ID:", std::to_string(old), false);
  if (!answer) return;
  // An unchanged number, or an element that no longer exists, ends without a message.
  switch (ChangeElementId(formIndex_, current_, *answer)) {
    case IdChange::NotANumber: ShowMessageBox(txtGet(186, 0), kMbWarning); return;
    case IdChange::Taken: ShowMessageBox(txtGet(186, 1), kMbWarning); return;
    case IdChange::Changed: {
      const int32_t id = form->elements[static_cast<size_t>(current_)].id;
      ShowMessageBox(txtGet(186, 2), kMbInformation);
      // The surface finds its controls by element id, so the form has to be shown again under the
      // new id. The element is selected by that id too.
      RefreshAfterChange({id});
      return;
    }
    default: return;
  }
}

QImage DesignerForm::PlacementPreview() const {
  return DrawPlacementPreview(posCombo_->currentIndex(), editHelpPic_->size(), FormDemoPicture());
}

void DesignerForm::ShowPlacementPreview() { editHelpPic_->setPixmap(QPixmap::fromImage(PlacementPreview())); }

// Switches the part in sight and keeps the selection, unlike a click on a tab: the tab bar's
// signals are blocked, so its handler does not make the form current.
void DesignerForm::ShowPart(int part) {
  host_->SetFormPart(part);
  if (auto* tabs = findChild<QTabBar*>(QStringLiteral("FormsSwitch")); tabs && part < tabs->count()) {
    QSignalBlocker block(tabs);
    tabs->setCurrentIndex(part);
  }
  // The part list highlights the part in sight, the one its buttons then act on.
  if (auto* list = findChild<QListWidget*>(QStringLiteral("tabList(0)")); list && part >= 0 && part < list->count())
    list->setCurrentRow(part);
}

// The part the part buttons act on, which may differ from the one in sight after a part was
// renamed or moved. Without a highlighted line it is the part in sight.
int DesignerForm::SelectedPart() const {
  const auto* list = findChild<QListWidget*>(QStringLiteral("tabList(0)"));
  const int row = list ? list->currentRow() : -1;
  return row >= 0 ? row : host_->FormFormPart();
}

void DesignerForm::RefreshPartMenu() {
  partMenu_->clear();
  const UserForm* form = FormAt(formIndex_);
  const std::vector<int> sel = SelectedIndexes();
  partMenu_->setEnabled(form && !sel.empty());
  if (!form) return;
  // Ticked: the part of the current element; a multi-selection ticks nothing.
  const int32_t partId = !multi_ && current_ >= 0 ? form->elements[static_cast<size_t>(current_)].sheetId : -1;
  const int parts = std::min<int>(form->sheetCount, static_cast<int>(form->sheets.size()));
  // Entry 0 is "every part" and entry i is the part at position i - 1. A form with two parts
  // therefore gets three entries, and one without parts gets just the first.
  for (int i = 0; i <= parts; ++i) {
    const QString caption = i == 0 ? txtGet(184, 1) : Q(form->sheets[static_cast<size_t>(i - 1)].name);
    QAction* a = partMenu_->addAction(caption);
    a->setObjectName(QStringLiteral("mnuEpSheet(%1)").arg(i));
    a->setCheckable(true);
    a->setChecked(i == 0 ? partId == 0 : partId == form->sheets[static_cast<size_t>(i - 1)].id);
    connect(a, &QAction::triggered, this, [this, i] { mnuEpSheet_Click(i); });
  }
}

void DesignerForm::mnuEpSheet_Click(int index) {
  UserForm* form = FormAt(formIndex_);
  const std::vector<int> sel = SelectedIndexes();
  if (!form || sel.empty()) return;
  // Entry 0 becomes part -1, which PutElementsOnPart takes as every part; entry 2 becomes position
  // 1.
  if (!PutElementsOnPart(formIndex_, sel, index - 1)) return;
  std::vector<int32_t> ids;
  for (const int i : sel) ids.push_back(form->elements[static_cast<size_t>(i)].id);
  // On one part the surface goes with the elements, so they stay in sight and selected.
  if (index >= 1 && index - 1 != host_->FormFormPart()) {
    ShowPart(index - 1);
  }
  RefreshAfterChange(ids);
}

// Runs the buttons below the part list. Each branch changes the form first; then ShowForm rebuilds
// tabs and lists, and the part to show and the line to highlight are restored from show and keep.
// A cancelled question leaves before anything has changed.
void DesignerForm::PartCommand(const QString& key) {
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  // The buttons act on the highlighted line of the part list.
  const int part = SelectedPart();
  int show = host_->FormFormPart();
  int keep = -1;  // the line to leave highlighted when it is not the part in sight
  if (key == QLatin1String("add")) {
    const auto name = AskText(B(txtGet(499)), "Sheet " + std::to_string(form->nextSheetId), false);
    if (!name) return;
    show = AddFormPart(formIndex_, *name);
  } else if (key == QLatin1String("del")) {
    if (form->sheetCount == 1) {
      DeleteFormPart(formIndex_, part, false);  // refused with its message
      return;
    }
    const int answer = ShowMessageBox(txtGet(2655), kMbYesNoCancel + kMbQuestion);
    // Answer 6 (yes) deletes the part's elements along with it and 7 (no) keeps them on the form;
    // any other answer abandons the command.
    if (answer != 6 && answer != 7) return;
    if (!DeleteFormPart(formIndex_, part, answer == 6)) return;
    show = 0;
  } else if (key == QLatin1String("up") || key == QLatin1String("down")) {
    const int step = key == QLatin1String("up") ? -1 : 1;
    if (!MoveFormPart(formIndex_, part, step)) {
      QApplication::beep();
      return;
    }
    show = 0;
    keep = part + step;
  } else if (key == QLatin1String("name")) {
    if (part < 0 || part >= form->sheetCount) return;
    const auto name = AskText(B(txtGet(499)), form->sheets[static_cast<size_t>(part)].name, false);
    if (name) RenameFormPart(formIndex_, part, *name);
    keep = part;
  }
  ShowForm(formIndex_);
  if (show >= 0 && show < form->sheetCount) ShowPart(show);
  // A renamed or moved part keeps its line highlighted, whichever part is in sight.
  if (auto* list = findChild<QListWidget*>(QStringLiteral("tabList(0)")); list && keep >= 0 && keep < list->count())
    list->setCurrentRow(keep);
}

// Arms a kind so that the next click on the surface creates it. Pressing the armed button again
// only releases it; this is decided before MakeNoElPrepared, which clears armed_.
void DesignerForm::PressElementButton(const QString& key) {
  const bool release = armed_ == key;
  MakeNoElPrepared();
  if (release) return;
  armed_ = key;
  for (QToolButton* b : elementButtons_) b->setChecked(b->objectName() == key);
  layer_->setCursor(Qt::CrossCursor);
  QString caption;
  for (QToolButton* b : elementButtons_)
    if (b->objectName() == key) caption = b->text();
  placeHere_ = DrawPlaceHerePicture(PlaceHereRect().size(), caption, txtGet(178, 1));
  UpdateOverlay();
}

// The strip along the bottom of the surface, 10 pixels from the left, right and lower edges: a
// surface 400 pixels wide gives 380. Below 20 pixels the width stops at 0 instead of going
// negative.
QRect DesignerForm::PlaceHereRect() const {
  const QSize s = host_->Surface()->size();
  return QRect(10, s.height() - kPlaceHereHeight - 10, std::max(0, s.width() - 20), kPlaceHereHeight);
}

void DesignerForm::MakeNoElPrepared() {
  // Callers such as ShowForm, Esc and TryCreateEl may call this at any time; with nothing armed
  // the panel is not reloaded.
  if (armed_.isEmpty()) return;
  armed_.clear();
  for (QToolButton* b : elementButtons_) b->setChecked(false);
  layer_->unsetCursor();
  placeHere_ = QImage();
  UpdateOverlay();
  UpdatePanel();
}

// Answers whether the press was used up. False means no kind was armed and the press is an
// ordinary one; true holds even when the creation was refused or abandoned. The key is copied
// first because the kind is released before creating, so one press of a button makes at most one
// element.
bool DesignerForm::TryCreateEl(TwipsPoint at) {
  const QString key = armed_;
  MakeNoElPrepared();
  if (key.isEmpty()) return false;
  ElementButton b;
  if (!ElementButtonOfKey(key.toStdString(), b)) return true;
  const int index = CreateDesignEl(formIndex_, b.kind, at.x, at.y, b.quiet, b.subKind, ShownPartId());
  if (index >= 0) {
    // The form is fetched after the creation, and elements are reached by index each time, as
    // adding one can move the list in memory.
    UserForm& form = *FormAt(formIndex_);
    // Put near the form's edge, it is moved in whole: work mode would cut it off.
    KeepElementInsideForm(form, form.elements[static_cast<size_t>(index)]);
    const int32_t id = form.elements[static_cast<size_t>(index)].id;
    const bool grid = form.elements[static_cast<size_t>(index)].kind == kElRelatedGrid;
    RefreshAfterChange({id});
    // A new grid takes relation set 0: where another grid of the form already lists the
    // same form on it, the two would show each other's links.
    if (grid) panel_->CheckRelSet();
  }
  return true;
}

// The step after any change to the element list or to the look of elements: the host loads the
// form again, the part in sight is restored, and the flags get the list's new length. The
// selection is given by id because indexes may have moved; ids that no longer exist are left out,
// and an empty list selects the form.
void DesignerForm::RefreshAfterChange(const std::vector<int32_t>& selectIds) {
  const int part = host_->FormFormPart();
  const UserForm* form = FormAt(formIndex_);
  if (!form) return;
  host_->frSet(formIndex_);
  if (part > 0) host_->SetFormPart(part);
  gridLayer_->Redraw(grid_, form->width, form->height);
  multiFlags_.assign(form->elements.size(), false);
  std::vector<int> indexes;
  for (int32_t id : selectIds) {
    const int i = FindElementIndex(*form, id);
    if (i >= 0) indexes.push_back(i);
  }
  SelectDesignEls(indexes);
  ShowCurrentInSight();
}

void DesignerForm::ReshowMultiLook() {
  // The look of the ticked elements changed: the form is shown again with the selection
  // as it was, its list included; the entries taken out of it stay there, unticked.
  const UserForm* form = FormAt(formIndex_);
  if (!form) return;
  // The list is noted as ids, since RefreshAfterChange empties and refills it with everything
  // ticked.
  std::vector<int32_t> listed;
  std::set<int32_t> unticked;
  for (int k = 0; k < msList_->count(); ++k) {
    const int i = msList_->item(k)->data(Qt::UserRole).toInt();
    if (i < 0 || i >= static_cast<int>(form->elements.size())) continue;
    const int32_t id = form->elements[static_cast<size_t>(i)].id;
    listed.push_back(id);
    if (!msList_->item(k)->isSelected()) unticked.insert(id);
  }
  // The frame keeps its place and size, also when an unticked member stayed behind a move.
  const TwipsRect frame = multiFrame_;
  const SelectionBounds bounds = multiBounds_;
  RefreshAfterChange(listed);
  // Fewer than two elements were found again, so the selection is a single one and has no frame or
  // ticks to restore.
  if (!multi_) return;
  multiFrame_ = frame;
  multiBounds_ = bounds;
  UpdateOverlay();
  if (unticked.empty()) return;
  {
    QScopedValueRollback<bool> filling(msListFilling_, true);
    for (int k = 0; k < msList_->count(); ++k) {
      const int i = msList_->item(k)->data(Qt::UserRole).toInt();
      if (i >= 0 && i < static_cast<int>(form->elements.size()) && unticked.count(form->elements[static_cast<size_t>(i)].id))
        msList_->item(k)->setSelected(false);
    }
  }
  // The signals were ignored while the ticks were removed, so the flags are brought up to date by
  // hand.
  msListClick();
}

void DesignerForm::ShowCurrentInSight() {
  // Never during a press: the surface must not move under the pointer.
  const TwipsRect r = multi_ ? multiFrame_ : current_ >= 0 ? ElementRect(current_) : TwipsRect{};
  if (multi_ || current_ >= 0) host_->EnsureVisible(ui::twipsRect(r.left, r.top, r.width, r.height));
}

// Replaces the clipboard's whole content; the update then enables paste.
void DesignerForm::CopySelectedEls() {
  Clipboard() = CopyDesignEls(formIndex_, SelectedIndexes());
  UpdateEditCommands();
}

// The elements are noted beforehand and looked up by id each time, because every deletion shifts
// those behind it: with 2 and 5 selected, the second one lies at 4 once the first is gone.
// DeleteFormEl may refuse one, which then stays while the rest are still tried. Afterwards the
// form is current.
void DesignerForm::DeleteSelectedEls() {
  const std::vector<FormElement> doomed = CopyDesignEls(formIndex_, SelectedIndexes());
  for (const FormElement& el : doomed) {
    const UserForm* form = FormAt(formIndex_);
    const int i = form ? FindElementIndex(*form, el.id) : -1;
    if (i >= 0) DeleteFormEl(formIndex_, i);
  }
  RefreshAfterChange({});
}

void DesignerForm::PasteDesignEls() {
  if (Clipboard().empty()) return;
  // The qualifier is needed: the member function has the same name and would hide the function of
  // the design model.
  const std::vector<int32_t> ids = designer::PasteDesignEls(formIndex_, Clipboard(), ShownPartId());
  RefreshAfterChange(ids);
}

// The common entry for bar buttons and menu entries. The element commands return at once; the form
// commands set show to the index to display, and -1 (refused or unknown key) leaves the window as
// it is.
void DesignerForm::EditorCommand(const QString& key) {
  if (key == QLatin1String("copy")) return CopySelectedEls();
  if (key == QLatin1String("cut")) {
    // Copying comes first, as the selection is gone after the deletion. An element that may not be
    // deleted is still on the clipboard.
    CopySelectedEls();
    return DeleteSelectedEls();
  }
  if (key == QLatin1String("paste")) return PasteDesignEls();
  if (key == QLatin1String("del")) return DeleteSelectedEls();
  if (key == QLatin1String("fprop")) return SelectDesignEl(-1);
  int show = -1;
  if (key == QLatin1String("fnew")) {
    // The new-form wizard offers the template forms too; it shows the form it made here.
    if (CHosts().createWizardWindow) {
      ShowWizard(4, std::string(), std::string());
      return;
    }
    const auto name = AskText(B(txtGet(75, 1).remove(QStringLiteral("..."))), std::string(), false);
    if (!name) return;
    show = CreateNewForm(*name);
  } else if (key == QLatin1String("fclone")) {
    show = CloneForm(formIndex_);
  } else if (key == QLatin1String("fdel")) {
    show = DeleteForm(formIndex_);
  } else if (key == QLatin1String("fup") || key == QLatin1String("fdown")) {
    show = MoveForm(formIndex_, key == QLatin1String("fup") ? -1 : 1);
    if (show < 0) QApplication::beep();
  }
  if (show < 0) return;
  // The window shows the form at its new index, so nothing maps elements through a
  // stale index afterwards.
  ShowForm(show);
  SetFormsList();
}

// Takes over grid values from any source, with the steps clamped, and repaints. It sets the menu's
// tick itself, because Ctrl+G can also arrive through keyPressEvent, which does not touch the
// action. The settings are not written here; ToggleGrid stores whether the grid shows.
void DesignerForm::SetGrid(const DesignGrid& grid) {
  grid_ = {grid.on, ClampGridStep(grid.stepX), ClampGridStep(grid.stepY)};
  if (const UserForm* form = FormAt(formIndex_)) gridLayer_->Redraw(grid_, form->width, form->height);
  gridAction_->setChecked(grid_.on);
}

void DesignerForm::ToggleGrid() {
  DesignGrid g = grid_;
  g.on = !g.on;
  SetGrid(g);
  Settings().DesignGridShown = g.on;
}

// Stores the rectangle in twips and moves the control on the surface, if there is one, to match.
// It neither limits the position nor redraws the overlay: callers do both.
void DesignerForm::ApplyElementRect(int i, const TwipsRect& r) {
  UserForm* form = FormAt(formIndex_);
  if (!form || i < 0 || i >= static_cast<int>(form->elements.size())) return;
  FormElement& el = form->elements[static_cast<size_t>(i)];
  el.left = r.left;
  el.top = r.top;
  el.width = r.width;
  el.height = r.height;
  if (QWidget* w = host_->ElementControl(el.id)) w->setGeometry(ui::twipsRect(r.left, r.top, r.width, r.height));
}

// Changes the form's size and the surface with it. The grid is not repainted here, so the caller
// has to redraw it for the new size.
void DesignerForm::ApplySurfaceSize(int32_t width, int32_t height) {
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  form->width = width;
  form->height = height;
  host_->Surface()->resize(ui::twipsRect(0, 0, width, height).size());
  host_->Relayout();
}

void DesignerForm::AlignSelectedEls(const std::string& key) {
  if (!multi_) return;
  for (size_t i = 0; i < multiFlags_.size(); ++i)
    if (multiFlags_[i]) ApplyElementRect(static_cast<int>(i), AlignRect(key, ElementRect(static_cast<int>(i)), multiBounds_, ui::kTwipsPerPixelX));
  UpdateOverlay();
}

// Moves or resizes by the keyboard whatever is selected. Several elements can be moved but not
// resized; the form can be resized but not moved.
void DesignerForm::Nudge(int dx, int dy, bool resize) {
  if (multi_) {
    if (resize) return;
    // The step is worked out once for the frame and the resulting offset is given to every ticked
    // element. Snapping each one by itself would change their distances: if the frame goes from
    // 300 to 400, an element at 330 goes to 430.
    const TwipsRect moved = NudgeRect(multiFrame_, dx, dy, false, grid_, ui::kTwipsPerPixelX);
    const int32_t mx = moved.left - multiFrame_.left, my = moved.top - multiFrame_.top;
    for (size_t i = 0; i < multiFlags_.size(); ++i) {
      if (!multiFlags_[i]) continue;
      TwipsRect r = ElementRect(static_cast<int>(i));
      r.left += mx;
      r.top += my;
      ApplyElementRect(static_cast<int>(i), r);
    }
    multiFrame_ = moved;
    // The bounds travel with the frame, so a later alignment uses the group's new place.
    multiBounds_.left += mx, multiBounds_.right += mx, multiBounds_.top += my, multiBounds_.bottom += my;
  } else if (current_ >= 0) {
    const UserForm* form = FormAt(formIndex_);
    TwipsRect r = NudgeRect(ElementRect(current_), dx, dy, resize, grid_, ui::kTwipsPerPixelX);
    // Only the position is limited to the form here; width and height stay as NudgeRect gave them.
    const TwipsPoint p = LimitMove({r.left, r.top}, r.width, r.height, form->width, form->height);
    r.left = p.x;
    r.top = p.y;
    ApplyElementRect(current_, r);
  } else if (resize) {
    const TwipsRect r = NudgeRect(CurrentRect(), dx, dy, true, grid_, ui::kTwipsPerPixelX);
    ApplySurfaceSize(r.width, r.height);
    if (const UserForm* form = FormAt(formIndex_)) gridLayer_->Redraw(grid_, form->width, form->height);
  }
  ShowCurrentInSight();
  UpdatePanel();
  UpdateOverlay();
}

void DesignerForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc releases an armed kind; it never closes the designer.
    MakeNoElPrepared();
    // The event must not reach QDialog, which closes a dialog on Esc.
    return;
  }
  if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_G) return ToggleGrid();
  QDialog::keyPressEvent(event);
}

void DesignerForm::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

void DesignerForm::mousePressEvent(QMouseEvent* event) {
  // A press on the window's own background, outside every control, makes the form current.
  SelectDesignEl(-1);
  QDialog::mousePressEvent(event);
}

bool DesignerForm::SurfaceFocused() const {
  // For a window this is the child that last had the focus, and it stays so while a menu is open.
  // That is how a command picked from the menu can tell whether the user was on the surface or in
  // a text box.
  const QWidget* f = focusWidget();
  return f && (f == layer_ || f == msList_ || host_->isAncestorOf(f));
}

void DesignerForm::closeEvent(QCloseEvent* event) {
  // Ends a drag cut short by closing, so that the window does not still hold it when shown again.
  drag_ = Drag::None;
  QDialog::closeEvent(event);
}

}  // namespace qen::designer
