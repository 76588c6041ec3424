#include "app/importexport/folder_records.h"

#include <algorithm>
#include <utility>

#include "app/engine/engine.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace {
constexpr size_t kUsualWindowIds = 65536;  // 256 KB of ids a read
size_t& WindowIds() {
  static size_t ids = kUsualWindowIds;
  return ids;
}
}  // namespace

void FolderRecordList::SetWindowIds(size_t ids) { WindowIds() = ids > 0 ? ids : kUsualWindowIds; }

FolderRecordList::FolderRecordList(int32_t folderId) : folderId_(folderId) {
  if (folderId < 1) return;
  Engine& e = Eng();
  RootRecord head;
  int32_t count = 0, none = 0, got = 0, total = 0, id = folderId;
  // A folder of the current layout is read in windows: its head, then its ids, which end
  // the element. Any other (an older layout, a damaged element, a folder read through a
  // share) is read whole, as it is for showing it, with its damage reported there.
  // A list with entries marked as removed is read whole too (which leaves them out).
  if (e.NetMode != 2 && e.RootMarks.count(folderId) == 0 && e.neLoadRootHead(folderId, head, &count) &&
      ffReadElStart(&id, nullptr, &none, &got, &total) != 0 && int64_t{total} >= int64_t{4} * count) {
    if (e.GetFolderAccess(head, -1, 0) < 1) return;
    count_ = static_cast<size_t>(count);
    listAt_ = int64_t{total} - int64_t{4} * count;
    return;
  }
  RootRecord folder;
  if (e.neReadRoot(folderId, folder) && e.GetFolderAccess(folder, -1, 0) >= 1) {
    whole_ = std::move(folder.recordIds);
    count_ = whole_.size();
  }
}

bool FolderRecordList::Next(std::vector<int32_t>& ids) {
  ids.clear();
  if (given_ >= count_) return false;
  const size_t n = std::min(WindowIds(), count_ - given_);
  if (listAt_ < 0) {
    ids.assign(whole_.begin() + static_cast<std::ptrdiff_t>(given_),
               whole_.begin() + static_cast<std::ptrdiff_t>(given_ + n));
  } else {
    ids.resize(n);
    int32_t id = folderId_, length = 0, total = 0;
    const int32_t offset = static_cast<int32_t>(listAt_ + int64_t{4} * static_cast<int64_t>(given_));
    const int32_t capacity = static_cast<int32_t>(4 * n);
    // Records filed meanwhile only add ids past those counted when the folder was read. An
    // element that became shorter (or cannot be read any more) ends the list: no id is
    // made up of bytes that are no longer the list.
    if (ffReadElRange(&id, &offset, ids.data(), &capacity, &length, &total) == 0 ||
        int64_t{total} < listAt_ + int64_t{4} * static_cast<int64_t>(count_))
      length = 0;
    ids.resize(static_cast<size_t>(std::max(length, 0)) / 4);
    if (ids.size() < n) count_ = given_ + ids.size();
    given_ += ids.size();
    // Entries marked as removed (left by a program stopped before it closed the list up)
    // are no records.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t entry) { return entry < 0; }), ids.end());
    return !ids.empty() || given_ < count_;
  }
  given_ += ids.size();
  return !ids.empty();
}

bool FolderListsExactly(int32_t folderId, const std::vector<int32_t>& ids) {
  FolderRecordList list(folderId);
  if (list.count() != ids.size()) return false;
  std::vector<int32_t> window;
  size_t at = 0;
  while (list.Next(window)) {
    if (at + window.size() > ids.size() ||
        !std::equal(window.begin(), window.end(), ids.begin() + static_cast<std::ptrdiff_t>(at)))
      return false;
    at += window.size();
  }
  return at == ids.size();  // a list that ended early is not the same list
}

}  // namespace qen
