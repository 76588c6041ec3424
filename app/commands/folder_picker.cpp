/*
 * Lets the user choose a folder, or one or several records, in a window with a folder tree and a
 * record grid. The Pick functions make a form, pass the request to Init, run the form through
 * Show, and then read the answer and copy the cancel mark to Dialogs().SelectRootCancel. The
 * folder answer lives as text in the tree's tag and the record answer in ResultText; Init gives
 * both their start values and OkClick replaces them only once its checks have passed. Tree nodes
 * are added as folders are opened, and grid rows get their texts when they are shown.
 */
#include "app/commands/folder_picker.h"

#include <QEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/input_form.h"
#include "app/commands/main_window_states.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/folder_names.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

namespace folder_picker_detail {

// Limits how many folders Init climbs from the start folder towards the top.
constexpr int kMaxPathFolders = 129;

int Max0(int v) { return v < 0 ? 0 : v; }
using platform::codepage::Q;
using platform::codepage::B;
// Rounds to the nearest whole number, halves away from zero, so 2.5 gives 3. A value outside the
// 32-bit range, or one that is not a number, gives 0 instead of an undefined conversion.
int32_t Whole(const std::string& text) {
  const double v = ccTextToNumber(text);
  return std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(std::lround(v)) : 0;
}
// Folder 12 has the node key "root12"; NumberAfterPrefix gets the 12 back. The variable node's key
// "vari" carries no id, so the methods that need a folder test for it first.
QString FolderKey(int32_t id) { return QStringLiteral("root") + QString::number(id); }
std::string FormName(int32_t formId) {
  const UserForm* form = FindUserForm(formId);
  return form ? form->name : std::string();
}

ui::CommandButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new ui::CommandButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Keeps the dialog from taking Enter as a press of one of these buttons; TreeKeys decides what
  // Enter does.
  b->setAutoDefault(false);
  return b;
}

// The tree's Enter key and double click reach the picker through this filter.
class TreeKeys : public QObject {
 public:
  // The form is the parent, so the filter is deleted with it and form_ stays valid for the
  // filter's life.
  explicit TreeKeys(SelectRootForm* form) : QObject(form), form_(form) {}
  // Keys arrive at the widgets themselves and mouse events at their viewports, so the constructor
  // installs the filter on both.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (watched == form_->RootList) form_->RootList_KeyEnter();
        if (watched == form_->QueryText) form_->QueryText_Enter();
        // Enter counts as OK only on a row that carries a record id. On any other row it is
        // swallowed without effect.
        if (watched == form_->RecordList && form_->RecordList->rowRecordId(form_->RecordList->currentRow()) != 0)
          form_->OkClick();
        return true;
      }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (watched == form_->RootList->viewport()) {
        // A double click beside the nodes finds no item and does nothing. Returning true also
        // keeps the tree's own double-click handling from following.
        const QTreeWidgetItem* item = form_->RootList->itemAt(at);
        if (item != nullptr) form_->RootList_DblClick(form_->RootList->KeyOf(item));
        return true;
      }
      if (watched == form_->RecordList->viewport()) {
        form_->RecordList_DblClick(form_->RecordList->rowAt(at.y()));
        return true;
      }
    }
    return false;
  }

 private:
  SelectRootForm* form_;
};

}  // namespace folder_picker_detail

// Works out all positions in twips from the input alone and touches no widget; ArrangeControls
// applies the result.
SelectRootLayout ArrangeSelectRoot(const SelectRootLayoutInput& in) {
  using folder_picker_detail::Max0;
  SelectRootLayout l;
  const int treeLeft = in.tree.x(), treeTop = in.tree.y();
  // The tree takes the height left by the buttons but never less than 200. With height 5000, tree
  // top 100 and buttons 400 high it gets 200 + 3900 = 4100, the buttons start at 4300, and 300
  // stay free below them.
  const int treeHeight = 200 + Max0(in.height - treeTop - in.ok.height() - 400);
  const int buttonTop = treeTop + treeHeight + 100;
  if (in.recordMode) {
    const int treeWidth = 3000;
    // With the folder tree hidden the grid starts at the tree's left edge and takes over its
    // space.
    const int gridLeft = in.folderTreeHidden ? treeLeft : treeLeft + treeWidth + 120;
    // The search line moves the grid down and shortens it by the same amount, so the grid still
    // ends level with the tree.
    const int q = in.queryAllowed ? in.queryTextHeight + 120 : 0;
    // The grid ends 125 twips before the window's right edge, unless its smallest width of 200
    // pushes it further.
    const int gridWidth = 200 + Max0(in.width - gridLeft - 125 - 200);
    l.tree = QRect(treeLeft, treeTop, treeWidth, treeHeight);
    l.grid = QRect(gridLeft, treeTop + q, gridWidth, Max0(treeHeight - q));
    l.queryLab = QRect(gridLeft, treeTop, in.queryLab.width(), in.queryLab.height());
    const int textLeft = gridLeft + in.queryLab.width() + 120;
    l.queryText = QRect(textLeft, treeTop, Max0(gridLeft + gridWidth - textLeft), in.queryTextHeight);
    // The buttons are placed from right to left: Cancel ends at the grid's right edge, and each
    // next one is measured from the one before it.
    l.cancel = QRect(gridLeft + gridWidth - in.cancel.width(), buttonTop, in.cancel.width(), in.cancel.height());
    l.ok = QRect(l.cancel.x() - in.ok.width() - 100, buttonTop, in.ok.width(), in.ok.height());
    l.newRec = QRect(l.ok.x() - in.newRec.width() - 300, buttonTop, in.newRec.width(), in.newRec.height());
    // Init hides this button in record mode, so a fixed place is enough.
    l.newRoot = QRect(4080, 4920, in.newRoot.width(), in.newRoot.height());
  } else {
    const int treeWidth = Max0(in.width - treeLeft - 125);
    l.tree = QRect(treeLeft, treeTop, treeWidth, treeHeight);
    l.cancel = QRect(treeLeft + treeWidth - in.cancel.width(), buttonTop, in.cancel.width(), in.cancel.height());
    l.ok = QRect(l.cancel.x() - in.ok.width() - 100, buttonTop, in.ok.width(), in.ok.height());
    l.newRoot = QRect(l.ok.x() - in.newRoot.width() - 200, buttonTop, in.newRoot.width(), in.newRoot.height());
    // The grid, the search line and the new record button are hidden when a folder is picked, so
    // they get fixed places here.
    l.grid = QRect(3360, 480, 4575, 4335);
    l.queryLab = in.queryLab;
    l.queryText = QRect(5640, 120, 2295, in.queryTextHeight);
    l.newRec = QRect(3000, 4920, in.newRec.width(), in.newRec.height());
  }
  return l;
}

SelectRootForm::SelectRootForm(QWidget* parent) : ProtocolDialog(parent) {
  using namespace folder_picker_detail;
  setObjectName(QStringLiteral("SelectRootForm"));
  resize(ui::twipsToPixelsX(8085), ui::twipsToPixelsY(5370));
  RootList = new ui::TreeView(this);
  RootList->setObjectName(QStringLiteral("RootList"));
  RootList->setHeaderHidden(true);
  if (CHosts().iconList) RootList->setImageList(CHosts().iconList());
  RecordList = new ui::RecordGrid(this);
  RecordList->setObjectName(QStringLiteral("RecordList"));
  QueryLab = new ui::Label(QString(), this);
  QueryLab->setObjectName(QStringLiteral("QueryLab"));
  QueryText = new ui::TextBox(this);
  QueryText->setObjectName(QStringLiteral("QueryText"));
  NewRecButt = Button(this, "NewRecButt", QString());
  NewRootButt = Button(this, "NewRootButt", txtGet(100) + QStringLiteral("..."));
  OkButt = Button(this, "OkButt", txtGet(3));
  CancelButt = Button(this, "CancelButt", txtGet(4));
  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  NewRecButt->onClick = [this] { NewRecButt_Click(); };
  NewRootButt->onClick = [this] { NewRootButt_Click(); };
  RootList->onNodeClick = [this](const QString& key) { RootList_NodeClick(key); };
  RootList->onExpand = [this](const QString& key) { RootList_Expand(key); };
  // The grid calls back with a range of rows that need their texts, so a long folder does not have
  // to be read in full at once.
  RecordList->setFillCallback([this](ui::RecordGrid&, int first, int last) { FillRows(first, last); });
  auto* keys = new TreeKeys(this);
  RootList->installEventFilter(keys);
  RootList->viewport()->installEventFilter(keys);
  RecordList->installEventFilter(keys);
  RecordList->viewport()->installEventFilter(keys);
  QueryText->installEventFilter(keys);
  // Gives ChosenFolder a number to return even before Init has run.
  SetTag(RootList, QStringLiteral("0"));
}

SelectRootForm::~SelectRootForm() = default;

void SelectRootForm::Init() {
  // Set up by the entry points through Init(request); the start token keeps the answer.
}

// The tag is written by Init and OkClick, not by a click in the tree, so after a cancel it still
// holds the start folder.
std::string SelectRootForm::ChosenFolder() const { return folder_picker_detail::B(TagOf(RootList)); }

// False for an id below the top folder, for one that is no folder, and when the loaded record does
// not carry the id asked for. Callers use the record's contents only after true, except
// RootList_NodeClick.
bool SelectRootForm::LoadFolder(int32_t id, RootRecord& folder) {
  Engine& e = Eng();
  if (id < kTopFolderId || !e.neIsRootElement(id)) return false;
  e.neLoadRoot(id, folder, false, false);
  ++foldersRead_;
  return folder.id == id;
}

// Can be called again for the same folder: sub-folders already in the tree are passed over and
// only missing ones are added.
void SelectRootForm::AddSubFolderNodes(int32_t folderId) {
  using namespace folder_picker_detail;
  RootRecord folder;
  if (!LoadFolder(folderId, folder)) return;
  const size_t n = std::min(folder.subFolderIds.size(), static_cast<size_t>(kMaxSubFolders));
  for (size_t i = 0; i < n; ++i) {
    const int32_t id = folder.subFolderIds[i];
    RootRecord sub;
    // The tree is asked first, so that a folder already listed is not read again.
    if (RootList->Exists(FolderKey(id)) || !LoadFolder(id, sub)) continue;
    if (CHosts().ensureIcon) CHosts().ensureIcon(Q(sub.icon));
    // The number in brackets counts the records directly in the folder, as in "Letters (12)";
    // those of its sub-folders are not added in.
    RootList->AddNode(FolderKey(folderId), FolderKey(id),
                      Q(sub.name) + QStringLiteral(" (") + QString::number(sub.recordIds.size()) + QLatin1Char(')'),
                      Q(sub.icon));
  }
}

// Fills the level below the folder's children, so that a child can already be opened when it comes
// into view. The children's own nodes must be in the tree by then.
void SelectRootForm::AddGrandchildNodes(int32_t folderId) {
  RootRecord folder;
  if (!LoadFolder(folderId, folder)) return;
  const size_t n = std::min(folder.subFolderIds.size(), static_cast<size_t>(kMaxSubFolders));
  for (size_t i = 0; i < n; ++i) AddSubFolderNodes(folder.subFolderIds[i]);
}

void SelectRootForm::ApplyGridSheet(const std::string& sheet) {
  if (CHosts().applyGridSheet) {
    // A host that knows table sheets sets up the columns. Without one, two standard columns are
    // added once and kept for later calls.
    CHosts().applyGridSheet(*RecordList, sheet);
  } else if (RecordList->columnCount() == 0) {
    RecordList->addColumn(QStringLiteral("title"), txtGet(855, 0));
    RecordList->addColumn(QStringLiteral("form"), txtGet(1090, 0));
    RecordList->setColumnWidthTwips(0, 2800);
    RecordList->setColumnWidthTwips(1, 1500);
    RecordList->setHeadingRows(1);
  }
  // Set after the columns on every call, so the selection mode follows several_ whatever the sheet
  // did.
  RecordList->setSelectionMode(several_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// The one test for both showing and choosing a record: the id is positive, the record exists, and
// the current user's access is at least 1.
bool SelectRootForm::Selectable(int32_t recordId) const {
  Engine& e = Eng();
  return recordId > 0 && e.neIsRecordElement(recordId) && e.GetRecordAccess(recordId, false, e.CurrentUserIndex) >= 1;
}

// Fills the given rows that have no texts yet. The range is cut to the rows that exist, so the
// caller may pass bounds beyond the list.
void SelectRootForm::FillRows(int first, int last) {
  using namespace folder_picker_detail;
  Engine& e = Eng();
  for (int p = std::max(first, 0); p <= last && p < RecordList->rowCount(); ++p) {
    if (RecordList->isRowFilled(p)) continue;
    // Marked before the access test, so a row that stays blank is not tested again at each
    // drawing.
    RecordList->setRowFilled(p, true);
    const int32_t id = RecordList->rowRecordId(p);
    // A record the user may not see stays a blank row.
    if (!Selectable(id)) continue;
    if (CHosts().fillGridRows) {
      CHosts().fillGridRows(*RecordList, p, p);
      continue;
    }
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    // A record whose form has no title field is listed by its id.
    std::string title = FieldValueText(record, -2, false, false, std::string());
    if (title.empty()) title = "#" + std::to_string(id);
    RecordList->setCell(p, 0, Q(title));
    RecordList->setCell(p, 1, Q(FormName(record.formId)));
  }
}

// Gives the ids in row order, including those of rows that FillRows leaves blank.
std::vector<int32_t> SelectRootForm::ListedRecords() const {
  std::vector<int32_t> ids;
  for (int p = 0; p < RecordList->rowCount(); ++p) ids.push_back(RecordList->rowRecordId(p));
  return ids;
}

// Sets the form up for one request and may be run again on the same form, as PickFolder does after
// refusing the top folder. The mode fields come first because ApplyGridSheet and
// RootList_NodeClick read them.
void SelectRootForm::Init(int32_t folderId, int32_t recordId, bool recordMode, bool several, int32_t requiredForm,
                          bool newAllowed, const std::string& options) {
  using namespace folder_picker_detail;
  Engine& e = Eng();
  options_ = options;
  // The start values are the answer already, so a cancel needs nothing put back.
  ResultText = std::to_string(recordId);
  SetTag(RootList, QString::number(folderId));
  SetCancelMark(QStringLiteral("0"));
  requiredForm_ = requiredForm;
  recordMode_ = recordMode;
  several_ = several;
  ApplyGridSheet(CHosts().folderTableSheet ? CHosts().folderTableSheet(-1) : std::string());

  RootList->ClearNodes();
  if (CHosts().ensureIcon) CHosts().ensureIcon(QStringLiteral("<ico>root"));
  RootList->AddNode(QString(), FolderKey(kTopFolderId), QStringLiteral("Root"), QStringLiteral("<ico>root"));
  AddSubFolderNodes(kTopFolderId);
  AddGrandchildNodes(kTopFolderId);

  // The start folder: the given one when it is a folder the user may see, else the
  // first sub-folder of the top folder, else the top folder.
  int32_t start = folderId;
  if (!e.neIsRootElement(start)) {
    RootRecord top;
    LoadFolder(kTopFolderId, top);
    start = top.subFolderIds.empty() ? kTopFolderId : top.subFolderIds.front();
  }
  RootRecord startFolder;
  // Applies to the fallback sub-folder as well: whatever start was chosen must load and give the
  // user access of at least 1.
  if (!LoadFolder(start, startFolder) || e.GetFolderAccess(startFolder, e.CurrentUserIndex, 0) < 1) start = kTopFolderId;

  if (start > kTopFolderId) {
    // The path up to the top folder; a damaged chain (a cycle, or too long, or one that
    // never reaches the top) opens at the top folder.
    std::vector<int32_t> path;
    std::set<int32_t> seen;
    int32_t id = start;
    bool reached = false;
    // The set stops a cycle at the first id met twice, and the size limit stops an overlong chain.
    // For folder 9 inside 7 inside 3 under the top, the path becomes {9, 7, 3} and ends as
    // reached.
    while (path.size() < kMaxPathFolders && seen.insert(id).second) {
      RootRecord f;
      if (!LoadFolder(id, f)) break;
      path.push_back(id);
      if (f.parentId == kTopFolderId) {
        reached = true;
        break;
      }
      id = f.parentId;
    }
    if (reached) {
      // Goes from the top downwards because a node can only be hung under a parent already in the
      // tree. For the path {9, 7, 3} the calls run for 3, 7 and 9; the first one adds 9 under 7.
      for (auto it = path.rbegin(); it != path.rend(); ++it) AddGrandchildNodes(*it);
    }
    // The start folder can still lack a node, for instance when it lies beyond the kMaxSubFolders
    // that are listed.
    if (!reached || !RootList->Exists(FolderKey(start))) start = kTopFolderId;
  }
  // Acts as if the user had clicked the node, which selects it and in record mode also fills the
  // grid.
  RootList_NodeClick(FolderKey(start));

  const bool blockNew = ccTextToNumber(ParGet(options, "inputrec_blocknew")) != 0;
  // A new record needs a definite form, so the button stays away when any form is accepted.
  NewRecButt->setVisible(requiredForm > 0 && recordMode && newAllowed && !blockNew);
  NewRecButt->setCaption(Q(FillPlaceholder(txtGetBytes(745, 0), FormName(requiredForm))));
  QWidget* main = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
  // Adding folders is offered only while the main window's own entry for it is enabled.
  NewRootButt->setVisible(!recordMode && main != nullptr && NamedEnabled(main, QStringLiteral("mnuAdd")));
  // The option is rounded, so 0.4 counts as off, and it has no effect when a folder is picked.
  queryAllowed_ = recordMode && std::lround(ccTextToNumber(ParGet(options, "inputrec_allowquery"))) != 0;
  QueryText->setVisible(queryAllowed_);
  QueryLab->setVisible(queryAllowed_);
  QueryLab->setCaption(Q(ParGet(options, "inputrec_query_comment")));
  QueryText->setText(QString());

  if (!recordMode) {
    RecordList->hide();
    RootList->show();
  } else {
    folderTreeHidden_ = ccTextToNumber(ParGet(options, "inputrec_blockfolder")) == 1;
    RootList->setVisible(!folderTreeHidden_);
    RecordList->show();
    // Makes the current record's row the current one. If the grid does not list it, the grid's
    // current row is left alone.
    if (e.neIsRecordElement(recordId)) {
      const int row = RecordList->findRecordRow(recordId);
      if (row >= 0) RecordList->setCurrentRow(row);
    }
  }
  if (QTreeWidgetItem* top = RootList->Node(FolderKey(kTopFolderId))) top->setExpanded(true);
  // A waiting caption replaces the one from MakePicker and is used up, so a later Init does not
  // set it again.
  if (!PendingCaption.isEmpty()) {
    setWindowTitle(PendingCaption);
    PendingCaption.clear();
  }
  if (ccTextToNumber(ParGet(options, "allow_var")) > 0 && !recordMode) {
    RootList->AddNode(QString(), QStringLiteral("vari"), QStringLiteral("..."), QStringLiteral("var"));
    SetVarRootCaption();
    // Runs after the click on the start folder, so an earlier choice by variable ends up as the
    // selected node.
    if (Dialogs().gByVariableText.rfind("vari", 0) == 0) RootList_NodeClick(QStringLiteral("vari"));
  }
  // Comes last because the layout depends on the mode, the search line and the hidden tree settled
  // above.
  ArrangeControls();
}

void SelectRootForm::SetVarRootCaption() {
  QTreeWidgetItem* node = RootList->Node(QStringLiteral("vari"));
  if (node == nullptr) return;
  const std::string& text = Dialogs().gByVariableText;
  // Tests only the beginning of the text: "variabc" shows as "By Variable: [$abc]", while a folder
  // number leaves the plain caption.
  if (text.rfind("vari", 0) == 0)
    node->setText(0, QStringLiteral("By Variable: [$") + folder_picker_detail::Q(text.substr(4)) + QLatin1Char(']'));
  else
    node->setText(0, QStringLiteral("By Variable..."));
}

// Selects the node and, in record mode, lists the folder's records. In folder mode a click does
// not change the answer; OkClick reads the selection later.
void SelectRootForm::RootList_NodeClick(const QString& key) {
  using namespace folder_picker_detail;
  Engine& e = Eng();
  RootList->setSelectedKey(key);
  if (recordMode_ && key != QLatin1String("vari")) {
    const int32_t id = NumberAfterPrefix(B(key));
    RootRecord folder;
    LoadFolder(id, folder);
    ApplyGridSheet(CHosts().folderTableSheet ? CHosts().folderTableSheet(id) : std::string());
    // With this option each record is read now, so that those without access or of another form
    // are left out. Otherwise all ids are listed at once, FillRows leaves rows without access
    // blank, and OkClick checks the form.
    if (ccTextToNumber(ParGet(options_, "inputrec_loadallrecs")) == 1) {
      RecordList->setRedraw(false);
      RecordList->removeAllRows();
      for (int32_t rid : folder.recordIds) {
        if (e.GetRecordAccess(rid, false, e.CurrentUserIndex) < 1) continue;
        DbRecord record;
        e.neLoadYqRec(rid, record, false);
        if (requiredForm_ != -1 && record.formId != requiredForm_) continue;
        RecordList->addRow(rid);
      }
      RecordList->setRedraw(true);
    } else {
      RecordList->setRecordRows(folder.recordIds);
    }
    RecordList->fillVisibleRowsNow();
    // NewRecButt_Click creates its record in this folder. A search does not change it.
    listedFolder_ = id;
  }
  QueryText->setText(QString());
}

// The opened folder's children are in the tree already; this adds their children, which keeps the
// tree one level ahead of the user.
void SelectRootForm::RootList_Expand(const QString& key) {
  AddGrandchildNodes(NumberAfterPrefix(folder_picker_detail::B(key)));
}

void SelectRootForm::RootList_KeyEnter() {
  if (recordMode_) return;
  const QTreeWidgetItem* node = RootList->Node(RootList->SelectedKey());
  // Enter confirms only a node without children, so on a folder that can still be opened it does
  // not end the dialog.
  if (node != nullptr && node->childCount() == 0) OkClick();
}

// Follows the same rule as Enter, and for the variable node asks for the variable before
// confirming.
void SelectRootForm::RootList_DblClick(const QString& key) {
  if (recordMode_) return;
  const QTreeWidgetItem* node = RootList->Node(key);
  if (node == nullptr || node->childCount() > 0) return;
  if (RootList->SelectedKey() == QLatin1String("vari")) {
    DialogState& d = Dialogs();
    // The part after "vari" is offered for editing, so "variabc" starts the question with "abc".
    const std::string start = d.gByVariableText.size() > 4 ? d.gByVariableText.substr(4) : std::string();
    const std::string answer = AskTextWithVars(start, std::string());
    // A cancelled question keeps the former variable and leaves the picker open.
    if (d.gInputCancel == "1") return;
    d.gByVariableText = "vari" + answer;
    SetVarRootCaption();
  }
  OkClick();
}

void SelectRootForm::RecordList_DblClick(int position) {
  // A double click below the last row gives a position outside the list and is ignored.
  if (recordMode_ && position >= 0 && position < RecordList->rowCount()) OkClick();
}

void SelectRootForm::QueryText_Enter() {
  using namespace folder_picker_detail;
  const std::string typed = B(QueryText->text());
  // A blank search does nothing, so the grid keeps its present rows.
  if (TrimBlanks(typed).empty()) return;
  const int32_t queryId = Whole(ParGet(options_, "inputrec_query_id"));
  if (!Eng().neQueryIdExists(queryId)) {
    ShowMessageBox("ERROR: Query with ID " + std::to_string(queryId) + " was not found", kMbWarning);
    return;
  }
  // The typed text is the query's answer, a value; it never becomes part of the query.
  std::vector<int32_t> ids;
  RunFolderQuery(queryId, {typed}, ids, Eng().RecordNow.id, nullptr, true, false);
  const int16_t index = FindQueryIndex(queryId, false);
  // The grid takes the columns from the query's own properties, or an empty sheet when the query
  // has no index.
  ApplyGridSheet(index >= 0 ? Eng().HeadData.queries[static_cast<size_t>(index)].props : std::string());
  // The hits replace the folder's rows without a test for form or access; FillRows and OkClick
  // make those tests.
  RecordList->setRecordRows(ids);
  RecordList->fillVisibleRowsNow();
}

void SelectRootForm::OkClick() {
  using namespace folder_picker_detail;
  Engine& e = Eng();
  if (recordMode_) {
    const int32_t current = RecordList->rowRecordId(RecordList->currentRow());
    // A row without a record id cannot be an answer, so the user is told and the window stays
    // open.
    if (current == 0) {
      ShowMessageBox(txtGetBytes(507, 1), kMbInformation);
      return;
    }
    std::vector<int32_t> chosen;
    if (several_) {
      for (const auto& [first, last] : RecordList->selectionRanges())
        for (int p = first; p <= last; ++p) chosen.push_back(RecordList->rowRecordId(p));
      // If nothing is marked, the current row counts as the choice.
      if (chosen.empty()) chosen.push_back(current);
    } else {
      chosen.push_back(current);
    }
    std::string result;
    // Every chosen record must pass. The ids gather in a local text, such as "12" and "15" on two
    // lines, and reach ResultText only after the last one, so a refusal midway changes nothing.
    for (int32_t id : chosen) {
      if (id == 0) continue;
      if (!Selectable(id)) {
        ShowMessageBox(txtGetBytes(507, 1), kMbInformation);
        return;
      }
      DbRecord record;
      e.neLoadYqRec(id, record, false);
      if (requiredForm_ > 0 && record.formId != requiredForm_) {
        ShowMessageBox(FillPlaceholder(txtGetBytes(507, 2), FormName(requiredForm_)), kMbWarning);
        return;  // the answer stays what it was
      }
      if (!result.empty()) result += "\r\n";
      result += std::to_string(id);
    }
    ResultText = result;
  }
  const QString selected = RootList->SelectedKey();
  // The variable node is stored as 0, which tells PickFolderOrVar to look at the variable text
  // instead.
  SetTag(RootList, QString::number(selected == QLatin1String("vari") ? 0 : NumberAfterPrefix(B(selected))));
  SetCancelMark(QStringLiteral("0"));
  Finish(true);
}

void SelectRootForm::NewRecButt_Click() {
  if (RecordList->rowCount() < 1) return;
  Engine& e = Eng();
  const DbRecord created = CreateRecord(listedFolder_, requiredForm_, e.CurrentUserIndex, false, true, std::string(), true);
  if (created.id <= 0) return;
  // The repeated click lists the folder afresh, so that the new record has a row to be found and
  // made current.
  RootList_NodeClick(RootList->SelectedKey());
  const int row = RecordList->findRecordRow(created.id);
  if (row >= 0) RecordList->setCurrentRow(row);
}

void SelectRootForm::NewRootButt_Click() {
  const QString key = RootList->SelectedKey();
  if (key.isEmpty() || key == QLatin1String("vari")) return;
  const int32_t parent = NumberAfterPrefix(folder_picker_detail::B(key));
  // Only the new folder gets a node, since the siblings that are already listed are passed over.
  if (AskNewSubFolder(parent) > 0) AddSubFolderNodes(parent);
}

void SelectRootForm::ArrangeControls() {
  // A minimized window has no useful size to lay out; the resize on restoring it brings the next
  // call.
  if (isMinimized()) return;
  SelectRootLayoutInput in;
  in.recordMode = recordMode_;
  in.folderTreeHidden = folderTreeHidden_;
  in.queryAllowed = queryAllowed_;
  const QSize client = ClientTwips(this);
  in.width = client.width();
  in.height = client.height();
  const SelectRootLayout l = ArrangeSelectRoot(in);
  auto place = [](QWidget* w, const QRect& r) { SetTwipsGeometry(w, r.x(), r.y(), r.width(), r.height()); };
  place(RootList, l.tree);
  place(RecordList, l.grid);
  place(QueryLab, l.queryLab);
  place(QueryText, l.queryText);
  place(OkButt, l.ok);
  place(CancelButt, l.cancel);
  place(NewRecButt, l.newRec);
  place(NewRootButt, l.newRoot);
  // A larger grid can uncover rows that have no texts yet, so they are filled at once.
  if (recordMode_) RecordList->fillVisibleRowsNow();
}

void SelectRootForm::resizeEvent(QResizeEvent* event) {
  ProtocolDialog::resizeEvent(event);
  ArrangeControls();
}

// Each time the window comes up the typing goes where the request wants it: the folders,
// the search line when there is one, else the records.
void SelectRootForm::changeEvent(QEvent* event) {
  // The event comes both when the window gains and when it loses activation; only gaining it may
  // move the focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    ApplyCharset(RootList);
    ApplyCharset(RecordList);
    QWidget* target = !recordMode_ ? static_cast<QWidget*>(RootList)
                      : queryAllowed_ ? static_cast<QWidget*>(QueryText)
                                      : static_cast<QWidget*>(RecordList);
    SafeSetFocus(target);
  }
  ProtocolDialog::changeEvent(event);
}

namespace folder_picker_detail {

std::unique_ptr<SelectRootForm> MakePicker(int widthTwips, const QString& caption) {
  auto form = std::make_unique<SelectRootForm>(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  // The size is set before PlaceDialog, so that the window is placed with the size it will have.
  form->resize(ui::twipsToPixelsX(widthTwips), ui::twipsToPixelsY(5370));
  form->setWindowTitle(caption);
  PlaceDialog(form.get());
  return form;
}

// Shows the picker; false when it was deleted while it ran.
bool Show(SelectRootForm* form) {
  // Turns null when the form is deleted. A caller that gets false must release its unique_ptr, or
  // the form would be deleted a second time.
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, QString());
  return !guard.isNull();
}

}  // namespace folder_picker_detail

// Returns the new folder's id, or 0 when the user cancels or the folder cannot be created.
int32_t AskNewSubFolder(int32_t parentId) {
  const QString suggestion = txtGet(2630).isEmpty() ? QStringLiteral("New folder") : txtGet(2630);
  const QString prompt = txtGet(495).isEmpty() ? QStringLiteral("Name of the new folder:") : txtGet(495);
  // A name the folder cannot carry is said so and asked again, so that the user's answer
  // never vanishes without a word. Control characters (a pasted tab or line break) are
  // refused: they separate the fields of the change notices other copies read.
  for (;;) {
    const std::optional<QString> answer = platform::dialogs::Prompt(QString(), prompt, suggestion);
    if (!answer) return 0;
    std::optional<std::string> name = UsableFolderName(*answer);
    if (!name) continue;
    // A parent id of 0 or less means the top folder.
    const int32_t id = CreateFolder(parentId > 0 ? parentId : kTopFolderId, -1, 0, *name);
    return id > 0 ? id : 0;
  }
}

// Returns the folder passed in on a cancel, even when that is the top folder and allowTop is
// false; only a confirmed choice is tested.
int32_t PickFolder(int32_t folderId, const std::string& caption, bool allowTop) {
  using namespace folder_picker_detail;
  auto form = MakePicker(5000, caption.empty() ? txtGet(1070, 0) : Q(caption));
  int32_t result = folderId;
  for (;;) {
    form->setWindowTitle(caption.empty() ? txtGet(1070, 0) : Q(caption));
    // Each round starts again from the folder passed in, not from the refused choice.
    form->Init(folderId, 0, false, false, -1, false, std::string());
    if (!Show(form.get())) {
      Dialogs().SelectRootCancel = "1";
      form.release();
      return folderId;
    }
    const bool cancelled = form->Cancelled();
    result = cancelled ? folderId : Whole(form->ChosenFolder());
    if (cancelled || allowTop || result != kTopFolderId) break;
    ShowMessageBox(txtGetBytes(552, 0), kMbWarning);
  }
  Dialogs().SelectRootCancel = B(form->CancelMark());
  return result;
}

std::string PickFolderOrVar(const std::string& folderText) {
  using namespace folder_picker_detail;
  auto form = MakePicker(5000, txtGet(1070, 0));
  // Must be set before Init, which reads it to caption and select the variable node.
  Dialogs().gByVariableText = folderText;
  std::string options;
  ParSet(options, "allow_var", "1");
  form->Init(Whole(folderText), 0, false, false, -1, false, options);
  if (!Show(form.get())) {
    form.release();
    Dialogs().SelectRootCancel = "1";
    return folderText;
  }
  const bool cancelled = form->Cancelled();
  const int32_t chosen = cancelled ? Whole(folderText) : Whole(form->ChosenFolder());
  Dialogs().SelectRootCancel = B(form->CancelMark());
  // An existing folder's id goes back as text. Anything else gives the variable text, which is
  // "vari" plus the name after a choice by variable and still folderText if none was made.
  if (Eng().neIsRootElement(chosen)) return std::to_string(chosen);
  return Dialogs().gByVariableText;
}

std::string PickRecord(int32_t recordId, int32_t requiredForm, const std::string& comment, int32_t folderId,
                       bool several, bool newAllowed, const std::string& options) {
  using namespace folder_picker_detail;
  Engine& e = Eng();
  const QString caption =
      requiredForm == -1 ? txtGet(1070, 1) : Q(FillPlaceholder(txtGetBytes(1070, 2), FormName(requiredForm)));
  int32_t start = folderId;
  if (e.neIsRecordElement(recordId)) {
    DbRecord record;
    e.neLoadYqRec(recordId, record, false);
    // An existing record opens the picker in its own folder, whatever folderId says.
    start = record.folderId;
  }
  auto form = MakePicker(7620, caption);
  form->PendingCaption = Q(comment);
  form->Init(start, recordId, true, several, requiredForm, newAllowed, options);
  if (!Show(form.get())) {
    form.release();
    Dialogs().SelectRootCancel = "1";
    return std::to_string(recordId);
  }
  Dialogs().SelectRootCancel = B(form->CancelMark());
  // A cancel leaves the answer at its start value.
  if (several) return form->ResultText;
  // A single answer passes through a number, so the result is always one whole number as text.
  return std::to_string(Whole(form->ResultText));
}

std::string PickRecordText(int32_t requiredForm, const std::string& comment, int32_t folderId, bool newAllowed,
                           const std::string& options) {
  // Starts with record 0, so an answer of "0" means that nothing was chosen and becomes an empty
  // text.
  const std::string result = PickRecord(0, requiredForm, comment, folderId, true, newAllowed, options);
  return result == "0" ? std::string() : result;
}

}  // namespace qen
