// The open database: the one engine object of the program. It owns the database head,
// the user forms and the database-wide tables read from the head and forms elements, the
// element caches and the state flags of the open file, and carries the procedures that
// read and write them through the element store.
//
// The store library keeps one open file per process, so there is one Engine (Eng()).
// Only the user-interface thread calls it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/id_lists.h"
#include "app/engine/element_transfer.h"
#include "app/engine/engine_types.h"
#include "platform/os/clock.h"

namespace qen {

// One stored file opened with its program and watched for changes.
struct OpenAttachment {
  int32_t elementId = 0;
  std::string path;
  // The file as it was last seen (last-write time in ms since the epoch, size), the
  // record it belongs to, and whether it changed since the user was last asked.
  int64_t modifiedMs = 0;
  int64_t size = -1;
  int32_t recordId = 0;
  bool changed = false;
};

class Engine {
 public:
  Engine();

  // Forgets everything of the open database (tables back to their empty state, caches
  // emptied); does not touch the store.
  void ResetTables();

 private:
  // The part of ResetTables whose empty state differs from a fresh member's.
  void ResetListsAndState();

 public:

  // ---- Store file (element transfer layer)
  void OpenStoreFile(const std::string& path);
  void CloseStoreFile();
  bool storeOpen() const { return StoreOpen; }
  // New element holding the type word and 32 blanks; the id out (0 on failure).
  void neCreateElement(int32_t& id, int32_t typeWord);
  void EndCreateElement(int32_t& id);
  void DeleteStoreElement(int32_t id);
  int32_t GetElementDataSize(int32_t id);
  void DeleteElementTempFiles(int32_t id, const std::string& path);
  void RemoveOpenAttachment(int32_t id);

  // ---- Head element (element 1)
  void neTransferHead(bool reading);
  bool neLoadHead();
  bool neSaveHead();  // false when the element could not be written
  // The head element as copies connected to this one are served it: the user passwords'
  // hashes are not in it (whoever holds one could answer a login challenge with it).
  std::vector<uint8_t> HeadBytesForClients();

  // ---- Forms element (element 2)
  // False when a password check failed (the store file is closed then) or the element
  // is damaged.
  bool neTransferForms(bool reading, bool quiet);
  bool neLoadAllFR(bool quiet);
  bool neSaveAllFR();
  void neConvertRelationTableProps(std::string& props, int32_t formId);

  // ---- Folders
  // recordIdsApart (writing): the record ids are left for the caller to write after the rest.
  void neTransferRoot(bool reading, RootRecord& folder, bool idsSkipped, bool recordIdsApart = false);
  // Plain read and write of a folder element, without cache, access filter or messages
  // beyond the damage report.
  bool neReadRoot(int32_t id, RootRecord& folder);
  bool neWriteRoot(int32_t id, const RootRecord& folder);
  void neInitRoot(RootRecord& folder, int32_t userIndex);
  // Loads a folder through RootNow and the folder cache (fresh: from the store), with the
  // logged-in user's access applied. Never fails: an unreadable folder comes back with
  // the defaults and state 2.
  void neLoadRoot(int32_t id, RootRecord& folder, bool idsSkipped, bool fresh);
  // Writes a folder when it changed; false only when a write was tried and failed.
  bool neSaveRoot(int32_t id, const RootRecord& folder);
  bool neCacheRoot(const RootRecord& folder, bool compare);
  // The folder's element without its lists of record ids: everything else of the folder
  // into folder (its record ids stay empty), the number of entries of its record list into
  // *recordCount (entries marked as removed included: RootMarkCount says how many).
  // Reads only the start of the element. False when the element is no folder of the
  // current layout or its length is not what its counts say (then the whole folder is to
  // be loaded and written).
  bool neLoadRootHead(int32_t id, RootRecord& folder, int32_t* recordCount);
  // Adds record ids at the end of a folder's list in the file without writing the list
  // again: the ids go into the room at the end of the element and its record count is
  // rewritten in place. head: the folder as stored (its record ids are not looked at),
  // oldCount: the number of records the file lists. False when the file's element does not
  // have the length these give or a write failed; the caller then writes the folder whole
  // (which also puts right ids added past a count that was not rewritten).
  bool neAppendRootRecordIds(const RootRecord& head, int32_t oldCount, const int32_t* ids, int32_t n);
  // Records that left a folder leave its list in the file by a mark on each of their entries
  // (the entry's high bit set, one byte written per entry), so that a removal costs the same
  // in a large folder as in a small one; the marked entries are never read as records and
  // the list is written whole (closed up) when its marks reach an eighth of it or when it is
  // next written for another change; the file at rest keeps the marks otherwise. removedAt: the places
  // in the list as the file holds it (RootCache's copy, before the removal) of the entries
  // that left, ascending; removedIds: their ids. False when the file's element is not as
  // these say or a write failed; the caller then writes the folder whole.
  bool neMarkRootRecordIds(const RootRecord& head, int32_t listedBefore, const std::vector<int32_t>& removedAt,
                           const std::vector<int32_t>& removedIds);
  // Where the ids lie in the record list of a long folder (kLongRootList entries or more) as
  // the file holds it, found by reading the list only around them: the list is searched as
  // if it rose (as a list in the order its records were made does), each place taken only
  // where the file holds the very id there, unmarked. head and stored: as neLoadRootHead
  // gave them. places: the stored place (marked entries counted) of each id, in the order
  // of ids, which are distinct. False when an id is not found so, the file changed between
  // the reads, or an eighth or more of the entries read are marked (the whole list is then
  // to be read, and written closed up).
  bool neFindListedPlaces(const RootRecord& head, int32_t stored, const std::vector<int32_t>& ids,
                          std::vector<int32_t>& places);
  // Marks the entries at the stored places (ascending), which hold ids, in the list of a
  // folder that held `stored` entries: as neMarkRootRecordIds, with places as the file
  // holds them. The marks known for the folder (RootMarks) take them in.
  bool neMarkStoredRootEntries(const RootRecord& head, int32_t stored, const std::vector<int32_t>& places,
                               const std::vector<int32_t>& ids);
  // Lists from this length on are read a window at a time, and searched in the file.
  static constexpr int32_t kLongRootList = 16384;
  // Per folder whose stored list holds marked entries: their places in it, ascending. Known
  // for the folders read or marked in this session; a folder not read yet may hold marks
  // from an earlier one (its head's count then includes them).
  std::map<int32_t, std::vector<int32_t>> RootMarks;
  // The last removal of records from a folder's list (the batch delete) that left the list
  // shared with the folder cache: the list before and after it, and the places in the list
  // before of the entries that left (ascending) with their ids. Saving the folder marks
  // those entries without comparing the two lists, while the folder holds that very list
  // after and the cache that very list before (lists are shared until one is changed).
  // When no one but the cache (and the open folder) shared the list, its entries were taken
  // out in place instead (inPlace): the cache's copy holds the very list after as well, not
  // known as filed until the save, before is empty and beforeSize is its length.
  struct RootRemoval {
    int32_t id = -1;
    SharedIdList before, after;
    std::vector<int32_t> at, ids;
    size_t beforeSize = 0;
    bool inPlace = false;
  };
  RootRemoval LastRootRemoval;
  // Takes the entries at the places (ascending, each within the list) out of the folder's
  // list, for a save of the folder that follows. A list of the folder's own is closed up in
  // place. One shared with the folder cache is noted in LastRootRemoval, for that save to
  // mark the entries from the note: when no one but the cache and the open folder holds it,
  // in place as well, those two getting the list after (a million entries are not copied);
  // else copied once without the entries, every other holder keeping the list before.
  void neTakeOutOfRootList(RootRecord& folder, std::vector<int32_t> at);
  // The number of marked entries known in the folder's stored list.
  int32_t RootMarkCount(int32_t id) const {
    const auto it = RootMarks.find(id);
    return it == RootMarks.end() ? 0 : static_cast<int32_t>(it->second.size());
  }
  static bool neRootsEqual(const RootRecord& a, const RootRecord& b);

  // ---- Records
  // Reading checks the counts and end offsets against the element; a record that does
  // not fit marks the transfer damaged. Writing: false when the values do not fit.
  bool neTransferRecord(bool reading, DbRecord& record);
  // Never fails towards its caller: a missing or damaged record comes back empty with
  // the requested id (and the damage message).
  void neLoadYqRec(int32_t id, DbRecord& record, bool noCache);
  // Writes the record element when it differs from the cached copy; false when the
  // write failed (the cached copy is then dropped, so that a later save tries again).
  // On a connected copy the serving copy writes it (WriteRecordThroughServingCopy).
  bool neWriteRecord(const DbRecord& record);
  bool WriteRecordThroughServingCopy(const DbRecord& record);
  // Writes a record changed here by the user or a command at once (neWriteRecord), and on a
  // serving copy then tells the connected copies with the record, as a saved record tells
  // them: without it they show the old values until they take the record. A record this
  // copy goes on holding is said to be held again after the notice (which lets it go there).
  bool neWriteChangedRecord(const DbRecord& record);
  // Stores a new record element whole, in one piece, under the id the store gives it
  // (record.id is set to it, the record cached); false with record.id 0 when it could not
  // be stored.
  bool neCreateRecordElement(DbRecord& record);
  // As neCreateRecordElement for many records at once, stored in a few writes with
  // consecutive ids. Each record stored gets its id (it is not cached: read when first
  // needed); one that was not stored keeps id 0. True when every one was stored.
  bool neCreateRecordElements(std::vector<DbRecord>& records);
  // Saves a record this program holds, the network mode's way, and lets go of it.
  // False when the record could not be written (it stays changed and held).
  bool neSaveYqRec(void* window, const DbRecord& source, DbRecord& record);
  bool neCacheRecord(const DbRecord& record, bool compare);
  static bool neRecordsEqual(const DbRecord& a, const DbRecord& b);
  void neRefreshCachedRecord(int32_t id);
  // Whether the record cache holds the record, and the record let go of by the cache (the
  // file holds it; the next read reads it there).
  bool IsRecordCached(int32_t id) const;
  void neForgetCachedRecord(int32_t id);
  static void neInitRecord(DbRecord& record);
  // Saves everything the program holds; false when something could not be written.
  bool neSaveAll();
  // Writes head and forms only when their elements would change.
  bool SaveHeadAndFormsIfChanged();

  // ---- Users, groups and login
  int16_t neGroupIndexById(int32_t groupId) const;
  int16_t neUserIndexById(int32_t userId) const;
  bool neCurrentUserIsFullRights(bool showMessage) const;
  std::string neGroupNamesOfIds(const std::string& ids) const;
  bool neIsAllowedForUser(const std::string& props, bool strict) const;
  bool neLogin();
  // The file's secret behind the stand-in salts a serving copy gives for names of no user;
  // made and put into the head (in memory) when it has none.
  std::string LoginStandInSecret();
  bool neRunLoginDialog(std::string& name, std::string& password);
  // Access level (0..3) of the user's group; 0 when the user or the group is unknown.
  int16_t UserGroupLevel(int32_t userIndex) const;

  // ---- Access rights of folders and records (0 none, 1 view, 2 edit, 3 full)
  int16_t GetFolderAccess(const RootRecord& folder, int32_t userIndex, int32_t required);
  int16_t GetRecordAccess(int32_t recordId, bool warn, int32_t userIndex);
  // Whether the id is a record the user (-1: the one logged in) may see; every road that
  // reads records for a user (script loops, text formats, filters, copies) asks this.
  bool RecordVisible(int32_t recordId, int32_t userIndex = -1);
  // How a message names a record to a user who has the given level over it: its title, or
  // only its number when the user may not see it (nor is it read then).
  static std::string RecordNameFor(int32_t recordId, int16_t level);
  // GetRecordAccess(ids[i], warn, userIndex) for each id in turn, given their type words
  // (neGetElementTypesUnnoted, one per id; none: every id is a record), with the same
  // levels and messages; for a user whose group has full rights nothing is read. Stops
  // after the first level below stopBelow (the levels after it stay 0). stored: the ids'
  // stored rights as the caller just read them, taken instead of a second read.
  // What the stored bytes of many records tell of their rights (neReadListedElements, one
  // entry per id): the folder each names and whether it may hold rights of its own.
  struct StoredRights {
    std::vector<int32_t> folders;
    std::vector<uint8_t> ownRights;
  };
  // Whether GetRecordsAccess over n records reads their stored rights (a user whose group
  // lacks full rights): a caller reading the records' bytes anyway reads them along.
  bool RecordsRightsRead(int32_t userIndex, size_t n) const;
  std::vector<int16_t> GetRecordsAccess(const std::vector<int32_t>& ids, const std::vector<int32_t>& types, bool warn,
                                        int32_t userIndex, int16_t stopBelow = 0,
                                        const StoredRights* stored = nullptr);
  // The level of a valid user over one record, given whether it is a record and who holds it.
  int16_t RecordAccessLevel(int32_t recordId, int32_t user, bool isRecord, int32_t holder);
  // The level RecordAccessLevel gives a valid user over a record already read that no other
  // user holds, without reading it again. The levels of the folders it had to ask are kept in
  // folderLevels (folder id, level) for the next record: a walk over a folder's records asks
  // its folder once.
  int16_t RecordAccessLevelOf(const DbRecord& record, int32_t user,
                              std::vector<std::pair<int32_t, int16_t>>& folderLevels);
  bool CheckCanEditRecord(const DbRecord& record, bool silent);

  // ---- Record locks
  bool neAddRecordLock(int32_t holder, int32_t recordId);
  bool neRemoveRecordLock(int32_t recordId);
  int32_t neGetRecordLockHolder(int32_t recordId) const;
  // The index of the user holding the record for editing in another copy; -1 when none.
  int16_t neRecordHolderUserIndex(int32_t recordId) const;
  bool neIsRecordHeldHere(int32_t recordId) const;
  static void neMergeIdList(std::string& list, const std::string& ids);
  void neRefreshNetWindow();

  // ---- Opening, closing, temporary backup
  // Closes the open database (saving what it holds first); false when the network side
  // refused, and then nothing changed.
  bool neCloseDB();
  void neResetState();
  void neMakeTempBackup();
  void neDeleteTempBackup();
  // The copy kept fresh at the head's backup interval: a second temporary copy beside the
  // file, so the one made at opening still holds the file as it was opened. Made only when
  // the file changed since the last copy, written under a name of its own and renamed over
  // the earlier copy once whole (a failed copy leaves the earlier one as it was); removed
  // with the temporary copy when the database closes.
  enum class IntervalBackup { kUnchanged, kPostponed, kMade, kFailed };
  IntervalBackup neRefreshIntervalBackup();
  void neDeleteIntervalBackup();
  // Called once a minute of the interval has passed; makes the copy when the interval has
  // run out and the program is free for it (`busy`: the user is in a dialog or a long
  // operation runs, so it waits for the next minute).
  IntervalBackup neIntervalBackupMinute(bool busy);
  // Opens a database; success shows as NoDatabaseOpen == false afterwards.
  void neLoadDB(std::string path, bool quiet);
  bool neOpenDatabase(const std::string& path, bool quiet);
  // Runs the start-once timers. `source` names the database in the question whether its
  // actions may run (the open file's name when empty).
  void neRunStartTimers(const std::string& source = std::string());
  // Conversions of files written by older versions, run while opening.
  void neConvertFormPictures();
  void neConvertOldFormRecords();
  void neConvertFormWidths();
  void ConvertLayoutAndQuerySorts();

  // ---- New objects
  void neInitForm(int formIndex);
  void neInitFormElement(int formIndex, int elementIndex, int16_t kind);
  void neAddFormSheet(UserForm& form, int sheetIndex);
  void neInitDefaultUserButton(UserButton& button);
  // A new empty database in the open (fresh) store file: head, forms with one form, the
  // top folder and the recycle-bin folder. False when an element could not be created.
  bool neCreateNewDatabase();

  // ---- Store file head and format versions
  int16_t neCheckFileHead(bool checkOnly, const std::string& path);
  void neWriteFileHead();
  // The copy of the open file with "-prev_ver" before its extension, made before any
  // upgrade rewrites the file; false (with a message) when it could not be made, and the
  // upgrade must not go ahead then.
  bool MakeUpgradeCopy(const std::string& path);

  // ---- Element types, stored files, icon and picture libraries
  int32_t neGetElementType(int32_t id);
  bool neIsElementOfType(int32_t id, int32_t typeWord);
  bool neIsRecordElement(int32_t id) { return neIsElementOfType(id, kRecordTypeWord); }
  bool neIsRootElement(int32_t id) { return neIsElementOfType(id, kFolderTypeWord); }
  bool neIsFileElement(int32_t id) { return neIsElementOfType(id, kFileTypeWord); }
  bool neFileElementOp(int16_t operation, const std::string& path, int32_t& id);
  void neAfterFileElementChange(int32_t id, const std::string& path);
  std::vector<uint8_t> neReadFileValueBytes(const std::string& fileProps);
  void neAddIcon(const std::string& path, std::string name);
  void neDeleteIcon(int32_t index);
  int32_t neGetPictureIdByName(const std::string& key) const;
  int32_t IconIdByName(const std::string& name) const;
  int32_t PictureIndexByName(const std::string& name) const;
  bool IconNameExists(const std::string& name) const;
  bool PictureNameExists(const std::string& name) const;

  // ---- Lookups over the forms and queries
  bool neFormExists(int32_t formId) const;
  bool neFormHasElement(int32_t formId, int32_t elementId) const;
  bool neQueryIdExists(int32_t queryId) const;
  // Index (from 0 over slots 1 .. form count) of the form with that id; -1 when none.
  int32_t FindFormIndex(int32_t formId) const;
  void neParseFormItemRef(const std::string& ref, int32_t& formId, int16_t& templateIndex) const;
  int16_t neTemplateIndexOfRef(const std::string& ref) const;
  int32_t neFormIndexOfRef(const std::string& ref) const;
  bool neIsValidTemplateRef(const std::string& ref) const;

  // ---- Passwords (stored as salted hashes, see password_hash.h)
  // Sets or clears (empty text) the database password; false for a text that starts with
  // the hash marker.
  bool SetDatabasePassword(const std::string& plain);
  bool SetUserPassword(int32_t userIndex, const std::string& plain);

  // ---- State (names as the rest of the program knows them)
  bool StoreOpen = false;
  // Opens for looking only: the file is opened for reading and never written (no
  // conversion, no tidying of an interrupted change, no start-up actions); a file that
  // needs converting is refused. For tools that print what a database holds.
  bool OpenForReading = false;
  // Set by a program linked without the conversions of older databases (a tool on Qt Core
  // alone): such a file, and a new one whose default picture it cannot draw, is refused at
  // open, unchanged, and ConversionRefused stays set.
  bool ConversionsElsewhere = false;
  bool ConversionRefused = false;
  ElementTransfer Transfer;
  int32_t LastElementType = 0;
  int32_t LastReadOk = 0;
  // The last neLoadYqRec found no readable record under its id and gave a blank stand-in
  // (which must never be written back over the element).
  bool LastRecordDamaged = false;
  IdMap CacheIndex;
  IdMap ElementTypeCache;
  std::vector<OpenAttachment> OpenAttachmentTable;

  DatabaseHead HeadData;
  int32_t HeadVersion = kHeadTypeWord;
  std::array<UserForm, kMaxForms + 1> FormTable;

  // Three values of the forms element that the program keeps and writes back unchanged.
  bool formsKeptFlag = false;
  int32_t formsKeptA = 0;
  int32_t formsKeptB = 0;

  int16_t ruleSetCount = 0;
  int32_t nextRuleSetId = 1;
  std::vector<RuleSet> RuleSets;

  int32_t layoutAreaCount = 0;
  int32_t nextLayoutAreaId = 1;
  std::vector<LayoutArea> LayoutAreas;
  int32_t layoutTemplateCount = 0;
  int32_t nextLayoutTemplateId = 1;
  std::vector<LayoutTemplate> LayoutTemplates;

  int16_t timerCount = 0;
  int32_t nextTimerId = 1;
  std::vector<TimerEntry> TimerTable;

  int16_t userFunctionCount = 0;
  int32_t nextUserFunctionId = 1;
  std::vector<UserFunctionEntry> UserFunctionTable;

  int32_t groupCount = 0;
  std::vector<DbGroup> Groups;
  int32_t userCount = 0;
  std::vector<DbUser> Users;
  int32_t CurrentUserIndex = -1;

  // The main window's view flags, stored in the head's property string.
  bool FoldersShown = true;
  bool RecordsShown = true;
  bool QueryResultsShown = false;
  bool ToolbarShown = true;

  int32_t CurrentGroupIndex = -1;

  // Folders and records in memory. The folder cache and the record cache have an id map
  // each (a folder id asked of the record cache must never find a folder's slot).
  RootRecord RootNow;
  std::vector<RootRecord> RootCache;
  IdMap RootCacheIndex;
  static constexpr int kRootCacheSlots = 256;
  DbRecord RecordNow;
  // RecordCache: records packed (RecordToData), found through CacheIndex. It grows by
  // 8192 slots; once the packed sizes reach RecordCacheLimit bytes new records replace
  // old ones in ring order.
  struct CachedRecord {
    int32_t id = -1;
    std::vector<uint8_t> data;
  };
  std::vector<CachedRecord> RecordCache;
  int32_t recordCacheUsed = 0;
  int64_t recordCacheBytes = 0;
  int32_t recordCacheRing = 0;
  int64_t RecordCacheLimit = 128000000;
  // Setting: the memory in MB the store may keep elements in once read, so that a second
  // query or a sort over the same records reads no file; 0 (the default) lets the store
  // choose from the machine's memory. Applied whenever a database file is opened.
  int32_t ElementCacheMb = 0;
  std::string HeldRecordIds;
  std::string SkipSaveRecordIds;
  std::vector<RecordLock> RecordLocks;
  std::string TempBackupPath;
  std::string IntervalBackupPath;
  uint32_t IntervalBackupChanges = 0;  // the store's change count the last copy (or the opening) saw
  int32_t IntervalBackupMinutes = 0;   // minutes of the interval passed since then
  bool RecordWindowsReset = false;

  bool NoDatabaseOpen = true;
  bool PreparingWorkMode = false;
  bool ImportSourceOpen = false;
  int16_t NetMode = 0;  // 0 local, 1 server, 2 client

  bool Format6UpgradePending = false;
  // Set once the "-prev_ver" copy of the file being opened exists.
  bool UpgradeCopyMade = false;
  int16_t HeadVersionMismatch = 0;
  // Set by the forms and head readers when a password of the file was still stored in
  // plain text, and by the login when it turned a user's password of an older form into
  // the login form; the opening then writes both elements.
  bool PlainPasswordsFound = false;

  // The clock of the defragmentation progress (tests replace it) and the last redraw.
  os::Clock* DefragClock = os::SystemClock();
  os::Clock::TimePoint LastDefragRedraw{};

  // Screen twips per pixel, for the picture-mode size correction of old forms.
  int32_t TwipsPerPixelX = 15;
  int32_t TwipsPerPixelY = 15;

 private:
  bool TransferHeadBody();
  bool TransferFormBody(UserForm& form);
  bool TransferOldElementGroups(UserForm& form);
  void ConvertOldFormsLayout();
  bool FormsPasswordFailure(const std::string& text, bool quiet);
  void SetOlderHeadDefaults();
  void SetDefaultUsersAndGroups();
  bool ReadRootElement(int32_t id, RootRecord& folder, bool idsSkipped);
  // The own file's folder of a long list read as its head, then its record ids straight into
  // the list's room; false (the folder untouched) where the general read is to run instead.
  bool ReadLongRootList(int32_t id, RootRecord& folder);
  bool ReadRootWhole(int32_t id, RootRecord& folder, bool idsSkipped);
  // What follows either read: the marks noted, a folder that could not be read reported.
  bool FinishRootRead(int32_t id, RootRecord& folder, bool idsSkipped, bool good);
  // The places of the marked entries the last folder read held (dropped from its list).
  std::vector<int32_t> LastReadRootMarks;
  void DefaultRootFor(int32_t id, RootRecord& folder);
  bool CommitRecordToCache(const DbRecord& record, std::vector<uint8_t> data, bool compare);
  int16_t FolderAccessLevel(const RootRecord& folder, int32_t userIndex, int depth);
  // The folder as stored, for its rights: the one in memory where it is held (not copied:
  // its list may hold a million ids), else read into `scratch` without its lists; null when
  // it cannot be read.
  const RootRecord* FolderForAccess(int32_t id, RootRecord& scratch);
  // The level a record's own rights give (owner, closed with group levels); -1 when it
  // leaves its rights to its folder.
  int16_t RecordOwnAccessLevel(const DbRecord& record, int32_t user) const;
  void FailOpen();
};

Engine& Eng();
// Sends the store's own warnings and questions through the program's message boxes. The
// engine does so from its start; code that gave the store another callback for a while
// puts this one back with it.
void RouteStoreMessagesToProgram();
// The store's sync mode from storage.ini in the program's data folder (ProgramDataFolder,
// the same for the program and its tools): 0 off, 1 normal, 2 full (the default).
int32_t StoreSyncSetting();
// The value of "sync" in the text of storage.ini, as QSettings would read it (empty when
// there is none or it is not a plain word).
std::string SyncValueOfStorageIni(std::string_view text);

// The progress callback handed to the store's defragmentation: redraws the dialog's bar
// at most every 0.1 second and passes the dialog's stop request back.
void neDefragProgress(int32_t* cancel, int32_t* percent);

// The packed form of a record, used by the record cache and the network: the record
// element's layout without its type word (id, form id, folder id, Int16 field count,
// field ids, end offsets, values). DataToRecord checks every count and offset; false
// (and an empty record) for bytes that do not hold a whole record.
std::vector<uint8_t> RecordToData(const DbRecord& record);
// Appends the same bytes to out; false (nothing appended) when the layout cannot hold the record.
bool AppendRecordData(std::vector<uint8_t>& out, const DbRecord& record);
bool DataToRecord(const uint8_t* data, size_t size, DbRecord& record);
// The record stored as element `id`, from the element's type word and its bytes after it:
// false (the record then holds nothing to show) unless the element is a record element
// whose bytes name `id` as their own and hold a whole record. A record is always written
// naming the element it is stored in; bytes naming another id are a piece of some other
// element that a damaged file left under this id (its defragmented copy takes such a cut-off
// piece in as an element of its own), and reading them as a record would show garbage
// under the id of a record removed long ago, one that a save would then write over the
// record they happen to name.
bool StoredRecordFromBytes(int32_t id, int32_t typeWord, const uint8_t* data, size_t size, DbRecord& record);
// The packed record as text (Base64), for change notices between copies.
std::string RecordToText(const DbRecord& record);
bool TextToRecord(const std::string& text, DbRecord& record);
// A connected copy: why its last read failed on the way to or from the serving copy (the
// connection closing or ended, no answer in time), or empty when nothing on the way failed.
std::string RemoteReadFailure();

// The progress callback of the temporary copy made at open.
void neTempBackupProgress(int32_t* cancel, int32_t* percent);

// Language-text shorthand used by the engine's messages.
std::string EngineText(int id, int sub = 0);
// A message that a part of the database was found damaged: `what` (without a closing
// stop), then what the user can do about it.
std::string DamagedNotice(const std::string& what);

}  // namespace qen
