// The commands that need the engine alone: they run in qendb itself, on Qt Core.
#include "tools/qendb/plain_commands.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "app/core/text_helpers.h"
#include "app/engine/database_dump.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "app/formula/function_table.h"
#include "platform/codepage/codepage.h"
#include "tools/qendb/generate.h"

namespace qendb {

int Dump(const std::string& path, const std::string& what) {
  qen::Engine& e = qen::Eng();
  if (!std::filesystem::is_regular_file(path)) {
    PrintError("qendb: no such file: " + path + "\n");
    return 1;
  }
  e.OpenForReading = true;  // printing never changes the file
  e.OpenStoreFile(path);
  if (e.neCheckFileHead(true, path) != 1) {
    PrintError("qendb: " + path + " is not a database of the current format\n");
    e.CloseStoreFile();
    return 1;
  }
  e.NoDatabaseOpen = false;
  if (!e.neLoadHead()) {
    e.CloseStoreFile();
    return 1;
  }
  // The dumps are UTF-8; the terminal may take another character set.
  const auto print = [](const std::string& utf8) {
    Print(platform::codepage::ToTerminal(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))));
  };
  if (what == "head") {
    print(qen::DumpHead(e));
  } else {
    if (!e.neLoadAllFR(true)) {
      e.CloseStoreFile();
      return 1;
    }
    print(qen::DumpForms(e));
  }
  e.CloseStoreFile();
  return 0;
}

// Appends the stored text (the database's code page) to out as the terminal shows it:
// letters in the terminal's character set, backslashes doubled and control bytes (the
// separators of property texts among them) as \xHH.
void AppendPrintable(std::string& out, const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t end = i;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
      out += platform::codepage::StoredToTerminal(platform::codepage::Current(), std::string_view(text).substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    ++i;
  }
}

std::string Printable(const std::string& text) {
  std::string out;
  AppendPrintable(out, text);
  return out;
}

bool ParseId(const std::string& text, int32_t& id) {
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return false;
    id = static_cast<int32_t>(value);
    return true;
  } catch (...) {
    return false;
  }
}

int Close(int code) {
  // A save that fails at the close is reported by the engine; the tool fails then too.
  qen::Engine& e = qen::Eng();
  if (!e.NoDatabaseOpen && !e.OpenForReading && !e.neSaveAll()) code = 1;
  e.neCloseDB();
  return code;
}

int OpenOnly(const std::string& path) {
  if (!OpenDatabase(path)) return 1;
  const qen::Engine& e = qen::Eng();
  Print("opened " + path + "\nuser " +
        Printable(e.CurrentUserIndex >= 0 ? e.Users[static_cast<size_t>(e.CurrentUserIndex)].name : std::string()) +
        "\nforms " + std::to_string(e.HeadData.formCount) + "\n");
  return Close(0);
}

int DumpTree(const std::string& path, const std::string& what, int32_t start) {
  qen::Eng().OpenForReading = true;  // printing never changes the file
  if (!OpenDatabase(path)) return 1;
  // An id of a record or of nothing is the user's mistake, not damage of the file.
  if (!qen::Eng().neIsRootElement(start)) {
    PrintError("qendb: " + std::to_string(start) + " is not a folder of " + path + "\n");
    return Close(1);
  }
  if (what == "folders") {
    qen::WalkNextFolder(start);
    while (qen::WalkFolder().id != -1) {
      const qen::RootRecord& f = qen::WalkFolder();
      std::string out = "folder " + std::to_string(f.id) + " parent " + std::to_string(f.parentId) + " state " +
                        std::to_string(f.state) + " name \"" + Printable(f.name) + "\" icon \"" + Printable(f.icon) +
                        "\" sheet " + std::to_string(f.sheetId) + "\n  sub-folders";
      for (int32_t id : f.subFolderIds) (out += ' ') += std::to_string(id);
      out += "\n  records";
      for (int32_t id : f.recordIds) (out += ' ') += std::to_string(id);
      Print(out += "\n");
      qen::WalkNextFolder(0);
    }
  } else {
    // The text is made in a buffer and written a large piece at a time: a million records
    // are five million lines.
    qen::RecordIterator it;
    int32_t s = start;
    qen::IterNextRecord(it, s, true);
    std::string out;
    constexpr size_t kWriteAt = size_t{1} << 20;
    for (;;) {
      s = 0;
      const qen::DbRecord r = qen::IterNextRecord(it, s, true);
      if (r.id == -1) break;
      out += "record " + std::to_string(r.id) + " folder " + std::to_string(r.folderId) + " form " +
             std::to_string(r.formId) + " fields " + std::to_string(r.FieldCount()) + "\n";
      for (size_t i = 0; i < r.fieldIds.size(); ++i) {
        out += "  " + std::to_string(r.fieldIds[i]) + " = \"";
        AppendPrintable(out, r.values[i]);
        out += "\"\n";
      }
      if (out.size() >= kWriteAt) {
        Print(out);
        out.clear();
      }
    }
    Print(out);
    std::fflush(stdout);
    // A record a folder lists but the file lacks is not left out without a word.
    for (const auto& [id, folder] : it.missing)
      PrintError("qendb: record " + std::to_string(id) + " listed in folder " + std::to_string(folder) +
                 " is not in the file\n");
    if (!it.missing.empty()) return Close(1);
  }
  return Close(0);
}

int DeleteRecords(const std::string& path, const std::vector<int32_t>& ids) {
  if (!OpenDatabase(path)) return 1;
  qen::Engine& e = qen::Eng();
  // The records of each folder go in one batch, and each folder is written once: one
  // by one, a large folder's list was loaded and rewritten for every record.
  // One read of all the named records gives their types, their folders and whether they
  // may refer to others, which the batch then takes as they are.
  bool ok = true;
  std::vector<int32_t> types, folders;
  std::vector<uint8_t> refers;
  qen::neReadListedElements(ids, types, refers, &folders);
  std::vector<int32_t> folderOrder;
  std::map<int32_t, std::pair<std::vector<int32_t>, std::vector<uint8_t>>> byFolder;
  for (size_t k = 0; k < ids.size(); ++k) {
    if (types[k] != qen::kRecordTypeWord) {
      PrintError("qendb: " + std::to_string(ids[k]) + " is not a record\n");
      ok = false;
      continue;
    }
    int32_t folderId = folders[k];
    if (folderId < 0) {  // its bytes were not read with the others
      qen::DbRecord r;
      e.neLoadYqRec(ids[k], r, true);
      folderId = r.folderId;
    }
    auto [at, added] = byFolder.try_emplace(folderId);
    if (added) folderOrder.push_back(folderId);
    at->second.first.push_back(ids[k]);
    at->second.second.push_back(refers[k]);
  }
  qen::StoreOperation operation;  // the removals and the lists reach the device together
  for (int32_t folderId : folderOrder) {
    const auto& [group, groupRefers] = byFolder[folderId];
    // A long folder's list is read only around the records and their entries marked where
    // they lie; else the folder is loaded.
    size_t removed = 0;
    bool listed = false;
    if (qen::DeleteRecordsOfUnheldFolder(folderId, group, groupRefers, removed, listed)) {
      if (removed != group.size() || !listed) ok = false;
      continue;
    }
    // The folder as the file holds it, through the folder cache: the batch takes the entries
    // out of the list it shares with the cache (a million ids are not copied) and the save
    // marks them in the file's list, which keeps the marks past the close. The logged-in
    // user's rights apply as to any folder loaded: without access no list is given, and the
    // folder is not written.
    qen::RootRecord folder;
    e.neLoadRoot(folderId, folder, false, true);
    const bool writable = folder.state == 0;
    // The list is written whatever was refused: the records that did go are off it.
    removed = qen::DeleteRecordsPermanently(folder, group, false, true, &groupRefers);
    if (removed != group.size()) ok = false;
    if (writable && removed > 0 && !e.neSaveRoot(folderId, folder)) ok = false;
  }
  if (!operation.End()) ok = false;
  if (!ok) PrintError("qendb: delete failed\n");
  return Close(ok ? 0 : 1);
}

int DeleteFolder(const std::string& path, int32_t folderId) {
  if (!OpenDatabase(path)) return 1;
  const bool ok = qen::DeleteFolderTree(folderId);
  if (!ok) PrintError("qendb: delete-folder failed\n");
  return Close(ok ? 0 : 1);
}

int Query(const std::string& path, const std::string& text, bool engineAlone) {
  // A stored rule-set text has its fields apart by Chr(5); a damaged one is refused before
  // the file is opened. Any other text names a query saved in the query window, by its
  // name (in any case) or its id: a mistyped name is never read as a rule set of no rules,
  // which would find every record.
  qen::RuleSet rs;
  std::string error;
  // An empty text is the rule set of no rules, as it always was: every record.
  const bool ruleText = text.empty() || text.find('\x05') != std::string::npos;
  if (ruleText && !qen::RuleSetFromText(rs, text, false, &error)) {
    PrintError("qendb: the rule set cannot be read: " + error + "\n");
    return 2;
  }
  if (!OpenDatabase(path)) return 1;
  qen::Engine& e = qen::Eng();
  if (!ruleText) {
    const qen::DatabaseHead& h = e.HeadData;
    const int count = std::min<int>(h.queryCount, static_cast<int>(h.queries.size()));
    int32_t id = 0;
    const bool isId = ParseId(text, id);
    int16_t found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
      const qen::QueryDef& q = h.queries[static_cast<size_t>(i)];
      if ((isId && q.id == id) || qen::LowerText(q.name) == qen::LowerText(text)) found = qen::FindRuleSetIndex(q.ruleSetId);
    }
    if (found < 0) {
      std::string names;
      for (int i = 0; i < count; ++i) {
        const qen::QueryDef& q = h.queries[static_cast<size_t>(i)];
        names += "\n  " + std::to_string(q.id) + " \"" + Printable(q.name) + "\"";
      }
      PrintError("qendb: no query saved in " + path + " is named " + Printable(text) + "\n" +
                 (names.empty() ? std::string("The database holds no saved query.\n")
                                : "Its saved queries (id and name):" + names + "\n"));
      Close(0);
      return 2;
    }
    rs = e.RuleSets[static_cast<size_t>(found)];
  }
  if (!qen::RuleSetNeedsEngineAlone(rs)) {
    if (engineAlone) {
      Close(0);
      return kNeedsFullTool;
    }
    // Formulas in the rules and in derived fields call the program's functions and read
    // the database through the engine's formula host: without them every formula is empty.
    qen::ccLoadFunctionTable();
    qen::RegisterEngineFormulaHost();
  }
  // The rule set is borrowed for the run: the file is left as it was.
  const int32_t nextId = e.nextRuleSetId;
  const int32_t borrowed = qen::AddRuleSet(rs.formId);
  rs.id = borrowed;
  e.RuleSets[static_cast<size_t>(qen::FindRuleSetIndex(borrowed))] = rs;
  qen::QueryRun run;
  const bool ok = qen::ExecuteQuery(qen::kTopFolderId, true, borrowed, -1, {}, run, nullptr, true, false, 0);
  qen::DeleteRuleSetById(borrowed);
  e.nextRuleSetId = nextId;
  if (!ok) {
    PrintError("qendb: the rule set cannot be run\n");
    return Close(1);
  }
  std::sort(run.ids.begin(), run.ids.end());
  std::string out;
  for (int32_t r : run.ids) (out += std::to_string(r)) += '\n';
  out += "found " + std::to_string(run.ids.size()) + (run.usedStore ? " by the store" : " one by one") +
         (run.truncated ? " (cut)" : "") + "\n";
  Print(out);
  return Close(0);
}

}  // namespace qendb
