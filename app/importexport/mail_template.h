// Mail from text-output templates: the session on the template's route, each mail
// composed from the template's areas, file tags in bodies turned into attachments, and the
// template's file set of further attachments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qen {

struct DbRecord;
struct FormTextTemplate;
class VarStore;

// 90 blanks and ">": the separator of the four parts of a file-set line.
const std::string& FileSetSeparator();

// One composed mail, as handed to the mail layer (or shown by a preview).
struct ComposedMail {
  std::string recipients, secondRecipients, subject, body, from, bcc;
  std::vector<std::string> attachments;
};

// The mail layer. The network registers these at start-up; absent entries mean no mail
// can be sent (the session does not start and the run says so in the log).
struct TextOutMailHosts {
  // Starts a session on the route with the SMTP settings; ok false with a reason. With
  // test set, a failed connection is reported, not turned into failed-mail mode.
  std::function<bool(int route, const std::string& server, const std::string& login, const std::string& password,
                     bool loginNeeded, bool test, std::string& error)>
      start;
  // After a successful start outside a test: the session's own preparation of the
  // template's settings (recipients chosen elsewhere); false ends the run.
  std::function<bool(std::string& templateProps)> prepare;
  std::function<bool(const ComposedMail& mail, std::string& error)> send;
  std::function<void()> end;
};
TextOutMailHosts& MailHosts();

// Starts the session for the template's settings expanded for the record; false when no
// mail may be composed (logged).
bool SendMail(std::string& templateProps, const DbRecord& record, VarStore* variables, bool test);
// Fills MailHosts() with the program's mail layer (SMTP, the system transport).
void RegisterMailHosts();
// Removes the file tags from the text; each tag naming a stored file becomes a file of
// the temporary folder ("att_<n>_<name>", unique per run), added to `paths`.
std::string ExpandFileTags(const std::string& text, std::vector<std::string>& paths);
// Turns the older attachment settings into `fileset` when that is empty.
void AddMailFiles(std::string& templateProps);
// Appends the files of the set (at most 1000 in all) for the record.
void CollectAttachmentFiles(const std::string& fileSet, const DbRecord& record, std::vector<std::string>& paths,
                            VarStore* variables);
void AddTemplateFileSet(const DbRecord& record, std::string& templateProps, std::vector<std::string>& paths,
                        VarStore* variables);

// Kinds 7 (a mail per record) and 8 (one mail for all). With `send` false (previews and
// check mode) the mails are composed into `composed` and nothing is sent; mails that are
// sent are not kept. Returns the number of mails the mail layer accepted.
int RunMailTemplate(FormTextTemplate& t, const std::vector<DbRecord>& records, VarStore* variables, bool checkMode,
                    bool send, std::vector<ComposedMail>& composed);
// The same over at most `count` records read one at a time (`record(i)`, i counting up
// from 0; record 0 is asked for again at the end and is never null), so a run over many
// records holds one. A null record ends the run's records early.
int RunMailTemplate(FormTextTemplate& t, int32_t count, const std::function<const DbRecord*(int32_t)>& record,
                    VarStore* variables, bool checkMode, bool send, std::vector<ComposedMail>& composed);

}  // namespace qen
