// The form host: laying a form out, dressing its controls, showing a record's values and
// the elements' access rules.
#include "app/runforms/form_host.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <string>

#include "app/commands/dialog_protocol.h"
#include "app/core/control_helpers.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/formula/builtin_functions.h"
#include "app/core/conversions/number_text.h"
#include "app/runforms/element_logic.h"
#include "app/runforms/form_widgets.h"
#include "app/runforms/runform_hosts.h"
#include "app/sheets/sheet_grid.h"
#include "controls/image/glimmet.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/image_list.h"
#include "platform/ui/action_button.h"
#include "platform/ui/colour.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"
#include "platform/ui/window_hooks.h"

namespace qen::runforms {

// The one instance is built on the first call and handed out by reference, so a hook set through
// it, such as runActionString, is seen by every later caller. Hooks may stay unset; ShowRecord
// tests for that before it calls one.
RunFormHosts& FormHosts() {
  static RunFormHosts hosts;
  return hosts;
}

namespace form_host_detail {

const char* const kArrayNames[kElementKinds] = {"SomeImage", "SomeLabel", "SomeText", "SomeButt", "SomeCombo",
                                                "SomeFlag",  "SomeTextM", "SomeP",    "SomeRB",   "SomeMR2",
                                                "SomeAT",    "SomeGr",    "SomeStIm"};

// One pixel at least, so that an element of no size can still be found on the form.
QRect TwipsRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  const QRect r = ui::twipsRect(left, top, width, height);
  // The position is kept and the size alone is raised: an element of width 0 becomes 1 pixel wide
  // at the same left edge.
  return QRect(r.topLeft(), QSize(std::max(r.width(), 1), std::max(r.height(), 1)));
}

// The colours go into several palette roles at once because the kinds of control paint from
// different ones: a label from Window, a text box from Base, a button from Button. A transparent
// control still gets its back colour in the palette; it just no longer fills its rectangle with
// it.
void SetColours(QWidget* w, int32_t back, int32_t fore, bool transparent) {
  QPalette pal = w->palette();
  const QColor b = ui::toQColor(back), f = ui::toQColor(fore);
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, b);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, f);
  w->setPalette(pal);
  w->setAutoFillBackground(!transparent);
}

Qt::Alignment TextAlignment(int16_t code) {
  switch (code) {
    case 1:
      return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Each side of a surface stays within what a picture can hold.
constexpr int kMaxSurfacePixels = 32767;

// A fraction is cut off by the cast. Callers whose default differs from what an empty text yields,
// such as those for "imsize", "tlimit" and "gr_shape", read the text themselves and test it for
// empty first.
int NumberOf(const FormElement& el, const char* key) { return static_cast<int>(ccTextToNumber(ParGet(el.props, key))); }

}  // namespace form_host_detail

using namespace form_host_detail;

// The surface lies inside a viewport that clips it, and scrolling means moving the surface within
// that viewport. The surface stays hidden until frSet has laid out a form.
FormHost::FormHost(bool mainWindow, QWidget* parent) : QWidget(parent), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("FormHost"));
  viewport_ = new QWidget(this);
  viewport_->setObjectName(QStringLiteral("BackPic"));
  surface_ = new FormSurface(viewport_);
  surface_->setObjectName(QStringLiteral("MainPic"));
  surface_->hide();
  hScroll_ = new QScrollBar(Qt::Horizontal, this);
  hScroll_->setObjectName(QStringLiteral("HScroll1"));
  vScroll_ = new QScrollBar(Qt::Vertical, this);
  vScroll_->setObjectName(QStringLiteral("VScroll1"));
  // LayoutArea reads the bar values and moves the surface accordingly. It also sets the bar
  // ranges, which can clamp a value and so call it again from within; the inner pass finds the
  // same sizes, sets the same ranges and comes to rest.
  connect(hScroll_, &QScrollBar::valueChanged, this, [this] { LayoutArea(); });
  connect(vScroll_, &QScrollBar::valueChanged, this, [this] { LayoutArea(); });
  hScroll_->hide();
  vScroll_->hide();
  elementHooks_ = new ui::ElementHooks(this);
  // The elements' pop-up menu is made when it is first needed.
}

// The controls are children of the surface, so QWidget's destructor deletes them after this body
// has run and after the members of this class are gone.
FormHost::~FormHost() {
  // Events of controls being destroyed must not reach the element handlers.
  for (auto& kind : controls_)
    for (QWidget* w : kind) w->removeEventFilter(this);
}

// Form indexes count from 0 while the table is read one place further on: index 0 is entry 1. The
// entry is looked up anew on each call, and null means that no valid form is set.
const UserForm* FormHost::Form() const {
  if (formIndex_ < 0 || formIndex_ >= Eng().HeadData.formCount || formIndex_ >= kMaxForms) return nullptr;
  return &Eng().FormTable[static_cast<size_t>(formIndex_) + 1];
}

const FormElement* FormHost::ElementAt(int elementIndex) const {
  const UserForm* form = Form();
  if (!form || elementIndex < 0 || elementIndex >= static_cast<int>(form->elements.size())) return nullptr;
  return &form->elements[static_cast<size_t>(elementIndex)];
}

// Searches in list order, so the first element wins if an id occurs twice. The answer is -1
// without a form or a match.
int FormHost::ElementIndexOf(int32_t elementId) const {
  const UserForm* form = Form();
  if (!form) return -1;
  for (size_t i = 0; i < form->elements.size(); ++i)
    if (form->elements[i].id == elementId) return static_cast<int>(i);
  return -1;
}

// The way back from a control to its element, the inverse of placed_. A surplus control left over
// from a larger form lies beyond the end of elementOf_ and gives -1.
int FormHost::ElementOfControl(int kind, int control) const {
  if (kind < 0 || kind >= kElementKinds || control < 0 || control >= static_cast<int>(elementOf_[kind].size())) return -1;
  return elementOf_[kind][static_cast<size_t>(control)];
}

// Goes from id to element index, then through placed_ to the control. The size of placed_ is
// tested as well, because it was set by the last frSet and the form may have gained elements
// since.
QWidget* FormHost::ElementControl(int32_t elementId) const {
  const int i = ElementIndexOf(elementId);
  if (i < 0 || i >= static_cast<int>(placed_.size()) || placed_[i].kind < 0) return nullptr;
  return KindControl(placed_[i].kind, placed_[i].control);
}

QWidget* FormHost::KindControl(int kind, int index) const {
  if (kind < 0 || kind >= kElementKinds || index < 0 || index >= static_cast<int>(controls_[kind].size())) return nullptr;
  return controls_[kind][static_cast<size_t>(index)];
}

// Counts the controls made so far, including the hidden ones that the present form does not use.
int FormHost::KindControlCount(int kind) const {
  return kind >= 0 && kind < kElementKinds ? static_cast<int>(controls_[kind].size()) : 0;
}

int32_t FormHost::FormRecordId() const { return record_ ? record_->id : -1; }

// Makes one more member of a kind's control array. frSet appends the result at the position given
// as index, so the name and the hook number set here match the place in controls_.
QWidget* FormHost::MakeControl(int kind, int index) {
  QWidget* w = nullptr;
  switch (kind) {
    case kElPicture:
    case kElImage:
      w = new glimmet::Glimmet(surface_);
      break;
    case kElLabel:
      w = new ui::Label(QString(), surface_);
      // In the main window a label takes no input of its own: a press acts on the form
      // surface below it (the right button opens the record menu there).
      if (mainWindow_) w->setAttribute(Qt::WA_TransparentForMouseEvents);
      break;
    case kElText:
    case kElActionText:
      w = new ui::TextBox(surface_);
      break;
    case kElButton:
      w = new ButtonElement(surface_);
      break;
    case kElCombo:
      w = new ui::ComboBox(surface_);
      break;
    case kElCheck:
      w = new ui::CheckBox(QString(), surface_);
      break;
    case kElMultiLine:
      w = new QPlainTextEdit(surface_);
      break;
    case kElList: {
      auto* list = new ui::ListBox(surface_);
      list->setSelectionMode(QAbstractItemView::MultiSelection);
      w = list;
      break;
    }
    case kElActionButton:
      w = new ui::ActionButton(surface_);
      w->setFocusPolicy(Qt::StrongFocus);
      break;
    case kElRelatedGrid:
      w = new ui::RecordGrid(surface_);
      break;
    case kElShape:
      w = new ShapeElement(surface_);
      break;
    default:
      return nullptr;
  }
  // Kind 2 with index 0 is named "SomeText(0)". The lookup is within the array because an unknown
  // kind has already returned above.
  w->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(kArrayNames[kind])).arg(index));
  HookControl(w, kind, index);
  // A right click in a text box offers no toolkit Cut/Copy/Paste menu, here or in the designer.
  if (kind == kElText) elementHooks_->Hook(w, index);
  // The offsets keep the hook numbers of the three text kinds apart: text box 2 is hooked as 2,
  // multi-line box 2 as 10002 and action text 2 as 30002. This holds while a kind has fewer
  // controls than the gap to the next offset.
  if (kind == kElMultiLine) elementHooks_->Hook(w, 10000 + index);
  if (kind == kElActionText) elementHooks_->Hook(w, 30000 + index);
  // A control first needed while designing has missed the pass in setDesignMode, so it is switched
  // here.
  if (designMode_) DesignControl(w);
  ++controlsMade_;
  return w;
}

void FormHost::DesignControl(QWidget* w) {
  w->setAttribute(Qt::WA_TransparentForMouseEvents, designMode_);
  w->setFocusPolicy(designMode_ ? Qt::NoFocus : w->property("runFocus").isValid()
                                                    ? static_cast<Qt::FocusPolicy>(w->property("runFocus").toInt())
                                                    : w->focusPolicy());
  for (QWidget* child : w->findChildren<QWidget*>()) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents, designMode_);
    if (designMode_) child->setFocusPolicy(Qt::NoFocus);
  }
}

void FormHost::setDesignMode(bool on) {
  // A repeated call must stop here: with the mode already on, the loop below would store NoFocus
  // over the focus policies remembered for run time.
  if (on == designMode_) return;
  // The policies are stored before DesignControl runs, since that replaces them with NoFocus.
  for (auto& kind : controls_)
    for (QWidget* w : kind)
      if (on) w->setProperty("runFocus", static_cast<int>(w->focusPolicy()));
  designMode_ = on;
  for (auto& kind : controls_)
    for (QWidget* w : kind) DesignControl(w);
  // The next showing lays the form out anew for the mode.
  shownFormId_ = 0;
}

// Lays out a form in a fixed order: match the controls to the elements, size and dress the
// surface, correct stray positions, dress each control, then set tab order, stacking and scroll
// position. An index without a form hides the surface and leaves the host on index -1.
void FormHost::frSet(int32_t formIndex) {
  const int32_t previousIndex = formIndex_;
  const int32_t previousFormId = shownFormId_;
  formIndex_ = formIndex;
  const UserForm* form = Form();
  if (!form) {
    formIndex_ = -1;
    surface_->hide();
    return;
  }
  ++layoutCount_;
  shownFormId_ = form->id;
  // The same form shown again stays on its part while that part still exists.
  if (formIndex != previousIndex || form->id != previousFormId || formPart_ >= form->sheetCount) formPart_ = 0;
  ActiveFormHost() = this;
  // The flag is raised while the program itself fills the controls, and the former value comes
  // back on leaving the scope. The nested scopes in frSetEl therefore restore true, not false, and
  // the muting lasts to the end of this method.
  QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
  const int n = static_cast<int>(form->elements.size());
  // placed_ and elementOf_ are rebuilt together, as they are inverses of each other. For the
  // elements text, label, text, placed_ becomes (text, 0), (label, 0), (text, 1) and the text
  // kind's elementOf_ list becomes 0, 2.
  placed_.assign(static_cast<size_t>(n), Placed{});
  pendingTag_.assign(static_cast<size_t>(n), std::string());
  for (auto& list : elementOf_) list.clear();
  // One pass: every element gets the next member of its kind's array; unknown kinds are
  // skipped (a damaged element is never given a control).
  for (int i = 0; i < n; ++i) {
    const int kind = form->elements[static_cast<size_t>(i)].kind;
    if (kind < 0 || kind >= kElementKinds) continue;
    const int index = static_cast<int>(elementOf_[kind].size());
    elementOf_[kind].push_back(i);
    placed_[static_cast<size_t>(i)] = {kind, index};
    // Controls are shared by successive forms. After a form with 5 text boxes, one with 2 makes no
    // new ones and the loop below hides the other 3; because of this reuse frSetEl must reset what
    // an earlier element may have left behind.
    if (index >= static_cast<int>(controls_[kind].size())) controls_[kind].push_back(MakeControl(kind, index));
  }
  // Surplus members are hidden, never removed.
  for (int kind = 0; kind < kElementKinds; ++kind) {
    for (size_t k = elementOf_[kind].size(); k < controls_[kind].size(); ++k) controls_[kind][k]->hide();
  }
  // A surface is never larger than a picture can be; a form beyond that keeps its
  // elements but is cut off (the size is decided up front, never by trial).
  const QSize size = TwipsRect(0, 0, form->width, form->height).size();
  surface_->resize(std::min(size.width(), kMaxSurfacePixels), std::min(size.height(), kMaxSurfacePixels));
  if (size.width() > kMaxSurfacePixels || size.height() > kMaxSurfacePixels)
    ShowMessageBox(FillPlaceholder(txtGet(611), ControlText(this, form->name)), kMbWarning);
  FormSurface::Look look;
  look.backColour = form->backColor;
  look.systemColour = form->backgroundFlag;
  look.frameAndShadow = form->layoutMode != 2;
  look.border = form->backgroundMode;
  look.shadow = form->pictureMode;
  look.behind = palette().color(QPalette::Window);
  // The picture is left out when the form uses the system colour. If no bytes come back, the look
  // keeps its empty picture and the back colour remains.
  if (!form->backgroundPicture.empty() && !form->backgroundFlag) {
    // A name not in the library gives its first picture.
    const int32_t id = Eng().neGetPictureIdByName(form->backgroundPicture);
    const std::vector<uint8_t> bytes =
        Eng().neReadFileValueBytes("file_id" + std::string(1, kPropSep) + std::to_string(id));
    if (!bytes.empty()) look.picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  }
  static_cast<FormSurface*>(surface_)->setLook(look);
  // Stray elements are pulled back onto the form; the correction stays in the form.
  UserForm& editable = Eng().FormTable[static_cast<size_t>(formIndex_) + 1];
  for (int i = 0; i < n; ++i) {
    FormElement& el = editable.elements[static_cast<size_t>(i)];
    // On a form 5000 twips wide, an element at 6000 moves to 4900, so that its first 100 twips lie
    // on the form.
    if (el.left > form->width) el.left = form->width - 100;
    // The sum is taken in 64 bits so that extreme stored values cannot overflow. An element at
    // -900 with width 500 ends at -400, off the form; it moves to 100 - 500 = -400 and then ends
    // at 100.
    if (static_cast<int64_t>(el.left) + el.width < 0) el.left = 100 - el.width;
    if (el.top > form->height) el.top = form->height - 100;
    if (static_cast<int64_t>(el.top) + el.height < 0) el.top = 100 - el.height;
  }
  // The positions have to be corrected by now, because each control takes its geometry from its
  // element here.
  for (int i = 0; i < n; ++i) frSetEl(i);
  frSetTabOrder();
  // Static images lie behind everything else.
  for (size_t k = 0; k < elementOf_[kElImage].size(); ++k) controls_[kElImage][k]->lower();
  for (size_t k = 0; k < elementOf_[kElShape].size(); ++k) controls_[kElShape][k]->lower();
  surface_->show();
  // Comes last because it needs the surface's final design size; for a scaled form it also
  // replaces the designed positions that frSetEl has just given the controls.
  LayoutArea();
}

// Fetches the form itself instead of using Form(), because SettleTabOrder may rewrite the
// elements' "tabo" numbers and needs a form it can change.
void FormHost::frSetTabOrder() {
  UserForm* form = formIndex_ >= 0 && formIndex_ < Eng().HeadData.formCount && formIndex_ < kMaxForms
                       ? &Eng().FormTable[static_cast<size_t>(formIndex_) + 1]
                       : nullptr;
  if (!form) return;
  QWidget* previous = nullptr;
  for (int i : SettleTabOrder(*form)) {
    if (i >= static_cast<int>(placed_.size()) || placed_[static_cast<size_t>(i)].kind < 0) continue;
    QWidget* w = KindControl(placed_[static_cast<size_t>(i)].kind, placed_[static_cast<size_t>(i)].control);
    // Qt places the second widget directly after the first, so the chain has to be linked in
    // ascending order. An element without a control is passed over and the next one is joined to
    // the last that had one.
    if (previous && w) QWidget::setTabOrder(previous, w);
    if (w) previous = w;
  }
}

// Picks the lowest "tabo" number among the elements of the shown part and those that belong to
// every part. On equal numbers the earlier element wins: 3, 1, 1 gives index 1. Numbers of 32000
// and above are not considered.
void FormHost::FocusFirstElement() {
  const UserForm* form = Form();
  if (!form) return;
  int best = -1;
  int32_t bestNumber = 32000;
  const int32_t partId = formPart_ >= 0 && formPart_ < static_cast<int>(form->sheets.size()) && form->sheetCount > 0
                             ? form->sheets[static_cast<size_t>(formPart_)].id
                             : 0;
  for (int i = 0; i < static_cast<int>(form->elements.size()); ++i) {
    const FormElement& el = form->elements[static_cast<size_t>(i)];
    // Shapes and static images cannot take the focus either.
    if (el.kind == kElLabel || el.kind == kElShape || el.kind == kElImage || (el.sheetId != 0 && form->sheetCount > 0 && el.sheetId != partId)) continue;
    const int32_t number = static_cast<int32_t>(ccTextToNumber(ParGet(el.props, "tabo")));
    if (number < bestNumber) {
      bestNumber = number;
      best = i;
    }
  }
  // With no candidate the first element is tried; on a form without elements the size test below
  // ends the method.
  if (best < 0) best = 0;
  if (best < static_cast<int>(placed_.size())) {
    SafeSetFocus(KindControl(placed_[static_cast<size_t>(best)].kind, placed_[static_cast<size_t>(best)].control));
  }
}

// Dresses the control again without showing the record's value: a text box, for one, holds its
// name afterwards until frShowElValue runs for it. An unknown id is ignored.
void FormHost::ReapplyElement(int32_t elementId) {
  const int index = ElementIndexOf(elementId);
  if (index >= 0) frSetEl(index);
}

// Gives one control everything that comes from the form's design; record values are shown
// separately by frShowElValue. placed_ is indexed without a test of its size, so frSet must have
// run for the form with its present number of elements.
void FormHost::frSetEl(int elementIndex) {
  const FormElement* elp = ElementAt(elementIndex);
  if (!elp || placed_[static_cast<size_t>(elementIndex)].kind < 0) return;
  const FormElement& el = *elp;
  const Placed p = placed_[static_cast<size_t>(elementIndex)];
  QWidget* w = KindControl(p.kind, p.control);
  if (!w) return;
  QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
  // This is the designed place. On a form scaled to its window, PlaceElements moves the control
  // again when the layout pass runs.
  w->setGeometry(TwipsRect(el.left, el.top, el.width, el.height));
  frSetElVisible(elementIndex);
  w->setToolTip(platform::codepage::Q(TrimBlanks(ParGet(el.props, "tip"))));
  ApplyFontSpec(el.font, w);
  const QString name = ControlText(w, el.name);
  switch (el.kind) {
    case kElImage: {
      auto* g = static_cast<glimmet::Glimmet*>(w);
      g->setStretch(true);
      g->setBorderStyle(el.borderStyle ? 1 : 0);
      g->setBackColor(el.backColor);
      const std::string key = ParGet(el.props, "stim_pic");
      if (!key.empty()) {
        const int32_t id = Eng().neGetPictureIdByName(key);
        const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes("file_id" + std::string(1, kPropSep) + std::to_string(id));
        QImage image;
        if (!bytes.empty() && image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) g->setPicture(image);
      }
      break;
    }
    case kElPicture: {
      auto* g = static_cast<glimmet::Glimmet*>(w);
      g->setBorderStyle(el.borderStyle ? 1 : 0);
      const std::string size = ParGet(el.props, "imsize");
      // An empty "imsize" and the number 1 both stretch the picture to the control; any other
      // number turns stretching off.
      g->setStretch(size.empty() || ccTextToNumber(size) == 1);
      g->SwitchMode(0);
      g->setCanFocused(1);
      g->setBackColor(el.backColor);
      break;
    }
    case kElLabel: {
      auto* l = static_cast<ui::Label*>(w);
      SetControlBorder(l, el.borderStyle);
      // TextAlignment includes vertical centring in each answer, so that bit is taken out before
      // the top alignment goes in: code 2 becomes horizontally centred at the top.
      l->setAlignment((TextAlignment(el.alignment) & ~Qt::AlignVCenter) | Qt::AlignTop);
      // The name is the first line and the longer text starts on the second. As the label is
      // aligned to the top, an empty second line does not shift the name.
      l->setCaption(name + QStringLiteral("\n") + ControlText(w, ParGet(el.props, "mlinetext")));
      SetColours(l, el.backColor, el.foreColor, el.transparent);
      break;
    }
    case kElText: {
      auto* t = static_cast<ui::TextBox*>(w);
      SetColours(t, el.backColor, el.foreColor, false);
      t->setFrame(el.borderStyle != 0);
      t->setAlignment(TextAlignment(el.alignment));
      t->setEchoMode(NumberOf(el, "ttype") == 1 ? QLineEdit::Password : QLineEdit::Normal);
      // The name is a placeholder: in design mode it stays, and at run time ShowRecord puts the
      // values in after the layout. That is why the design-mode block at the end has no case for
      // text boxes.
      t->setText(name);
      break;
    }
    case kElMultiLine: {
      auto* m = static_cast<QPlainTextEdit*>(w);
      m->setFrameShape(el.borderStyle ? QFrame::StyledPanel : QFrame::NoFrame);
      SetColours(m, el.backColor, el.foreColor, false);
      const std::string limit = ParGet(el.props, "tlimit");
      // QPlainTextEdit has no length limit of its own, so the limit is stored as a property for
      // other code to apply; setting it here does not restrict typing.
      m->setProperty("MaxLength", limit.empty() ? 32767 : static_cast<int>(ccTextToNumber(limit)));
      break;
    }
    case kElCombo: {
      SetColours(w, el.backColor, el.foreColor, false);
      // A combo box based on another one is not filled here, since its entries depend on a base
      // value that is not known while the form is dressed.
      if (ParGetNum(el.props, "base_on") == 0) {
        auto* c = static_cast<ui::ComboBox*>(w);
        const int remembered = c->ListIndex();
        FillComboList(elementIndex, static_cast<int16_t>(ccTextToNumber(ParGet(el.props, "combo_sort"))), kNoBaseOnCombo);
        // The selection is restored by position, not by text. A remembered -1 also passes the
        // test, so a box without a selection stays without one; a position beyond a shortened list
        // is dropped.
        if (remembered < c->ListCount()) c->setListIndex(remembered);
      }
      break;
    }
    case kElCheck: {
      auto* c = static_cast<ui::CheckBox*>(w);
      // Right-to-left layout puts the box to the right of its caption.
      c->setLayoutDirection(NumberOf(el, "boxalign") == 1 ? Qt::RightToLeft : Qt::LeftToRight);
      c->setText(name);
      c->setAppearance(NumberOf(el, "fstyle") == 0 ? 0 : 1);
      // In the form's own colour, which the designer gives every new check box, it shows
      // the form beneath it: the background picture, a shape it lies on, or the system
      // colour the form may use instead. A colour of its own fills its rectangle.
      const UserForm* form = Form();
      SetColours(c, el.backColor, el.foreColor, el.transparent || (form && el.backColor == form->backColor));
      // The box itself stays in the window colour, as the user knows it from every window.
      QPalette box = c->palette();
      // Must follow SetColours, which has just set Base to the element's own colour.
      box.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
      c->setPalette(box);
      break;
    }
    case kElButton: {
      auto* b = static_cast<ButtonElement*>(w);
      b->setBorder(el.borderStyle);
      b->setColours(el.backColor, el.foreColor);
      b->setAlignmentCode(el.alignment);
      b->setCursor(NumberOf(el, "doing") == 4 ? Qt::ArrowCursor : Qt::PointingHandCursor);
      break;
    }
    case kElRelatedGrid:
      // The element's property string is the grid's table sheet: columns, formula
      // columns, look, sort order and grouping.
      tsSet(*static_cast<ui::RecordGrid*>(w), RelatedGridSheet(el));
      break;
    case kElList: {
      auto* l = static_cast<ui::ListBox*>(w);
      SetColours(l, el.backColor, el.foreColor, false);
      // The list's key counts the other way round from the check box's: 1 is the flat look.
      l->setAppearance(NumberOf(el, "fstyle") == 1 ? 0 : 1);
      // The control may still hold the entries of an earlier form or dressing, and AddItem would
      // append to them.
      l->Clear();
      for (const std::string& entry : SplitListText(ParGet(el.props, "liststr"))) l->AddItem(ControlText(l, entry));
      break;
    }
    case kElActionButton: {
      auto* b = static_cast<ui::ActionButton*>(w);
      b->setBackColor(el.backColor);
      b->setForeColor(el.foreColor);
      b->setCaption(ParGetNum(el.props, "hide_caption") != 0 ? QString() : name);
      // The icon chosen for the button stands beside its caption, or alone without one.
      const std::string icon = ParGet(el.props, "ico");
      if (icon.empty()) {
        // Takes away an icon that the reused control may have from another element.
        b->setPicture(QPixmap());
      } else {
        // The icon has to be in the list before its pixmap is asked for on the next line.
        EnsureIconInList(icon);
        b->setPicture(ProgramIconList().pixmap(platform::codepage::Current().ToQString(icon)));
      }
      break;
    }
    case kElActionText: {
      auto* t = static_cast<ui::TextBox*>(w);
      SetColours(t, el.backColor, el.foreColor, false);
      t->setFrame(el.borderStyle != 0);
      t->setAlignment(TextAlignment(el.alignment));
      t->setText(QString());
      // Stays this way whatever the user's rights are, because frSetElEditable has no case for
      // this kind.
      t->setReadOnly(false);
      break;
    }
    case kElShape: {
      auto* s = static_cast<ShapeElement*>(w);
      const std::string shape = ParGet(el.props, "gr_shape");
      const std::string style = ParGet(el.props, "gr_borderstyle");
      // The stored border width counts from 0: an absent or zero value draws 1, and a stored 2
      // draws 3. An empty shape means 4 and an empty border style means 1.
      s->setShape(shape.empty() ? 4 : static_cast<int>(ccTextToNumber(shape)),
                  static_cast<int>(ccTextToNumber(ParGet(el.props, "gr_borderwidth"))) + 1,
                  style.empty() ? 1 : static_cast<int>(ccTextToNumber(style)), el.transparent, el.backColor, el.foreColor);
      break;
    }
    default:
      break;
  }
  // In design mode the elements that show a value show their name in its place.
  if (designMode_) {
    if (el.kind == kElButton) static_cast<ButtonElement*>(w)->setCaption(name);
    if (el.kind == kElMultiLine) static_cast<QPlainTextEdit*>(w)->setPlainText(name);
    if (el.kind == kElActionText) static_cast<ui::TextBox*>(w)->setText(name);
    // A combo box shows its name, marked with "*" when the user may add entries.
    if (el.kind == kElCombo) {
      auto* c = static_cast<ui::ComboBox*>(w);
      c->Clear();
      c->AddItem(name + (ParGetNum(el.props, "canedit") == 1 ? QStringLiteral("*") : QString()));
      c->setListIndex(0);
    }
  }
}

// Decides visibility from the shown part first and the element's "visible" rule second. While
// designing, the rule is ignored so that each element of the part can be reached; at run time
// nothing is visible without a record. The answer is the decision made, even if the surface itself
// is hidden.
bool FormHost::frSetElVisible(int elementIndex) {
  const FormElement* el = ElementAt(elementIndex);
  const Placed p = elementIndex >= 0 && elementIndex < static_cast<int>(placed_.size()) ? placed_[elementIndex] : Placed{};
  QWidget* w = KindControl(p.kind, p.control);
  if (!el || !w) return false;
  bool onPart = el->sheetId == 0;
  // An element names its part by id while formPart_ is a position in the part list, so the
  // position is turned into an id for the comparison. Elements with part id 0 skip this and belong
  // to every part.
  if (!onPart) {
    const UserForm* form = Form();
    onPart = form && formPart_ >= 0 && formPart_ < static_cast<int>(form->sheets.size()) &&
             form->sheets[static_cast<size_t>(formPart_)].id == el->sheetId;
  }
  const bool visible = designMode_ ? onPart : onPart && record_ && frCheckElRule(*record_, el->props, "visible");
  w->setVisible(visible);
  return visible;
}

// Text controls become read-only, so their text can still be selected and copied, while the other
// input kinds are disabled. Kinds without a case here, such as labels, pictures and buttons, are
// left as they are.
void FormHost::frSetElEditable(int elementIndex, bool locked) {
  const FormElement* el = ElementAt(elementIndex);
  const Placed p = elementIndex >= 0 && elementIndex < static_cast<int>(placed_.size()) ? placed_[elementIndex] : Placed{};
  QWidget* w = KindControl(p.kind, p.control);
  if (!el || !w) return;
  switch (el->kind) {
    case kElText: {
      bool lock = locked;
      // A text box with "ttype" 2 whose stored value is a formula is locked even for a user with
      // edit rights. The stored field is tested, not the text on display.
      if (NumberOf(*el, "ttype") == 2 && record_ && neIsFormulaValue(GetRecordField(*record_, el->id))) lock = true;
      static_cast<ui::TextBox*>(w)->setReadOnly(lock);
      break;
    }
    case kElMultiLine:
      static_cast<QPlainTextEdit*>(w)->setReadOnly(locked);
      break;
    case kElCombo:
    case kElCheck:
    case kElList:
    case kElActionButton:
      w->setEnabled(!locked);
      break;
    default:
      break;
  }
}

void FormHost::frApplyEditRights() {
  // Records with an id of 1 or less are passed over, with the exception of a record that is just
  // being created.
  if (!record_ || formIndex_ < 0 || (record_->id <= 1 && record_->id != kCreatingRecordId)) return;
  const bool mayEdit = Eng().CheckCanEditRecord(*record_, true);
  note_ = EditRightsNote(*record_);
  if (onRightsNote) onRightsNote(note_);
  const UserForm* form = Form();
  for (int i = 0; form && i < static_cast<int>(form->elements.size()); ++i) {
    // The record rights are asked once above, so frCanEditEl is told to skip them and looks at the
    // element's own rule. Without the record rights everything is locked and no rule is evaluated.
    const bool locked = mayEdit ? !frCanEditEl(*record_, form->elements[static_cast<size_t>(i)], false) : true;
    frSetElEditable(i, locked);
  }
}

void FormHost::ApplyEditRights() { frApplyEditRights(); }

// Brings the controls up to date with a changed record without laying out the form again, so the
// part and the scroll position stay. The element typed in is left out, which keeps its present
// text from being overwritten.
void FormHost::ShowReplacedRecord(int32_t typedElementId) {
  if (!record_ || formIndex_ < 0 || !isVisible()) return;
  // The same record again: no pending edit to commit, and its selection action already ran.
  const UserForm* form = Form();
  {
    QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
    for (int i = 0; form && i < static_cast<int>(form->elements.size()); ++i) frSetElVisible(i);
    for (int i = 0; form && i < static_cast<int>(form->elements.size()); ++i)
      if (const int32_t id = form->elements[static_cast<size_t>(i)].id; id != typedElementId) frShowElValue(id, false);
  }
  frApplyEditRights();
  RefreshRelGrids(*record_);
  RecordTitleChanged();
}

void FormHost::RecordTitleChanged() {
  if (onRecordTitle) onRecordTitle();
}

// The argument serves to check that this record is on display; rules and rights are then read from
// the host's own record_. Values and the rights note are left alone.
void FormHost::ReapplyElementAccess(const DbRecord& record) {
  if (!record_ || record.id != record_->id) return;
  const UserForm* form = Form();
  if (!form) return;
  const bool mayEdit = Eng().CheckCanEditRecord(*record_, true);
  for (int i = 0; i < static_cast<int>(form->elements.size()); ++i) {
    frSetElVisible(i);
    frSetElEditable(i, mayEdit ? !frCanEditEl(*record_, form->elements[static_cast<size_t>(i)], false) : true);
  }
}

// The order matters: pending edits belong to the old record and are committed while record_ still
// points to it. Passing the same pointer again commits nothing.
void FormHost::ShowRecord(DbRecord* record) {
  if (record_ && record_ != record) CommitPendingEdits();
  record_ = record;
  ActiveFormHost() = this;
  if (!record_) {
    ClearRecord();
    return;
  }
  const int32_t formIndex = Eng().FindFormIndex(record_->formId);
  if (formIndex < 0) {
    // The record's form is gone: nothing of another form is shown or written.
    formIndex_ = -1;
    surface_->hide();
    return;
  }
  // The costly layout is skipped when the same form is already on view. ClearRecord forces it by
  // hiding the surface, and setDesignMode by setting shownFormId_ to 0.
  if (formIndex != formIndex_ || shownFormId_ != record_->formId || surface_->isHidden()) frSet(formIndex);
  ChangeLinkTable.clear();
  // frSet clears these too, but it is skipped when the next record uses the same form.
  std::fill(pendingTag_.begin(), pendingTag_.end(), std::string());
  const UserForm* form = Form();
  {
    QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);
    for (int i = 0; form && i < static_cast<int>(form->elements.size()); ++i) frSetElVisible(i);
    ShowAllValues();
  }
  frApplyEditRights();
  // Runs last, with values and rights in place, and outside the muted scope, so changes made by
  // the action are not suppressed here.
  if (form && ccTextToNumber(ParGet(form->props, "onsel_use")) == 1 && FormHosts().runActionString) {
    FormHosts().runActionString(ParGet(form->props, "onsel"), *record_, this);
  }
}

// formIndex_ is kept, and the hidden surface makes the next ShowRecord lay the form out again.
void FormHost::ClearRecord() {
  record_ = nullptr;
  surface_->hide();
}

void FormHost::ShowAllValues() {
  const UserForm* form = Form();
  if (!form || !record_) return;
  for (const FormElement& el : form->elements) frShowElValue(el.id, false);
}

void FormHost::ShowElementValue(const DbRecord& record, int32_t elementId) {
  if (!record_ || record.id != record_->id) return;
  frShowElValue(elementId, false);
}

void FormHost::SetFormPart(int32_t part) {
  const UserForm* form = Form();
  // Part 0 is accepted even on a form without parts. With 3 parts, 0 to 2 are valid; other numbers
  // leave the present part on view.
  if (!form || part < 0 || (part > 0 && part >= form->sheetCount)) return;
  formPart_ = part;
  for (int i = 0; i < static_cast<int>(form->elements.size()); ++i) frSetElVisible(i);
  if (mainWindow_) FocusFirstElement();
}

void FormHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutArea();
}

// Works out which bars are needed, sizes the viewport to what remains and moves the surface in it.
// It runs on resizing, on scrolling and at the end of frSet, so it has to give the same result
// when repeated.
void FormHost::LayoutArea() {
  const UserForm* f = Form();
  const int mode = f ? f->layoutMode : 1;
  // Outside the designer the bars follow the designed size: a surface that a scaled form
  // stretched to a larger window must not keep the bars away once the window shrinks.
  QSize form = surface_->size();
  if (f && !designMode_) {
    const QSize size = TwipsRect(0, 0, f->width, f->height).size();
    form = QSize(std::min(size.width(), kMaxSurfacePixels), std::min(size.height(), kMaxSurfacePixels));
  }
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  bool needH = form.width() > width(), needV = form.height() > height();
  // A bar takes room from the other axis and can make the second bar necessary. With an area of
  // 400 x 300 and bars of 16, a form of 410 x 290 needs the horizontal bar; that leaves 284 of
  // height, so the vertical one is needed too.
  if (needH && form.height() > height() - bar) needV = true;
  if (needV && form.width() > width() - bar) needH = true;
  const int vw = width() - (needV ? bar : 0), vh = height() - (needH ? bar : 0);
  viewport_->setGeometry(0, 0, std::max(vw, 0), std::max(vh, 0));
  hScroll_->setVisible(needH);
  vScroll_->setVisible(needV);
  if (needH) {
    hScroll_->setGeometry(0, vh, vw, bar);
    // The largest value brings the far edge of the form to the edge of the viewport: a form 410
    // wide in a viewport of 384 scrolls from 0 to 26.
    hScroll_->setRange(0, form.width() - vw);
    hScroll_->setPageStep(vw);
    hScroll_->setSingleStep(10);  // 150 twips
  }
  if (needV) {
    vScroll_->setGeometry(vw, 0, bar, vh);
    vScroll_->setRange(0, form.height() - vh);
    vScroll_->setPageStep(vh);
    vScroll_->setSingleStep(10);
  }
  // Placement: 1 centres a form smaller than the area, 0 keeps it top left, 2 scales the
  // elements to the area; a form larger than the area scrolls.
  if (designMode_) {
    // The designed size, with room around it for the selection handles of the form.
    const int m = kDesignMargin;
    // The bars are decided again with the margin counted on both sides, replacing the settings
    // made above for the bare form.
    bool dh = form.width() + 2 * m > width(), dv = form.height() + 2 * m > height();
    if (dh && form.height() + 2 * m > height() - bar) dv = true;
    if (dv && form.width() + 2 * m > width() - bar) dh = true;
    const int dw = width() - (dv ? bar : 0), dhh = height() - (dh ? bar : 0);
    viewport_->setGeometry(0, 0, std::max(dw, 0), std::max(dhh, 0));
    hScroll_->setVisible(dh);
    vScroll_->setVisible(dv);
    if (dh) {
      hScroll_->setGeometry(0, dhh, dw, bar);
      hScroll_->setRange(0, form.width() + 2 * m - dw);
      hScroll_->setPageStep(dw);
    }
    if (dv) {
      vScroll_->setGeometry(dw, 0, bar, dhh);
      vScroll_->setRange(0, form.height() + 2 * m - dhh);
      vScroll_->setPageStep(dhh);
    }
    // At scroll value 0 the margin shows before the form; at the largest value the form's far edge
    // lies one margin short of the viewport's edge.
    surface_->move(m - (dh ? hScroll_->value() : 0), m - (dv ? vScroll_->value() : 0));
    return;
  }
  // A visible bar decides first: value 20 gives -20. Otherwise mode 1 centres, so a form 500 wide
  // in an area of 800 starts at 150, and the other modes start at 0.
  const int x = needH ? -hScroll_->value() : mode == 1 ? std::max((vw - form.width()) / 2, 0) : 0;
  const int y = needV ? -vScroll_->value() : mode == 1 ? std::max((vh - form.height()) / 2, 0) : 0;
  surface_->move(x, y);
  if (f && mode == 2) {
    // The scaled surface fills the area along each axis that has room for the form.
    surface_->resize(std::max(form.width(), vw), std::max(form.height(), vh));
    PlaceElements(vw, vh);
  }
}

// Takes a rectangle in surface coordinates and scrolls just far enough to show it. Adding the
// scroll values to the surface position gives its place at scroll 0, which does not change while
// the bars move, so both axes can use the same origin.
void FormHost::EnsureVisible(const QRect& r) {
  const QPoint origin = surface_->pos() + QPoint(hScroll_->isVisible() ? hScroll_->value() : 0,
                                                 vScroll_->isVisible() ? vScroll_->value() : 0);
  auto follow = [](QScrollBar* bar, int low, int high, int extent) {
    if (!bar->isVisible()) return;
    int v = bar->value();
    if (high - v > extent) v = high - extent;
    // The near edge is handled last and so wins when the rectangle is larger than the view. With
    // an extent of 300 and value 0, 350 to 400 scrolls to 100, while 50 to 450 first gives 150 and
    // then goes back to 50.
    if (low - v < 0) v = low;
    bar->setValue(std::clamp(v, bar->minimum(), bar->maximum()));
  };
  // QRect's right edge is the last pixel inside it, hence the 1 added to get the end.
  follow(hScroll_, origin.x() + r.left(), origin.x() + r.right() + 1, viewport_->width());
  follow(vScroll_, origin.y() + r.top(), origin.y() + r.bottom() + 1, viewport_->height());
}

void FormHost::PlaceElements(int availableWidthPx, int availableHeightPx) {
  const UserForm* form = Form();
  // Keeps the divisions below away from a form size of zero.
  if (!form || form->width <= 0 || form->height <= 0) return;
  const double aw = ui::pixelsToTwipsX(availableWidthPx) - 60.0, ah = ui::pixelsToTwipsY(availableHeightPx) - 60.0;
  const double fx = std::abs(aw / form->width), fy = std::abs(ah / form->height);
  // Along an axis on which the window is smaller than the form every element keeps its
  // designed place and size (the bar scrolls); the other axis still scales.
  const bool scaleX = fx >= 1, scaleY = fy >= 1;
  for (int i = 0; i < static_cast<int>(form->elements.size()); ++i) {
    const FormElement& el = form->elements[static_cast<size_t>(i)];
    QWidget* w = KindControl(placed_[static_cast<size_t>(i)].kind, placed_[static_cast<size_t>(i)].control);
    if (!w) continue;
    // Each pass starts from the stored design values and not from the control's present geometry,
    // so repeated resizing does not add up rounding errors.
    double left = el.left, width = el.width, top = el.top, height = el.height;
    if (scaleX) frScaleElPos(left, width, el.valueB, fx, el.left, el.width, aw, form->width);
    if (scaleY) frScaleElPos(top, height, el.valueC, fy, el.top, el.height, ah, form->height);
    w->setGeometry(TwipsRect(static_cast<int32_t>(std::nearbyint(left)), static_cast<int32_t>(std::nearbyint(top)),
                             static_cast<int32_t>(std::nearbyint(width)), static_cast<int32_t>(std::nearbyint(height))));
  }
}

}  // namespace qen::runforms
