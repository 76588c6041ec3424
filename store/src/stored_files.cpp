// Exports that move whole disk files in and out of file elements: the type word
// 0x50000001 (or the caller's) followed by the file's bytes.
#include <cstring>

#include "messages.h"
#include "platform/os/file.h"
#include "scramble.h"
#include "share_client.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin {
namespace stored_files_detail {

constexpr uint32_t kFileTypeWord = 0x50000001;

// The element bytes for the file at path, scrambled; false when it cannot be read.
bool LoadFileElement(StoreState& st, const char* path, uint32_t type_word, std::vector<uint8_t>* out) {
  if (path == nullptr) return false;
  std::unique_ptr<qen::os::File> f;
  qen::os::Status s = st.fs->Open(path, qen::os::OpenMode::kRead, &f);
  uint64_t size = 0;
  if (s.ok()) s = f->Size(&size);
  if (s.ok() && size + 4 + 8 > kMaxFileSize) s = qen::os::Status::Error(EFBIG, std::string(path) + " is too large to store.");
  if (s.ok()) {
    out->resize(static_cast<size_t>(size) + 4);
    StoreU32(out->data(), type_word);
    if (size) s = f->ReadAt(0, out->data() + 4, static_cast<size_t>(size));
  }
  if (!s.ok()) {
    st.last_error = s.message();
    return false;
  }
  ScrambleElementData(out->data(), out->size());
  return true;
}

int32_t StoreFileElement(const int32_t* id, int32_t* new_id, const char* path, uint32_t type_word) {
  StoreState& st = State();
  if (new_id) *new_id = 0;
  if (!st.file.is_open() || (id != nullptr && *id < 0)) return 0;
  std::vector<uint8_t> bytes;
  if (!LoadFileElement(st, path, type_word, &bytes)) return 0;
  if (!st.lock.Take()) return 0;
  bool ok = st.file.CheckLayoutSpace();
  if (ok && new_id) {
    const uint32_t nid = st.file.CreateEl(bytes.data(), bytes.size());
    *new_id = static_cast<int32_t>(nid);
    ok = nid != 0;
  } else if (ok) {
    ok = st.file.UpdateEl(static_cast<uint32_t>(*id), bytes.data(), bytes.size());
  }
  if (!ok) st.last_error = st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

}  // namespace stored_files_detail
}  // namespace vaultrin

using namespace vaultrin;
using namespace vaultrin::stored_files_detail;

extern "C" {

VAULTRIN_EXPORT int32_t ffOutFile(int32_t* id, const char* path) {
  if (id == nullptr) return 0;
  return StoreFileElement(nullptr, id, path, kFileTypeWord);
}

VAULTRIN_EXPORT int32_t ffUpdateFile(const int32_t* id, const char* path) {
  if (id == nullptr) return 0;
  return StoreFileElement(id, nullptr, path, kFileTypeWord);
}

VAULTRIN_EXPORT int32_t ffUpdateFileV(const int32_t* id, const char* path, const int32_t* typeWord) {
  if (id == nullptr || typeWord == nullptr) return 0;
  return StoreFileElement(id, nullptr, path, static_cast<uint32_t>(*typeWord));
}

VAULTRIN_EXPORT int32_t ffInFile(const int32_t* id, const char* path) {
  StoreState& st = State();
  if (id == nullptr || path == nullptr) return 0;
  // A connected copy has no file of its own: the element comes from the serving copy,
  // which gives it only to a user who may read it.
  std::vector<uint8_t> remote;
  bool remote_ok = false;
  const bool is_remote = *id >= 0 && net::ReadThroughShare(static_cast<uint32_t>(*id), &remote_ok, &remote);
  if (!is_remote && (!st.file.is_open() || !st.lock.Take())) return 0;
  st.cursor = 0;
  size_t len = 0;
  const bool found = is_remote ? remote_ok : *id >= 0 && ReadPlainElement(st, static_cast<uint32_t>(*id), false, &len);
  if (is_remote) len = remote.size();
  if (!found) {
    if (!is_remote) st.lock.Release();
    const std::string text = Format("ERRPR: File not readed. ID:%i", *id);
    ShowBox(kBoxOk, text, text);
    return 0;
  }
  st.last_read = is_remote ? 0 : len;
  const uint8_t* const plain = is_remote ? remote.data() : st.buf.data();
  std::unique_ptr<qen::os::File> f;
  qen::os::Status s = st.fs->Open(path, qen::os::OpenMode::kCreate, &f);
  if (s.ok() && len > 4) s = f->WriteAt(0, plain + 4, len - 4);
  if (!is_remote) st.lock.Release();
  if (!s.ok()) {
    st.last_error = s.message();
    if (f) {
      f.reset();
      (void)st.fs->Remove(path);  // no half-written file is left behind as if it were whole
    }
    return 0;
  }
  return 1;
}

}  // extern "C"
