// Which folders' cached lists are known to be as the file holds them.
//
// A fresh load of a folder (one that wants the file's state, not the copy being edited)
// may take the cached copy instead of reading a list of up to a million entries again,
// while the file has not changed that folder since the copy was known to be as filed
// (read from the file or saved to it). The record layer's own changes say which
// elements they wrote (OwnStoreChange): a folder none of them wrote stays known. Any
// other change of the store (another thread, such as a client of a serving copy; code
// that calls the store without saying what it wrote; a change undone after a failure; a
// closing) makes every cached list unknown again.
//
// Run on the engine's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qen {

// One store call of the record layer (not nested: an inner one leaves the accounting to
// the outer one). Begin it right before the call and end it with the call's result.
class OwnStoreChange {
 public:
  OwnStoreChange();
  ~OwnStoreChange();
  OwnStoreChange(const OwnStoreChange&) = delete;
  OwnStoreChange& operator=(const OwnStoreChange&) = delete;
  // ok: the call did what it was asked and wrote no element but these (besides the
  // store's own bookkeeping); their lists are no longer known as filed. A failed call
  // forgets every list: the store may have undone more than this call's change. A change
  // never ended counts as failed.
  void Done(bool ok, const int32_t* ids = nullptr, size_t n = 0);
  void Done(bool ok, int32_t id) { Done(ok, &id, 1); }

 private:
  bool outer_ = false;
  bool done_ = false;
  uint32_t mine_ = 0;
};

// Where the store stands as far as cached lists are concerned: it moves with every change
// but the record layer's own. Taken before a list is read or saved, for NoteListFiled.
uint32_t FiledListsStand();
// The cached list of the folder is as the file held it when the store stood at `stand`.
void NoteListFiled(int32_t folderId, uint32_t stand);
// Whether the cached list of the folder is still as the file holds it.
bool IsListFiled(int32_t folderId);
// The cached list of the folder is no longer known as filed (a copy cached anew).
void ForgetListFiled(int32_t folderId);
// Nothing cached is known as filed any more.
void ForgetFiledLists();
// The same for the head of one folder's element (its counts and where its list lies), as the
// record layer last filed a new record in it: known while no change but the record layer's
// own came and none of those wrote the folder. One folder at a time (the last one noted).
void NoteHeadFiled(int32_t folderId);
bool IsHeadFiled(int32_t folderId);

}  // namespace qen
