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
#include <string>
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
};

class Engine {
 public:
  Engine();

  // Forgets everything of the open database (tables back to their empty state, caches
  // emptied); does not touch the store.
  void ResetTables();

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

  // ---- Forms element (element 2)
  // False when a password check failed (the store file is closed then) or the element
  // is damaged.
  bool neTransferForms(bool reading, bool quiet);
  bool neLoadAllFR(bool quiet);
  bool neSaveAllFR();
  void neConvertRelationTableProps(std::string& props, int32_t formId);

  // ---- Folders
  void neTransferRoot(bool reading, RootRecord& folder, bool idsSkipped);
  bool neReadRoot(int32_t id, RootRecord& folder);
  bool neWriteRoot(int32_t id, const RootRecord& folder);
  void neInitRoot(RootRecord& folder, int32_t userIndex);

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
  ElementTransfer Transfer;
  int32_t LastElementType = 0;
  int32_t LastReadOk = 0;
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

  bool NoDatabaseOpen = true;
  bool PreparingWorkMode = false;
  bool ImportSourceOpen = false;
  int16_t NetMode = 0;  // 0 local, 1 server, 2 client

  bool Format6UpgradePending = false;
  int16_t HeadVersionMismatch = 0;
  // Set by the forms and head readers when a password of the file was still stored in
  // plain text; the next write of that element stores the hash instead.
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
};

Engine& Eng();

// The progress callback handed to the store's defragmentation: redraws the dialog's bar
// at most every 0.1 second and passes the dialog's stop request back.
void neDefragProgress(int32_t* cancel, int32_t* percent);

// Language-text shorthand used by the engine's messages.
std::string EngineText(int id, int sub = 0);

}  // namespace qen
