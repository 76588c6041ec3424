#include "app/engine/filed_lists.h"

#include <algorithm>
#include <map>

#include "store/include/vaultrin.h"

namespace qen {

namespace {

struct FiledLists {
  // The store's changes that the record layer's own calls account for (modulo 2^32, as the
  // store's counts are): the store's count less these moves only with the other changes.
  uint32_t own = 0;
  // For each folder known as filed, the stand at which it was known.
  std::map<int32_t, uint32_t> at;
  // The folder whose head was noted (0: none), and the stand then.
  int32_t head = 0;
  uint32_t headAt = 0;
  bool callOpen = false;
};

FiledLists& Lists() {
  static FiledLists lists;
  return lists;
}

}  // namespace

uint32_t FiledListsStand() { return ffProGetChangeCount() - Lists().own; }

void NoteListFiled(int32_t folderId, uint32_t stand) {
  FiledLists& l = Lists();
  const uint32_t now = FiledListsStand();
  std::erase_if(l.at, [now](const auto& noted) { return noted.second != now; });
  l.at[folderId] = stand;
}

bool IsListFiled(int32_t folderId) {
  const FiledLists& l = Lists();
  const auto it = l.at.find(folderId);
  return it != l.at.end() && it->second == FiledListsStand();
}

void ForgetListFiled(int32_t folderId) { Lists().at.erase(folderId); }

void ForgetFiledLists() {
  Lists().at.clear();
  Lists().head = 0;
}

void NoteHeadFiled(int32_t folderId) {
  Lists().head = folderId;
  Lists().headAt = FiledListsStand();
}

bool IsHeadFiled(int32_t folderId) {
  const FiledLists& l = Lists();
  return folderId > 0 && l.head == folderId && l.headAt == FiledListsStand();
}

OwnStoreChange::OwnStoreChange() {
  FiledLists& l = Lists();
  if (l.callOpen) return;
  l.callOpen = outer_ = true;
  // This thread's own count: changes other threads begin meanwhile are not taken for ours.
  mine_ = ffProGetThreadChangeCount();
}

OwnStoreChange::~OwnStoreChange() {
  if (!done_) Done(false);
}

void OwnStoreChange::Done(bool ok, const int32_t* ids, size_t n) {
  if (done_) return;
  done_ = true;
  FiledLists& l = Lists();
  if (outer_) {
    l.callOpen = false;
    l.own += ffProGetThreadChangeCount() - mine_;
  }
  if (!ok) {
    l.at.clear();
    l.head = 0;
    return;
  }
  if (l.head != 0 && std::find(ids, ids + n, l.head) != ids + n) l.head = 0;
  if (l.at.empty()) return;
  // A batch may name a million ids and few folders are noted: each noted one is looked for
  // among the ids rather than each id among the notes.
  if (n > 64 * l.at.size()) {
    std::erase_if(l.at, [&](const auto& noted) { return std::find(ids, ids + n, noted.first) != ids + n; });
    return;
  }
  for (size_t k = 0; k < n; ++k) l.at.erase(ids[k]);
}

}  // namespace qen
