/*
 * Keeps undelivered mails in memory and mirrors them to a JSON file. Add, Remove, SetError and
 * Clear change the entries, then write the whole list with Save, then tell the listener through
 * Changed, so the file is written before the listener looks. Load rebuilds the entries and the id
 * counter from the same keys that Save writes, so a new field has to be added to both.
 */
#include "network/failed_mails.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "core/messages.h"
#include "core/settings.h"

namespace qen::mail {

namespace failed_mails_detail {

// Stored texts are bytes in the database's code page: they are kept in the file as Base64
// so every byte comes back as it was.
QJsonValue Bytes(const std::string& s) {
  // The size is passed along, so zero bytes inside a text are kept; Base64 is plain ASCII, so
  // Latin-1 loses nothing.
  return QString::fromLatin1(QByteArray(s.data(), static_cast<qsizetype>(s.size())).toBase64());
}
// A missing key or a value that is not a string gives an empty text, so an entry lacking some keys
// still loads.
std::string FromBytes(const QJsonValue& v) {
  QByteArray b = QByteArray::fromBase64(v.toString().toLatin1());
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace failed_mails_detail

FailedMailList& FailedMailList::Instance() {
  static FailedMailList list;
  if (!list.loaded_ && list.path_.isEmpty()) {
    // Set before the folder is asked for, so the default file is tried once; with no folder the
    // path stays empty and Save writes nothing.
    list.loaded_ = true;
    const QString folder = GetUserDataFolder();
    if (!folder.isEmpty()) {
      list.path_ = folder + QStringLiteral("failed_mails.json");
      list.Load();
    }
  }
  return list;
}

// Entries held so far are dropped from memory without being saved, and ids restart from what the
// new file holds. The listener is told even when nothing was loaded.
void FailedMailList::SetStorePath(const QString& path) {
  loaded_ = true;
  path_ = path;
  entries_.clear();
  nextId_ = 0;
  if (!path_.isEmpty()) Load();
  Changed();
}

void FailedMailList::Load() {
  using namespace failed_mails_detail;
  QFile f(path_);
  // A file that cannot be opened, such as one not yet written, leaves the list empty without a log
  // line.
  if (!f.open(QIODevice::ReadOnly)) return;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  if (!doc.isObject()) {
    LogMessage(QStringLiteral("The list of failed mails could not be read: ") + path_, QStringLiteral("Error"));
    return;
  }
  const QJsonObject root = doc.object();
  // The last id is stored apart from the mails so that ids of removed ones are not given out
  // again: after 1, 2, 3 and removing 3, the next is 4.
  nextId_ = root.value("lastId").toInt();
  for (const QJsonValue& v : root.value("mails").toArray()) {
    const QJsonObject o = v.toObject();
    FailedMail m;
    m.id = o.value("id").toInt();
    m.server = FromBytes(o.value("server"));
    m.login = FromBytes(o.value("login"));
    m.loginNeeded = o.value("loginNeeded").toBool();
    m.errorText = FromBytes(o.value("error"));
    m.failedAt = FromBytes(o.value("failedAt"));
    m.mail.sender = FromBytes(o.value("sender"));
    m.mail.recipients = FromBytes(o.value("recipients"));
    m.mail.cc = FromBytes(o.value("cc"));
    m.mail.bcc = FromBytes(o.value("bcc"));
    m.mail.subject = FromBytes(o.value("subject"));
    m.mail.body = FromBytes(o.value("body"));
    m.mail.html = FromBytes(o.value("html"));
    m.mail.charset = FromBytes(o.value("charset"));
    for (const QJsonValue& a : o.value("attachments").toArray()) m.mail.attachments.push_back(FromBytes(a));
    // Keeps the counter at or above every loaded id: lastId 3 with a mail of id 7 makes the next
    // one 8.
    if (m.id > nextId_) nextId_ = m.id;
    entries_.push_back(std::move(m));
  }
}

void FailedMailList::Save() const {
  using namespace failed_mails_detail;
  if (path_.isEmpty()) return;
  QJsonArray mails;
  for (const FailedMail& m : entries_) {
    QJsonObject o;
    o["id"] = m.id;
    o["server"] = Bytes(m.server);
    o["login"] = Bytes(m.login);
    o["loginNeeded"] = m.loginNeeded;
    o["error"] = Bytes(m.errorText);
    o["failedAt"] = Bytes(m.failedAt);
    o["sender"] = Bytes(m.mail.sender);
    o["recipients"] = Bytes(m.mail.recipients);
    o["cc"] = Bytes(m.mail.cc);
    o["bcc"] = Bytes(m.mail.bcc);
    o["subject"] = Bytes(m.mail.subject);
    o["body"] = Bytes(m.mail.body);
    o["html"] = Bytes(m.mail.html);
    o["charset"] = Bytes(m.mail.charset);
    QJsonArray att;
    for (const std::string& a : m.mail.attachments) att.append(Bytes(a));
    o["attachments"] = att;
    mails.append(o);
  }
  QJsonObject root;
  root["lastId"] = nextId_;
  root["mails"] = mails;
  // QSaveFile does not create missing folders.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile f(path_);
  // The new text replaces the old file only at commit, which is reached when opening and writing
  // both succeeded; otherwise the previous file stays as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson()) < 0 || !f.commit())
    LogMessage(QStringLiteral("The list of failed mails could not be written: ") + path_, QStringLiteral("Error"));
  else
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void FailedMailList::Changed() {
  if (changed_) changed_();
}

int32_t FailedMailList::Add(FailedMail entry) {
  // Any id the caller set is overwritten, while a failure time already set is kept.
  entry.id = ++nextId_;
  if (entry.failedAt.empty())
    entry.failedAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  entries_.push_back(std::move(entry));
  Save();
  Changed();
  return nextId_;
}

int32_t FailedMailList::Find(int32_t id) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == id) return static_cast<int32_t>(i);
  return -1;
}

void FailedMailList::Remove(int32_t id) {
  const int32_t i = Find(id);
  if (i < 0) return;
  entries_.erase(entries_.begin() + i);
  Save();
  Changed();
}

void FailedMailList::SetError(int32_t id, const std::string& errorText) {
  const int32_t i = Find(id);
  // An unchanged text returns early too, sparing a file write and a call to the listener.
  if (i < 0 || entries_[static_cast<size_t>(i)].errorText == errorText) return;
  entries_[static_cast<size_t>(i)].errorText = errorText;
  Save();
  Changed();
}

void FailedMailList::Clear() {
  // The id counter is left alone, so after ids up to 5 the next mail gets 6.
  entries_.clear();
  Save();
  Changed();
}

}  // namespace qen::mail
