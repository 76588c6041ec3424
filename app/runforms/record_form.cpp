// The record window: stepping through records, a record being created, OK and Cancel,
// the user's close turned into one of them, and the layout below the form.
#include "app/runforms/record_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/engine/element_events.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "app/runforms/record_logic.h"
#include "app/runforms/runform_hosts.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/new_record_vars.h"
#include "app/scripts/script_hosts.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"
#include "platform/codepage/codepage.h"

namespace qen::runforms {

namespace record_form_detail {

// Design sizes of the bars below the form, in twips.
constexpr int kButtonsHeight = 615;
constexpr int kButtonWidth = 1215, kButtonHeight = 375, kButtonTop = 120;
constexpr int kNavWidth = 3495;
constexpr int kNavButtonWidth = 495;
constexpr int kNavButtonLefts[4] = {120, 600, 2280, 2760};
constexpr int kRecLabLeft = 1080, kRecLabTop = 30;

int Px(int twips) { return ui::twipsToPixelsX(twips); }
int Py(int twips) { return ui::twipsToPixelsY(twips); }

// The button bar with its two lines across the top (dark shadow, then button shadow).
class ButtonBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 1, width(), 1);
  }
};

// Null for an index outside the form count or the table; the callers go on without a form then.
// The entry lies one above the index.
const UserForm* RecordFormAt(int32_t formIndex) {
  Engine& e = Eng();
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex + 1 >= static_cast<int32_t>(e.FormTable.size()))
    return nullptr;
  return &e.FormTable[static_cast<size_t>(formIndex) + 1];
}

// Null when the element has no control or its control is not a grid; both selection methods then
// do nothing.
ui::RecordGrid* GridOf(FormHost& host, int32_t elementId) {
  return dynamic_cast<ui::RecordGrid*>(host.ElementControl(elementId));
}

}  // namespace record_form_detail

using namespace record_form_detail;

// One flag for the whole program, handed out by reference. It has to be set before the windows are
// closed at program end, or closeEvent refuses the close.
bool& RecordForm::ProgramEnding() {
  static bool ending = false;
  return ending;
}

RecordForm::RecordForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RecordForm"));
  setModal(true);
  host_ = new FormHost(false, this);
  formsSwitch_ = new ui::PictureBox(this);
  formsSwitch_->setObjectName(QStringLiteral("FormsSwitch"));
  formsSwitch_->setScaleMode(ui::PictureBox::Scale::Pixels);
  formsSwitch_->hide();
  // A left press shows the part under the pointer; moving hot-tracks the tabs.
  connect(formsSwitch_, &ui::PictureBox::mouseDown, this, [this](int button, int, double x, double y) {
    if (button != 1) return;
    const int32_t part = FormPartTabsMouse(*formsSwitch_, host_->FormFormIndex(), host_->FormFormPart(),
                                           static_cast<int>(x), static_cast<int>(y), true);
    // A press on the part already shown is left alone, as FormPartTabsMouse returns that part too.
    if (part >= 0 && part != host_->FormFormPart()) {
      host_->SetFormPart(part);
      DrawFormPartTabs(*formsSwitch_, host_->FormFormIndex(), host_->FormFormPart());
    }
  });
  connect(formsSwitch_, &ui::PictureBox::mouseMove, this, [this](int, int, double x, double y) {
    FormPartTabsMouse(*formsSwitch_, host_->FormFormIndex(), host_->FormFormPart(), static_cast<int>(x),
                      static_cast<int>(y), false);
  });
  // LayOut changes the strip's width with the window, and the tabs and base lines have to be
  // painted again for the new size.
  connect(formsSwitch_, &ui::PictureBox::resized, this, [this] {
    if (!formsSwitch_->isHidden()) DrawFormPartTabs(*formsSwitch_, host_->FormFormIndex(), host_->FormFormPart());
  });
  buttonsPic_ = new ButtonBar(this);
  buttonsPic_->setObjectName(QStringLiteral("ButtonsPic"));
  okButt_ = new QPushButton(buttonsPic_);
  okButt_->setObjectName(QStringLiteral("OkButt"));
  okButt_->setDefault(false);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter typed in a field
  // would then press one of them.
  okButt_->setAutoDefault(false);
  cancelButt_ = new QPushButton(txtGet(8), buttonsPic_);
  cancelButt_->setObjectName(QStringLiteral("CancelButt"));
  cancelButt_->setAutoDefault(false);
  for (QPushButton* b : {okButt_, cancelButt_}) b->resize(Px(kButtonWidth), Py(kButtonHeight));
  navPic_ = new QWidget(buttonsPic_);
  navPic_->setObjectName(QStringLiteral("NavPic"));
  navPic_->setGeometry(0, Py(kButtonTop), Px(kNavWidth), Py(kButtonHeight));
  const char* captions[4] = {"<<", "<", ">", ">>"};
  for (int i = 0; i < 4; ++i) {
    navButt_[i] = new QPushButton(QString::fromLatin1(captions[i]), navPic_);
    navButt_[i]->setObjectName(QStringLiteral("NavButt(%1)").arg(i));
    navButt_[i]->setAutoDefault(false);
    navButt_[i]->setGeometry(Px(kNavButtonLefts[i]), 0, Px(kNavButtonWidth), Py(kButtonHeight));
    connect(navButt_[i], &QPushButton::clicked, this, [this, i] { frNavRecords(i); });
  }
  recLab_ = new QLabel(navPic_);
  recLab_->setObjectName(QStringLiteral("RecLab"));
  recLab_->setAlignment(Qt::AlignCenter);
  recLab_->setGeometry(Px(kRecLabLeft), Py(kRecLabTop), Px(kButtonWidth), Py(kButtonHeight) - Py(kRecLabTop));
  host_->onRecordTitle = [this] { ShowTitle(); };
  connect(okButt_, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(cancelButt_, &QPushButton::clicked, this, [this] { CancelClicked(); });
  // Comes last because resizing leads to LayOut, which uses the strip, the host and the buttons
  // without testing them.
  resize(Px(6000), Py(4000));
}

RecordForm::~RecordForm() = default;

// The cast to FormHostWindow has to come before the conversion to void*, since that base may lie
// at another address than the FormHost object itself. Code that turns the pointer back must cast
// it to FormHostWindow.
void* RecordForm::HostWindow() { return static_cast<FormHostWindow*>(host_); }

bool RecordForm::InitRecsEdit(const std::vector<int32_t>& ids, int32_t firstId) {
  if (ids.empty()) return false;
  okButt_->setText(txtGet(20, 3));
  cancelButt_->hide();
  // While FormInitDone is set, a window used again keeps the form layout it has; clearing it makes
  // the next initialisation set the form up anew.
  if (!FormInitDone) {
    relayoutForm_ = true;
    FormInitDone = true;
  }
  // The record of an earlier use is not saved again by the first showing.
  record_.id = 0;
  record_.changed = false;
  recordIds_ = ids;
  newRecordMode_ = false;
  newRecordPending_ = false;
  if (!Eng().neIsRecordElement(ids[0])) return false;
  navPic_->setVisible(ids.size() > 1);
  const auto found = std::find(ids.begin(), ids.end(), firstId);
  // A firstId that is not in the list opens the first record.
  const int position = found == ids.end() ? 0 : static_cast<int>(found - ids.begin());
  // Tells ShowRecordAt that no record of this list is on screen yet, so it neither commits edits
  // nor saves before loading.
  recordPos_ = -1;
  if (!ShowRecordAt(position)) return false;
  SizeToForm(false);
  LayOut();
  return true;
}

void RecordForm::InitNewRec(const std::string& caption, const DbRecord& buffer) {
  okButt_->setText(txtGet(3));
  cancelButt_->show();
  // Within this mode only OkClicked clears the pending flag, after the confirmation. Cancel leaves
  // it set, so NewRecordConfirmed tells afterwards how the window was left.
  newRecordPending_ = true;
  newRecordMode_ = true;
  if (!FormInitDone) {
    relayoutForm_ = true;
    FormInitDone = true;
  }
  // A list of one entry lets ShowRecordAt accept position 0; in this mode it does not load the id
  // but shows the copy in record_.
  recordIds_.assign(1, buffer.id);
  navPic_->hide();
  // The window edits a copy of its own; the caller's buffer changes only through OK.
  record_ = buffer;
  recordPos_ = -1;
  newRecordCaption_ = caption;
  ShowRecordAt(0);
  SizeToForm(true);
  LayOut();
}

// Leaves the old record, loads the new one, sets up the form if needed and then shows it. The
// position moves only after the old record was saved, so on false the position, title and buttons
// still belong to the record on screen.
bool RecordForm::ShowRecordAt(int position) {
  if (position < 0 || position >= RecordCount()) {
    QApplication::beep();
    return false;
  }
  if (recordPos_ >= 0) {
    // Typed changes are committed and the record saved before another one is shown; a
    // record that cannot be saved stays on screen with its edits.
    host_->CommitPendingEdits();
    if (!SaveRec()) return false;
  }
  Engine& e = Eng();
  if (!newRecordMode_) {
    const int32_t id = recordIds_[static_cast<size_t>(position)];
    // The right to change the record is asked for at once where the user may change it,
    // so that another copy of the program cannot take it in the meantime; what this window
    // shows and saves is the record as it is once taken.
    e.neLoadYqRec(id, record_, false);
    if (e.neIsRecordElement(id) && e.GetRecordAccess(id, false, -1) >= 2) TakeRecordForChange(record_);
  }
  const int32_t formIndex = e.FindFormIndex(record_.formId);
  // When the form is not found the flag stays set, so a later showing tries the layout again.
  if (relayoutForm_ && formIndex >= 0) {
    host_->frSet(formIndex);
    relayoutForm_ = false;
  }
  recordPos_ = position;
  // A click on a label takes the focus away from the field being typed in.
  for (int i = 0; i < host_->KindControlCount(kElLabel); ++i)
    if (QWidget* label = host_->KindControl(kElLabel, i)) label->installEventFilter(this);
  ShowTitle();
  // The host is given the window's own record, the same object that SaveRec writes and
  // EditedRecord hands out.
  host_->ShowRecord(&record_);
  UpdatePartTabs();
  const RecordNavigation nav = RecordNavigationAt(position, RecordCount());
  navButt_[0]->setEnabled(nav.first);
  navButt_[1]->setEnabled(nav.previous);
  navButt_[2]->setEnabled(nav.next);
  navButt_[3]->setEnabled(nav.last);
  recLab_->setText(nav.label);
  return true;
}

void RecordForm::ShowTitle() {
  // A record being created keeps the caption its caller gave.
  if (newRecordMode_ && !newRecordCaption_.empty()) {
    setWindowTitle(platform::codepage::Current().ToQString(newRecordCaption_));
    return;
  }
  // The form is looked up from the record, not from the host, so the title fits a record just
  // loaded. With no form found the name part is empty.
  const UserForm* form = RecordFormAt(Eng().FindFormIndex(record_.formId));
  setWindowTitle(platform::codepage::Current().ToQString((form ? form->name : std::string()) + ": " + RecordTitle(record_)));
}

void RecordForm::UpdatePartTabs() {
  const UserForm* form = RecordFormAt(host_->FormFormIndex());
  // A form of one part shows no tabs.
  const bool tabs = form != nullptr && std::min<int>(form->sheetCount, static_cast<int>(form->sheets.size())) >= 2;
  formsSwitch_->setVisible(tabs);
  // The strip is painted with all captions plain, so no tab may count as hot; a leftover number
  // would keep the mouse routine from lifting that tab again.
  formsSwitch_->Tag = QStringLiteral("-1");
  // The strip's visibility decides how much height the host gets, and the strip needs its final
  // size before it is drawn.
  LayOut();
  if (tabs) DrawFormPartTabs(*formsSwitch_, host_->FormFormIndex(), host_->FormFormPart());
}

void RecordForm::frNavRecords(int direction) {
  if (direction < 0 || direction > 3) return;
  // Targets are not limited here: previous on the first record gives -1 and next on the last gives
  // RecordCount(), and ShowRecordAt answers both with a beep.
  const int target = direction == 0 ? 0 : direction == 1 ? recordPos_ - 1 : direction == 2 ? recordPos_ + 1 : RecordCount() - 1;
  ShowRecordAt(target);
}

void RecordForm::rfClose() { hide(); }

bool RecordForm::SaveRec() {
  // True means that the record may be left, which includes having nothing to write. The id 0 set
  // by InitRecsEdit falls under this.
  if (newRecordMode_ || record_.id < 1) return true;
  return Eng().neSaveYqRec(HostWindow(), record_, record_);
}

void RecordForm::OkClicked() {
  host_->CommitPendingEdits();
  if (!newRecordMode_) {
    // A record that could not be written keeps the window open, so its edits stay.
    if (SaveRec()) rfClose();
    return;
  }
  const UserForm* form = RecordFormAt(host_->FormFormIndex());
  // A refused confirmation leaves the window open with the record still pending. Without a form
  // there is nothing to ask.
  if (form && !ConfirmNewRecord(*form, record_, host_)) return;
  // The new record is not written here; the window only marks it confirmed and leaves it in
  // record_.
  newRecordPending_ = false;
  rfClose();
}

// Cancel is shown only for a record being created. SaveRec then writes nothing and the pending
// flag stays set, so the edits remain in the window's copy.
void RecordForm::CancelClicked() {
  host_->CommitPendingEdits();
  SaveRec();
  rfClose();
}

void RecordForm::UserCloseRequest() {
  // isVisibleTo asks whether Cancel was hidden on purpose, whatever the state of the dialog
  // itself. A list of records has no Cancel, so closing it saves like OK.
  if (cancelButt_->isVisibleTo(this)) CancelClicked();
  else OkClicked();
}

void RecordForm::closeEvent(QCloseEvent* event) {
  if (ProgramEnding() || QCoreApplication::closingDown()) {
    event->accept();
    return;
  }
  // Refused even when the window does go away: rfClose hides it, while a failed save or a refused
  // confirmation must keep it open.
  event->ignore();
  UserCloseRequest();
}

// QDialog calls this for Escape; its own version would hide the window without committing or
// saving.
void RecordForm::reject() { UserCloseRequest(); }

bool RecordForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->property("elKind").toInt() == kElLabel &&
      host_->isAncestorOf(static_cast<QWidget*>(watched))) {
    host_->Surface()->setFocusPolicy(Qt::ClickFocus);
    host_->Surface()->setFocus();
  }
  // The release is passed on, not swallowed, so the label still receives it.
  return QDialog::eventFilter(watched, event);
}

void RecordForm::SizeToForm(bool newRecord) {
  const UserForm* form = RecordFormAt(host_->FormFormIndex());
  if (!form) return;
  int32_t w = 0, h = 0;
  RecordWindowSize(*form, newRecord, w, h);
  // The limits are in pixels and apply after the conversion from twips, so a very small or very
  // large form still gives a usable window.
  resize(std::clamp(Px(w), 200, 4000), std::clamp(Py(h), 150, 3000));
}

void RecordForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

void RecordForm::LayOut() {
  const int w = width(), h = height();
  // Tests isHidden because isVisible is false for every child until the window itself is shown,
  // and the layout already runs before that.
  const int tabs = formsSwitch_->isHidden() ? 0 : kFormTabsHeight;
  const int bar = Py(kButtonsHeight);
  formsSwitch_->setGeometry(0, 0, w, tabs);
  const int areaW = std::clamp(w - 1, Px(300), Px(20000));
  // At 15 twips a pixel the bar takes 41 pixels, so a window 300 high with tabs leaves 300 - 25 -
  // 1 - 41 = 233 for the form. The lower limit keeps the size positive in a tiny window.
  const int areaH = std::clamp(h - tabs - 1 - bar, Py(300), Py(20000));
  host_->setGeometry(0, tabs, areaW, areaH);
  buttonsPic_->setGeometry(0, h - bar, w, bar);
  const int cancelLeft = w - cancelButt_->width() - Px(100);
  cancelButt_->move(cancelLeft, Py(kButtonTop));
  // Without Cancel, OK takes its place.
  okButt_->move(cancelButt_->isVisibleTo(this) ? cancelLeft - okButt_->width() - Px(100) : cancelLeft, Py(kButtonTop));
}

void RecordForm::SelectRelatedRows(int32_t elementId, const std::vector<int32_t>& ids) {
  ui::RecordGrid* grid = GridOf(*host_, elementId);
  if (!grid) return;
  grid->clearRowSelection();
  for (int32_t id : ids) {
    for (int r = 0; r < grid->rowCount(); ++r) {
      if (grid->rowRecordId(r) != id) continue;
      // Only the first row with the id is selected, and ids without a row are passed over.
      grid->selectRange(r, r, true);
      break;
    }
  }
}

std::vector<int32_t> RecordForm::SelectedRelatedIds(int32_t elementId) {
  std::vector<int32_t> ids;
  ui::RecordGrid* grid = GridOf(*host_, elementId);
  if (!grid) return ids;
  for (int r = 0; r < grid->rowCount(); ++r) {
    const int32_t id = grid->rowRecordId(r);
    // Rows without a positive id and ids that are no longer records are left out. The result
    // follows the order of the rows, not that in which they were selected.
    if (grid->isRowSelected(r) && id > 0 && Eng().neIsRecordElement(id)) ids.push_back(id);
  }
  return ids;
}

// Has to run before any of these callbacks is used, since it is what fills them in.
void RegisterRecordWindowHosts() {
  CHosts().createRecordWindow = [] { return std::unique_ptr<RecordWindow>(new RecordForm()); };
  // Passes an empty caption; given one, ShowTitle falls back to the form's name and the record's
  // title.
  Hosts().editNewRecord = [](DbRecord& buffer) { return EditNewRecord(buffer, std::string()); };
  SHosts().newRecordFromVars = NewRecordFromVars;
}

}  // namespace qen::runforms
