// vaultrin: the element store library. One store file of numbered, variable-length,
// scrambled elements is open per process at a time.
//
// Calling conventions of every export: integers are passed by address (also when only
// read); texts are zero-terminated single-byte strings in the database's code page;
// byte arguments point at the caller's memory, which must hold what the call writes.
// Exports that can fail return 1 for success and 0 for failure (where a result is named
// otherwise, that result). All exports are called from one thread (the program's UI
// thread); the library's own network threads serialise against it with the database
// lock. The lock is not re-entrant: between a begin call and its end the caller holds it
// and must not call another export that takes it.
#ifndef VAULTRIN_H
#define VAULTRIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VAULTRIN_EXPORT __attribute__((visibility("default")))

// ---- Callbacks of the program ------------------------------------------------------

// Message boxes of the library ("Protection system" warnings, the lock time-out
// question). style uses the message-box numbers: 0 OK, 4 Yes/No; add 48 for the warning
// icon, 32 for the question icon. The answer: 1 OK, 6 Yes, 7 No. Without a callback the
// library writes the text to standard error and answers OK or No.
typedef int32_t (*ffMessageCallback)(int32_t style, const char* text, const char* title);
VAULTRIN_EXPORT void ffSetMessageCallback(ffMessageCallback cb);

// Progress of long operations: *cancel is 0 before each call (set it to 1 to cancel),
// *percent is the progress.
typedef void (*ffProgressCallback)(int32_t* cancel, int32_t* percent);

// ---- Open, create, close -----------------------------------------------------------
// The file is held with an exclusive write lock while open: a second writer (another
// process, or a second open here) is refused and ffGetLastError says it is in use.
// Every read, write and truncation is checked. A failure while the file is being changed
// is reported once ("Protection system") and leaves the store read-only until it is
// opened again: later changes fail, reads go on.
VAULTRIN_EXPORT int32_t ffOpen(const char* path);
VAULTRIN_EXPORT int32_t ffCreate(const char* path);
VAULTRIN_EXPORT void ffClose(void);
// Why the last open, create or transfer failed (for example that the file is in use by
// another program). Copies at most *capacity - 1 bytes and a zero; returns the full length.
VAULTRIN_EXPORT int32_t ffGetLastError(char* text, const int32_t* capacity);

// ---- Database lock -----------------------------------------------------------------
// The lock exists only while at least one reference is held (sharing or connected):
// ffSyncOn adds one, ffSyncOff drops one. Without it, begin/end pairs never wait.
// A begin that finds the lock held waits; after each wait period (30 s) the message
// callback is asked "TIMEOUT" (Yes/No): Yes waits again, No cancels the call.
VAULTRIN_EXPORT void ffSyncOn(void);
VAULTRIN_EXPORT void ffSyncOff(void);
VAULTRIN_EXPORT void ffSetLockWait(const int32_t* milliseconds);

// ---- Element transfer through the process-wide element buffer ----------------------
// Write new: ffCreateElBegin, ffOut*, ffCreateElEnd. A failed begin (the lock question
// answered No, or the layout table could not grow) makes the matching end fail too.
VAULTRIN_EXPORT int32_t ffCreateElBegin(void);
VAULTRIN_EXPORT int32_t ffCreateElEnd(int32_t* id);  // *id = 0 on failure
// Rewrite: ffUpdateElBegin, ffOut*, ffUpdateElEnd.
VAULTRIN_EXPORT int32_t ffUpdateElBegin(void);
VAULTRIN_EXPORT int32_t ffUpdateElEnd(const int32_t* id);
// Read: ffReadElBegin, check *ok, ffIn*, ffReadElEnd. When the read fails (*ok = 0) the
// lock is already released; calling ffReadElEnd then is harmless. Elements read before
// may come from the element cache (bounded, always equal to the file's bytes).
VAULTRIN_EXPORT void ffReadElBegin(const int32_t* id, int32_t* ok);
VAULTRIN_EXPORT void ffReadElEnd(void);
// Copies element bytes 4 … end (all but the type word). ffReadElToArr trusts the caller's
// memory to be large enough; ffReadElToArrN never writes more than *capacity bytes and
// gives the number copied in *length (0 and result 0 when the read fails or the element
// does not fit).
VAULTRIN_EXPORT int32_t ffReadElToArr(const int32_t* id, void* bytes);
VAULTRIN_EXPORT int32_t ffReadElToArrN(const int32_t* id, void* bytes, const int32_t* capacity,
                                       int32_t* length);
VAULTRIN_EXPORT int32_t ffCloneEl(const int32_t* id, int32_t* newId);
VAULTRIN_EXPORT int32_t ffDeleteEl(const int32_t* id);

// Typed transfers at the buffer's cursor; writes return the new cursor.
VAULTRIN_EXPORT int32_t ffOut4(const int32_t* value);
VAULTRIN_EXPORT int32_t ffOut2(const int16_t* value);
VAULTRIN_EXPORT int32_t ffOutArr(const void* bytes, const int32_t* length);
VAULTRIN_EXPORT int32_t xffOutS(const char* bytes, const int32_t* length);
// Reads never pass the end of the element read last: past it they deliver zeros and set
// the damage flag (ffInDamaged) until the next ffReadElBegin.
VAULTRIN_EXPORT void ffIn4(int32_t* value);
VAULTRIN_EXPORT void ffIn2(int16_t* value);
VAULTRIN_EXPORT void ffInArr(void* bytes, const int32_t* length);
// Bounded string read: text must hold *length + 1 bytes.
VAULTRIN_EXPORT void xffInS(char* text, const int32_t* length);
VAULTRIN_EXPORT int32_t ffInDamaged(void);
// Bytes of the element read last that lie after the cursor (for count checks).
VAULTRIN_EXPORT int32_t ffInBytesLeft(void);

// The four StoreFileHead integers (head block bytes 0-15).
VAULTRIN_EXPORT int32_t ffReadHeadBytes(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
VAULTRIN_EXPORT int32_t ffWriteHeadBytes(const int32_t* a, const int32_t* b, const int32_t* c,
                                         const int32_t* d);

// Diagnostic log.
VAULTRIN_EXPORT int32_t ffLogCreate(const char* path);
VAULTRIN_EXPORT void ffLogClose(void);

// ---- Stored files ------------------------------------------------------------------
VAULTRIN_EXPORT int32_t ffOutFile(int32_t* id, const char* path);
VAULTRIN_EXPORT int32_t ffInFile(const int32_t* id, const char* path);
VAULTRIN_EXPORT int32_t ffUpdateFile(const int32_t* id, const char* path);
VAULTRIN_EXPORT int32_t ffUpdateFileV(const int32_t* id, const char* path, const int32_t* typeWord);

// ---- Maintenance and bookkeeping ---------------------------------------------------
VAULTRIN_EXPORT void ffCheckWholeFile(void);
// *result: 0 done, 1 target cannot be created, 2 cancelled, 3 done but at least one
// element could not be read (keep the original file), 4 a write to the target failed.
VAULTRIN_EXPORT void ffProDefragment2(const char* target, ffProgressCallback progress, int32_t* result);
// *result: 0 done, 1 target cannot be created, 4 a read or write failed.
VAULTRIN_EXPORT void ffProMakeCopy(const char* target, ffProgressCallback progress, int32_t* result);
VAULTRIN_EXPORT int32_t ffProGetElN(int32_t* n);
// The slot count of the layout table.
VAULTRIN_EXPORT int32_t ffProGetSlotN(int32_t* n);
// Whole-store consistency check (framing, slots, chains, bookkeeping) without message
// boxes: one line per problem into report (at most *capacity - 1 bytes and a zero),
// their number in *problems; result 1 when clean.
VAULTRIN_EXPORT int32_t ffCheckStore(char* report, const int32_t* capacity, int32_t* problems);
VAULTRIN_EXPORT int32_t ffProGetLayoutEl(const int32_t* id, int32_t* size, int32_t* slack, int32_t* previous,
                                         int32_t* next, int32_t* address);
VAULTRIN_EXPORT int32_t ffProGetElType(const int32_t* id, int32_t* type);
VAULTRIN_EXPORT int32_t ffProGetKnownEmptyN(int32_t* n);
VAULTRIN_EXPORT int32_t ffProSetEmptyID(const int32_t* id);
VAULTRIN_EXPORT uint32_t ffProGetFileSize(uint32_t* size);
VAULTRIN_EXPORT void ffTestSpeed(const int32_t* a, const int32_t* b);

#ifdef __cplusplus
}
#endif

#endif  // VAULTRIN_H
