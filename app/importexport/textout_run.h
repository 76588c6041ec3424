// Running a text-output template over records: HTML and text files (one, or one per
// record with an index), OpenDocument text documents, the clipboard and mail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/importexport/mail_template.h"

namespace qen {

struct DbRecord;
struct FormTextTemplate;
class VarStore;

struct TextOutRecordSource;

// The records of the run in progress, read by the formula language. A run over a folder
// gathers its ids only when a formula first asks for them (`pending` until then).
struct TextOutRecordList {
  int32_t formId = 0;
  std::vector<int32_t> ids;
  const TextOutRecordSource* pending = nullptr;
};
TextOutRecordList& TextOutRecords();

struct TextOutResult {
  bool ok = true;
  std::string error;                  // the first failure (also logged), UTF-8: it names files
  std::vector<std::string> files;     // written files, index first for the set kinds
  std::string clipboardText;          // kind 6 (UTF-8)
  std::vector<ComposedMail> mails;    // kinds 7 and 8: the mails composed
  int mailsSent = 0;
  int32_t records = 0;                // the records the run went through
};

// The desktop around a run; tests replace them. Absent: the desktop's own services.
struct TextOutHosts {
  std::function<bool(const std::string& path)> openDocument;
  std::function<void(const std::string& utf8)> setClipboard;
  std::function<void()> beep;
  std::function<void(int32_t value)> setProgress;
};
TextOutHosts& TOHosts();

// The records of a run handed over one at a time, so a long run never holds them all: the
// ids in order and how one is read (absent: the store's batch reads, passing the record
// cache by). With no ids and a folder, the records the folder lists, in its order, its list
// read a window at a time with the logged-in user's access (a folder the user may not see
// gives none), so neither the records nor the list are held whole. Records of another form
// than `formId` are passed over (0: none is), and so are those `keep` refuses (absent:
// none is).
struct TextOutRecordSource {
  std::vector<int32_t> ids;
  std::function<void(int32_t id, DbRecord& record)> read;
  int32_t folderId = 0;
  int32_t formId = 0;
  std::function<bool(const DbRecord& record)> keep;
};

// Writes the records through the template. The output path may hold references; for the
// set kinds it names the folder and the index. Check mode gives sample values; mail is
// sent only outside check mode (a preview composes the mails and sends nothing).
TextOutResult RunFormTextTemplate(const std::string& outputPath, std::vector<DbRecord> records,
                                  FormTextTemplate& t, VarStore* variables, bool checkMode);
TextOutResult RunFormTextTemplateFrom(const std::string& outputPath, const TextOutRecordSource& source,
                                  FormTextTemplate& t, VarStore* variables, bool checkMode);

// The bytes of a text in the database's code page as UTF-8, as output files hold them.
std::string OutputText(const std::string& bytes);

// Registers the text-output entries of the action runner and the formula language.
void RegisterTextOutHosts();

}  // namespace qen
