// Paths, file checks and file dialogs.
#include "app/core/paths.h"
#include "app/core/path_text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace paths_detail {

// Where to send the information of a failed file open.
constexpr const char* kContactAddress = "support@quenmain.example";

bool IsSep(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }
bool IsSep(char c) { return c == '/' || c == '\\'; }

QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Gives the 0-based position of the last separator, or -1: "a/b\c" gives 3. The signed counter is
// what lets the loop pass 0 and end, also for an empty path.
template <class S>
long LastSep(const S& path) {
  for (long i = static_cast<long>(path.size()) - 1; i >= 0; --i)
    if (IsSep(path[i])) return i;
  return -1;
}

// A path ending in a separator gives an empty name. NamePart appended to FolderPart gives the path
// back, since FolderPart keeps the separator.
template <class S>
S NamePart(const S& path) {
  long i = LastSep(path);
  return i < 0 ? path : S(path.substr(static_cast<size_t>(i + 1)));
}

template <class S>
S FolderPart(const S& path) {
  long i = LastSep(path);
  return i < 0 ? S() : S(path.substr(0, static_cast<size_t>(i + 1)));
}

// Cuts at the first dot, so "a.tar.gz" gives "a" and ".profile" gives "". It takes a bare name:
// with a folder in front, a dot in the folder's name would be found first.
template <class S>
S WithoutExt(const S& name) {
  for (size_t i = 0; i < static_cast<size_t>(name.size()); ++i)
    if (name[i] == '.') return S(name.substr(0, i));
  return name;
}

// Uses the last dot, unlike WithoutExt: "a.tar.gz" with "_2" gives "a.tar_2.gz". The dot itself
// stays with the second part.
template <class S>
S InsertSuffix(const S& name, const S& suffix) {
  for (long i = static_cast<long>(name.size()) - 1; i >= 0; --i)
    if (name[i] == '.') return S(name.substr(0, static_cast<size_t>(i))) + suffix + S(name.substr(static_cast<size_t>(i)));
  return name + suffix;
}

}  // namespace paths_detail

QString GetFileNamePart(const QString& path) {
  // Compared before any splitting, so this text comes back whole even if a translation of it holds
  // a separator.
  if (path == txtGet(12, 0)) return path;
  long i = paths_detail::LastSep(path);
  return i < 0 ? path : path.mid(i + 1);
}

std::string GetFileNamePart(std::string_view path) {
  // The bytes are decoded as UTF-8 for the comparison alone; the result is cut from the original
  // bytes.
  if (paths_detail::ToQ(path) == txtGet(12, 0)) return std::string(path);
  return paths_detail::NamePart(std::string(path));
}

QString GetFolderPart(const QString& path) {
  long i = paths_detail::LastSep(path);
  return i < 0 ? QString() : path.left(i + 1);
}

std::string GetFolderPart(std::string_view path) { return paths_detail::FolderPart(std::string(path)); }

QString FileNameWithoutExt(const QString& path) {
  QString name = GetFileNamePart(path);
  qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

std::string FileNameWithoutExt(std::string_view path) { return paths_detail::WithoutExt(GetFileNamePart(path)); }

QString InsertBeforeExtension(const QString& name, const QString& suffix) {
  qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name + suffix : name.left(dot) + suffix + name.mid(dot);
}

std::string InsertBeforeExtension(std::string_view name, std::string_view suffix) {
  return paths_detail::InsertSuffix(std::string(name), std::string(suffix));
}

// Goes from the current code page through Unicode to the file system's bytes. The result depends
// on the code page set at the time of the call, which LoadINI takes from the settings.
std::string FileSystemPath(std::string_view text) {
  return QFile::encodeName(platform::codepage::Current().ToQString(text)).toStdString();
}

std::string StoredPath(std::string_view stored) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder works lazily: storing the result in a QString is what runs it, so hasError() means
  // something only after this line. Stateless makes a sequence cut off at the end count as an
  // error too. "Gäste" stored in a Western code page has byte E4 followed by "s", which is not
  // UTF-8, so it goes through FileSystemPath; plain ASCII is valid UTF-8 and comes back unchanged.
  const QString decoded = utf8.decode(QByteArrayView(stored.data(), static_cast<qsizetype>(stored.size())));
  if (!utf8.hasError()) return std::string(stored);
  return FileSystemPath(stored);
}

std::string PathAsText(std::string_view path) {
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  return platform::codepage::Current().FromQString(QFile::decodeName(bytes));
}

QString ShortenPath(const QString& path, int n) {
  const qsizetype len = path.size();
  if (len <= n) return path;
  const QString name = GetFileNamePart(path);
  // The 7 is three leading characters, three dots and one separator. A name too long for that is
  // shown alone, cut to n − 3 characters plus the dots; for n of 3 or less only the dots remain.
  if (name.size() + 7 > n) return (n > 3 ? name.left(n - 3) : QString()) + QStringLiteral("...");
  // The lowest separator (1-based position p) from len − n + 7 on.
  for (qsizetype p = len - n + 7; p <= len; ++p)
    if (p >= 1 && paths_detail::IsSep(path[p - 1])) return path.left(3) + QStringLiteral("...") + path.mid(p - 1);
  return path.left(3) + QStringLiteral("...\\") + name;
}

bool CanOpenFile(const QString& path) {
  QFile f(path);
  // isFile comes first, so a folder or a pipe is refused without being opened.
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  f.close();
  return true;
}

bool CanWriteFile(const QString& path) {
  QFileInfo info(path);
  const QByteArray native = QFile::encodeName(path);
  // The open database's own files are held by its store, as a locked file is.
  if (const DatabaseHost* db = GetDatabaseHost(); db != nullptr && db->FileInUse(native.toStdString())) return false;
  // An existing folder of that name gives false. access() asks the system about permissions
  // without opening anything, so the answer holds only for this moment.
  if (info.exists()) return info.isFile() && ::access(native.constData(), W_OK) == 0;
  QFileInfo folder(info.absolutePath());
  // Creating a file needs both write and search permission on its folder.
  return folder.isDir() && ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

void ReportFileError(const QString& path, bool forReading, const char* caller, const QString& error) {
  QString text = QStringLiteral("Sorry, Where is an error in programm. Please, send the follow information to ") +
                 QLatin1String(paths_detail::kContactAddress) + QStringLiteral(":\r\n\r\n") + path + QStringLiteral(" : ") +
                 (forReading ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(" : ") +
                 QLatin1String(caller) + QStringLiteral(" : ") + error;
  ShowMessageBox(text, kMbCritical);
}

bool OpenFileChecked(QFile& file, const QString& path, bool forReading, const char* caller) {
  // A QFile takes a new name only while closed, so a caller may pass one that is still open.
  if (file.isOpen()) file.close();
  file.setFileName(path);
  // Opening for writing empties an existing file at once, so this cannot serve as a mere test of
  // writability; CanWriteFile does that.
  bool ok = forReading ? (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
                       : file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (ok) return true;
  ReportFileError(path, forReading, caller,
                  QString::number(static_cast<int>(file.error())) + QStringLiteral(" ") + file.errorString());
  return false;
}

namespace paths_detail {
QString DialogTitle(const QString& title) { return title.size() >= 2 ? title : txtGet(1066, 2); }
}  // namespace paths_detail

QString ShowOpenFileDialog(const QString& filter, const QString& title, bool multiSelect, const QString& defaultName) {
  auto files = platform::dialogs::OpenFile(paths_detail::DialogTitle(title), filter, defaultName, multiSelect);
  if (!files || files->isEmpty()) return QStringLiteral("cancel");
  // The absence of character 0 tells callers that this is one full path. Two files come back as
  // "/d", 0, "a.qen", 0, "b.qen": the folder has no slash at its end, and it is taken from the
  // first file, so all files are expected to lie in that folder.
  if (files->size() == 1) return files->front();
  // Several files: the folder, then each name, separated by character 0.
  QString out = QFileInfo(files->front()).absolutePath();
  for (const QString& f : *files) out += QChar(0) + QFileInfo(f).fileName();
  return out;
}

std::string DatabaseFileFilter() {
  return ProgramTitle().toStdString() + " Files (*.qen)|*.qen|All Files|*.*";
}

QString PictureFileFilter() { return QStringLiteral("Pictures|*.bmp;*.jpg;*.jpeg;*.gif;*.png"); }

QString ShowSaveFileDialog(const QString& filter, const QString& title, const QString& defaultName,
                           bool skipQuestion) {
  QString name = defaultName;
  // Each pass shows the dialog once. Yes, a new name or skipQuestion ends with the path; No goes
  // round again; any other answer counts as cancel.
  for (;;) {
    auto chosen = platform::dialogs::SaveFile(paths_detail::DialogTitle(title), filter, name);
    if (!chosen) return QStringLiteral("cancel");
    const QString f = *chosen;
    if (skipQuestion || !QFileInfo::exists(f)) return f;
    int answer = ShowMessageBox(FillPlaceholder(txtGet(515, 0), f), kMbYesNoCancel | kMbQuestion);
    if (answer == kIdYes) return f;
    if (answer != kIdNo) return QStringLiteral("cancel");
    name = f;
  }
}

}  // namespace qen
