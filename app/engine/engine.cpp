#include "app/engine/engine.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/filed_lists.h"
#include "store/include/vaultrin.h"

namespace qen {

Engine& Eng() {
  static Engine engine;
  return engine;
}

EngineHosts& Hosts() {
  static EngineHosts hosts;
  return hosts;
}

std::string EngineText(int id, int sub) { return txtGetBytes(id, sub); }

std::string DamagedNotice(const std::string& what) { return what + ". " + EngineText(535); }

namespace engine_detail {

// The store's own warnings ("Protection system") and its lock question take the
// program's message road, so tests script them and the log sees them.
int32_t StoreMessage(int32_t style, const char* text, const char* /*title*/) {
  return ShowMessageBox(std::string_view(text != nullptr ? text : ""), style);
}

// What the message functions of the core need to know of the open database.
class OpenDatabaseHost : public DatabaseHost {
 public:
  bool NoDatabaseOpen() const override { return Eng().NoDatabaseOpen; }
  std::string HeadProps() const override { return Eng().HeadData.props; }
  bool FileInUse(const std::string& path) const override { return IsInUseByOpenDatabase(path); }
};

}  // namespace engine_detail

void RouteStoreMessagesToProgram() { ffSetMessageCallback(&engine_detail::StoreMessage); }

Engine::Engine() {
  // The head and the forms are fresh already: built once more, their 290 KB were touched
  // twice by every process that starts the engine.
  ResetListsAndState();
  RouteStoreMessagesToProgram();
  static engine_detail::OpenDatabaseHost databaseHost;
  SetDatabaseHost(&databaseHost);
}

void Engine::ResetTables() {
  // Built in place: a head made aside and moved in takes its 114 KB of stack too.
  std::destroy_at(&HeadData);
  std::construct_at(&HeadData);
  for (UserForm& f : FormTable) f = UserForm{};
  ResetListsAndState();
}

void Engine::ResetListsAndState() {
  HeadVersion = kHeadTypeWord;
  formsKeptFlag = false;
  formsKeptA = formsKeptB = 0;
  ruleSetCount = 0;
  nextRuleSetId = 1;
  RuleSets.assign(1, RuleSet{});
  layoutAreaCount = 0;
  nextLayoutAreaId = 1;
  LayoutAreas.assign(1, LayoutArea{});
  layoutTemplateCount = 0;
  nextLayoutTemplateId = 1;
  LayoutTemplates.assign(1, LayoutTemplate{});
  timerCount = 0;
  nextTimerId = 1;
  TimerTable.assign(1, TimerEntry{});
  userFunctionCount = 0;
  nextUserFunctionId = 1;
  UserFunctionTable.assign(1, UserFunctionEntry{});
  groupCount = 0;
  Groups.assign(1, DbGroup{});
  userCount = 0;
  Users.assign(1, DbUser{});
  CurrentUserIndex = -1;
  CacheIndex.Clear();
  ElementTypeCache.Clear();
  // Folders of an earlier file must not answer for this one's ids.
  RootCache.clear();
  RootCacheIndex.Clear();
  ForgetFiledLists();
  RootMarks.clear();
  LastRootRemoval = RootRemoval{};
  OpenAttachmentTable.clear();
  FoldersShown = RecordsShown = ToolbarShown = true;
  QueryResultsShown = false;
  Format6UpgradePending = false;
  HeadVersionMismatch = 0;
  PlainPasswordsFound = false;
}

// How the database file reaches the disk, from storage.ini in the program's data folder
// (the program and the tools beside it hold one setting)
// ("sync=full", the default: each change is on the disk before it is reported saved;
// "normal": the file stays whole after a power cut, the last changes may be lost; "off":
// whole after the program stops, not after a power cut).
// QEN_STORE_SYNC in the environment takes its place (the test runs set it to "off").
int32_t StoreSyncSetting() {
  QString v = qEnvironmentVariable("QEN_STORE_SYNC").trimmed().toLower();
  if (v.isEmpty()) {
    std::string text;
    // C's streams: a C++ file stream would start the C++ locale, which the tool spares. A
    // settings file is a few lines; more than 1 MB of it is not read.
    if (std::FILE* f = std::fopen((ProgramDataFolder() + QStringLiteral("storage.ini")).toStdString().c_str(), "rb")) {
      char block[4096];
      for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0 && text.size() < (size_t{1} << 20);)
        text.append(block, n);
      std::fclose(f);
    }
    v = QString::fromStdString(SyncValueOfStorageIni(text)).toLower();
  }
  if (v == QLatin1String("off")) return 0;
  if (v == QLatin1String("normal")) return 1;
  return 2;
}

// Read here rather than through QSettings, whose parser and file machinery took about as
// much memory as opening a small database. The file is written as QSettings writes an INI
// file and read as it reads one, for this key: outside any section or in [General] (in
// any case), the last one counting, a value in quotes or before a ';' comment; a value
// with a backslash (an escape) or a comma (a list) is not one of the words: left empty.
std::string SyncValueOfStorageIni(std::string_view text) {
  const auto trimmed = [](const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string value;
  bool general = true;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = trimmed(std::string(text.substr(at, end - at)));
    at = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t shut = line.find(']');
      std::string name = shut == std::string::npos ? std::string() : trimmed(line.substr(1, shut - 1));
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      general = name == "general";
      continue;
    }
    const size_t eq = line.find('=');
    if (!general || eq == std::string::npos || trimmed(line.substr(0, eq)) != "sync") continue;
    std::string v = trimmed(line.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"') {
      const size_t close = v.find('"', 1);
      v = close == std::string::npos ? std::string() : v.substr(1, close - 1);
    } else {
      v = trimmed(v.substr(0, v.find(';')));
    }
    value = v.find_first_of("\\,") == std::string::npos ? v : std::string();
  }
  return value;
}

void Engine::OpenStoreFile(const std::string& path) {
  StoreOpen = true;
  // The heap keeps what a database's work gives back: reading every record takes and gives
  // back the same few megabytes for each batch, and with the allocator's defaults each
  // large buffer was a fresh mapping and each free gave the top of the heap back to the
  // system, to be faulted in again at the next record (ten times the page faults, most of
  // the wall time in the kernel). The process's peak stays what the work needs at once.
  static const bool heapKept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
  }();
  (void)heapKept;
  ffSetElementCacheMb(&ElementCacheMb);
  const int32_t sync = StoreSyncSetting();
  ffSetSyncMode(&sync);
  // Every reader of the store in this program holds the database lock (the share's threads
  // too, and the store keeps the table whole while it serves): the check before the first
  // change need not keep the parts of a large layout table that no work needed.
  const int32_t keepWhole = 0;
  ffKeepTableWhole(&keepWhole);
  // The result shows at the first read of the file head. The store keeps the path for the
  // redo log beside the file, which it removes at the close: a relative path would name
  // another file by then.
  const std::string whole = AbsolutePath(path);
  if (OpenForReading)
    ffOpenReadOnly(whole.c_str());
  else
    ffOpen(whole.c_str());
}

void Engine::CloseStoreFile() {
  if (!StoreOpen) return;
  StoreOpen = false;
  ffClose();
}

void Engine::neCreateElement(int32_t& id, int32_t typeWord) {
  ffCreateElBegin();
  ffOut4(&typeWord);
  Transfer.WriteStoreString(std::string(32, ' '));
  EndCreateElement(id);
}

void Engine::EndCreateElement(int32_t& id) {
  id = 0;
  ffCreateElEnd(&id);
  // A reused id must not find what the caches knew of its former element.
  if (id > 0) {
    CacheIndex.Set(id, -1);
    ElementTypeCache.Set(id, -1);
  }
}

void Engine::DeleteStoreElement(int32_t id) {
  ffDeleteEl(&id);
  CacheIndex.Set(id, -1);
  ElementTypeCache.Set(id, -1);
}

int32_t Engine::GetElementDataSize(int32_t id) {
  int64_t total = 0;
  int32_t piece = id;
  // A damaged layout could chain pieces in a circle: never follow more links than the
  // store has elements.
  int32_t limit = 0;
  ffProGetElN(&limit);
  for (int32_t steps = 0; piece > 0 && steps <= limit; ++steps) {
    int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
    if (ffProGetLayoutEl(&piece, &size, &slack, &previous, &next, &address) == 0) break;
    total += size - slack;
    piece = next;
  }
  return static_cast<int32_t>(total);
}

void Engine::DeleteElementTempFiles(int32_t id, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(GetTempFolder().toStdString());
  const std::string stem = "f" + std::to_string(id) + ".";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(stem, 0) == 0) fs::remove(it->path(), ec);
  }
  if (!path.empty()) {
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    fs::copy_file(path, folder / (stem + ext), fs::copy_options::overwrite_existing, ec);
  }
}

void Engine::RemoveOpenAttachment(int32_t id) {
  for (size_t i = 0; i < OpenAttachmentTable.size(); ++i) {
    if (OpenAttachmentTable[i].elementId == id) {
      OpenAttachmentTable.erase(OpenAttachmentTable.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

}  // namespace qen
