// The advanced page's two repairs of the open database: the integrity check (records with
// a negative attachment count or a wrong folder id are mended in place) and the folder
// restore (every record the user chooses is gathered into one new folder under the top
// folder, which then lists only that folder).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qen {

struct IntegrityResult {
  bool ran = false;
  int32_t attachmentRepairs = 0;
  int32_t folderRepairs = 0;
  // Listed ids whose records could not be read: left untouched and named in one box.
  std::vector<int32_t> unreadable;
};

// Asks first; only Yes runs the store's whole-file check and the scan of every folder.
IntegrityResult RunIntegrityCheck();

// The steps of a folder restore, in the order they reach the file; a test hook may end
// the process at any of them.
enum class RestoreStep {
  kBackupMade,      // the copy of the whole file lies beside it
  kFolderCreated,   // the new, empty folder element exists (listed nowhere)
  kRecordWritten,   // one chosen record now names the new folder
  kFolderWritten,   // the new folder lists the chosen records
  kTopWritten,      // the top folder lists only the new folder: the restore is done
};

struct RestoreResult {
  bool ran = false;
  int32_t newFolderId = 0;
  std::vector<int32_t> restored;
  std::vector<int32_t> unreadable;
  std::string backupPath;
};

// Asks first; then copies the database file beside it, makes the new folder under a
// fresh id (never over an element that exists), asks record by record, and switches the
// top folder over to the new folder last. A crash at any step leaves the file whole: the
// old tree until the last write, the new one after it. Then the store is closed, the
// tables forgotten, and `endProgram` called: the caller ends the program through its
// usual closing steps.
RestoreResult RunFolderRestore(const std::function<void(RestoreStep)>& stepHook = {},
                               const std::function<void()>& endProgram = {});

}  // namespace qen
