// The records a folder lists, read from its element a window at a time, so an export of a
// folder of a million records holds one window of ids rather than the folder's whole list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/core/shared_id_list.h"

namespace qen {

class FolderRecordList {
 public:
  // The folder as stored (past the folder cache), with the logged-in user's access as when
  // it is shown: a folder the user may not see, or that cannot be read, lists nothing.
  explicit FolderRecordList(int32_t folderId);
  size_t count() const { return count_; }
  // The next window of ids, in the folder's order, into ids; false (and ids empty) once
  // every id was given. Should the element no longer hold the list it held when the
  // folder was read, the ids read so far are all.
  bool Next(std::vector<int32_t>& ids);

  // How many ids one read takes (tests choose small windows); 0 restores the usual number.
  static void SetWindowIds(size_t ids);

 private:
  int32_t folderId_;
  size_t count_ = 0, given_ = 0;
  int64_t listAt_ = -1;           // element position of the first record id; -1: held whole
  SharedIdList whole_;            // the list of a folder that is not read in windows
};

// Whether the folder lists exactly `ids`, in this order, as read through FolderRecordList
// (a window at a time, the logged-in user's access applied). A list in memory that was
// reordered or changed and not yet written differs.
bool FolderListsExactly(int32_t folderId, const std::vector<int32_t>& ids);

}  // namespace qen
