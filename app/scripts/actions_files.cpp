// File actions and attachment actions.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/core/language_texts.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/wildcard.h"
#include "app/engine/attachments.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_operations.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace actions_files_detail {

namespace fs = std::filesystem;

std::vector<std::string> Patterns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t bar = list.find('|', start);
    const std::string p = TrimBlanks(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (!p.empty()) out.push_back(p);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

bool MatchesAny(const std::string& name, const std::vector<std::string>& patterns) {
  const std::string low = LowerText(name);
  for (const std::string& p : patterns)
    if (MatchWildcard(low, LowerText(p))) return true;
  return false;
}

// A name as a folder listing matches it: letters of either case alike, and a pattern that
// ends in ".*" also takes names without any extension ("*.*" lists every file, "notes.*"
// also "notes").
bool MatchesListingPattern(const std::string& name, const std::string& pattern) {
  const std::string low = LowerText(name), mask = LowerText(pattern);
  if (MatchWildcard(low, mask)) return true;
  return low.find('.') == std::string::npos && mask.size() > 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
         MatchWildcard(low, mask.substr(0, mask.size() - 2));
}

std::string DropTrailingSlash(std::string path) {
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// A folder that a deletion must never start from: the file-system root (also written
// "//" or "/."), or a path that climbs out through "..".
bool RefusedForDeletion(const std::string& folder) {
  const fs::path p = fs::path(folder).lexically_normal();
  if (p.empty() || p == p.root_path() || p.relative_path().empty()) return true;
  for (const fs::path& part : p)
    if (part == "..") return true;
  return false;
}

// A copy of a file's bytes: the open database file holds its last saved changes first, and
// is never the target (it would change under the store). False, logged, when it may not run.
bool CopyReadable(const std::string& from, const std::string& to) {
  std::string why;
  if (IsInUseByOpenDatabase(to)) {
    LogActionError("Error copying file: '" + PathAsText(to) + "' is in use by the open database");
    return false;
  }
  if (!WriteBackIfOpenDatabase(from, &why)) {
    LogActionError("Error copying file: " + PathAsText(why));
    return false;
  }
  return true;
}

// Whether path may be read from the disk now (the open database file once it holds its last
// saved changes); logged when not.
bool Readable(const std::string& path) {
  std::string why;
  if (WriteBackIfOpenDatabase(path, &why)) return true;
  LogActionError("Error reading file: " + PathAsText(why));
  return false;
}

// The system's message in the database's letters, for the log.
std::string ErrorText(const std::error_code& ec) { return std::to_string(ec.value()) + " " + PathAsText(ec.message()); }

// A file that cannot be deleted or copied stops the work on its folder, with its reason in
// the log; the files handled before it stay handled.
bool FileWorkFailed(const std::error_code& ec) {
  LogActionError("Error during working with files: " + ErrorText(ec));
  return false;
}

// Whether a file may not be written over, moved or deleted because the open database uses
// it; logged with the answer a locked file gives.
bool InUse(const std::string& path) {
  if (!IsInUseByOpenDatabase(path)) return false;
  LogActionError("Error during working with files: 70 Permission denied: '" + PathAsText(path) +
                 "' is in use by the open database");
  return true;
}

// FilesOperation: "copy", "kill" or "listfiles" over the matching files of a folder
// (folder and target as the file system names them; the listing in the same names).
// Symbolic links are never followed: a linked folder is not entered (it could lead out of
// the tree or round in a circle), a linked file is not copied; "kill" removes a matching
// link itself, never what it points to.
// The outermost call of a file operation: when it started, and whether the bar was put up.
struct FileWork {
  std::string op;
  double startedAt = ScriptSeconds();
  bool shown = false;
};

// After a second of work the bar moves with every file (through 5..94, as time passes) and
// names the operation; there is no percentage, the number of files is not known.
void ShowFileWork(FileWork& work) {
  const double passed = ScriptSeconds() - work.startedAt;
  if (passed <= 1.0) return;
  const int text = work.op == "copy" ? 0 : work.op == "listfiles" ? 1 : 2;
  SetPlainProgressDisplay(static_cast<int>(std::floor(10 * passed)) % 90 + 5, txtGetBytes(2710, text));
  work.shown = true;
}

bool FilesOperation(std::string folder, std::string target, const std::string& patternList, FileWork& work,
                    bool subFolders, std::string& listing) {
  const std::string& op = work.op;
  folder = DropTrailingSlash(folder);
  target = DropTrailingSlash(target);
  std::error_code ec;
  if (op == "kill" && (folder.empty() || RefusedForDeletion(folder))) {
    LogActionError("Can not delete files in root directory");
    return false;
  }
  if (op == "copy" && fs::is_regular_file(fs::symlink_status(folder, ec))) {
    if (!CopyReadable(folder, target)) return false;
    return fs::copy_file(folder, target, fs::copy_options::overwrite_existing, ec) && !ec;
  }
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec))) {
    LogActionError("Error during working with files: -1 Directory doesn't exists: " + PathAsText(folder));
    return false;
  }
  const std::vector<std::string> patterns = Patterns(patternList.empty() ? "*" : patternList);
  bool ok = true;
  std::vector<fs::path> subs;
  // Hidden entries (names beginning with a dot) are left alone; the rest go in the order of
  // their names, whatever order the file system keeps them in.
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind('.', 0) != 0) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    const std::string x = a.path().filename().string(), y = b.path().filename().string();
    const std::string lx = LowerText(PathAsText(x)), ly = LowerText(PathAsText(y));
    return lx != ly ? lx < ly : x < y;
  });
  // A copy makes its target folder whether or not a file here matches, so that the copy
  // of a tree keeps its folders. Made after the listing: a target inside the folder is
  // not copied into itself.
  if (op == "copy" && !target.empty()) {
    std::error_code made;
    fs::create_directories(target, made);
    if (made) return FileWorkFailed(made);
  }
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const fs::file_status own = entry.symlink_status(ec);
    if (fs::is_directory(own)) {
      if (name.find('.') == std::string::npos) subs.push_back(entry.path());
      continue;
    }
    ShowFileWork(work);
    const bool link = fs::is_symlink(own);
    // The patterns are the database's texts; a name is matched in the same letters.
    if (!(fs::is_regular_file(own) || link) || !MatchesAny(PathAsText(name), patterns)) continue;
    if (op == "listfiles") {
      if (!listing.empty()) listing += "\r\n";
      listing += folder + "/" + name;
    } else if (op == "kill") {
      // The open database's files are held by the store, as a locked file is: the deletion
      // stops there.
      if (InUse(entry.path().string())) return false;
      fs::remove(entry.path(), ec);
      if (ec) return FileWorkFailed(ec);
    } else if (op == "copy" && !link) {
      const fs::path to = fs::path(target) / name;
      if (!CopyReadable(entry.path().string(), to.string())) {
        ok = false;
        continue;
      }
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
      if (ec) return FileWorkFailed(ec);
    }
  }
  if (ec) return FileWorkFailed(ec);
  if (subFolders) {
    for (const fs::path& sub : subs) {
      const std::string subTarget = target.empty() ? std::string() : target + "/" + sub.filename().string();
      ok = FilesOperation(sub.string(), subTarget, patternList, work, true, listing) && ok;
      if (op == "kill") fs::remove(sub, ec);  // only an emptied folder goes
    }
  }
  return ok;
}

// The record's attachment list (field -10).
std::string Attachments(const DbRecord& record) {
  for (size_t i = 0; i < record.fieldIds.size(); ++i)
    if (record.fieldIds[i] == -10) return record.values[i];
  return {};
}

std::string AttachmentName(const std::string& props, int n) {
  return GetFileNamePart(StoredPath(ParGet(props, "file" + std::to_string(n) + "addedfrom")));
}

bool AddFileToRecord(DbRecord& record, const std::string& path) { return yqAddFileToRecord(record, path); }

std::string FileTimeText(const std::string& path) {
  const QDateTime t = QFileInfo(QString::fromStdString(path)).lastModified().toUTC();
  return t.toString("yyyy-MM-dd hh:mm:ss").toStdString();
}

// The mode of "attach": a script names it by its word ("replace_by_date", "parse"; any
// other text, "Parse" among them, attaches). Chosen from the action's list it is stored as
// the list's entry, code and caption ("rep: Replace older"), and older databases hold the
// word with a caption ("replace_by_date: Replace older"): both count as the word.
std::string AttachMode(const std::string& stored) {
  const size_t colon = stored.find(": ");
  if (colon == std::string::npos) return stored;
  const std::string code = stored.substr(0, colon);
  if (code == "rep") return "replace_by_date";
  if (code == "par") return "parse";
  return code;
}

bool InsideFolder(const fs::path& base, const fs::path& candidate) {
  const std::string b = base.lexically_normal().string();
  const std::string c = candidate.lexically_normal().string();
  return c.size() > b.size() && c.compare(0, b.size(), b) == 0 && (b.back() == '/' || c[b.size()] == '/');
}

}  // namespace actions_files_detail

bool RunFileAction(ActionCall& c) {
  using namespace actions_files_detail;
  const std::string& n = c.name;
  std::error_code ec;
  if (n == "writefile") {
    const std::string path = c.TrimmedFilePath(1);
    if (InUse(path)) {
      c.result = "0";
      return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      c.result = "0";
      return true;
    }
    out << c.Trimmed(2) << "\r\n";
    out.close();
    c.result = out ? "1" : "0";
  } else if (n == "readfile") {
    const std::string path = c.TrimmedFilePath(1);
    if (!Readable(path)) {
      c.result.clear();
      return true;
    }
    QFile f(QString::fromStdString(path));
    std::string text;
    bool any = false;
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray all = f.readAll();
      std::string data(all.constData(), static_cast<size_t>(all.size()));
      size_t start = 0;
      while (start < data.size()) {
        size_t end = data.find('\n', start);
        std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!text.empty()) text += "\r\n";
        text += line;
        any = true;
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    if (!any) {
      c.result.clear();
      LogActionError("Error reading file: '" + PathAsText(path) + "' " + (f.exists() ? "62 Input past end of file" : "53 File not found"));
    } else {
      c.result = text;
    }
  } else if (n == "readfilea") {
    const std::string path = c.TrimmedFilePath(1);
    const std::string code = c.Code(2);
    // The open database file: its size as the store holds it (the file on the disk may lag,
    // or keep an unused tail), its time that of its last saved change, which is written back
    // into it first.
    const bool database = IsOpenDatabaseFile(path);
    if (database && (code == "mdd" || code == "mdt") && !Readable(path)) {
      c.result.clear();
      return true;
    }
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || !info.isFile() || info.isHidden()) {
      c.result.clear();
      return true;
    }
    const QDateTime t = info.lastModified().toUTC();
    if (code.empty() || code == "siz") c.result = std::to_string(database ? ffProGetFileSize(nullptr) : info.size());
    else if (code == "exi") c.result = "1";
    else if (code == "mdd") c.result = platform::codepage::B(QLocale().toString(t.date(), QLocale::ShortFormat));
    else if (code == "mdt") c.result = t.time().toString("HH:mm:ss").toStdString();
  } else if (n == "namefile") {
    const std::string from = c.TrimmedFilePath(1), to = c.TrimmedFilePath(2);
    if (IsInUseByOpenDatabase(from) || IsInUseByOpenDatabase(to)) {
      c.result.clear();
      LogActionError("Error renaming file : 75 Path/File access error");
      return true;
    }
    if (!fs::exists(from, ec) || fs::exists(to, ec)) {
      c.result.clear();
      LogActionError(fs::exists(from, ec) ? "Error renaming file : 58 File already exists"
                                          : "Error renaming file : 53 File not found");
      return true;
    }
    fs::rename(from, to, ec);
    if (ec) {
      c.result.clear();
      LogActionError("Error renaming file : " + ErrorText(ec));
    }
  } else if (n == "dircreate") {
    c.result = fs::create_directory(c.TrimmedFilePath(1), ec) && !ec ? "1" : "0";
  } else if (n == "dirdelete") {
    const std::string path = c.TrimmedFilePath(1);
    c.result = fs::is_directory(path, ec) && fs::remove(path, ec) && !ec ? "1" : "0";
  } else if (n == "deletefiles" || n == "copyfiles" || n == "listfiles") {
    std::string listing;
    bool ok = false;
    FileWork work;
    if (n == "deletefiles") {
      work.op = "kill";
      ok = FilesOperation(c.TrimmedFilePath(1), "", c.Trimmed(2), work, c.Code(3) == "yes", listing);
    } else if (n == "copyfiles") {
      work.op = "copy";
      ok = FilesOperation(c.TrimmedFilePath(1), c.TrimmedFilePath(2), c.Trimmed(3), work, c.Code(4) == "yes", listing);
    } else {
      work.op = "listfiles";
      ok = FilesOperation(c.TrimmedFilePath(1), "", c.Trimmed(2), work, c.Code(3) == "yes", listing);
    }
    // A bar that was put up goes away with the work, however short the rest of it was.
    if (work.shown) SetProgressDisplay(200, std::string());
    // The listing is a text for the script: the database's letters.
    c.result = n == "listfiles" ? (ok ? PathAsText(listing) : std::string()) : (ok ? "1" : "0");
  } else {
    return false;
  }
  return true;
}

bool RunAttachmentAction(ActionCall& c) {
  using namespace actions_files_detail;
  const std::string& n = c.name;
  std::error_code ec;
  if (n == "attach") {
    const std::string folder = DropTrailingSlash(c.FilePath(1));
    std::string pattern = c.Trimmed(2);
    if (pattern.empty()) pattern = "*.*";
    const std::string mode = AttachMode(c.Raw(3));
    if (folder.empty() || !fs::is_directory(folder, ec)) return true;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file(ec) && MatchesListingPattern(PathAsText(name), pattern)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    int count = 0;
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      bool attach = true;
      if (mode == "replace_by_date") {
        attach = false;
        const std::string fileTime = FileTimeText(path);
        std::string list = Attachments(c.record);
        for (int k = ParGetNum(list, "filen") - 1; k >= 0; --k) {
          if (AttachmentName(list, k) == name && ParGet(list, "file" + std::to_string(k) + "modified") < fileTime) {
            if (attDelete(list, static_cast<int16_t>(k))) attach = true;
          }
        }
        if (attach) SetFieldValue(c.record, -10, list);
      } else if (mode == "parse") {
        attach = false;
        // As a text file: lines joined with CR LF whatever the file used, leading empty
        // lines dropped, so the parsers see the lines they are written for.
        if (SHosts().parseTextIntoRecord) SHosts().parseTextIntoRecord(neReadTextFile(path), c.record);
      }
      if (attach && AddFileToRecord(c.record, path)) ++count;
      if (SHosts().setRecord && c.record.id > 0) SHosts().setRecord(c.record.id);
    }
    c.result = std::to_string(count);
  } else if (n == "attach_create") {
    // The name stays inside this run's temporary folder; sub-folders of it are allowed.
    const fs::path base = fs::path(GetTempFolder().toStdString());
    const std::string name = c.FilePath(1);
    const fs::path target = (base / fs::path(name)).lexically_normal();
    if (name.empty() || fs::path(name).is_absolute() || !InsideFolder(base, target)) {
      LogActionError("Error whhile creating attachment: the name '" + PathAsText(name) + "' leaves the temporary folder");
      return true;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
      LogActionError("Error whhile creating attachment: cannot write " + PathAsText(target.string()));
      return true;
    }
    out << c.Expanded(2) << "\r\n";
    out.close();
    if (!AddFileToRecord(c.record, target.string())) LogActionError("Error whhile creating attachment: not stored");
    if (SHosts().setRecord && c.record.id > 0) SHosts().setRecord(c.record.id);
  } else if (n == "attach_del") {
    if (Eng().GetRecordAccess(c.record.id, false, -1) < 2) return true;
    const std::vector<std::string> patterns = Patterns(c.Expanded(1));
    std::string list = Attachments(c.record);
    int count = 0;
    for (int k = ParGetNum(list, "filen") - 1; k >= 0; --k) {
      if (MatchesAny(PathAsText(AttachmentName(list, k)), patterns) && attDelete(list, static_cast<int16_t>(k))) ++count;
    }
    SetFieldValue(c.record, -10, list);
    c.result = std::to_string(count);
  } else {
    return false;
  }
  return true;
}

}  // namespace qen
