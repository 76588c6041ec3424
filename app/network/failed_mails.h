// Mails that SMTP did not deliver, kept with everything needed to send them again.
// The list is written to a file in the per-user data folder at every change, so it
// survives the end of the program; the server password is never written (an entry read
// back from the file asks for it again when it is resent).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "network/mail_mime.h"

namespace qen::mail {

struct FailedMail {
  int32_t id = 0;
  std::string server;
  std::string login;
  std::string password;  // in memory only
  OutgoingMail mail;     // recipients and blind copies after their clean-up
  bool loginNeeded = false;
  std::string errorText;
  std::string failedAt;  // date and time of the failure
};

class FailedMailList {
 public:
  // The list of the program, kept in GetUserDataFolder() + "failed_mails.json" unless
  // SetStorePath chose another file (tests).
  static FailedMailList& Instance();
  void SetStorePath(const QString& path);  // reads that file; empty: memory only
  QString StorePath() const { return path_; }

  const std::vector<FailedMail>& Entries() const { return entries_; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // Adds a mail with the next id (1 for the first of the list); the id.
  int32_t Add(FailedMail entry);
  int32_t Find(int32_t id) const;  // index, -1 when absent
  void Remove(int32_t id);         // an absent id changes nothing
  // The error of the mail's last try (a resend that failed again); an absent id changes nothing.
  void SetError(int32_t id, const std::string& errorText);
  void Clear();
  // Called after every change (the communication window's list).
  void SetChangedCallback(std::function<void()> cb) { changed_ = std::move(cb); }

 private:
  void Load();
  void Save() const;
  void Changed();
  QString path_;
  bool loaded_ = false;
  std::vector<FailedMail> entries_;
  int32_t nextId_ = 0;
  std::function<void()> changed_;
};

}  // namespace qen::mail
