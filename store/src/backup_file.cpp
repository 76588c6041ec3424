// The backup file exports (bf...).
#include "backup_file.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/file.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin::backup_file_detail {

struct BackupState {
  std::unique_ptr<qen::os::File> file;
  bool writing = false;
  uint64_t pos = 0;  // next byte read or written
  std::array<uint8_t, kBackupHeadSize> head{};
  size_t cursor = 0;
  size_t head_len = 0;    // bytes of the head block read last
  bool overfull = false;  // a value did not fit the head block being written
};

BackupState& Backup() {
  static BackupState b;
  return b;
}

bool BackupAppend(BackupState& b, const void* data, size_t n) {
  if (!b.file || !b.writing) return false;
  if (n && !b.file->WriteAt(b.pos, data, n).ok()) return false;
  b.pos += n;
  return true;
}

bool BackupTake(BackupState& b, void* data, size_t n) {
  if (!b.file || b.writing) return false;
  if (n && !b.file->ReadAt(b.pos, data, n).ok()) return false;
  b.pos += n;
  return true;
}

bool BackupAppendU32(BackupState& b, uint32_t v) {
  uint8_t p[4];
  StoreU32(p, v);
  return BackupAppend(b, p, 4);
}

void OpenBackup(const char* path, qen::os::OpenMode mode, int32_t* result) {
  BackupState& b = Backup();
  b.file.reset();
  b.pos = 0;
  b.writing = mode == qen::os::OpenMode::kCreate;
  const bool ok = path != nullptr && State().fs->Open(path, mode, &b.file).ok();
  if (!ok) b.file.reset();
  if (result) *result = ok ? 0 : 1;
}

int32_t PutHeadBytes(const void* v, size_t n) {
  BackupState& b = Backup();
  if (b.cursor + n > kBackupHeadSize) {
    b.overfull = true;
    return static_cast<int32_t>(b.cursor);
  }
  std::memcpy(b.head.data() + b.cursor, v, n);
  b.cursor += n;
  return static_cast<int32_t>(b.cursor);
}

// Past the head block read last: zeros, and the cursor stays.
int32_t GetHeadBytes(void* v, size_t n) {
  BackupState& b = Backup();
  if (b.cursor + n > b.head_len) {
    std::memset(v, 0, n);
    return static_cast<int32_t>(b.cursor);
  }
  std::memcpy(v, b.head.data() + b.cursor, n);
  b.cursor += n;
  return static_cast<int32_t>(b.cursor);
}

}  // namespace vaultrin::backup_file_detail

using namespace vaultrin;
using namespace vaultrin::backup_file_detail;

extern "C" {

VAULTRIN_EXPORT void bfOpenWrite(const char* path, int32_t* result) {
  OpenBackup(path, qen::os::OpenMode::kCreate, result);
}

VAULTRIN_EXPORT void bfOpenRead(const char* path, int32_t* result) {
  OpenBackup(path, qen::os::OpenMode::kRead, result);
}

VAULTRIN_EXPORT void bfClose(void) {
  BackupState& b = Backup();
  if (b.file && b.writing) (void)b.file->Sync();
  b.file.reset();
  b.pos = 0;
}

VAULTRIN_EXPORT void bfStartHeadW(void) {
  BackupState& b = Backup();
  b.cursor = 0;
  b.overfull = false;
}

VAULTRIN_EXPORT int32_t bfWrite4(const int32_t* value) {
  uint8_t p[4] = {};
  if (value) StoreU32(p, static_cast<uint32_t>(*value));
  return PutHeadBytes(p, 4);
}

VAULTRIN_EXPORT int32_t bfWrite2(const int16_t* value) {
  const uint16_t v = value ? static_cast<uint16_t>(*value) : 0;
  const uint8_t p[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return PutHeadBytes(p, 2);
}

VAULTRIN_EXPORT int32_t bfStopHeadW(void) {
  BackupState& b = Backup();
  // A block that lost values would be read back shifted: it is not written at all.
  if (b.overfull) return 0;
  return BackupAppendU32(b, static_cast<uint32_t>(b.cursor)) && BackupAppend(b, b.head.data(), b.cursor) ? 1 : 0;
}

VAULTRIN_EXPORT int32_t bfStartHeadR(void) {
  BackupState& b = Backup();
  b.cursor = 0;
  b.head_len = 0;
  uint8_t p[4];
  if (!BackupTake(b, p, 4)) return 0;
  const uint32_t n = LoadU32(p);
  if (n > kBackupHeadSize) {
    b.pos += n;  // skipped, so the items after it stay in step
    return 0;
  }
  if (!BackupTake(b, b.head.data(), n)) return 0;
  b.head_len = n;
  return 1;
}

VAULTRIN_EXPORT int32_t bfRead4(int32_t* value) {
  uint8_t p[4];
  const int32_t c = GetHeadBytes(p, 4);
  if (value) *value = static_cast<int32_t>(LoadU32(p));
  return c;
}

VAULTRIN_EXPORT int32_t bfRead2(int16_t* value) {
  uint8_t p[2];
  const int32_t c = GetHeadBytes(p, 2);
  if (value) *value = static_cast<int16_t>(p[0] | p[1] << 8);
  return c;
}

VAULTRIN_EXPORT void bfStopHeadR(void) {}

VAULTRIN_EXPORT int32_t bfWriteEl(const int32_t* id) {
  BackupState& b = Backup();
  StoreState& st = State();
  if (id == nullptr || !b.file || !b.writing) return 0;
  // The store part runs under the database lock: the share server's thread reads and
  // writes the same file and buffers.
  std::vector<uint8_t> bytes;
  size_t len = 0;
  bool read = false;
  if (st.file.is_open() && st.lock.Take()) {
    (void)st.file.CheckLayoutSpace();
    read = *id >= 0 && st.file.ReadEl(static_cast<uint32_t>(*id), false, &bytes, &len);
    st.lock.Release();
  }
  if (!read) len = 0;  // an empty item keeps the file in the order its reader expects
  const bool written = BackupAppendU32(b, static_cast<uint32_t>(len)) &&
                       BackupAppendU32(b, static_cast<uint32_t>(*id)) && BackupAppend(b, bytes.data(), len);
  return read && written ? 1 : 0;
}

VAULTRIN_EXPORT int32_t bfReadEl(int32_t* newId, int32_t* oldId) {
  BackupState& b = Backup();
  StoreState& st = State();
  if (newId) *newId = 0;
  if (oldId) *oldId = 0;
  uint8_t p[8];
  if (!BackupTake(b, p, 8)) return 0;
  const uint32_t m = LoadU32(p);
  if (oldId) *oldId = static_cast<int32_t>(LoadU32(p + 4));
  // The length is checked against the file before anything is allocated.
  uint64_t size = 0;
  if (!b.file->Size(&size).ok() || m > size || b.pos > size - m) return 0;
  std::vector<uint8_t> bytes(m);
  if (!BackupTake(b, bytes.data(), m)) return 0;
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  uint32_t id = 0;
  if (st.file.CheckLayoutSpace()) id = st.file.CreateEl(bytes.data(), bytes.size());
  st.lock.Release();
  if (newId) *newId = static_cast<int32_t>(id);
  return id != 0 ? 1 : 0;
}

}  // extern "C"
