// The library's process-wide state: one open store file, the element buffer with its
// cursor, the element cache, the database lock and the diagnostic log. Exports run on the
// program's thread; the lock serialises them against the library's own threads.
#ifndef VAULTRIN_STORE_STATE_H
#define VAULTRIN_STORE_STATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db_lock.h"
#include "diag_log.h"
#include "element_cache.h"
#include "store_file.h"

namespace qen::os {
class Clock;
class FileSystem;
}

namespace vaultrin {

enum class Pending { kNone, kCreate, kUpdate };

struct StoreState {
  StoreState();

  qen::os::FileSystem* fs;
  StoreFile file;
  ElementCache cache;
  DbLock lock;
  DiagLog log;

  // Element buffer: bytes [0, cursor) written so far, or the element read last,
  // [0, last_read) of it.
  std::vector<uint8_t> buf;
  size_t cursor = 0;
  size_t last_read = 0;
  bool in_damaged = false;  // a read passed the end of the element read last

  Pending pending = Pending::kNone;
  bool begin_ok = false;  // the pending begin succeeded and holds the lock
  bool read_holds_lock = false;

  std::string last_error;
};

StoreState& State();

// flInit: a fresh 1,000-byte buffer.
void ResetBuffer(StoreState& st);
// flElDataNeedSize: capacity for at least size bytes (grows in 2,000-byte steps).
void NeedBufferSize(StoreState& st, size_t size);

// Reads element id in plain form into st.buf [0, *len): from the cache when present,
// otherwise from the file (stored form, unscrambled, then cached). Warns unless silent.
// A walk over many elements passes touch = false (see ElementCache::Find).
bool ReadPlainElement(StoreState& st, uint32_t id, bool silent, size_t* len, bool touch = true);
// Puts the listed elements the cache lacks into it, reading the file in order and many
// pieces at a time (elements of one piece; the others are left to ReadPlainElement).
void PrefetchElements(StoreState& st, const int32_t* ids, size_t n);

// Sum of the bytes taken as unsigned values (the diagnostic log's CheckSum).
int32_t ByteSum(const uint8_t* p, size_t n);

}  // namespace vaultrin

#endif
