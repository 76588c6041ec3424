#include <QKeyEvent>
#include <QMouseEvent>
// Attachments of the shown record: attaching files, opening one with its program (kept
// under watch), storing a changed file back, the attachments menu; and what is dropped on
// the window: files and text on the record area or the folder tree, records from the grid
// on a folder of the tree.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QMimeData>
#include <QUrl>

#include "app/core/conversions/number_text.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/engine/record_operations.h"
#include "app/runforms/record_logic.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

void MainForm::AttachFilesCommand() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RecordNow.id <= 0) return;
  // Room on the disk and the right to change the record come first: a user who may only
  // view it hears so once, before choosing files in vain.
  if (!CheckDiskSpace() || !e.CheckCanEditRecord(e.RecordNow, false)) return;
  const std::optional<QStringList> files =
      platform::dialogs::OpenFile(txtGet(1100), QStringLiteral("All Files|*"), QString(), true);
  if (!files || files->isEmpty()) return;  // cancelled: nothing changes
  std::vector<std::string> paths;
  for (const QString& f : *files) paths.push_back(f.toStdString());
  AttachFiles(paths);
}

bool MainForm::AttachFiles(const std::vector<std::string>& paths) {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0 || paths.empty()) return false;
  CommitFormEdits();
  bool all = true;
  for (const std::string& path : paths) {
    DbRecord record = e.RecordNow;
    if (yqAddFileToRecord(record, path)) {
      e.RecordNow = record;
    } else {
      all = false;
    }
  }
  frSetRecord(e.RecordNow.id);
  return all;
}

bool MainForm::OpenAttachment(int index) {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0 || index < 0 || index >= AttachmentCount(e.RecordNow)) return false;
  const int32_t id = AttachmentElementId(e.RecordNow, index);
  if (id <= 0 || !e.neIsFileElement(id)) return false;
  const std::string path =
      neSaveAttachmentToDisk(GetRecordField(e.RecordNow, kAttachmentFieldId), index, std::string(), std::string());
  return OpenAttachmentFile(id, path, e.RecordNow.id);
}

void MainForm::CheckOpenAttachments() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.ImportSourceOpen) return;
  if (CheckOpenAttachmentsForChanges() > 0 && e.RecordNow.id > 0) frSetRecord(e.RecordNow.id);
}

void MainForm::FillAttachmentsMenu() {
  MainFormControls& c = *c_;
  ui::MenuArray* atts = c.array("mnuAtt2");
  for (int i = atts->UBound(); i >= 1; --i) atts->Unload(i);
  const DbRecord& record = Eng().RecordNow;
  const int n = record.id > 0 ? AttachmentCount(record) : 0;
  atts->item(0)->setVisible(n > 0);
  for (int i = 0; i < n; ++i) {
    ui::MenuEntry* entry = atts->Load(i);
    const std::string list = GetRecordField(record, kAttachmentFieldId);
    const std::string key = "file" + std::to_string(i);
    entry->setCaption(runforms::AttachmentCaption(ParGet(list, key + "addedfrom"), ParGet(list, key + "size"),
                                                  QLatin1Char(DisplayDecimalSeparator())));
    entry->setObjectName(QStringLiteral("mnuAtt2(%1)").arg(i));
    entry->action()->setObjectName(entry->objectName());
    entry->action()->setSeparator(false);
    entry->setVisible(true);
  }
  c.menu("mnuAtts")->setEnabled(n > 0);
}

// ---- Drops

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  MainFormControls& c = *c_;
  if (watched == c.ubPic[0] && event->type() == QEvent::KeyPress) {
    for (const QChar ch : static_cast<QKeyEvent*>(event)->text()) ubPic_KeyPress(ch);
    return true;
  }
  if (watched == c.DebugDragLab && event->type() == QEvent::MouseMove) {
    auto* move = static_cast<QMouseEvent*>(event);
    const QPointF at = move->position();
    DebugDragLab_MouseMove(move->buttons() & Qt::LeftButton ? 1 : 0, ui::pixelsToTwipsX(at.x()),
                           ui::pixelsToTwipsY(at.y()));
    return true;
  }
  const bool onRecord = watched == c.MainPic || watched == c.RecordBarPic;
  const bool onTree = watched == c.MainList->viewport();
  if (!onRecord && !onTree) return QMainWindow::eventFilter(watched, event);
  if (onTree && event->type() == QEvent::DragLeave) {
    DropOnTree(QEvent::DragLeave, QPointF(), nullptr, nullptr);
    return QMainWindow::eventFilter(watched, event);
  }
  if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop) {
    return QMainWindow::eventFilter(watched, event);
  }
  auto* drop = static_cast<QDropEvent*>(event);
  const QMimeData* data = drop->mimeData();
  if (onTree) {
    // The drop's source is the running drag's, so this is the one place that can read it.
    if (!DropOnTree(event->type(), drop->position(), data, drop->source())) return false;
    drop->acceptProposedAction();
    return true;
  }
  // Without a shown record the area takes nothing, so the pointer says so.
  if (IsRecordsDrag(*data, drop->source()) || Eng().RecordNow.id <= 0 || (!data->hasUrls() && !data->hasText()))
    return false;
  if (event->type() == QEvent::Drop) HandleDroppedData(*data, false, QString());
  drop->acceptProposedAction();
  return true;
}

void MainForm::HandleDroppedData(const QMimeData& data, bool forceText, const QString& target) {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0 && !forceText) return;
  QStringList paths;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // Dropped files bring their list as text too; that text is not meant for the record.
  if (!paths.isEmpty()) {
    if (e.RecordNow.id > 0) DropFilesOnRecord(paths);
    return;
  }
  if (!data.hasText()) return;
  const QString text = data.text();
  if (text.isEmpty()) {
    if (target == QLatin1String("mainlist")) ShowMessageBox(txtGet(516), kMbInformation);
    return;
  }
  if (text.startsWith(QLatin1String(ui::RecordGrid::kRecordsDragText))) return;
  if (!WindowHosts().parseTextIntoRecord || e.RecordNow.id <= 0) return;
  CommitFormEdits();
  WindowHosts().parseTextIntoRecord(platform::codepage::B(text), e.RecordNow.id);
  frSetRecord(e.RecordNow.id);
}

namespace attachment_commands_detail {

// A small page with a folded corner and the first letters of the extension: the picture
// of a file type the desktop's icon theme does not know.
QPixmap DrawnFileTypePicture(const QString& extension) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QPolygon page({QPoint(2, 0), QPoint(10, 0), QPoint(14, 4), QPoint(14, 15), QPoint(2, 15)});
  p.setPen(QColor(110, 110, 110));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.drawPolyline(QPolygon({QPoint(10, 0), QPoint(10, 4), QPoint(14, 4)}));
  if (!extension.isEmpty()) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(40, 70, 150));
    p.drawText(QRect(2, 7, 13, 8), Qt::AlignHCenter | Qt::AlignVCenter, extension.left(3).toUpper());
  }
  return pm;
}

}  // namespace attachment_commands_detail

void MainForm::EnsureFileTypeIcon(const std::string& path) {
  const QString extension = QString::fromStdString(GetFileExtension(path));
  const QString key = QStringLiteral("ext:") + extension;
  ui::ImageList& images = *c_->MenuIm;
  if (images.contains(key)) return;
  // The desktop's picture of the type, found by the name alone (no file is made for it).
  QPixmap picture;
  if (!extension.isEmpty()) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
      if (!picture.isNull() || !QIcon::hasThemeIcon(name)) continue;
      picture = QIcon::fromTheme(name).pixmap(16, 16);
    }
  }
  if (picture.isNull()) picture = attachment_commands_detail::DrawnFileTypePicture(extension);
  images.add(key, picture);
}

// Records come only from this program's own grid; the same text from elsewhere is text.
bool MainForm::IsRecordsDrag(const QMimeData& data, const QObject* source) const {
  return source == c_->MainGrid && data.hasText() &&
         data.text().section('\n', 0, 0).startsWith(QLatin1String(ui::RecordGrid::kRecordsDragText));
}

bool MainForm::DropOnTree(QEvent::Type type, QPointF at, const QMimeData* data, const QObject* source) {
  ui::TreeView& tree = *c_->MainList;
  if (type == QEvent::DragLeave) {
    // A drag that leaves the tree without dropping leaves no folder marked as its target.
    tree.setDropHighlightKey(QString());
    return true;
  }
  if (!data) return false;
  const bool records = IsRecordsDrag(*data, source);
  // Anything else is for the record shown, as on the record area: files become its
  // attachments, a text fills it through its form's parsers. Without a record, with an
  // empty text and no files, or with the records text from elsewhere, nothing would take
  // it, and the pointer says so.
  if (!records) {
    const QString text = data->text();
    const bool forRecord = data->hasUrls() ||
                           (!text.isEmpty() && !text.startsWith(QLatin1String(ui::RecordGrid::kRecordsDragText)));
    if (Eng().RecordNow.id <= 0 || !forRecord) return false;
  }
  const QString key = tree.HitTest(at.x() * ui::kTwipsPerPixelX, at.y() * ui::kTwipsPerPixelY);
  const int32_t folderId = FolderIdOfKey(key);
  if (type == QEvent::Drop) {
    tree.setDropHighlightKey(QString());
    if (!records) {
      HandleDroppedData(*data, false, QString());
    } else if (folderId > 0) {
      MoveSelectedRecordsToFolder(folderId);
    }
  } else {
    tree.setDropHighlightKey(key);
  }
  return true;
}

bool MainForm::DropFilesOnRecord(const QStringList& paths) {
  std::function<void(const std::string&)> parse;
  if (WindowHosts().parseTextIntoRecord) {
    parse = [](const std::string& text) { WindowHosts().parseTextIntoRecord(text, Eng().RecordNow.id); };
  }
  const bool ran = AddDroppedFiles(paths, parse);
  if (Eng().RecordNow.id > 0) frSetRecord(Eng().RecordNow.id);
  return ran;
}

}  // namespace qen
