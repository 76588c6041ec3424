/*
 * Runs the window that copies rows between an external table and the open database's records, in
 * either direction. One dialog object serves both: Init resets it for a direction, opening a file
 * fills the table list, loading a table reads its columns, and a map with one entry per column
 * ties them to fields of the chosen form. ErrorLine and ReadyLine switch the run button, and ImEx
 * hands the window's state to the transfer. Messages raised while Init prepares a window to be
 * shown wait until it is on screen.
 */
#include "app/importexport/importexport_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app/commands/action_editor.h"
#include "app/commands/element_picker.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/commands/help_texts.h"
#include "app/commands/launchers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/form_lookups.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_presets.h"
#include "app/importexport/table_transfer.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/param_values.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace importexport_form_detail {

using platform::codepage::Q;
using platform::codepage::B;
QString T(int id, int sub) { return txtGet(id, sub); }

}  // namespace importexport_form_detail

// Plain pointers: the widgets belong to their Qt parents, so destroying this struct frees none of
// them.
struct ImForm::Controls {
  QTabBar* MainTab = nullptr;
  QStackedWidget* frames = nullptr;
  QWidget* GenFrame = nullptr;
  QWidget* AdvFrame = nullptr;
  QLabel* ImFromPic = nullptr;
  QLabel* ImToPic = nullptr;
  QLabel* imFieldsPic = nullptr;
  QLineEdit* DBText = nullptr;
  QPushButton* DBButt = nullptr;
  QComboBox* TablesCombo = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* ImToRootText = nullptr;
  QPushButton* WhereButt = nullptr;
  QComboBox* FormsCombo = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* TipLab[3] = {};
  QTreeWidget* ImList = nullptr;
  QLabel* InfoLab = nullptr;
  QLabel* ErrLab = nullptr;
  QCheckBox* ClearCheck = nullptr;
  QCheckBox* ScriptCheck = nullptr;
  QPushButton* ScriptButt = nullptr;
  QPushButton* ImExButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* HelpButt = nullptr;
  QPushButton* psetButt = nullptr;
  QMenu* mnuPresets = nullptr;
  QLabel* WaitFrame = nullptr;
};

// Builds the widgets once for both directions. Labels that depend on the direction stay empty here
// and get their text from ApplyDirectionTexts at each Init.
ImForm::ImForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  using namespace importexport_form_detail;
  setObjectName("ImForm");
  Controls& c = *c_;
  // Gives the widget back, so that creating and naming fit in one expression. The names are used:
  // Init looks up the preset actions by them.
  const auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  auto* root = new QVBoxLayout(this);
  c.MainTab = named(new QTabBar(this), "MainTab");
  c.MainTab->addTab(T(334, 0));
  c.MainTab->addTab(T(334, 1));
  root->addWidget(c.MainTab);
  c.frames = new QStackedWidget(this);
  root->addWidget(c.frames, 1);
  c.GenFrame = named(new QWidget, "GenFrame");
  c.AdvFrame = named(new QWidget, "AdvFrame");
  c.frames->addWidget(c.GenFrame);
  c.frames->addWidget(c.AdvFrame);
  // The tab index is used directly as the page index, so tabs and pages must be added in the same
  // order.
  connect(c.MainTab, &QTabBar::currentChanged, c.frames, &QStackedWidget::setCurrentIndex);

  auto* g = new QGridLayout(c.GenFrame);
  int row = 0;
  c.ImFromPic = named(new QLabel, "ImFromPic");
  c.ImFromPic->setStyleSheet("font-weight: bold; border-bottom: 1px solid palette(mid);");
  g->addWidget(c.ImFromPic, row++, 0, 1, 3);
  c.TipLab[0] = named(new QLabel, "TipLab(0)");
  c.TipLab[0]->setWordWrap(true);
  g->addWidget(c.TipLab[0], row++, 0, 1, 3);
  c.Label1 = named(new QLabel(T(340, 2)), "Label1");
  c.DBText = named(new QLineEdit, "DBText");
  c.DBText->setReadOnly(true);
  c.DBButt = named(new QPushButton("..."), "DBButt");
  // The three widgets share one grid row; only the last call steps the row counter.
  g->addWidget(c.Label1, row, 0);
  g->addWidget(c.DBText, row, 1);
  g->addWidget(c.DBButt, row++, 2);
  c.Label2 = named(new QLabel(T(340, 3)), "Label2");
  c.TablesCombo = named(new QComboBox, "TablesCombo");
  g->addWidget(c.Label2, row, 0);
  g->addWidget(c.TablesCombo, row++, 1, 1, 2);
  c.ImToPic = named(new QLabel, "ImToPic");
  c.ImToPic->setStyleSheet(c.ImFromPic->styleSheet());
  g->addWidget(c.ImToPic, row++, 0, 1, 3);
  c.TipLab[1] = named(new QLabel, "TipLab(1)");
  c.TipLab[1]->setWordWrap(true);
  g->addWidget(c.TipLab[1], row++, 0, 1, 3);
  c.Label3 = named(new QLabel, "Label3");
  c.ImToRootText = named(new QLineEdit, "ImToRootText");
  c.ImToRootText->setReadOnly(true);
  c.WhereButt = named(new QPushButton("..."), "WhereButt");
  g->addWidget(c.Label3, row, 0);
  g->addWidget(c.ImToRootText, row, 1);
  g->addWidget(c.WhereButt, row++, 2);
  c.Label4 = named(new QLabel(T(345, 2)), "Label4");
  c.FormsCombo = named(new QComboBox, "FormsCombo");
  g->addWidget(c.Label4, row, 0);
  g->addWidget(c.FormsCombo, row++, 1, 1, 2);
  c.imFieldsPic = named(new QLabel, "imFieldsPic");
  c.imFieldsPic->setStyleSheet(c.ImFromPic->styleSheet());
  g->addWidget(c.imFieldsPic, row++, 0, 1, 3);
  c.TipLab[2] = named(new QLabel, "TipLab(2)");
  c.TipLab[2]->setWordWrap(true);
  g->addWidget(c.TipLab[2], row++, 0, 1, 3);
  c.ImList = named(new QTreeWidget, "ImList");
  c.ImList->setHeaderHidden(true);
  c.ImList->setRootIsDecorated(false);
  c.ImList->setMinimumHeight(140);
  g->addWidget(c.ImList, row++, 0, 1, 3);
  c.InfoLab = named(new QLabel, "InfoLab");
  g->addWidget(c.InfoLab, row++, 0, 1, 3);
  c.ErrLab = named(new QLabel, "ErrLab");
  c.ErrLab->setStyleSheet("color: #b00000;");
  c.ErrLab->setWordWrap(true);
  g->addWidget(c.ErrLab, row++, 0, 1, 3);
  g->setRowStretch(row, 1);  // hidden rows leave the space at the bottom
  g->setColumnStretch(1, 1);

  auto* a = new QVBoxLayout(c.AdvFrame);
  c.ClearCheck = named(new QCheckBox, "ClearCheck");
  c.ScriptCheck = named(new QCheckBox(T(332, 2)), "ScriptCheck");
  c.ScriptButt = named(new QPushButton(T(1350, 2).isEmpty() ? QStringLiteral("Script...") : T(1350, 2)), "ScriptButt");
  a->addWidget(c.ClearCheck);
  a->addWidget(c.ScriptCheck);
  a->addWidget(c.ScriptButt, 0, Qt::AlignLeft);
  a->addStretch(1);

  auto* buttons = new QHBoxLayout;
  c.psetButt = named(new QPushButton(T(352, 0)), "psetButt");
  c.mnuPresets = named(new QMenu(this), "mnuPresets");
  named(c.mnuPresets->addAction(T(352, 1)), "mnupSave");
  named(c.mnuPresets->addAction(T(352, 2)), "mnupLoad");
  named(c.mnuPresets->addAction(T(352, 3)), "mnuPDel");
  c.psetButt->setMenu(c.mnuPresets);
  c.HelpButt = named(new QPushButton(T(5, 0)), "HelpButt");
  c.ImExButt = named(new QPushButton, "ImExButt");
  c.CancelButt = named(new QPushButton(T(8, 0)), "CancelButt");
  buttons->addWidget(c.psetButt);
  buttons->addStretch(1);
  buttons->addWidget(c.HelpButt);
  buttons->addWidget(c.ImExButt);
  buttons->addWidget(c.CancelButt);
  root->addLayout(buttons);
  // Child of the window but in no layout, so that ImEx can stretch it over everything else.
  c.WaitFrame = named(new QLabel(T(815, 0), this), "WaitFrame");
  c.WaitFrame->setAlignment(Qt::AlignCenter);
  c.WaitFrame->setAutoFillBackground(true);
  c.WaitFrame->hide();

  connect(c.DBButt, &QPushButton::clicked, this, [this] { DBButt_Click(); });
  // activated fires only when the user picks an entry. Init and the presets can therefore set the
  // index without starting a reload, and call the loading themselves.
  connect(c.TablesCombo, &QComboBox::activated, this, [this] { TablesCombo_Click(); });
  connect(c.FormsCombo, &QComboBox::activated, this, [this] { FormsCombo_Click(); });
  connect(c.ImList, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { ImList_DblClick(c_->ImList->indexOfTopLevelItem(item)); });
  connect(c.WhereButt, &QPushButton::clicked, this, [this] { WhereButt_Click(); });
  // clicked is not emitted by setChecked, so code that sets the box must also set the button's
  // enabled state.
  connect(c.ScriptCheck, &QCheckBox::clicked, this, [this] { c_->ScriptButt->setEnabled(c_->ScriptCheck->isChecked()); });
  connect(c.ScriptButt, &QPushButton::clicked, this, [this] { ScriptButt_Click(); });
  connect(c.ImExButt, &QPushButton::clicked, this, [this] { ImEx(); });
  connect(c.CancelButt, &QPushButton::clicked, this, [this] {
    CloseExtDB();
    hide();
    reject();
  });
  connect(c.HelpButt, &QPushButton::clicked, this, [] { ShowHelpTopic("importing.htm"); });
  // The actions are taken by position: save, load, delete, in the order they were added above.
  connect(c.mnuPresets->actions()[0], &QAction::triggered, this, [this] { mnupSave_Click(); });
  connect(c.mnuPresets->actions()[1], &QAction::triggered, this, [this] { mnupLoad_Click(); });
  connect(c.mnuPresets->actions()[2], &QAction::triggered, this, [this] { mnuPDel_Click(); });
  resize(520, 560);
}

// Defined here, where Controls is a complete type: the unique_ptr needs that to delete it.
ImForm::~ImForm() = default;

// The label itself is the state: ErrorLine shows it and ReadyLine hides it. isHidden tells this
// even while the window or its tab is not on screen, when isVisible would be false in both cases.
bool ImForm::ErrorState() const { return !c_->ErrLab->isHidden(); }

void ImForm::ApplyDirectionTexts() {
  using importexport_form_detail::T;
  Controls& c = *c_;
  const bool im = ImportMode;
  c.ImFromPic->setText(im ? T(340, 1) : T(346, 0));
  c.ImToPic->setText(im ? T(345, 0) : T(346, 1));
  c.imFieldsPic->setText(im ? T(332, 0) : T(332, 1));
  setWindowTitle(im ? T(340, 0) : T(346, 2));
  c.ImExButt->setText(im ? T(344, 0) : T(344, 1));
  for (int i = 0; i < 3; ++i) c.TipLab[i]->setText(im ? T(331, i) : T(333, i));
  c.ClearCheck->setText(im ? T(336, 1) : T(336, 0));
  c.Label3->setText(im ? T(345, 1) : T(345, 5));
  // In import mode the source (the file) comes first; in export mode the records do.
}

// ImportMode must be set before the call, since the target, the remembered file and the texts
// depend on it. The form list is filled before a file is opened, because loading a table matches
// its columns against the chosen form; the preset comes last, as it overrides the defaults.
void ImForm::Init(const std::string& path, int32_t presetId, bool shownAfter) {
  using namespace importexport_form_detail;
  Engine& e = Eng();
  Controls& c = *c_;
  heldBoxes_.clear();
  holdBoxes_ = shownAfter;
  c.DBText->clear();
  c.ImToRootText->clear();
  // ImEx adds to these counts, so they cover one opening of the window: two imports of 10 and 5
  // records return 15.
  ImportedCount = 0;
  ExportedCount = 0;
  c.FormsCombo->clear();
  // FormTable is read from index 1: with formCount 3 the entries 1, 2 and 3 are listed.
  // FindFormIndex counts from 0, hence the + 1 wherever mapFormIndex_ is used on the table.
  for (int32_t k = 1; k <= e.HeadData.formCount && k <= kMaxForms; ++k)
    c.FormsCombo->addItem(Q(e.FormTable[static_cast<size_t>(k)].name), e.FormTable[static_cast<size_t>(k)].id);
  // The window opens on the form of the folder it was opened from.
  const int shown = c.FormsCombo->findData(runforms::ShownFolderFormId());
  c.FormsCombo->setCurrentIndex(shown >= 0 ? shown : c.FormsCombo->count() > 0 ? 0 : -1);
  // A negative index means the form was not found; the first form then stands in, so that the
  // table is not read below its first form.
  mapFormIndex_ = std::max(0, Eng().FindFormIndex(c.FormsCombo->currentData().toInt()));
  c.WaitFrame->hide();
  c.ImList->hide();
  script_.clear();
  c.ScriptCheck->setChecked(false);
  // Clearing first is chosen for one run (or by the preset applied below): a box left
  // ticked from an export would delete the target folder's records at the next import.
  c.ClearCheck->setChecked(false);
  c.ScriptButt->setEnabled(false);
  c.ScriptCheck->setVisible(!ImportMode);
  c.ScriptButt->setVisible(!ImportMode);
  // where_ has two shapes: a plain folder id for an import, and "rg" followed by a parameter value
  // for an export. ShowWhereText tells them apart by the prefix alone.
  where_ = ImportMode ? std::to_string(e.RootNow.id > 0 ? e.RootNow.id : kTopFolderId) : "rg0";
  ApplyDirectionTexts();
  c.MainTab->setCurrentIndex(0);
  // The remembered files belong to one open database. Once another one is open, both are dropped.
  if (rememberedFor_ != e.HeadData.filePath) {
    importPath_.clear();
    exportPath_.clear();
    rememberedFor_ = e.HeadData.filePath;
  }
  // A remembered file that is gone since is forgotten: the user asked for no file now, and
  // a box about one they did not ask for would only puzzle them.
  std::string& remembered = ImportMode ? importPath_ : exportPath_;
  if (!remembered.empty() && !QFileInfo::exists(QString::fromStdString(remembered))) remembered.clear();
  fullPath_ = remembered;
  // A remembered CSV file may hold rows by now, so a change of form must not write it anew until
  // the user chooses a file in this opening.
  exportHeaderMade_ = false;
  // Called with an empty path too: LoadExternalTable then shows the error line and turns the run
  // button off, which is the right state for a window without a file.
  OpenExternalDatabase();
  if (!path.empty()) {
    fullPath_ = path;
    OpenExternalDatabase();
  }
  const int32_t index = FindImExPreset(presetId);
  // A path given by the caller wins over the file in the preset. With path b.csv and a preset made
  // for a.csv, b.csv stays open and takes the preset's table, form and mapping.
  if (index >= 0) ApplyImExPreset(index, !path.empty());
  // Presets are the database's: only a user with full rights saves or deletes them.
  const bool full = e.neCurrentUserIsFullRights(false);
  for (const char* name : {"mnupSave", "mnuPDel"})
    if (QAction* entry = c.mnuPresets->findChild<QAction*>(QString::fromLatin1(name))) entry->setEnabled(full);
  // Later messages appear at once; those collected so far wait for showEvent or for RunDialog.
  holdBoxes_ = false;
}

// During the Init of a window about to be shown, the text is stored with its style and shown later
// in the same order. Otherwise the box opens right away.
void ImForm::Tell(const QString& text, int style) {
  if (holdBoxes_) heldBoxes_.emplace_back(text, style);
  else ShowMessageBox(text, style);
}

void ImForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The zero timer runs after this event has returned, so the box does not block the window in the
  // middle of being shown.
  if (!heldBoxes_.empty()) QTimer::singleShot(0, this, [this] { TellHeldBoxes(); });
}

// A run lets events through, so a close request can arrive in the middle of one. It is refused
// then, because the transfer works on a bare pointer to the database that CloseExtDB would free.
void ImForm::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  CloseExtDB();
  QDialog::closeEvent(event);
}

void ImForm::TellHeldBoxes() {
  if (heldBoxes_.empty()) return;
  if (isVisible()) {
    // The window behind the box as the user reads it: on screen and drawn with its
    // controls, not a blank frame whose first paint waits for the box to close.
    QElapsedTimer waited;
    waited.start();
    // Ends after 2 seconds at the latest, so a window that is never exposed cannot keep the
    // messages back for good.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 2000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    repaint();
  }
  // The list is emptied before the first box opens. A box runs its own event loop, and a second
  // call from there must find nothing left, or messages would appear twice. The clear is needed
  // because a moved-from vector has no guaranteed content.
  const std::vector<std::pair<QString, int>> boxes = std::move(heldBoxes_);
  heldBoxes_.clear();
  for (const auto& [text, style] : boxes) ShowMessageBox(text, style);
}

// Only the open database and its shown name go. The remembered paths stay, so the next Init can
// open the same file again.
void ImForm::CloseExtDB() {
  db_.reset();
  c_->DBText->clear();
}

// Turning the run button off does more than guard the mouse: ImEx tests it first, so a run without
// a window also stops here.
void ImForm::ErrorLine(const QString& text) {
  Controls& c = *c_;
  c.ErrLab->setText(text);
  c.ErrLab->show();
  c.TipLab[2]->hide();
  c.ImList->hide();
  c.ImExButt->setEnabled(false);
  c.InfoLab->hide();
  ShowWhereText();
}

// Counterpart of ErrorLine. The row count is shown for an import only, as LoadExternalTable counts
// rows in that direction alone.
void ImForm::ReadyLine() {
  Controls& c = *c_;
  c.ImExButt->setEnabled(true);
  c.ImList->show();
  c.TipLab[2]->show();
  c.InfoLab->setVisible(ImportMode);
  c.ErrLab->hide();
  ShowWhereText();
}

void ImForm::ShowWhereText() {
  using namespace importexport_form_detail;
  // "rg0" is described from "0", while "12" is shown as the path of folder 12.
  if (where_.rfind("rg", 0) == 0) c_->ImToRootText->setText(Q(DescribeActionParam(120, where_.substr(2))));
  else c_->ImToRootText->setText(Q(FolderPathShown(static_cast<int32_t>(ccTextToNumber(where_)))));
}

// Each failure leaves db_ empty and still goes on to LoadExternalTable, which turns that into the
// error line. keepForm is passed through for callers whose form choice must survive the reopening.
void ImForm::OpenExternalDatabase(bool keepForm) {
  using namespace importexport_form_detail;
  Controls& c = *c_;
  // The old file is closed and its tables leave the list first, so nothing of it can be picked
  // when the new one fails to open.
  db_.reset();
  c.TablesCombo->clear();
  c.DBText->clear();
  if (!fullPath_.empty()) {
    if (!QFileInfo::exists(QString::fromStdString(fullPath_))) {
      Tell(T(342, 0), kMbWarning);
    } else if (!ImportMode && IsInUseByOpenDatabase(fullPath_)) {
      // Rows exported there would be written into the open database's own files.
      Tell(QString::fromStdString(OpenDatabaseTargetMessage(fullPath_)), kMbWarning);
    } else {
      std::string error;
      // The qualifier is needed: the member function of the same name would hide the free one.
      db_ = qen::OpenExternalDatabase(fullPath_, false, error);
      if (!db_) {
        Tell(T(510, 0) + "\r\n" + QString::fromStdString(error), kMbCritical);
      } else {
        c.DBText->setText(QFileInfo(QString::fromStdString(fullPath_)).fileName());
        for (const std::string& t : db_->Tables()) c.TablesCombo->addItem(Q(t));
        c.TablesCombo->setCurrentIndex(c.TablesCombo->count() > 0 ? 0 : -1);
      }
    }
  }
  LoadExternalTable(keepForm);
}

// Without a file, a table or columns it stops at the error line. Otherwise it fills the list,
// matches the columns and settles the form. keepForm false puts the form of the shown folder back,
// or the first one when that is not listed.
void ImForm::LoadExternalTable(bool keepForm) {
  using namespace importexport_form_detail;
  Controls& c = *c_;
  if (fullPath_.empty() || !db_) {
    ErrorLine(T(341, 5));
    return;
  }
  if (c.TablesCombo->currentIndex() < 0) {
    ErrorLine(T(341, 4));
    return;
  }
  const std::string table = B(c.TablesCombo->currentText());
  columns_ = db_->Columns(table);
  if (columns_.empty()) {
    ErrorLine(T(341, 1));
    return;
  }
  c.ImList->clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    auto* item = new QTreeWidgetItem(c.ImList, QStringList{Q(columns_[i])});
    // The bare column name is kept apart, because RefreshFieldMapTexts replaces the visible text
    // with the name and its field and must be able to do so repeatedly.
    item->setData(0, Qt::UserRole, Q(columns_[i]));
  }
  // Must come before FormsCombo_Click, which matches again only when the form has changed. With
  // the same form, the map would otherwise keep the size and fields of the previous table.
  MatchColumnsByName();
  if (!keepForm && c.FormsCombo->count() > 0) {
    const int shown = c.FormsCombo->findData(runforms::ShownFolderFormId());
    c.FormsCombo->setCurrentIndex(shown >= 0 ? shown : 0);
  }
  FormsCombo_Click();
  c.ImList->show();
  c.ImExButt->setEnabled(true);
  // A table without rows is an error for an import, which would have nothing to read. An export
  // may well write into an empty one, such as a CSV file that has just got its header.
  if (ImportMode) {
    const int64_t n = db_->RowCount(table);
    if (n == 0) {
      ErrorLine(T(341, 1));
      return;
    }
    c.InfoLab->setText(T(339, 0) + " " + T(339, 1) + " " + QString::number(n));
  }
  ReadyLine();
}

// Another table of the same file keeps the form the user chose.
void ImForm::TablesCombo_Click() { LoadExternalTable(true); }

void ImForm::FormsCombo_Click() {
  const int32_t formId = c_->FormsCombo->currentData().toInt();
  const int32_t index = Eng().FindFormIndex(formId);
  // mapFormIndex_ is the form whose field ids fieldMap_ holds. Picking the same form again skips
  // the matching, so the fields the user set by hand are kept; another form makes those ids
  // meaningless and the map is built anew.
  if (index >= 0 && index != mapFormIndex_) {
    mapFormIndex_ = static_cast<int16_t>(index);
    MatchColumnsByName();
    // A CSV file this export made takes the columns of the form chosen now.
    if (!ImportMode && exportHeaderMade_ && WriteExportHeader()) return;
  }
  RefreshFieldMapTexts();
}

// Each column to the field of the form named like it, as the tool's table commands map them;
// the user changes any of them by a double click.
void ImForm::MatchColumnsByName() {
  std::vector<std::string> unmatched;
  const UserForm& form = Eng().FormTable[static_cast<size_t>(mapFormIndex_) + 1];
  fieldMap_ = MatchColumnsToFields(form, columns_, unmatched);
  // From here on the map has exactly one entry per column, 0 meaning no field.
  fieldMap_.resize(columns_.size(), 0);
}

// The export's CSV file anew: one column per field of the chosen form that holds a value of
// its own, named after it, and each column mapped to its field.
bool ImForm::WriteExportHeader() {
  using namespace importexport_form_detail;
  const int32_t index = Eng().FindFormIndex(c_->FormsCombo->currentData().toInt());
  if (index < 0) return false;
  const UserForm& form = Eng().FormTable[static_cast<size_t>(index) + 1];
  std::vector<int32_t> fields;
  if (!WriteNewCsvForForm(fullPath_, form, fields)) {
    ShowMessageBox(FillPlaceholder(T(3775, 0), QString::fromStdString(fullPath_)), kMbCritical);
    return false;
  }
  exportHeaderMade_ = true;
  // Set before the reopening, which leads back to FormsCombo_Click: that would still see a changed
  // form there and write the header again, without end.
  mapFormIndex_ = static_cast<int16_t>(index);
  OpenExternalDatabase(true);
  // Replaces the matching by name done during the reopening with the field ids the writing
  // returned. Fields 5 and 9 for two columns give the map 5, 9; a column beyond them would get 0.
  fieldMap_ = fields;
  fieldMap_.resize(columns_.size(), 0);
  RefreshFieldMapTexts();
  return true;
}

// Changes the map as well as the texts: an entry whose field is not in the form becomes 0. This
// drops the ids of fields that were deleted after a preset was saved.
void ImForm::RefreshFieldMapTexts() {
  using namespace importexport_form_detail;
  const UserForm& form = Eng().FormTable[static_cast<size_t>(mapFormIndex_) + 1];
  QTreeWidget* list = c_->ImList;
  for (int i = 0; i < list->topLevelItemCount() && static_cast<size_t>(i) < fieldMap_.size(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    int32_t& entry = fieldMap_[static_cast<size_t>(i)];
    const FormElement* el = entry != 0 ? FindFormElement(form, entry) : nullptr;
    if (!el) entry = 0;
    const QString tag = item->data(0, Qt::UserRole).toString();
    item->setText(0, tag + "  <->  " + (el ? Q(el->name) : QStringLiteral("none")));
    item->setIcon(0, el ? style()->standardIcon(QStyle::SP_ArrowForward) : QIcon());
  }
}

void ImForm::ImList_DblClick(int column) {
  // The index is -1 when the item is not a top-level one of the list.
  if (column < 0 || static_cast<size_t>(column) >= fieldMap_.size()) return;
  const UserForm& form = Eng().FormTable[static_cast<size_t>(mapFormIndex_) + 1];
  // The list ends with "None": a column the window matched to the field of its name is
  // left out of the run that way. A cancel gives the current field back.
  const int32_t chosen = PickFormElement(form.id, fieldMap_[static_cast<size_t>(column)], "", "", "column", -1);
  // One field takes its values from one column at most.
  if (chosen != 0)
    for (int32_t& entry : fieldMap_)
      if (entry == chosen) entry = 0;
  fieldMap_[static_cast<size_t>(column)] = chosen;
  RefreshFieldMapTexts();
}

// An export target always gets its "rg" prefix back, as the other methods recognise it by that.
// For an import, a result of 0 or less from the folder picker leaves the target as it was.
void ImForm::WhereButt_Click() {
  if (!ImportMode) {
    where_ = "rg" + ChooseActionParamValue(120, where_.rfind("rg", 0) == 0 ? where_.substr(2) : std::string(), "", "");
  } else {
    const int32_t folder = PickFolder(static_cast<int32_t>(ccTextToNumber(where_)), "", false);
    if (folder > 0) where_ = std::to_string(folder);
  }
  ShowWhereText();
}

void ImForm::ScriptButt_Click() {
  std::string filter;
  script_ = EditAction(script_, Eng().FormTable[static_cast<size_t>(mapFormIndex_) + 1].id, filter, "");
}

void ImForm::DBButt_Click() {
  using namespace importexport_form_detail;
  if (ImportMode) {
    const std::optional<QStringList> files = platform::dialogs::OpenFile(
        windowTitle(), Q(DataFormatFilter()), QString::fromStdString(fullPath_), false);
    if (!files || files->isEmpty()) return;
    // Stored as the import file too, so the next import on this database starts with it. Exports
    // have a path of their own.
    fullPath_ = importPath_ = files->front().toStdString();
    OpenExternalDatabase();
    return;
  }
  // An export may go to a new file: the save dialog, offering the last export's file.
  const std::optional<QString> chosen =
      platform::dialogs::SaveFile(windowTitle(), Q(DataFormatFilter()), QString::fromStdString(exportPath_));
  if (!chosen || chosen->isEmpty()) return;
  // The open database's own files are the store's: rows written there would replace it.
  if (const std::string native = QFile::encodeName(*chosen).toStdString(); IsInUseByOpenDatabase(native)) {
    ShowMessageBox(QString::fromStdString(OpenDatabaseTargetMessage(native)), kMbWarning);
    return;
  }
  const QString suffix = QFileInfo(*chosen).suffix().toLower();
  // Files ending in txt are treated as CSV, without regard to case; other endings are opened as
  // they are and never rewritten here.
  const bool csv = suffix == QLatin1String("csv") || suffix == QLatin1String("txt");
  // A CSV file is written anew with the form's columns: an existing one only when the user
  // says so. A database file keeps its tables, which take the rows.
  if (csv && QFileInfo::exists(*chosen) &&
      ShowMessageBox(FillPlaceholder(txtGet(515), *chosen), kMbYesNo + kMbQuestion) != kIdYes)
    return;
  // The path must be set first, since WriteExportHeader writes to fullPath_.
  fullPath_ = exportPath_ = chosen->toStdString();
  // WriteExportHeader opens the CSV file itself when it succeeds. A file of another kind, or a CSV
  // file that could not be written, is opened here.
  if (!csv || !WriteExportHeader()) OpenExternalDatabase();
}

// One mapped column is enough: the map 0, 0, 4 passes, while 0, 0, 0 is refused. The message
// differs when the run was started without a window.
bool ImForm::CheckFieldMapNotEmpty() {
  for (int i = 0; i < c_->ImList->topLevelItemCount() && static_cast<size_t>(i) < fieldMap_.size(); ++i)
    if (fieldMap_[static_cast<size_t>(i)] != 0) return true;
  ShowMessageBox(txtGet(337, isVisible() ? 0 : 1), kMbWarning);
  return false;
}

// Serves both the button and a run without a window. The run button's state stands for readiness:
// it is off while the error line is shown.
void ImForm::ImEx() {
  if (!c_->ImExButt->isEnabled() || !db_) return;
  if (!CheckFieldMapNotEmpty()) return;
  // Set back on leaving by whatever way; while it is true, closeEvent refuses to close the window.
  const QScopedValueRollback<bool> running(running_, true);
  c_->WaitFrame->setGeometry(rect());
  c_->WaitFrame->raise();
  c_->WaitFrame->show();
  // Disabled before events are processed, so that the cover gets painted but a click cannot start
  // a second run inside this one.
  setEnabled(false);
  QApplication::processEvents();
  // A box of the run (the order of dates asked, what was not taken as it came) is read
  // over the table and the fields it speaks of, not over the cover.
  const BeforeMessageBoxes uncover([this] {
    c_->WaitFrame->hide();
    QApplication::processEvents();
  });
  TableTransfer t;
  // Only lent: db_ keeps the ownership and must stay open until the run has ended.
  t.db = db_.get();
  t.table = importexport_form_detail::B(c_->TablesCombo->currentText());
  t.formIndex = mapFormIndex_;
  t.fieldMap = fieldMap_;
  t.where = where_;
  t.clear = c_->ClearCheck->isChecked();
  t.useScript = c_->ScriptCheck->isChecked();
  t.script = script_;
  TransferReport report;
  if (ImportMode) {
    RunExternalTableImport(t, report);
    ImportedCount += report.count;
  } else {
    RunExternalTableExport(t, report);
    ExportedCount += report.count;
  }
  setEnabled(true);
  c_->WaitFrame->hide();
  // A run that failed has said so; "Done." would stand as its last word. The closing
  // message tells the encoding the file was read or written in.
  if (report.failureCount == 0)
    ShowMessageBox(txtGet(342, 1) + (report.note.empty() ? QString() : "\r\n" + importexport_form_detail::Q(report.note)),
                   kMbInformation);
}

// Refuses when the slots are full, when the window shows an error, or when no column has a field,
// so a preset is made only from a mapping that has a file and a table behind it.
void ImForm::mnupSave_Click() {
  using namespace importexport_form_detail;
  DatabaseHead& h = Eng().HeadData;
  if (h.presetCount >= kPresetSlots) {
    ShowMessageBox(T(353, 3), kMbWarning);
    return;
  }
  if (ErrorState()) {
    ShowMessageBox(T(353, 1) + "\r\n" + c_->ErrLab->text(), kMbWarning);
    return;
  }
  if (!CheckFieldMapNotEmpty()) return;
  const std::optional<std::string> name =
      AskText(txtGetBytes(353, 0), B(c_->DBText->text()) + ": " + B(c_->FormsCombo->currentText()), false);
  if (!name) return;
  // Counted up only after the name was given, so a cancelled save uses no id.
  ++h.nextPresetId;
  std::string p;
  ParSet(p, "isimport", ImportMode ? "True" : "False");
  ParSet(p, "id", std::to_string(h.nextPresetId));
  ParSet(p, "name", *name);
  ParSet(p, "file", fullPath_);
  ParSet(p, "table", B(c_->TablesCombo->currentText()));
  ParSet(p, "root", where_);
  ParSet(p, "form", std::to_string(c_->FormsCombo->currentData().toInt()));
  ParSet(p, "clear", c_->ClearCheck->isChecked() ? "1" : "0");
  ParSet(p, "use_script", c_->ScriptCheck->isChecked() ? "1" : "0");
  ParSet(p, "script", script_);
  // The map is saved by column position, with its length first: the map 5, 0, 8 becomes
  // from_to_idn 3, from_to_id0 5, from_to_id1 0 and from_to_id2 8.
  ParSet(p, "from_to_idn", std::to_string(columns_.size()));
  for (size_t i = 0; i < columns_.size() && i < fieldMap_.size(); ++i)
    ParSet(p, "from_to_id" + std::to_string(i), std::to_string(fieldMap_[i]));
  // presetCount is also the next free index: with 2 presets stored, the new one goes to index 2.
  // The check at the top keeps it below kPresetSlots.
  h.presets[static_cast<size_t>(h.presetCount)] = p;
  ++h.presetCount;
  ShowMessageBox(T(353, 2), kMbInformation);
}

void ImForm::mnupLoad_Click() {
  const int32_t id = ChooseImExPreset(ImportMode, -1);
  const int32_t index = FindImExPreset(id);
  if (index < 0) return;
  const std::string file = ParGet(Eng().HeadData.presets[static_cast<size_t>(index)], "file");
  bool keep = false;
  const auto lower = [](std::string s) { return LowerText(s); };
  // Asks only when the paths differ beyond case but end in the same three characters. From new.csv
  // a preset for old.csv asks whether to keep the open file; one for old.mdb opens its own file
  // without asking.
  if (lower(file) != lower(fullPath_) && file.size() >= 3 && fullPath_.size() >= 3 &&
      file.compare(file.size() - 3, 3, fullPath_, fullPath_.size() - 3, 3) == 0) {
    const int answer = ShowMessageBox(FillPlaceholder(txtGet(356, 0), QString::fromStdString(fullPath_)), kMbYesNoCancel + kMbQuestion);
    // One answer leaves the window untouched, one keeps its present file, and the remaining one
    // lets the preset's file be opened.
    if (answer == 2) return;
    keep = answer == 6;
  }
  ApplyImExPreset(index, keep);
}

void ImForm::mnuPDel_Click() { DeleteImExPresets(ImportMode); }

// Applies a preset in the order its parts depend on each other: file, table, form, then the
// mapping, since loading a table overwrites the map. With keepFile the open file stays and only
// the rest is taken.
void ImForm::ApplyImExPreset(int32_t index, bool keepFile) {
  using namespace importexport_form_detail;
  if (index < 0 || index >= kPresetSlots) return;
  const std::string p = Eng().HeadData.presets[static_cast<size_t>(index)];
  if (!keepFile) {
    fullPath_ = ParGet(p, "file");
    OpenExternalDatabase();
    // The preset's file is now the window's file: the next opening starts on it.
    if (!c_->DBText->text().isEmpty()) (ImportMode ? importPath_ : exportPath_) = fullPath_;
  }
  // Without an open file there are no columns to map, so the rest of the preset is left out.
  if (c_->DBText->text().isEmpty()) return;
  const int table = c_->TablesCombo->findText(Q(ParGet(p, "table")), Qt::MatchExactly);
  // A missing table or form is told but does not stop the preset: the current choice stays and the
  // remaining parts are still applied.
  if (table < 0) Tell(Q(FillPlaceholder(txtGetBytes(355, 0), ParGet(p, "table"))), kMbWarning);
  else c_->TablesCombo->setCurrentIndex(table);
  const int32_t formId = static_cast<int32_t>(ccTextToNumber(ParGet(p, "form")));
  const int form = c_->FormsCombo->findData(formId);
  if (form < 0) Tell(Q(FillPlaceholder(txtGetBytes(355, 1), std::to_string(formId))), kMbWarning);
  else c_->FormsCombo->setCurrentIndex(form);
  const std::string root = ParGet(p, "root");
  if (Eng().neIsRootElement(static_cast<int32_t>(ccTextToNumber(root)))) where_ = root;
  // True keeps the form set just above instead of going back to the shown folder's form. The call
  // also sizes the map to the table's columns, which the loop below relies on.
  LoadExternalTable(true);
  // The saved mapping is the user's own and wins over matching by name: a column it leaves
  // unmapped stays so, also when the column is named like a field.
  std::fill(fieldMap_.begin(), fieldMap_.end(), 0);
  // A negative count is raised to 0, as it would turn into a huge one in the unsigned type.
  const size_t n = static_cast<size_t>(std::max(0.0, ccTextToNumber(ParGet(p, "from_to_idn"))));
  // Bounded by both lengths: a preset of 5 columns gives a table of 3 its first 3 entries, and in
  // a table of 7 the last two stay 0.
  for (size_t i = 0; i < n && i < fieldMap_.size(); ++i)
    fieldMap_[i] = static_cast<int32_t>(ccTextToNumber(ParGet(p, "from_to_id" + std::to_string(i))));
  c_->ClearCheck->setChecked(ccTextToNumber(ParGet(p, "clear")) != 0);
  c_->ScriptCheck->setChecked(ccTextToNumber(ParGet(p, "use_script")) != 0);
  // Done by hand, because setChecked does not emit the clicked signal that normally does it.
  c_->ScriptButt->setEnabled(c_->ScriptCheck->isChecked());
  script_ = ParGet(p, "script");
  RefreshFieldMapTexts();
}

namespace importexport_form_detail {

// Sets the direction before Init reads it, then either lets the user work in the window or makes a
// single run with what Init and the preset have set up. The returned count is the sum over the
// runs made meanwhile.
int32_t RunDialog(bool import, const std::string& path, int32_t presetId, bool show) {
  // Made at the first use and kept, which is how the remembered files last from one opening to the
  // next.
  static ImForm* form = nullptr;
  if (!form) form = new ImForm;
  form->ImportMode = import;
  form->Init(path, presetId, show);
  if (show) platform::dialogs::RunModal(*form);
  // A box still held (the window never came on screen) is given all the same.
  form->TellHeldBoxes();
  // When Init ended in the error state, ImEx returns at once and the result is 0.
  if (!show) form->ImEx();
  // Needed here as well, since a run without a window passes neither the cancel button nor
  // closeEvent.
  form->CloseExtDB();
  return import ? form->ImportedCount : form->ExportedCount;
}

}  // namespace importexport_form_detail

// The 0 of a refused import is the same as that of a cancelled or empty one, so a caller cannot
// tell them apart by the result.
int32_t ImportFromExternalDb(const std::string& path, int32_t presetId, bool show) {
  if (!netCheckNotNetworked()) return 0;
  return importexport_form_detail::RunDialog(true, path, presetId, show);
}

int32_t ExportToExternalDb(const std::string& path, int32_t presetId, bool show) {
  return importexport_form_detail::RunDialog(false, path, presetId, show);
}

}  // namespace qen
