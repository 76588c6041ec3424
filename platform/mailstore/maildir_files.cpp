// Maildir file work. A mail is only ever renamed within one file system or written in full
// and synced before it is renamed into place, so a kill leaves each mail whole, once.
#include "platform/mailstore/maildir_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/os/lazy_library.h"

namespace platform::mailstore {

namespace maildir_files_detail {

// Turns the files of a Maildir tree into MaildirEntry records and carries out reads, moves,
// rewrites and deliveries on them. ListMaildir splits each file name into its lasting unique part
// and its changing flags; later calls take the entry by reference, and Locate refreshes it when
// the file has been renamed meanwhile. New content goes through WriteTemporary into tmp/ and from
// there by rename or link to its final name, after which the directory is synced. Parsing goes
// through two function pointers that Module() loads once. Failures return false and fill *why
// unless it is null.
QString Reason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// "1700000000.M1P2.host:2,RS" -> unique "1700000000.M1P2.host", info ":2,RS", flags "RS".
void SplitName(const QString& name, MaildirEntry& e) {
  qsizetype at = -1;
  for (const char* sep : {":2,", "!2,", ";2,"}) {
    at = name.lastIndexOf(QLatin1String(sep));
    if (at >= 0) break;
  }
  // With none of the three, everything from the first colon on is taken as the info; a name with
  // no colon is all unique part, and info and flags stay empty.
  if (at < 0) at = name.indexOf(':');
  if (at < 0) {
    e.unique = name;
    return;
  }
  e.unique = name.left(at);
  e.info = name.mid(at);
  // The first three characters are the separator itself: ":2," alone gives no flags, ":2,RS" gives
  // "RS".
  e.flags = e.info.size() > 3 ? e.info.mid(3) : QString();
}

// A rename lives in the directory, so syncing the directory is what makes a finished move survive
// a power loss. Callers here go on whatever the result, as the rename or link has already taken
// effect.
bool SyncPath(const QString& path, bool directory) {
  const int fd = ::open(QFile::encodeName(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool Rename(const QString& from, const QString& to, QString* why) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    if (why != nullptr) *why = QStringLiteral("%1 cannot be moved to %2: %3").arg(from, to, Reason());
    return false;
  }
  return true;
}

// A name no other delivery of any process or host takes: time, microseconds, process,
// a counter, the host.
QString NewUniqueName() {
  // Separates names made in the same millisecond: 1700000000123 ms gives "1700000000.M123000P",
  // the process id and "Q1", and the next call has "Q2".
  static std::atomic<int> counter{0};
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  QString host = QSysInfo::machineHostName();
  // A slash would split the path and a colon would begin the info part, so both are written as
  // octal escapes.
  host.replace('/', QStringLiteral("\\057")).replace(':', QStringLiteral("\\072"));
  return QStringLiteral("%1.M%2P%3Q%4.%5")
      .arg(ms / 1000)
      .arg((ms % 1000) * 1000)
      .arg(::getpid())
      .arg(++counter)
      .arg(host.isEmpty() ? QStringLiteral("localhost") : host);
}

// Writes `bytes` into a new file of folderDir/tmp and syncs it; its path in *tmpPath.
bool WriteTemporary(const QString& folderDir, const std::string& bytes, QString* tmpPath, QString* why) {
  QDir().mkpath(folderDir + "/tmp");
  *tmpPath = folderDir + "/tmp/" + NewUniqueName();
  return WriteWholeFile(*tmpPath, bytes, true, why);
}

struct MimeModule {
  decltype(&qen_mime_read) read = nullptr;
  decltype(&qen_mime_drop_attachment) drop = nullptr;
  QString failure;
};

const MimeModule& Module() {
  static MimeModule module;
  static std::once_flag once;
  // Runs once per process, so a failed load is remembered too and later calls get the same failure
  // text.
  std::call_once(once, [] {
    std::string why;
    void* handle = platform::OpenModule(reinterpret_cast<const void*>(&ReadMessage), QEN_MIME_MODULE, &why);
    if (handle != nullptr) {
      module.read = reinterpret_cast<decltype(&qen_mime_read)>(::dlsym(handle, "qen_mime_read"));
      module.drop = reinterpret_cast<decltype(&qen_mime_drop_attachment)>(::dlsym(handle, "qen_mime_drop_attachment"));
    }
    if (module.read == nullptr || module.drop == nullptr) {
      module.read = nullptr;
      module.drop = nullptr;
      module.failure = QStringLiteral("The mail reader (" QEN_MIME_MODULE ") cannot be loaded: ") +
                       QString::fromStdString(why.empty() ? std::string("no entry") : why);
    }
  });
  return module;
}

}  // namespace maildir_files_detail

using namespace maildir_files_detail;

std::vector<MaildirEntry> ListMaildir(const QString& folderDir) {
  std::vector<MaildirEntry> out;
  for (const char* sub : {"new", "cur"}) {
    const QString dir = folderDir + "/" + sub;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
      if (name.startsWith('.')) continue;
      MaildirEntry e;
      e.folderDir = folderDir;
      e.path = dir + "/" + name;
      // A file in new/ has no info part, so its whole name is the unique name.
      if (std::strcmp(sub, "cur") == 0) SplitName(name, e);
      else e.unique = name;
      out.push_back(std::move(e));
    }
  }
  // Times are worked out once per mail before sorting, because DeliveryTime may have to ask the
  // file system.
  std::vector<std::pair<int64_t, size_t>> order;
  for (size_t i = 0; i < out.size(); ++i) order.emplace_back(DeliveryTime(out[i]), i);
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : out[a.second].unique < out[b.second].unique;
  });
  std::vector<MaildirEntry> sorted;
  sorted.reserve(out.size());
  for (const auto& o : order) sorted.push_back(std::move(out[o.second]));
  return sorted;
}

// "1700000000.M1P2.host" gives 1700000000. A name whose text before the first dot is not a
// positive number falls back to the file's modification time.
int64_t DeliveryTime(const MaildirEntry& entry) {
  bool ok = false;
  const qint64 t = entry.unique.section('.', 0, 0).toLongLong(&ok);
  if (ok && t > 0) return t;
  return QFileInfo(entry.path).lastModified().toSecsSinceEpoch();
}

// Finds the file again by its unique name when it is no longer where it was seen.
bool Locate(MaildirEntry& entry, QString* why) {
  if (QFileInfo::exists(entry.path)) return true;
  for (const char* sub : {"cur", "new"}) {
    const QString dir = entry.folderDir + "/" + sub;
    // The pattern also matches longer names, as "17.a*" does "17.ab:2,S", so the split-off unique
    // name is compared in full below.
    for (const QString& name : QDir(dir).entryList({entry.unique + "*"}, QDir::Files)) {
      MaildirEntry e;
      e.folderDir = entry.folderDir;
      if (std::strcmp(sub, "cur") == 0) SplitName(name, e);
      else e.unique = name;
      if (e.unique != entry.unique) continue;
      e.path = dir + "/" + name;
      entry = e;
      return true;
    }
  }
  if (why != nullptr) *why = QStringLiteral("The mail %1 is no longer in %2").arg(entry.unique, entry.folderDir);
  return false;
}

bool ReadMessageFile(MaildirEntry& entry, std::string& bytes, QString* why) {
  if (!Locate(entry, why)) return false;
  QFile f(entry.path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (why != nullptr) *why = QStringLiteral("%1 cannot be read: %2").arg(entry.path, f.errorString());
    return false;
  }
  if (f.size() > static_cast<qint64>(kMaxMessageSize)) {
    if (why != nullptr) *why = QStringLiteral("%1 is larger than 256 MB").arg(entry.path);
    return false;
  }
  const QByteArray all = f.readAll();
  bytes.assign(all.constData(), static_cast<size_t>(all.size()));
  return true;
}

bool ReadMessage(const std::string& bytes, MimeContent& content, QString* why) {
  const MimeModule& m = Module();
  if (m.read == nullptr) {
    if (why != nullptr) *why = m.failure;
    return false;
  }
  std::string reason;
  if (!m.read(bytes.data(), bytes.size(), &content, &reason)) {
    if (why != nullptr) *why = QString::fromStdString(reason);
    return false;
  }
  return true;
}

bool MoveMessage(MaildirEntry& entry, const QString& targetDir, QString* why) {
  if (!Locate(entry, why)) return false;
  // Already there counts as success. Without this, the name check below would find the mail itself
  // and refuse. Canonical paths make two spellings of one directory equal.
  if (QFileInfo(entry.folderDir).canonicalFilePath() == QFileInfo(targetDir).canonicalFilePath()) return true;
  if (!QDir().mkpath(targetDir + "/cur")) {
    if (why != nullptr) *why = QStringLiteral("%1 cannot be made").arg(targetDir + "/cur");
    return false;
  }
  // A mail from new/ has no info yet; in cur/ it gets an empty flag list, so "17.a" becomes
  // "17.a:2,".
  const QString info = entry.info.isEmpty() ? QStringLiteral(":2,") : entry.info;
  const QString target = targetDir + "/cur/" + entry.unique + info;
  // rename() would replace a file of the same name: a mail is never overwritten.
  for (const char* sub : {"cur", "new"})
    if (!QDir(targetDir + "/" + sub).entryList({entry.unique + "*"}, QDir::Files).isEmpty()) {
      if (why != nullptr) *why = QStringLiteral("A mail named %1 is already in %2").arg(entry.unique, targetDir);
      return false;
    }
  const QString from = entry.path;
  if (!Rename(from, target, why)) return false;
  SyncPath(targetDir + "/cur", true);
  SyncPath(QFileInfo(from).absolutePath(), true);
  entry.folderDir = targetDir;
  entry.path = target;
  entry.info = info;
  return true;
}

bool DropAttachment(MaildirEntry& entry, int index, QString* why) {
  const MimeModule& m = Module();
  if (m.drop == nullptr) {
    if (why != nullptr) *why = m.failure;
    return false;
  }
  std::string bytes, rewritten, reason;
  // May refresh the entry, so the rename further down goes to the path the bytes were read from.
  if (!ReadMessageFile(entry, bytes, why)) return false;
  if (!m.drop(bytes.data(), bytes.size(), index, &rewritten, &reason)) {
    if (why != nullptr) *why = QString::fromStdString(reason);
    return false;
  }
  QString tmp;
  if (!WriteTemporary(entry.folderDir, rewritten, &tmp, why)) return false;
  // The file name stays the same, and with it the flags and the EntryID.
  if (!Rename(tmp, entry.path, why)) {
    QFile::remove(tmp);
    return false;
  }
  SyncPath(QFileInfo(entry.path).absolutePath(), true);
  return true;
}

bool DeliverMessage(const QString& folderDir, const std::string& bytes, const QString& flags, QString* why) {
  QString tmp;
  if (!WriteTemporary(folderDir, bytes, &tmp, why)) return false;
  QDir().mkpath(folderDir + "/cur");
  QString sorted = flags;
  // Maildir wants the flag letters in ASCII order: "SR" is stored as "RS".
  std::sort(sorted.begin(), sorted.end());
  const QString target = folderDir + "/cur/" + QFileInfo(tmp).fileName() + ":2," + sorted;
  // link() refuses an existing name where rename() would replace it.
  if (::link(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
    if (why != nullptr) *why = QStringLiteral("%1 cannot be stored: %2").arg(target, Reason());
    QFile::remove(tmp);
    return false;
  }
  // Both names now point at one file, so this takes away just the tmp/ name. A kill before it
  // leaves a leftover in tmp/, which ListMaildir does not read.
  QFile::remove(tmp);
  SyncPath(folderDir + "/cur", true);
  return true;
}

// mkpath succeeds on a directory that exists, so calling this for a finished folder changes
// nothing.
bool MakeMaildirFolder(const QString& dir, QString* why) {
  for (const char* sub : {"cur", "new", "tmp"})
    if (!QDir().mkpath(dir + "/" + sub)) {
      if (why != nullptr) *why = QStringLiteral("The mail folder %1 cannot be made").arg(dir);
      return false;
    }
  // Dovecot and mutt list a Maildir++ folder only when it holds this mark.
  QFile mark(dir + "/maildirfolder");
  if (!mark.exists() && mark.open(QIODevice::WriteOnly)) mark.close();
  return true;
}

bool WriteWholeFile(const QString& path, const std::string& bytes, bool sync, QString* why) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (why != nullptr) *why = QStringLiteral("%1 cannot be written: %2").arg(path, Reason());
    return false;
  }
  size_t done = 0;
  // write() may take fewer bytes than asked, so the loop goes on from what is done. Empty input
  // skips it and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (why != nullptr) *why = QStringLiteral("%1 cannot be written: %2").arg(path, Reason());
      ::close(fd);
      ::unlink(QFile::encodeName(path).constData());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Without sync this is true at once. The close below runs even after a failed fsync, so the
  // descriptor is not leaked, and an error from either removes the file.
  const bool synced = !sync || ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) {
    if (why != nullptr) *why = QStringLiteral("%1 cannot be written: %2").arg(path, Reason());
    ::unlink(QFile::encodeName(path).constData());
    return false;
  }
  return true;
}

}  // namespace platform::mailstore
