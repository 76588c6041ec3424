/*
 * Turns a text template and records into mails, either one mail per record or one mail joining all
 * records, and sends them or hands them back composed. A run opens the mail session first, then
 * expands the template's areas for each record, gathers attachments from file tags and from the
 * file set, and delivers; the session is ended last. The file set is a list of rule lines kept in
 * the template's properties, and attachments travel as paths of files on disk. The mail layer
 * itself is reached through replaceable hooks.
 */
#include "app/importexport/mail_template.h"

#include <QFile>

#include <algorithm>
#include <filesystem>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/core/wildcard.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/textout_templates.h"
#include "app/network/mail_session.h"
#include "app/scripts/action_families.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace mail_template_detail {

constexpr size_t kMaxFileTags = 256;
// The limit is on the whole path list, not on one rule: paths already in the list, such as those
// from file tags in the body, count towards it.
constexpr size_t kMaxSetFiles = 1000;
constexpr size_t kMaxJoinedAttachments = 513;

// Shared by all mails of the process and never reset, so a folder number is not used twice while
// earlier mails may still refer to their files.
int g_attachmentSerial = 0;


// A mask is a database text; a name is matched in the same letters, so that a letter beyond
// ASCII matches itself and "?" stands for it as for any other.
bool NameMatches(const std::string& fileSystemName, const std::string& mask) {
  return MatchWildcard(PathAsText(fileSystemName), mask);
}

// The mask is tried on the name before anything is written, so only matching attachments are
// extracted. One whose extraction gives no path is left out and the others still go.
void AddRecordAttachments(const DbRecord& record, const std::string& mask, std::vector<std::string>& paths) {
  const int n = AttachmentCount(record);
  for (int k = 0; k < n && paths.size() < kMaxSetFiles; ++k) {
    if (!NameMatches(GetFileNamePart(AttachmentSourcePath(record, k)), mask)) continue;
    const std::string props = GetRecordField(record, kAttachmentFieldId);
    const std::string written = neSaveAttachmentToDisk(props, k, std::string(), "try_save_old_name");
    if (!written.empty()) paths.push_back(written);
  }
}

std::string Expanded(const std::string& props, const char* key, const DbRecord& record, VarStore* vars) {
  return ParGetExpanded(props, key, record, vars);
}

}  // namespace mail_template_detail

// The field separator inside one file set line: 90 spaces and ">". A line reads "-", rule,
// argument, mask, so after splitting the rule is field 1, the argument field 2 and the mask field
// 3.
const std::string& FileSetSeparator() {
  static const std::string sep = std::string(90, ' ') + ">";
  return sep;
}

// The single set of mail hooks, returned by reference so that it can be filled in at run time. A
// hook may be empty; the code here tests each before calling it.
TextOutMailHosts& MailHosts() {
  static TextOutMailHosts hosts;
  return hosts;
}

// Opens the mail session for a run and returns whether the mails may follow. The properties are
// passed as changeable because the prepare hook may write choices into them, which the run reads
// back when it delivers each mail.
bool SendMail(std::string& props, const DbRecord& record, VarStore* vars, bool test) {
  using mail_template_detail::Expanded;
  const int route = mail::MailRouteOf(props);
  bool result = true;
  std::string server, login, password;
  bool needLogin = false;
  // Route 1 sends through the template's SMTP server when it names one.
  if (route == 2 || (route == 1 && !Expanded(props, "smtp_server", record, vars).empty())) {
    server = Expanded(props, "smtp_server", record, vars);
    login = Expanded(props, "smtp_login", record, vars);
    password = Expanded(props, "smtp_password", record, vars);
    // Login is asked for only when the expanded value is the number 1; an empty or other value
    // leaves it off.
    needLogin = ccTextToNumber(Expanded(props, "smtp_need_login", record, vars)) == 1;
    LogMessage("Connecting to SMTP server: " + QString::fromStdString(MakeLenLabel(server)), "GENERAL");
  }
  std::string error;
  if (!MailHosts().start) {
    error = "mail cannot be sent from this program";
    result = false;
  } else {
    const bool ok = MailHosts().start(route, server, login, password, needLogin, test, error);
    // A failed SMTP connection outside a test still starts the session: its mails go to
    // the failed-mail list.
    result = ok || (route == 2 && !test);
    if (result && !test && MailHosts().prepare) result = MailHosts().prepare(props);
  }
  if (!result) {
    LogMessage(QStringLiteral("Connecting to mail service - failed"), "Error");
    if (!error.empty()) LogMessage("Error during connection: " + QString::fromStdString(error), "Error");
  }
  return result;
}

// Removes the file tags from the text and appends the files they name to the paths. With "Hi
// <FILE=x> you" the tag opens at 3 and closes at 10, the properties are the one character at 9,
// and "Hi  you" remains. An opening tag without ">" stays in the text and ends the search.
std::string ExpandFileTags(const std::string& textIn, std::vector<std::string>& paths) {
  using namespace mail_template_detail;
  std::string text = textIn;
  size_t tags = 0;
  size_t from = 0;
  while (true) {
    const size_t open = text.find("<FILE=", from);
    if (open == std::string::npos) break;
    const size_t close = text.find('>', open + 6);
    if (close == std::string::npos) break;
    const std::string props = text.substr(open + 6, close - open - 6);
    // The tag is cut out before its file is checked, so a tag naming no existing file, or one
    // beyond the limit, does not show in the mail either. The search goes on at the same position,
    // where the text behind the tag now begins.
    text.erase(open, close - open + 1);
    from = open;
    const int32_t fileId = ParGetNum(props, "file_id");
    if (fileId < 1 || !Eng().neIsFileElement(fileId)) continue;
    if (++tags > kMaxFileTags) {
      TraceLog(2, QStringLiteral("A mail holds more than 256 file tags; the rest are not attached"));
      continue;
    }
    // Each attachment gets its own temporary folder, so two files of the same name never
    // overwrite each other and the mail shows the name the file was added with.
    const std::string folder =
        GetTempFolder().toStdString() + "/att_" + std::to_string(++g_attachmentSerial);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string name = "att_" + GetFileNamePart(StoredPath(ParGet(props, "file_addedfrom")));
    const std::string written = neSaveFileElementToDisk(fileId, folder + "/" + name, folder, "old_names");
    if (!written.empty()) paths.push_back(written);
  }
  return text;
}

// Translates the separate settings for added files and record attachments into file set lines. A
// set already present is left alone; this also makes repeated calls on the same properties
// harmless, since the set written for the first record is found again for the second and nothing
// is added twice.
void AddMailFiles(std::string& props) {
  if (!ParGet(props, "fileset").empty()) return;
  const std::string& sep = FileSetSeparator();
  std::vector<std::string> lines;
  const std::string files = ParGet(props, "mail_add_files");
  if (!files.empty()) {
    for (const std::string& line : SplitText(files, "\r\n")) {
      if (line.empty()) continue;
      const size_t gt = line.find('>');
      // A ">" ends the field separator, so a file line holding one is refused with a box and the
      // remaining lines are still taken.
      if (gt != std::string::npos) {
        ShowMessageBox(FillPlaceholder(txtGetBytes(2246, 3), TrimBlanks(line.substr(0, gt))), kMbWarning);
        continue;
      }
      lines.push_back("-" + sep + "file" + sep + line + sep + "*");
    }
  }
  // The two separators in a row stand for an empty argument, which keeps the mask in the fourth
  // field where the collector expects it.
  if (ccTextToNumber(ParGet(props, "mail_add_rec_att")) != 0) lines.push_back("-" + sep + "current_rec" + sep + sep + "*");
  std::string set;
  for (size_t i = 0; i < lines.size(); ++i) set += (i ? "\r\n" : "") + lines[i];
  if (!set.empty()) ParSet(props, "fileset", set);
}

// Works through the rule lines and appends the matching files to the paths. Lines with fewer than
// four fields and unknown rules are passed over, and an empty mask means "*". Without a variable
// store from the caller, a local one serves all lines of this call.
void CollectAttachmentFiles(const std::string& fileSet, const DbRecord& record, std::vector<std::string>& paths,
                            VarStore* vars) {
  using namespace mail_template_detail;
  VarStore own;
  VarStore& store = vars ? *vars : own;
  std::vector<std::string> lines = SplitText(fileSet, "\r\n");
  const std::string& sep = FileSetSeparator();
  // The loop goes by index and asks for the size anew at each step because a query rule appends
  // lines to the list it is walking; iterators would not survive that.
  for (size_t li = 0; li < lines.size() && paths.size() < kMaxSetFiles; ++li) {
    const std::vector<std::string> f = SplitText(lines[li], sep);
    if (f.size() < 4) continue;
    const std::string& rule = f[1];
    const std::string mask = f[3].empty() ? "*" : f[3];
    if (rule == "file") {
      // The set is a text of the code page, as the options page stores it; names on the
      // disk and the paths handed to the mail layer are UTF-8. Names are matched in the
      // set's letters.
      const std::string text = ExpandTextFormula(f[2], record, &store);
      const std::string arg = FileSystemPath(text);
      const std::string folder = GetFolderPart(arg);
      const std::string pattern = GetFileNamePart(text);
      const size_t before = paths.size();
      std::error_code ec;
      std::vector<std::string> names;
      // With the error code given, a folder that cannot be opened yields no entries instead of an
      // exception. A name without a folder is looked for in the current directory.
      for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (NameMatches(name, pattern) && NameMatches(name, mask)) names.push_back(name);
      }
      // A directory is listed in no defined order; sorting gives the same attachment order on each
      // run, and the same files when the limit cuts the list.
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (paths.size() >= kMaxSetFiles) break;
        paths.push_back(folder + name);
      }
      // A file named without wildcards that is not there is told, not left out unseen.
      if (paths.size() == before && pattern.find_first_of("*?") == std::string::npos)
        LogMessage("The attachment " + QFile::decodeName(QByteArray::fromStdString(arg)) +
                       " was not found; the mail goes without it", "Error");
    } else if (rule == "current_rec") {
      AddRecordAttachments(record, mask, paths);
    } else if (rule == "rec_by_id") {
      const int32_t id = static_cast<int32_t>(ccTextToNumber(f[2]));
      if (id < 1 || !Eng().neIsRecordElement(id)) continue;
      DbRecord other;
      Eng().neLoadYqRec(id, other, false);
      AddRecordAttachments(other, mask, paths);
    } else if (rule == "recs_by_query") {
      const int16_t qi = FindQueryIndex(static_cast<int32_t>(ccTextToNumber(f[2])), false);
      if (qi < 0) {
        ShowMessageBox("Error: Query for record attachments was not found", kMbWarning);
        continue;
      }
      const QueryDef& q = Eng().HeadData.queries[static_cast<size_t>(qi)];
      const int32_t folderId = ResolveFolderIdParam(ParGet(q.props, "folder"), store, true);
      QueryRun run;
      ExecuteQuery(folderId, ParGetNum(q.props, "subfolders") != 0, q.ruleSetId, record.id, {}, run, &store, true,
                   false, 0);
      // Each record found becomes a rule line of its own at the end of the list. A query with the
      // mask "*.pdf" that finds 7 and 9 adds two "rec_by_id" lines with that mask, handled after
      // all lines already waiting.
      for (int32_t id : run.ids) lines.push_back("-" + sep + "rec_by_id" + sep + std::to_string(id) + sep + mask);
    }
  }
}

// The order matters: the older settings must be turned into the file set before the set is read.
// The properties keep the result.
void AddTemplateFileSet(const DbRecord& record, std::string& props, std::vector<std::string>& paths, VarStore* vars) {
  AddMailFiles(props);
  CollectAttachmentFiles(ParGet(props, "fileset"), record, paths, vars);
}

int RunMailTemplate(FormTextTemplate& t, const std::vector<DbRecord>& records, VarStore* vars, bool checkMode,
                    bool send, std::vector<ComposedMail>& composed) {
  static const DbRecord kNoRecord;
  // Wraps the list as a record source. For an empty list, index 0 still gives an empty record,
  // because the other overload reads the first record even when the count is 0.
  return RunMailTemplate(t, static_cast<int32_t>(records.size()),
                         [&records](int32_t i) -> const DbRecord* {
                           if (static_cast<size_t>(i) < records.size()) return &records[static_cast<size_t>(i)];
                           return i == 0 ? &kNoRecord : nullptr;
                         },
                         vars, checkMode, send, composed);
}

// Returns the number of mails the send hook accepted; when only composing, the mails go into the
// list and the result is 0. The source must give a record for index 0 whenever a session is
// started or a joined mail is made.
int RunMailTemplate(FormTextTemplate& t, int32_t count, const std::function<const DbRecord*(int32_t)>& record,
                    VarStore* vars, bool checkMode, bool send, std::vector<ComposedMail>& composed) {
  using namespace mail_template_detail;
  // Without records a mail per record has nothing to send; a mail for all records still
  // goes, with its head and foot filled in for the empty record the run gives as the first.
  if (count < 0 || (count == 0 && TemplateKind(t) == kTextOutMailPerRecord)) return 0;
  const auto area = [&](int a, const DbRecord& r) {
    TextFormulaOptions o;
    o.templateProps = t.props;
    o.checkMode = checkMode;
    return ExpandTextFormula(t.areas[static_cast<size_t>(a)], r, o, vars);
  };
  const auto progress = [&](size_t i) {
    // Runs from 30 to below 90: with four records the steps are 30, 45, 60 and 75. The division
    // needs a count above 0, which holds because only the record loops call this.
    if (Hosts().setProgress) Hosts().setProgress(static_cast<int32_t>(30 + 60 * i / static_cast<size_t>(count)), std::string());
  };
  if (Hosts().setProgress) Hosts().setProgress(10, std::string());
  if (send && !SendMail(t.props, *record(0), vars, false)) return 0;
  int sent = 0;
  const auto deliver = [&](const ComposedMail& m) {
    if (!send) {
      composed.push_back(m);
      return;
    }
    if (!MailHosts().send) return;
    // Recipients and blind copies chosen from the address book when the session started
    // replace the template's own.
    ComposedMail chosen = m;
    // The choice is made on a copy and read from the properties for each mail, so it applies to
    // all mails of the session, whatever recipients the record's own areas gave.
    const std::string sRecipients = ParGet(t.props, "mail_s_recipients");
    if (!sRecipients.empty()) chosen.recipients = sRecipients;
    const std::string sBcc = ParGet(t.props, "mail_s_bcc");
    if (!sBcc.empty()) chosen.bcc = sBcc;
    std::string error;
    // Recipients and the mail layer's reasons are texts of the code page.
    const platform::codepage::CodePage& page = platform::codepage::Current();
    // A mail that fails is logged and not counted, and the run goes on with the next one.
    if (MailHosts().send(chosen, error)) ++sent;
    else LogMessage("Mail to " + page.ToQString(chosen.recipients) + " not sent: " + page.ToQString(error), "Error");
  };
  if (TemplateKind(t) == kTextOutMailPerRecord) {
    for (int32_t i = 0; i < count; ++i) {
      progress(static_cast<size_t>(i));
      const DbRecord* next = record(i);
      // A source that runs out early ends the loop without an error; mails already delivered stay
      // delivered.
      if (!next) break;
      const DbRecord& r = *next;
      ComposedMail m;
      // Area 3 is the body here, and areas 0 to 2 are the recipients, second recipients and
      // subject. Files named by tags come first among the attachments, followed by those of the
      // file set.
      m.body = ExpandFileTags(area(3, r), m.attachments);
      AddTemplateFileSet(r, t.props, m.attachments, vars);
      m.recipients = area(0, r);
      m.secondRecipients = area(1, r);
      m.subject = area(2, r);
      m.from = Expanded(t.props, "smtp_from", r, vars);
      m.bcc = Expanded(t.props, "mail_bcc", r, vars);
      deliver(m);
    }
  } else {
    ComposedMail m;
    std::string joined;
    for (int32_t i = 0; i < count; ++i) {
      progress(static_cast<size_t>(i));
      const DbRecord* next = record(i);
      if (!next) break;
      const DbRecord& r = *next;
      // Each record collects into its own list, so the file set limit applies per record, while
      // the joined mail has its separate limit below.
      std::vector<std::string> own;
      joined += ExpandFileTags(area(4, r), own);
      AddTemplateFileSet(r, t.props, own, vars);
      for (std::string& p : own) {
        if (m.attachments.size() >= kMaxJoinedAttachments) {
          TraceLog(2, QStringLiteral("A mail for all records holds more than 513 attachments; the rest are left out"));
          // Leaves only this record's attachments; the texts of the following records are still
          // joined to the body.
          break;
        }
        m.attachments.push_back(std::move(p));
      }
    }
    // The first record is asked for again after the loop, so a source that reads records one at a
    // time must be able to go back to index 0.
    const DbRecord& first = *record(0);
    m.recipients = area(0, first);
    m.secondRecipients = area(1, first);
    m.subject = area(2, first);
    // For a joined mail, area 3 is the head and area 5 the foot, both filled from the first
    // record, with area 4 repeated between them. Three records give head, three texts, foot; no
    // records give head and foot alone.
    m.body = area(3, first) + joined + area(5, first);
    m.from = Expanded(t.props, "smtp_from", first, vars);
    m.bcc = Expanded(t.props, "mail_bcc", first, vars);
    deliver(m);
  }
  if (send && MailHosts().end) MailHosts().end();
  return sent;
}

}  // namespace qen
