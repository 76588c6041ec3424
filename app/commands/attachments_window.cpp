/*
 * Shows the attachments of the current record and lets the user open, save, delete and add them.
 * The list of files is a property string in one field of the record, with entries numbered from 0
 * and their count under "filen"; the bytes are stored apart under the entry's id. Each row carries
 * its entry number in its key, and the buttons turn the selected rows back into numbers through
 * SelectedNumbers. Those numbers hold only for the list they were read from, so the list is filled
 * again after a delete or a drop, and a delete looks its files up anew.
 */
#include "app/commands/attachments_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/core/path_text.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/attachments.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

namespace attachments_window_detail {

using platform::codepage::Q;
using platform::codepage::B;
// Builds the property name of one part of an entry: number 2 with "id" gives "file2id".
std::string Key(int n, const char* part) { return "file" + std::to_string(n) + part; }
// Read from RecordNow at each call, so a result kept in a variable is a snapshot that later
// changes to the record do not reach.
std::string Props() { return GetRecordField(Eng().RecordNow, -10); }
// A stored path is the file system's bytes (UTF-8), not text of the database's code page.
QString PathText(const std::string& path) { return QString::fromStdString(path); }

std::string FolderOf(const std::string& path) {
  // Both separators count, since a stored path may come from Windows or from a Unix system; a bare
  // file name has no folder and gives "".
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Writes the bytes to a new file that only this user can read or write.
bool WritePrivate(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // The rights are set while the file is still empty, before any content goes in. The flush
  // belongs to the result because write may only fill a buffer, and a full disk can show up as
  // late as that.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const qint64 n = static_cast<qint64>(bytes.size());
  return file.write(reinterpret_cast<const char*>(bytes.data()), n) == n && file.flush();
}

std::vector<uint8_t> StoredBytes(int32_t elementId) {
  std::string props;
  ParSet(props, "file_id", std::to_string(elementId));
  return Eng().neReadFileValueBytes(props);
}

bool OpenDocument(const QString& path) {
  if (CHosts().openDocument) return CHosts().openDocument(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// An attachment as the list showed it: its stored file and the path it was added from.
struct ShownAttachment {
  // Id and path together identify an entry across two readings of the list; its number cannot,
  // because it shifts when an earlier entry is removed.
  int32_t elementId = 0;
  std::string addedFrom;
};

// The number of the attachment in the list `props` holds now, -1 when it is no longer there.
int16_t FindAttachment(const std::string& props, const ShownAttachment& shown) {
  const int32_t count = ParGetNum(props, "filen");
  // The search stops at INT16_MAX because the number is returned as an int16_t. The first entry
  // that matches both id and path wins.
  for (int32_t n = 0; n < count && n <= INT16_MAX; ++n)
    if (ParGetNum(props, Key(n, "id")) == shown.elementId && ParGet(props, Key(n, "addedfrom")) == shown.addedFrom)
      return static_cast<int16_t>(n);
  return -1;
}

}  // namespace attachments_window_detail

std::string AttachmentSizeKb(double bytes) {
  // 102.4 bytes are a tenth of a kilobyte, and the tenths are cut off, not rounded: 2000 bytes
  // give 19 tenths, shown as "1.9". Whole kilobytes lose the decimal, so 20 tenths show as "2".
  const double tenths = std::floor(bytes / 102.4);
  char buffer[32];
  if (std::fmod(tenths, 10.0) == 0)
    std::snprintf(buffer, sizeof buffer, "%.0f", tenths / 10);
  else
    std::snprintf(buffer, sizeof buffer, "%.1f", tenths / 10);
  return buffer;
}

std::string AttachmentFileName(const std::string& storedPathIn) {
  const std::string storedPath = StoredPath(storedPathIn);
  const size_t cut = storedPath.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? storedPath : storedPath.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::string();
  // The unsigned type matters: with a signed char the bytes of UTF-8 letters would be negative and
  // count as control characters.
  for (unsigned char c : name)
    if (c < 32 || c == 127) return std::string();
  return name;
}

bool MayRunCode(const QString& path) {
  static const char* const kRunnable[] = {"application/x-executable", "application/x-sharedlib",
                                          "application/x-shellscript", "application/x-desktop",
                                          "application/x-msdownload", "application/x-ms-dos-executable",
                                          "application/x-msi", "application/x-java-archive",
                                          "application/x-perl", "text/x-python", "application/x-python-code",
                                          "application/javascript", "application/x-bat", "application/x-ms-shortcut"};
  const QMimeDatabase db;
  // A type also matches when it is derived from a listed one, so a more specific kind of script is
  // caught through its parent type.
  const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchDefault);
  for (const char* name : kRunnable)
    if (type.inherits(QString::fromLatin1(name))) return true;
  // The suffix is a second test for types the MIME database does not know or names differently. It
  // is what follows the last dot, in lower case: "Report.txt.EXE" gives "exe".
  const QString suffix = QFileInfo(path).suffix().toLower();
  static const QStringList kSuffixes = {"exe", "com", "bat", "cmd", "scr", "pif", "vbs", "js", "jar", "sh",
                                        "desktop", "msi", "ps1", "py", "pl", "lnk", "appimage", "run"};
  return kSuffixes.contains(suffix);
}

std::vector<int32_t> RemoveAttachmentEntries(std::string& props, std::vector<int16_t> numbers) {
  using attachments_window_detail::Key;
  std::vector<int32_t> ids;
  // Working from the highest number down, a removal shifts only entries already dealt with, so the
  // lower numbers stay right. With four entries and {1, 3, 1}, the duplicate goes, entry 3 is
  // removed, then entry 1, and old entry 2 ends up as number 1 in a list of two.
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (int16_t n : numbers) {
    const int32_t count = ParGetNum(props, "filen");
    // The count is read again for each removal; a number outside the list is skipped and yields no
    // id.
    if (n < 0 || n >= count) continue;
    // Ids are collected in the order of removal, highest entry first, not in the order the caller
    // gave.
    ids.push_back(ParGetNum(props, Key(n, "id")));
    for (int32_t k = n; k + 1 < count; ++k)
      for (const char* part : {"id", "addedfrom", "size", "modified"})
        ParSet(props, Key(k, part), ParGet(props, Key(k + 1, part)));
    // After the shift the last entry stands there twice, so its parts are emptied before the count
    // drops.
    for (const char* part : {"id", "addedfrom", "size", "modified"}) ParSet(props, Key(count - 1, part), "");
    ParSet(props, "filen", std::to_string(count - 1));
  }
  return ids;
}

AttForm::AttForm(QWidget* parent) : ProtocolDialog(parent) {
  setObjectName(QStringLiteral("AttForm"));
  setWindowTitle(txtGet(1110, 0));
  resize(ui::twipsToPixelsX(7000), ui::twipsToPixelsY(4200));
  AttList = new ui::ListView(this);
  AttList->setObjectName(QStringLiteral("AttList"));
  AttList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AttList->setRootIsDecorated(false);
  AttList->setAcceptDrops(true);
  AttList->viewport()->setAcceptDrops(true);
  // Qt delivers drag and drop events of a scrolling view to its viewport, so eventFilter has to
  // watch that and not the list itself.
  AttList->viewport()->installEventFilter(this);
  if (CHosts().iconList) AttList->setImageList(CHosts().iconList());
  ApplyCharset(AttList);
  SetTwipsGeometry(AttList, 120, 120, 6760, 3000);
  ViewOpt1 = new ui::OptionButton(txtGet(1115, 0), this);
  ViewOpt1->setObjectName(QStringLiteral("ViewOpt1"));
  SetTwipsGeometry(ViewOpt1, 120, 3240, 1500, 255);
  ViewOpt2 = new ui::OptionButton(txtGet(1115, 1), this);
  ViewOpt2->setObjectName(QStringLiteral("ViewOpt2"));
  SetTwipsGeometry(ViewOpt2, 1700, 3240, 1500, 255);
  TotalLab = new QLabel(this);
  TotalLab->setObjectName(QStringLiteral("TotalLab"));
  SetTwipsGeometry(TotalLab, 3300, 3240, 3580, 255);
  TotalLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto button = [this](const char* name, const QString& caption, int left) {
    auto* b = new ui::CommandButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Otherwise Enter could press one of these buttons, as push buttons in a dialog are automatic
    // defaults.
    b->setAutoDefault(false);
    SetTwipsGeometry(b, left, 3660, 1580, 375);
    return b;
  };
  OpenButt = button("OpenButt", txtGet(1110, 3), 120);
  SaveButt = button("SaveButt", txtGet(1110, 1), 1850);
  DelButt = button("DelButt", txtGet(1110, 2), 3580);
  CancelButt = button("CancelButt", txtGet(8, 0), 5300);
  ViewOpt1->onClick = [this] { SetTableMode(false); };
  ViewOpt2->onClick = [this] { SetTableMode(true); };
  OpenButt->onClick = [this] { OpenButt_Click(); };
  SaveButt->onClick = [this] { SaveButt_Click(); };
  DelButt->onClick = [this] { DelButt_Click(); };
  CancelButt->onClick = [this] { OkClick(); };
  connect(AttList, &QTreeWidget::itemDoubleClicked, this, [this] { OpenButt_Click(); });
  // Set last, when the handlers are in place; the plain list is also what the initial value of
  // table_ stands for.
  ViewOpt1->setValue(true);
}

void AttForm::Init() { SetCancelMark(QStringLiteral("0")); }

// The window only closes; every change it makes is written when it is made.
void AttForm::OkClick() { Finish(true); }

// The columns are rebuilt from nothing on each change of view. The rows must be filled again
// afterwards, as clearing dropped them and the details are written in table mode only.
void AttForm::SetTableMode(bool table) {
  table_ = table;
  AttList->ClearItems();
  AttList->setColumnCount(0);
  if (table) {
    AttList->setHeaderHidden(false);
    AttList->AddColumn(txtGet(1116, 0), 1900);
    AttList->AddColumn(txtGet(1116, 1), 1600);
    AttList->AddColumn(txtGet(1116, 2), 900);
    AttList->AddColumn(txtGet(1116, 4), 1700);
    AttList->headerItem()->setTextAlignment(3, Qt::AlignRight);
  } else {
    AttList->setHeaderHidden(true);
    AttList->setColumnCount(1);
  }
  FillAttachmentList();
}

void AttForm::FillAttachmentList() {
  using namespace attachments_window_detail;
  const std::string props = Props();
  AttList->ClearItems();
  // The count comes out of stored text, so it is bounded: a negative one shows an empty list and
  // an absurd one cannot keep the loop running.
  const int32_t count = std::clamp(ParGetNum(props, "filen"), 0, 100000);
  // Bytes are summed as a double, which large files cannot overflow, and cut to tenths once at the
  // end. The total may thus exceed the sum of the rows: two files of 100 bytes show "0" each and
  // "0.1" together.
  double total = 0;
  for (int32_t n = 0; n < count; ++n) {
    const std::string from = StoredPath(ParGet(props, Key(n, "addedfrom")));
    const double size = ParGetNum(props, Key(n, "size"));
    total += size;
    const size_t cut = from.find_last_of("/\\");
    // This key ties the row to its entry; SelectedNumbers reads the number back from it, so the
    // two must change together.
    const QString key = QStringLiteral("file") + QString::number(n);
    // Each file shows the picture of its type.
    if (Hosts().ensureFileTypeIcon) Hosts().ensureFileTypeIcon(from);
    AttList->AddItem(key, PathText(cut == std::string::npos ? from : from.substr(cut + 1)),
                     QStringLiteral("ext:") + QString::fromStdString(GetFileExtension(from)));
    if (table_) {
      AttList->SetSubItem(key, 1, PathText(FolderOf(from)));
      AttList->SetSubItem(key, 2, Q(AttachmentSizeKb(size)));
      AttList->SetSubItem(key, 3, Q(ParGet(props, Key(n, "modified"))));
      // The alignment belongs to the item of this row, taken to be the last one since it was just
      // added.
      if (QTreeWidgetItem* item = AttList->topLevelItem(AttList->ItemCount() - 1)) item->setTextAlignment(3, Qt::AlignRight);
    }
  }
  TotalLab->setText(txtGet(1116, 3) + Q(AttachmentSizeKb(total)) + QStringLiteral(" Kb"));
  // Editing rights depend on the record, so the button is set at each filling; DelButt_Click asks
  // again before it does anything.
  DelButt->setVisible(Eng().CheckCanEditRecord(Eng().RecordNow, true));
}

std::vector<int16_t> AttForm::SelectedNumbers() const {
  std::vector<int16_t> numbers;
  for (int i = 0; i < AttList->ItemCount(); ++i) {
    const QTreeWidgetItem* item = AttList->topLevelItem(i);
    const QString key = item->data(0, Qt::UserRole).toString();
    // The number starts after the four letters of "file": "file12" gives 12. Numbers come out in
    // row order.
    if (item->isSelected() && key.startsWith(QLatin1String("file")))
      numbers.push_back(static_cast<int16_t>(key.mid(4).toInt()));
  }
  return numbers;
}

void AttForm::OpenButt_Click() {
  using namespace attachments_window_detail;
  // One snapshot serves the whole loop, so the selected numbers keep their meaning while message
  // boxes are open.
  const std::string props = Props();
  const QString folder = GetTempFolder();
  if (folder.isEmpty()) return;
  for (int16_t n : SelectedNumbers()) {
    const int32_t id = ParGetNum(props, Key(n, "id"));
    const QString name = PathText(AttachmentFileName(ParGet(props, Key(n, "addedfrom"))));
    const QString suffix = QFileInfo(name).suffix();
    QString path;
    // Takes the first free name, att0, att1 and so on, so that a copy opened earlier is not
    // overwritten. Only the suffix of the stored name is used, which lets the desktop find the
    // right program.
    for (int i = 0;; ++i) {
      path = folder + QStringLiteral("att") + QString::number(i) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
      if (!QFileInfo::exists(path)) break;
    }
    // A failure concerns this file alone: it is reported, and the loop goes on with the next one.
    if (!WritePrivate(path, StoredBytes(id))) {
      ShowMessageBox(txtGet(1120, 0) + QStringLiteral(" ") + name, kMbWarning);
      continue;
    }
    // A file from the database that could run code is opened only when the user says so.
    if (MayRunCode(name) &&
        ShowMessageBox(FillPlaceholder(txtGet(1120, 3), name), kMbQuestion | kMbYesNo) != kIdYes) {
      // The copy was written before the question, so any answer but Yes has to take it away again.
      QFile::remove(path);
      continue;
    }
    if (!OpenDocument(path)) {
      ShowMessageBox(txtGet(1120, 2) + QStringLiteral(" ") + name, kMbWarning);
      continue;
    }
    // Changes made to the copy in its program are offered for storing back.
    WatchOpenedAttachment(id, path.toStdString(), Eng().RecordNow.id);
  }
}

void AttForm::SaveButt_Click() {
  using namespace attachments_window_detail;
  const std::string props = Props();
  const std::vector<int16_t> numbers = SelectedNumbers();
  if (numbers.empty()) return;
  const auto chosen = platform::dialogs::SaveFile(txtGet(1111, 0), QStringLiteral("*.*|*.*"), QStringLiteral("Attaches"));
  if (!chosen) return;
  // Only the folder of the chosen path counts. Each attachment is saved there under its own stored
  // name, whatever name was typed in the dialog.
  const QString folder = QFileInfo(*chosen).absolutePath();
  for (int16_t n : numbers) {
    const std::string name = AttachmentFileName(ParGet(props, Key(n, "addedfrom")));
    // An empty result means the stored name cannot serve as a file name; the entry is passed over.
    if (name.empty()) continue;
    const QString path = QDir(folder).filePath(PathText(name));
    // Written over the open database file or its redo log, the copy would replace what the store writes.
    if (IsInUseByOpenDatabase(path.toStdString())) {
      ShowMessageBox(QString::fromStdString(OpenDatabaseTargetMessage(path.toStdString())), kMbWarning);
      continue;
    }
    if (QFileInfo::exists(path)) {
      if (ShowMessageBox(FillPlaceholder(txtGet(502, 1), PathText(name)), kMbQuestion | kMbYesNoCancel) != kIdYes) continue;
      // The old file is deleted instead of being truncated in place, so a link at this path is
      // replaced and its target keeps its contents. If the deletion fails, the file stays and the
      // copy is not made.
      if (!QFile::remove(path)) {
        ShowMessageBox(FillPlaceholder(txtGet(502, 2), PathText(name)), kMbWarning);
        continue;
      }
    }
    const std::vector<uint8_t> bytes = StoredBytes(ParGetNum(props, Key(n, "id")));
    QFile file(path);
    const qint64 size = static_cast<qint64>(bytes.size());
    // Success needs all three steps; a short write counts as failure, which leads to the removal
    // of the partial file below.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(bytes.data()), size) == size && file.flush();
    if (!written) {
      // A copy that could not be made (a folder that does not exist, a full disk) is said.
      file.remove();
      ShowMessageBox(FillPlaceholder(txtGet(3775, 1), QDir::toNativeSeparators(path)), kMbWarning);
    }
  }
}

void AttForm::DelButt_Click() {
  using namespace attachments_window_detail;
  Engine& e = Eng();
  if (!e.CheckCanEditRecord(e.RecordNow, false)) return;
  const std::vector<int16_t> numbers = SelectedNumbers();
  if (numbers.empty()) return;
  if (ShowMessageBox(txtGet(1111, 1), kMbQuestion | kMbYesNo) != kIdYes) return;
  // The selected numbers are turned into ids and paths now, while they still fit the list on
  // screen; taking the record below may read in a different one.
  std::vector<ShownAttachment> chosen;
  {
    const std::string shownProps = Props();
    for (int16_t n : numbers)
      chosen.push_back({ParGetNum(shownProps, Key(n, "id")), ParGet(shownProps, Key(n, "addedfrom"))});
  }
  {
    // The whole record is written with its new list: on a connected copy it is taken and
    // read again first, so that what another copy saved of it meanwhile is kept. Its list
    // may then differ from the one shown: each file is looked up again, and one that is
    // gone already is named.
    const RecordTakenForWrite taken(e.RecordNow);
    // Without the record nothing may be written, so the list is only shown again. The object lives
    // to the end of this block and so spans the new reading, the write and the deletions.
    if (!taken.Granted()) {
      FillAttachmentList();
      return;
    }
    // Has to come after the record was taken, or the edit would start from the old list and undo
    // what another copy saved.
    std::string props = Props();
    std::vector<int16_t> found;
    QStringList gone;
    for (const ShownAttachment& shown : chosen) {
      const int16_t n = FindAttachment(props, shown);
      if (n >= 0) found.push_back(n);
      else gone << PathText(AttachmentFileName(shown.addedFrom));
    }
    if (!gone.isEmpty())
      ShowMessageBox(QStringLiteral("No longer attached to this record (removed by another user): ") +
                         gone.join(QStringLiteral(", ")),
                     kMbInformation);
    // When every chosen file is gone already, the record is not written at all.
    if (!found.empty()) {
      const std::vector<int32_t> ids = RemoveAttachmentEntries(props, found);
      StoreOperation operation;  // the list and the files it no longer names go together
      // The new list is stored first: a record that cannot be written keeps every file.
      DbRecord updated = e.RecordNow;
      StoreFieldValue(updated, kAttachmentFieldId, props);
      // The change is made on a copy, and RecordNow takes it over only after a successful write; a
      // failed one leaves the shown record as it was.
      if (e.neWriteChangedRecord(updated)) {
        e.neRefreshCachedRecord(updated.id);
        e.RecordNow = updated;
        // Only a positive id that the engine confirms to be a file element is deleted; for another
        // one just the entry in the list goes.
        for (int32_t id : ids)
          if (id > 0 && e.neIsFileElement(id)) DeleteStoredElement(id, true);
      }
      // Reached whether or not the record could be written, so the operation is closed in both
      // cases.
      operation.End();
    }
  }
  FillAttachmentList();
}

// Packs the paths as file URLs, the form a real drop has, so that both go through Dropped.
void AttForm::FilesDropped(const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  Dropped(data);
}

void AttForm::Dropped(const QMimeData& data) {
  // The same road as a drop on the record: the limit per drop and the question for a text file.
  if (CHosts().handleDroppedData) {
    CHosts().handleDroppedData(data);
  } else {
    QStringList paths;
    // URLs that are not local files, such as a link dragged from a browser, are left out here.
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
    AddDroppedFiles(paths, nullptr);
  }
  // The attachments may have changed by now, and with them the entry numbers in the row keys.
  FillAttachmentList();
}

bool AttForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == AttList->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // QDropEvent is the base class of the drag enter and move events, so one cast serves both.
      // Both are accepted, since Qt asks again as the pointer moves; returning true keeps the
      // list's own drag handling out.
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      Dropped(*drop->mimeData());
      drop->acceptProposedAction();
      return true;
    }
  }
  return ProtocolDialog::eventFilter(watched, event);
}

void ShowAttachmentsWindow() {
  auto* form = new AttForm(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  form->FillAttachmentList();
  // The window may be destroyed while it runs, for instance along with its parent. The guard then
  // turns null and the delete does nothing, where a plain pointer would be deleted twice.
  QPointer<ProtocolDialog> guard(form);
  ActTextTrigger(guard, QString());
  delete guard.data();
}

}  // namespace qen
