// Operations that add, copy, move and delete records and folders of the open database,
// with the limits every one of them checks first (records and sub-folders per folder,
// file size and free disk space).
//
// Every operation runs on the user-interface thread against Eng(). Each write it makes is
// checked: a write that fails is reported (a message box) and the operation says it did
// not succeed; nothing is reported as done that was not written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

// Set when an operation was refused because the acting user lacks the rights; the
// caller (or the serving copy's action handler) reads it. Nothing here clears it.
inline bool ActionAccessDenied = false;
// On a client copy, the record the serving copy named in its answer to "new_record" (the
// network module fills it; id -1 until an answer came).
inline DbRecord NetCreatedRecord;
// Cleared when CreateRecord starts, set when it got to its end (the importers read it).
inline bool RecordCreated = false;

// A user's operation made of many changes of the file (a move of a selection, a removal, a
// new record and its folder's list): each change keeps its own write order, so every value
// is old or new after a cut at any point, and at the program's default sync setting the
// changes reach the device together at End rather than each on its own. Nothing may be
// reported saved before End returned true. Operations nest: the outermost one flushes.
class StoreOperation {
 public:
  StoreOperation();
  ~StoreOperation();
  StoreOperation(const StoreOperation&) = delete;
  StoreOperation& operator=(const StoreOperation&) = delete;
  // The operation's changes on the device; false when they could not be put there (the
  // store said why).
  bool End();

 private:
  bool ended_ = false;
};

// Limits of the file checked before anything is added.
constexpr double kMaxDatabaseFileBytes = 4000000000.0;
constexpr double kMinFreeDiskBytes = 50000000.0;

// A client copy's request to the serving copy (the fields joined with Chr(8)); false when
// there is no network module or the serving copy did not do it.
bool RequestServerAction(const std::vector<std::string>& fields);

// ---- Disk checks
// Replaceable answers of the file-system questions (tests set them; empty: ask the store
// and the system).
struct DiskProbes {
  std::function<double()> fileSize;
  std::function<double()> freeSpace;
};
DiskProbes& TheDiskProbes();
// The size in bytes of the open database file, read as unsigned.
double GetDatabaseFileSize();
// The free space (bytes available to this user) of the file system holding the open
// database; negative when it cannot be asked.
double GetDatabaseFreeSpace();
// True when writing to the database may go on: always on a client copy; false (with a
// message) above the file limit; below the free-space limit the user is asked.
bool CheckDiskSpace();

// Deletes a store element (a stored file through the serving copy on a client) and says
// whether it is gone; the caches forget it either way.
bool DeleteStoredElement(int32_t id, bool storedFile);

// The stored file a field value refers to ("file_id" naming a stored-file element), 0
// when none.
int32_t StoredFileIdOf(const std::string& value);
// The stored files a record refers to: its file values, then its attachments.
std::vector<int32_t> StoredFilesOf(const DbRecord& record);

// ---- Limits of a folder
bool CheckCanAddRecords(const RootRecord& folder, int32_t count, bool silent, bool skipDiskCheck);
bool CheckCanAddFolders(const RootRecord& folder, int32_t count, bool skipDiskCheck);

// ---- Creating records
// A new record element of the form (id 0 when the store refused one); folder id 3, no
// fields, changed set.
DbRecord NewRecordElement(int32_t formId);
// Every automatic-number button of the form gives the record its next number; the new
// counters are kept in the form (saved with the forms element).
void AssignAutoNumbers(DbRecord& record, int32_t formIndex);
// Starting values of a new record: formulas, owner, combo and date/time defaults, the
// caller's values ("el<id>" = Base64 text) and automatic numbers.
void SetNewRecordDefaults(DbRecord& record, int32_t formId, const std::string& values, int32_t userIndex);
// Whether SetNewRecordDefaults gives the form's records different values from one record
// to the next (automatic numbers, the time of making) when no values are given.
bool NewRecordDefaultsVary(const UserForm& form);
// Creates, writes and files a new record. With the window, the user fills it in first
// (EngineHosts::editNewRecord; a cancel creates nothing). An empty record (id 0) when
// nothing was created (rights, limits, a cancel, a failed write: each reported).
DbRecord CreateRecord(int32_t folderId, int32_t formId, int32_t userIndex, bool quiet, bool keepView,
                      const std::string& values, bool withWindow = false);

// ---- Cloning records
// Copies the records into the folder (stored files copied, relation links left out, next
// automatic numbers). False when refused for rights or when a write failed; true also
// when the folder's limits refused the copies (with their message).
bool CloneRecords(const std::vector<int32_t>& ids, int32_t folderId, int32_t userIndex, bool quiet,
                  std::vector<int32_t>* copies = nullptr);

// ---- Deleting records
// Removes the last entry of the id from the folder's list (in memory).
void RemoveRecordIdFromFolder(RootRecord& folder, int32_t recordId);
// Deletes the record for good: its stored files, attachments and element, and its entry
// in the folder (in memory; the caller writes the folder). False when the user lacks full
// rights, the id is no record, or something could not be deleted (reported).
bool DeleteRecordPermanently(RootRecord& folder, int32_t recordId);
// The same for many records of the folder, in the order given, with the store removing
// them in batches (as fast as the file allows, the same file as one by one). Records the
// user may not delete, or that are no records, are left; one the store could not remove is
// reported and stays listed. The records related to a removed one no longer list it. With
// storeOrder the store chooses the order of the removals (for a whole set, where most then
// only shorten the file). recordsChecked: the caller has just found every id a record
// (neGetElementTypesUnnoted), which is not asked again; refers (may be null, with
// recordsChecked only): whether each may refer to others, as neReadListedElements found.
// recordIds may be the folder's own list. The number removed.
size_t DeleteRecordsPermanently(RootRecord& folder, const std::vector<int32_t>& recordIds, bool storeOrder = false,
                                bool recordsChecked = false, const std::vector<uint8_t>* refers = nullptr);
// The same for records of one long folder that no copy in memory holds (as the database tool
// meets it), each id a record of it (recordsChecked, with refers as there): the folder's list
// is read only around the records, not whole, and the entries of those that went are marked
// in the file where they lie. False when that road is not open (the folder held in memory,
// a short list, the ids not found where a list in creation order holds them, a list much
// marked already): then nothing was done, and the caller loads the folder and takes
// DeleteRecordsPermanently. removed: the number removed; listed: whether the list in the
// file no longer names them.
bool DeleteRecordsOfUnheldFolder(int32_t folderId, const std::vector<int32_t>& recordIds,
                                 const std::vector<uint8_t>& refers, size_t& removed, bool& listed);
// The user's delete of a selection for good (from the recycle bin): the ids are taken in
// order up to the first that is no record or that the user may not delete; those records
// go and the folder is written without them, all as one operation, so that a cut at any
// point leaves every one of them either there and listed or gone and unlisted. True when
// every id went and the whole reached the device.
bool DeleteSelectionForGood(RootRecord& folder, const std::vector<int32_t>& ids);
// For each id, read from the store in one walk: its type word (as neGetElementTypesUnnoted
// gives it) and whether its element's bytes may refer to stored files or other records (a
// record with an attachment list, a relation field or a file value; 1 also where the bytes
// could not be read); folders (may be null): the folder id a record's bytes name, -1 where
// they could not be read; ownRights (may be null): 0 for a record whose bytes hold no
// rights of its own (its folder's rights are its rights), 1 for every other id.
void neReadListedElements(const std::vector<int32_t>& ids, std::vector<int32_t>& types, std::vector<uint8_t>& refers,
                          std::vector<int32_t>* folders = nullptr,
                          std::vector<uint8_t>* ownRights = nullptr);
// What a record's stored bytes (packed, without their type word; n of them) tell of its
// rights, as neReadListedElements reads them: the folder they name (-1 when too short), and
// whether the record may hold rights of its own. The latter reads the fixed part and the
// table of fields (PackedRecordTableBytes of them), never the values.
int32_t PackedRecordFolder(const uint8_t* p, size_t n);
bool PackedRecordMayHoldOwnRights(const uint8_t* p, size_t n);
// The bytes from the start that PackedRecordMayHoldOwnRights reads (at least 14: the
// fixed part, whose field count tells how long the table is).
size_t PackedRecordTableBytes(const uint8_t* p, size_t n);
// Drops every later entry of an id the list holds more than once (a damaged list), keeping
// the order of the first entries; alongside (may be null, else one entry per id) keeps the
// entries of the ids kept.
void KeepFirstOccurrences(std::vector<int32_t>& ids, std::vector<uint8_t>* alongside = nullptr);
// neGetElementType without noting a new answer in ElementTypeCache: for walks over very
// many elements, whose entries would only fill that map.
int32_t neGetElementTypeUnnoted(int32_t id);
inline bool neIsRecordElementUnnoted(int32_t id) { return neGetElementTypeUnnoted(id) == kRecordTypeWord; }
// neGetElementTypeUnnoted of each id, with one store call for those the type map does not
// know (the elements read in file order): the same answers as asking one by one.
std::vector<int32_t> neGetElementTypesUnnoted(const std::vector<int32_t>& ids);
// The store's type words of ids (one per id, as ffProGetElTypes gives them; answered: the
// store gave them) made the answers of neGetElementTypesUnnoted: what the type map knows
// wins, ids below 1 are no elements, and without an answer each is asked alone.
void neTakeNotedTypes(const std::vector<int32_t>& ids, std::vector<int32_t>& types, bool answered);
// Deletes attachment n of the list (its stored file) and closes the gap; false when the
// list is empty or the stored file could not be deleted.
bool attDelete(std::string& attachments, int16_t n);

// ---- Moving records
bool MoveRecords(const std::vector<int32_t>& ids, int32_t sourceId, int32_t targetId, int32_t userIndex);
// Puts the records of the folder now shown (RootNow) in the order of the sort text; the
// folder element is not written. Fewer than two records: nothing to do.
void SortCurrentFolderRecords(const std::string& sortText, bool progress);
// The first index of the id in the folder's list, -1 when absent.
int32_t FindRecordInFolder(int32_t recordId, const RootRecord& folder);

// ---- Folder operations
// The new folder's id; -1 when refused or not written.
int32_t CreateFolder(int32_t parentId, int32_t userIndex, int32_t sourceId, std::string& name);
bool MoveFolder(int32_t folderId, int32_t parentId, int16_t position, int32_t userIndex);
bool RemoveFromParentFolder(int32_t folderId);
void MoveSubFolderUp(RootRecord& parent, int32_t folderId);
void MoveSubFolderDown(RootRecord& parent, int32_t folderId);
// True when the folder itself was removed; the recycle bin is emptied and kept (false).
bool DeleteFolderTree(int32_t folderId);
// Empties the recycle bin while it is the folder shown, after asking; refused on a shared
// or connected database and for users without full rights. True when it is empty now.
bool EmptyRecycleBin();
bool IsFolderWithin(int32_t folderId, int32_t ancestorId);
std::string GetFolderPath(int32_t folderId);
// The path as a window shows it: the names joined by " / ", with no separator at the end
// ("Guests / Regulars"); "Root" for the top folder, empty for no folder.
std::string FolderPathShown(int32_t folderId);

}  // namespace qen
