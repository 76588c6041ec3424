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
// For tools that only look at a file: opened for reading, without the lock, and never
// written (the remains of an interrupted change stay until it is opened for changes; the
// check reports them). Every change is refused.
VAULTRIN_EXPORT int32_t ffOpenReadOnly(const char* path);
// Before the program ends: stops sharing and the connection to a serving copy and waits
// for their threads, which must not outlive the program's static objects.
VAULTRIN_EXPORT void ffnShutdown(void);
// How changes reach the device: 0 off (old-or-new holds when the program stops, not after
// a power cut), 1 normal (the file stays whole after a power cut; the last changes reported
// done may be lost), 2 full, the default (each change is on the device before it is
// reported done). Takes effect at once. Returns the mode now set.
VAULTRIN_EXPORT int32_t ffSetSyncMode(const int32_t* mode);
// A user's operation of many changes (a move of a selection, a removal, an import, a save)
// between ffBeginChanges and ffEndChanges (pairs nest; the thread that began one ends it):
// each change keeps its own write order, so every value is old or new after a cut at any
// point, but in full mode the changes reach the device together at ffEndChanges instead of
// each at its own end. Report the operation saved only after ffEndChanges returned 1; 0: the
// flush failed or a change failed (and said so).
VAULTRIN_EXPORT void ffBeginChanges(void);
VAULTRIN_EXPORT int32_t ffEndChanges(void);
// Before the open database file's bytes are read from the file system (a raw copy, an
// upload, a mail attachment): in full mode the last changes reported saved may still lie in
// the redo log beside the file; they are written into the file and flushed, so that the
// file on its own holds them. Nothing to do without a log. 1 done; 0 (ffGetLastError says
// why) when no file is open, a change is under way, or the writing failed: the file must
// not be read as the database then.
VAULTRIN_EXPORT int32_t ffWriteBack(void);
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
// As ffCreateElEnd, for an element that holds its own id: the id it receives is written
// as four bytes at *offset of the element (counted from its first byte, type word
// included) before it is stored, so the element is written once, in one piece.
VAULTRIN_EXPORT int32_t ffCreateElEndStamped(int32_t* id, const int32_t* offset);
// Creates *count elements at once from their plain bytes, given back to back (lengths[i]
// each, type word included). With *idOffset >= 0 (idOffset may be null) each element holds
// its own id as four bytes at that offset, filled in here as ffCreateElEndStamped does.
// The elements are stored as one-piece elements with consecutive ids, as one ffCreateElBegin
// / ffCreateElEnd pair each would store them, in a few writes. ids[i] gets each new id, 0
// for one that was not stored. Returns 1 when every one was stored.
VAULTRIN_EXPORT int32_t ffCreateEls(const void* bytes, const int32_t* lengths, const int32_t* count,
                                    const int32_t* idOffset, int32_t* ids);
// Room in the layout table for *count new elements past the next id, made now in one growth
// of the table (an import that knows how many records it brings) rather than a growth for
// each batch, each of which moves the pieces that lie where the table grows. 1 when the room
// is there; 0 when it could not be made (ffGetLastError says why; later creations grow the
// table as they need).
VAULTRIN_EXPORT int32_t ffReserveIds(const int32_t* count);
// The memory the element cache may take, in MB; 0 or less: chosen from the machine (an
// eighth of its memory, between 64 MB and 4 GB). Returns the size now set, in MB (0 when
// the database lock could not be taken). Entries beyond a smaller size leave at once.
VAULTRIN_EXPORT int32_t ffSetElementCacheMb(const int32_t* megabytes);
// Whether a large file's layout table stays whole in memory once it has been checked before
// the first change (1, the default): readers on other threads that run without the database
// lock then never read a part of it from the file. A process without such readers (a
// command-line tool, or a program whose every reader takes the lock) sets 0: the check reads
// the parts no work has needed without keeping them. While the file is shared, the table is
// kept whole either way. Takes effect at the next check.
VAULTRIN_EXPORT void ffKeepTableWhole(const int32_t* on);
// Rewrite: ffUpdateElBegin, ffOut*, ffUpdateElEnd.
VAULTRIN_EXPORT int32_t ffUpdateElBegin(void);
VAULTRIN_EXPORT int32_t ffUpdateElEnd(const int32_t* id);
// Ends a rewrite begun with ffUpdateElBegin as ffUpdateElEnd does, except that a one-piece
// element given a shorter value (at least half its piece) keeps its piece's size, the rest
// as room at its end: a list that lost a few entries is put back where it was in one move.
VAULTRIN_EXPORT int32_t ffUpdateElEndKeepingSize(const int32_t* id);
// As ffUpdateElEndKeepingSize, with `length` bytes at `bytes` as the value's last ones (as
// ffOutArr then ffUpdateElEndKeepingSize): a rewrite in place writes them from there, without
// a copy of a large list in the element's buffer.
VAULTRIN_EXPORT int32_t ffUpdateElEndKeepingSizeWith(const int32_t* id, const void* bytes, const int32_t* length);
// Adds *length bytes at the end of element *id. A one-piece element with room left at its
// end takes them there and stays where it is (one write of the bytes, one of its slot);
// otherwise it is rewritten whole, with room for later growth. Old or new, as any rewrite.
VAULTRIN_EXPORT int32_t ffAppendEl(const int32_t* id, const void* bytes, const int32_t* length);
// Rewrites *length bytes (at most 4,096, inside one piece and one 512-byte sector of the
// file) at element position *offset in place; the element's length stays. Result 0 when refused (the caller rewrites the whole
// element then) or when the write failed (the old bytes are put back).
VAULTRIN_EXPORT int32_t ffPatchEl(const int32_t* id, const int32_t* offset, const void* bytes, const int32_t* length);
// A list with its count near the start grows without being read: when element *id holds
// exactly *expected bytes, *length bytes are added at its end (as ffAppendEl), then the
// *patchLength bytes at element position *at, which hold `old`, are rewritten with `patch`
// in place (as ffPatchEl, the old bytes given rather than read back for the roll-back).
// Result 0 when the length differs (nothing is written), when the rewrite is refused or a
// write failed; the caller then rewrites the whole element.
VAULTRIN_EXPORT int32_t ffAppendElPatched(const int32_t* id, const int32_t* expected, const void* bytes,
                                          const int32_t* length, const int32_t* at, const void* patch,
                                          const void* old, const int32_t* patchLength);
// Entries removed from a list in place: element *id, of exactly *length bytes (type word
// included), holds 4-byte entries from position *at on; the *count entries indexes[i]
// (ascending), which hold values[i] (not negative), each get their high bit set, one byte
// written per entry, so that after any cut each is as it was or marked. Result 0 when the
// length or an entry differs (nothing is written) or a write failed (the old bytes are put
// back); the caller then rewrites the whole element.
VAULTRIN_EXPORT int32_t ffMarkEntries(const int32_t* id, const int32_t* length, const int32_t* at,
                                      const int32_t* count, const int32_t* indexes, const int32_t* values);
// The first bytes of element *id (type word included), at most *capacity of them, into
// bytes; *length gets the number copied, *total the element's whole length. Reads no more
// of the file than it copies.
VAULTRIN_EXPORT int32_t ffReadElStart(const int32_t* id, void* bytes, const int32_t* capacity, int32_t* length,
                                      int32_t* total);
// Bytes *offset … *offset + *capacity - 1 of element *id (type word at 0), as many as the
// element holds from there, into bytes; *length gets the number copied (0 from the end
// on), *total the element's whole length. Reads no more of the file than it copies, so a
// long element can be read a window at a time.
VAULTRIN_EXPORT int32_t ffReadElRange(const int32_t* id, const int32_t* offset, void* bytes, const int32_t* capacity,
                                      int32_t* length, int32_t* total);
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
// The bytes of many elements, as ffReadElToArrN gives them for one (all but the type word),
// back to back into bytes (at most *capacity bytes), in the order of ids: lengths[i] gets
// the number of bytes of ids[i], -1 when that element cannot be read or is larger than
// *capacity. The call stops before the first element that does not fit into what is left;
// *done = the number of ids answered (at least one when *count > 0 and the result is 1).
// types (may be null) gets the type word of each id answered, as ffProGetElTypes gives it.
// One lock and one walk over the elements (see ffProGetElTypes); silent: an id that names
// no element or a damaged element is not reported. Result 0 (nothing answered) when no
// store is open or the lock was refused.
VAULTRIN_EXPORT int32_t ffReadElsToArr(const int32_t* ids, const int32_t* count, void* bytes, const int32_t* capacity,
                                       int32_t* lengths, int32_t* types, int32_t* done);
// As ffReadElsToArr, for a walk that reads each element once (every record of a folder in
// turn): the slots of the ids are read for the call and not kept in the layout table, where
// a walk over a million records would leave eight megabytes that nothing reads again.
VAULTRIN_EXPORT int32_t ffReadElsToArrWalk(const int32_t* ids, const int32_t* count, void* bytes,
                                           const int32_t* capacity, int32_t* lengths, int32_t* types, int32_t* done);
VAULTRIN_EXPORT int32_t ffCloneEl(const int32_t* id, int32_t* newId);
VAULTRIN_EXPORT int32_t ffDeleteEl(const int32_t* id);
// Removes the *count elements in the order given, leaving the file exactly as ffDeleteEl of
// each would, but writing it once per batch. results (may be null) gets 1 for each id
// removed, 0 for each not. Returns 1 when every one was removed.
VAULTRIN_EXPORT int32_t ffDeleteEls(const int32_t* ids, const int32_t* count, int32_t* results);
// The same removals in an order the store chooses so that most of them only shorten the
// file (for removing a whole set, such as a folder's records); the file ends exactly as
// ffDeleteEl of each in that order would leave it. order (may be null, else *count
// entries) gets the ids in the order taken, -1 after the last one taken.
VAULTRIN_EXPORT int32_t ffDeleteElsFreeOrder(const int32_t* ids, const int32_t* count, int32_t* results,
                                             int32_t* order);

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
// Words 12 to 35 of the head block (bytes 48-143), kept for the program beside the four above
// and zero in a new file (bytes 16-47 are the store's own): `count` words from word `first` on
// (12 <= first, first + count <= 36).
// A write is one write of the head block: after a crash the file holds all of it or none.
VAULTRIN_EXPORT int32_t ffReadHeadWords(const int32_t* first, const int32_t* count, int32_t* values);
VAULTRIN_EXPORT int32_t ffWriteHeadWords(const int32_t* first, const int32_t* count, const int32_t* values);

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
// The element's type word (its first four bytes), 0 where no element starts. A record
// element (type word 0x30000003) names its own id in its next four bytes; one that names
// another id is a piece of some other element that a damaged file left under this id, and
// its type is 0 as well.
VAULTRIN_EXPORT int32_t ffProGetElType(const int32_t* id, int32_t* type);
// ffProGetLayoutEl and ffProGetElType over *count ids at once: types[i] gets the type word
// of the element that starts at ids[i], 0 where none starts there (an empty slot, a later
// piece of an element, a negative id or one past the table) or where it cannot be read.
// results (may be null) gets 1 for each type read, 0 where no element starts, -1 where the
// element could not be read. The database lock is taken once and the elements are read a
// window at a time in file order, without filling the element cache. Result 0 (all types
// 0) when no store is open or the lock was refused. While connected to a share each id is
// asked of the server as the single calls ask.
VAULTRIN_EXPORT int32_t ffProGetElTypes(const int32_t* ids, const int32_t* count, int32_t* types, int32_t* results);
VAULTRIN_EXPORT int32_t ffProGetKnownEmptyN(int32_t* n);
VAULTRIN_EXPORT int32_t ffProSetEmptyID(const int32_t* id);
VAULTRIN_EXPORT uint32_t ffProGetFileSize(uint32_t* size);
// A number that moves on with every change begun on the open store (by this program or,
// for a serving copy, by its clients): a caller that read elements ahead knows them still
// current while it is unchanged. 0 when no store is open.
VAULTRIN_EXPORT uint32_t ffProGetChangeCount(void);
// The changes the calling thread has begun (on any store opened in the process). The
// change count moving by more than this one did means changes from elsewhere: another
// thread (a client of a serving copy), a closing, a change undone after a failure.
VAULTRIN_EXPORT uint32_t ffProGetThreadChangeCount(void);
// The most bytes of one element that a single read has handed over since the last call
// (whole reads, reads of an element's start or of a range, walks over many elements); the
// call starts the count again. For checking that a long element is read in parts.
VAULTRIN_EXPORT uint32_t ffProTakeLargestElementRead(void);
VAULTRIN_EXPORT void ffTestSpeed(const int32_t* a, const int32_t* b);
// A developer's check that files past the 32-bit range are read at their true positions: the
// file at path (opened for reading only; it is never changed) is measured and read at
// 3,000,000,000, and three OK boxes tell what was found, each titled with its own text:
// "File Size:<length>", "Pointer: 3000000000" (the position asked for) and "Pointer Res:
// <position>" (that position when the byte there was read, else the end of the file, which
// no read passes). Result 1 when the file could be opened, 0 (and no box) otherwise.
VAULTRIN_EXPORT int32_t ffTest(const char* path);

// ---- Pictures ----------------------------------------------------------------------
// A picture element is a file element holding a BMP file. The drawing exports
// (ffLoadEltoHDC ...) live in the platform's picture library and take these bytes.
// The BMP file bytes (all after the type word) into bytes when they fit *capacity;
// *length = their full length either way. Result 1 when copied.
VAULTRIN_EXPORT int32_t ffGetPicture(const int32_t* id, void* bytes, const int32_t* capacity, int32_t* length);
// Width and height as the picture's info header stores them; 0 when the element cannot be
// read or its headers are damaged.
VAULTRIN_EXPORT int32_t ffGetBMPSize(const int32_t* id, int32_t* width, int32_t* height);

// ---- Queries and sorts -------------------------------------------------------------
// Outcome bits of ffQuery and ffSortRecs (*flags).
#define FF_QUERY_TRUNCATED 1          // more records matched than *capacity; the query stopped there
#define FF_QUERY_FOLDERS_SKIPPED 2    // the folder list named more than 1,000 folders; the rest were not searched
#define FF_QUERY_FOLDER_UNREADABLE 4  // a listed folder could not be read or is damaged
#define FF_QUERY_BAD_TEXT 8           // the query text was refused (longer than 99,999 bytes, more than 100
                                      // groups or 100 conditions in a group, a missing or circular sub-group)
#define FF_SORT_NOT_DONE 16           // the sort text or the key table refused the sort: order 0, 1, 2, ...
#define FF_QUERY_NOT_ANSWERED 32      // connected to a share, which gave no usable answer: nothing was searched
// Runs a query text over its folders. ids and order hold *capacity places; *count is the
// number of ids written (never more than *capacity); order[k] is the position in ids of
// the record that comes k-th by sortText ("0;0;0": folder order). *distinctField != 0
// keeps only the first record of each text of that field. flags may be null. Result 1
// when the query ran (also when truncated), 0 when no store is open, the lock was
// refused, the query text was refused or the share gave no answer. While connected to a
// share the server runs it.
VAULTRIN_EXPORT int32_t ffQuery(const char* query, int32_t* ids, int32_t* count, const int32_t* distinctField,
                                const char* sortText, int32_t* order, const int32_t* capacity, int32_t* flags);
// ffQuery, and types (may be null; else *capacity places) gets the type word of each id
// found, as ffProGetElTypes gives it, taken from the bytes the query read (asked of the
// server while connected to a share). *keepMatches (may be null: 1) of 0 says that the
// caller reads none of the matches next: the store then keeps no copies of them.
VAULTRIN_EXPORT int32_t ffQueryTyped(const char* query, int32_t* ids, int32_t* count, const int32_t* distinctField,
                                     const char* sortText, int32_t* order, const int32_t* capacity, int32_t* flags,
                                     int32_t* types, const int32_t* keepMatches);
// The sort order of *count ids into order (*count places). Result 0 and the order 0, 1, 2, ...
// when the sort was not done.
VAULTRIN_EXPORT int32_t ffSortRecs(const char* sortText, const int32_t* ids, const int32_t* count, int32_t* order,
                                   int32_t* flags);
// The code page whose case table the query and sort use to ignore case (1252 until set).
VAULTRIN_EXPORT void ffSetQueryCodePage(const int32_t* page);

// ---- Backup file -------------------------------------------------------------------
// One sequential file of head blocks ([u32 n][n bytes]) and exported elements ([u32 m]
// [u32 id][m stored bytes]), apart from the store file. The head block holds at most
// 4,052 bytes: a value that does not fit is not appended (the cursor stays) and the
// block is then refused by bfStopHeadW; a stored block longer than that is refused by
// bfStartHeadR (and skipped). Reads past a head block's end give 0 and leave the cursor.
// bfWriteEl and bfReadEl take the database lock around their store work.
VAULTRIN_EXPORT void bfOpenWrite(const char* path, int32_t* result);  // 0, or 1 cannot be created
VAULTRIN_EXPORT void bfOpenRead(const char* path, int32_t* result);   // 0, or 1 cannot be opened
VAULTRIN_EXPORT void bfClose(void);
VAULTRIN_EXPORT void bfStartHeadW(void);
VAULTRIN_EXPORT int32_t bfWrite4(const int32_t* value);  // the new cursor
VAULTRIN_EXPORT int32_t bfWrite2(const int16_t* value);
VAULTRIN_EXPORT int32_t bfStopHeadW(void);                // 1 written
VAULTRIN_EXPORT int32_t bfStartHeadR(void);               // 1 read
VAULTRIN_EXPORT int32_t bfRead4(int32_t* value);         // the new cursor
VAULTRIN_EXPORT int32_t bfRead2(int16_t* value);
VAULTRIN_EXPORT void bfStopHeadR(void);
// 1 written; 0 when the element could not be read (an empty item [0][id] is written in its
// place, so the file keeps the order its reader expects) or the backup write failed.
VAULTRIN_EXPORT int32_t bfWriteEl(const int32_t* id);
VAULTRIN_EXPORT int32_t bfReadEl(int32_t* newId, int32_t* oldId);  // 1 stored as *newId

// ---- Network share -----------------------------------------------------------------
// One copy of the program shares its open store over TCP (ffnShare); others connect to
// it (ffnConnect). While connected, element reads (ffReadElBegin, ffReadElToArr*), layout
// slots, element types, queries and sorts are answered by the server; element writes
// stay local. Both roles may be active at once. Results named "result" are 0 for success
// and 1 for failure (ffGetLastError says why). Stop both roles (ffnDisShare and
// ffnDisConnect, then wait for events 104 and 202) before ffClose and before the program
// ends: the server thread works on the open file until it has stopped.
//
// Ports: the port value given to ffnShare and ffnConnect is placed into the socket
// address without conversion to network byte order, so the TCP port in use is the value
// with its two bytes swapped; every copy of the program does the same.
//
// Events: the library's network threads queue StoreNetEvents and call the registered
// callback ON THE NETWORK THREAD with the event's serial and data length. The callback
// must only hand the two numbers to the UI thread (a queued call) and return at once; it
// must not call into the library. The UI thread then fetches the event with
// ffnGetCallBackParams. Without a callback events stay queued until fetched.
// Codes: 100 sharing started (data: address list), 101 client connected ("a.b.c.d:port"),
// 102 client gone ("?"), 104 sharing ended ("Server closed."), 105 wrong password (the
// connection is closed), 106 password right, 200 connected, 202 disconnected, 204 access
// level received ("lev0"/"lev1"), 300 user data or texts, 301/302/303 layout/read/type
// request ("ReqLayEl:%x", "R%x", "ReqType:%x"), 401/402 upload stored as new/replacing
// element ("%i"), 403 element deleted by a client ("%i").
// The message callback may also be asked from the server thread: the database lock's
// "TIMEOUT" question while a client's request waits for the lock.
typedef void (*ffnEventCallback)(int32_t serial, int32_t length, void* context);
VAULTRIN_EXPORT void ffnSetCallBack(ffnEventCallback cb, void* context);
// Copies the event with *serial (data: exactly the length the callback announced) and
// removes it; *missing = 1 and nothing else written when there is no such event.
VAULTRIN_EXPORT void ffnGetCallBackParams(const int32_t* serial, int32_t* code, int32_t* client, void* data,
                                          int32_t* length, int32_t* missing);

// The program's test of a logged-in client's rights, asked on the server thread before a
// request of that client that reads or changes elements is served: for each of the count
// ids, set allowed[i] to 1 when the client may (need 1: read, 2: replace, 3: delete, 4: add
// a new stored file, asked with the one id 0) and to 0 when not. Elements refused are served as if they were not there; a query's answer
// leaves them out. It is asked outside the database lock. Without a test every logged-in
// client may do everything.
typedef void (*ffnRightsCallback)(int32_t client, int32_t need, const int32_t* ids, int32_t count, uint8_t* allowed,
                                  void* context);
VAULTRIN_EXPORT void ffnSetRightsCheck(ffnRightsCallback check, void* context);
// A quicker answer to a read's rights question, from the element itself: asked on the
// server thread, outside the database lock, once a logged-in client's read has found the
// element. plain: the first `have` bytes of the element as the program stores them
// (unscrambled), of `length` in all; changes: the file's change count when they were read
// (ffProGetChangeCount). Answers 1 when the client may read it, 0 when not, and -1 when it
// cannot tell: the rights test above is then asked, as without this check.
typedef int32_t (*ffnReadCheckCallback)(int32_t client, int32_t id, const uint8_t* plain, int32_t have, int32_t length,
                                        uint32_t changes, void* context);
VAULTRIN_EXPORT void ffnSetReadCheck(ffnReadCheckCallback check, void* context);
// What clients are served when they read the element *id, in place of its stored bytes
// (the program serves its head without what only the serving copy may know); a length
// below 0 serves the stored bytes again. Type and layout requests are not affected.
VAULTRIN_EXPORT void ffnSetServedElement(const int32_t* id, const void* bytes, const int32_t* length);

// Sharing. The password is the program's setting (no password is built into the
// library); clients must send it before anything else they send is acted on, and a wrong
// one closes their connection. A client can read, upload, delete, query and sort only
// after ffnSetAccessLevel gave it level 1; elements 1 to 3 are never replaced or deleted
// for a client. Port 0 picks a free port (ffnGetSharePort tells which).
VAULTRIN_EXPORT void ffnShare(const char* password, const int32_t* passwordLength, const int32_t* port,
                              int32_t* result);
// The IPv4 address to listen on at the next ffnShare; empty or null = all interfaces.
VAULTRIN_EXPORT void ffnSetShareAddress(const char* address);
// Asks the server thread to stop: it closes every client (event 102 each), then posts 104.
VAULTRIN_EXPORT void ffnDisShare(int32_t* result);
// The port value of the running share; result 1 while sharing.
VAULTRIN_EXPORT int32_t ffnGetSharePort(int32_t* port);
// Bit 0: connected as a client; bit 1: sharing.
VAULTRIN_EXPORT int32_t ffnGetMode(void);
// User data (packet 3) to one client; an unknown client id sends nothing (result 1).
VAULTRIN_EXPORT void ffnToClient(const int32_t* client, const void* bytes, const int32_t* length, int32_t* result);
// Levels 0 (nothing) and 1 (reads, uploads, deletions, queries, sorts); other levels and
// unknown clients are refused (result 1) and change nothing.
VAULTRIN_EXPORT void ffnSetAccessLevel(const int32_t* client, const int32_t* level, int32_t* result);
// Until the first level above 0 a connection is pending: it is closed 10 seconds after it
// came, its packets are held to the size of a login, and pending connections have a small
// pool of their own (the oldest goes when it is full), apart from the clients.
// Closes a client's connection after what is queued for it has been sent (event 102
// follows); an unknown client gives result 1.
VAULTRIN_EXPORT void ffnDropClient(const int32_t* client, int32_t* result);

// Client. A request waits 10 seconds for its reply, then asks the message callback
// "TIMEOUT" (Yes/No); No fails the request.
VAULTRIN_EXPORT void ffnConnect(const char* host, const int32_t* hostLength, const char* password,
                                const int32_t* passwordLength, const int32_t* port, int32_t* result);
VAULTRIN_EXPORT void ffnDisConnect(int32_t* result);
// Why the last element read failed on its way to or from the serving copy rather than in a
// file: the connection being closed or ended, no answer in time, bytes damaged on the way.
// Empty (0) after a read that succeeded or that the serving copy answered empty (the
// element is missing or damaged there). Copies at most *capacity - 1 bytes and a zero;
// returns the full length.
VAULTRIN_EXPORT int32_t ffnGetReadFailure(char* text, const int32_t* capacity);
VAULTRIN_EXPORT void ffnToServer(const void* bytes, const int32_t* length, int32_t* result);
// Changes the shared store from a client. Operations 1 (upload path as a new element) and
// 2 (upload path replacing element *id): call again with the same operation and path
// while *result is negative (-1 after the announcement, then -2 … -97 as progress); the
// last call gives the element id, or 0 on failure. Operation 3 deletes element *id:
// *result is the id, or 0. Files of more than 64 MB are refused. Other operations leave
// *result unchanged.
VAULTRIN_EXPORT void ffnFileOperation(const int32_t* operation, const char* path, const int32_t* id,
                                      int32_t* result);
// This computer's IPv4 addresses (loopback left out) joined with "|", or "Unknown": at
// most *capacity bytes, no terminator; returns the full length.
VAULTRIN_EXPORT int32_t ffGetComputerIPs(char* text, const int32_t* capacity);

#ifdef __cplusplus
}
#endif

#endif  // VAULTRIN_H
