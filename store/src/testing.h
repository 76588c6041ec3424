// Hooks for tests of the library (linked statically into test programs): the file
// system, the clock of the database lock, its wait period and the cache bound.
#ifndef VAULTRIN_TESTING_H
#define VAULTRIN_TESTING_H

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qen::os {
class Clock;
class FileSystem;
}

namespace vaultrin::testing {

// nullptr restores the real file system. Takes effect at the next open or create. Exported
// by the shared library as well, with SetBatchLimit, so that tests of the program can stop
// a batch part way.
__attribute__((visibility("default"))) void SetFileSystem(qen::os::FileSystem* fs);
// nullptr restores the system clock.
void SetLockClock(qen::os::Clock* clock);
void SetLockWait(std::chrono::milliseconds wait);
void SetCacheLimit(size_t bytes);
// The longest unused tail a removal may leave on disk until the file is closed (0: none).
void SetTailLimit(size_t bytes);
// A rewrite that makes an element longer leaves it in two pieces, as older builds did: for
// files whose elements are chains of pieces. These two are also exported by the shared
// library, so that tests of the program can make such files as older builds left them.
__attribute__((visibility("default"))) void SetGrowthInPieces(bool on);
// A removal whose hole the file's last piece does not fit cuts that piece in two, whatever
// its size, as older builds did: for files whose records lie in pieces.
__attribute__((visibility("default"))) void SetCutSmallPieces(bool on);
// Layout tables of more slots than this are read a page at a time when needed, and checked
// for the remains of an interrupted change before the first change (0 restores the usual
// number). Takes effect at the next open. Exported too, for tests of the tools' roads.
__attribute__((visibility("default"))) void SetEagerSlots(uint32_t slots);
size_t CachedElements();
// Parts of the layout table held in memory (of SlotTable::kPageSlots slots each).
size_t SlotPagesLoaded();
// The bytes of the buffer that holds the element read or written last.
size_t ElementBufferBytes();
// The stretch in which a value given in two parts is written in place (0 restores the usual one).
void SetSplitStretch(size_t bytes);
// The memory the element cache holds, its bookkeeping included.
size_t CachedBytes();
// Whether the store went read-only after a failed change.
bool StoreReadOnly();
// Removals written to the file per batch (0 restores the usual number).
__attribute__((visibility("default"))) void SetBatchLimit(size_t ids);
// The bytes of the file's pages a batch holds before it is written (0 restores the usual number).
void SetBatchBytes(size_t bytes);
// The most slots a batch writes in one run (0 restores the usual number).
void SetSlotRunLimit(uint32_t slots);
// The unchanged bytes a batch writes over to join two changed ranges while its writes go into
// the redo log (0 restores the usual number).
void SetLoggedJoinGap(uint64_t bytes);
// Whether changes go through the redo log (on unless turned off; exported, so that tests of
// the program can take the road in order), and the log's bounds: its size that starts a
// checkpoint, a unit's size that commits it where it stands or (unflushed) makes it leave the
// log (0: the usual ones). Take effect at the next open or create.
__attribute__((visibility("default"))) void SetRedoLog(bool on);
void SetRedoLimits(uint64_t checkpoint_bytes, uint64_t unit_bytes);
// Whether large writes into new room of the file go into it directly, past the redo log (on
// unless turned off; takes effect at once).
void SetFreshRoom(bool on);
// The bytes of the redo log kept in memory (0 restores the usual number; takes effect at
// once): a unit's bytes before its last ones of that many, and the committed units' before
// theirs, are read back from the log file; the write-back reads that many at a time.
void SetRedoMemory(size_t bytes);
// Nonzero: the marks and salts that name a redo log and the session that wrote it follow from
// this seed instead of from the system, so that a fixed run of changes writes fixed bytes
// (0 restores the system's).
void SetSaltSeed(uint64_t seed);
// Device flushes of the open file so far (through the log or not).
uint64_t Flushes();
// Where the redo log's frames end now (0: no log).
uint64_t RedoLogEnd();
// Units committed through redo logs so far, in this process (also exported by the shared
// library, so that tests of the program can count the units of one of its operations).
__attribute__((visibility("default"))) uint64_t RedoCommits();
// The bytes of elements the reads of this process have handed over so far (exported too).
__attribute__((visibility("default"))) uint64_t ElementBytesRead();

}  // namespace vaultrin::testing

#endif
