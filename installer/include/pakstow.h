/* pakstow: builds self-extracting setup files from an install script and reads them back.
 *
 * No function lets an error escape: after any call, jzmGetLastError tells whether it
 * failed; then jzmGetLastErrorDescLength gives the size of the buffer that
 * jzmGetLastErrorDesc fills. Buffers passed in must be at least as large as the matching
 * size call said. State is process-wide: calls must not overlap. Texts are single-byte
 * (Windows-1252) and zero-terminated. */
#ifndef PAKSTOW_H
#define PAKSTOW_H

#include <stdint.h>

#if defined(PAKSTOW_BUILDING)
#define PAKSTOW_API __attribute__((visibility("default")))
#else
#define PAKSTOW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Percentage 0 at the start of a piece of work, 0..100 while it runs, 200 when done.
 * Writing a non-zero value into *cancel asks the library to stop. */
typedef void (*PakstowProgressCallback)(int32_t percent, int32_t* cancel);

PAKSTOW_API void jzmInit(void);
PAKSTOW_API void jzmScriptMake(const char* script, PakstowProgressCallback callback);
PAKSTOW_API void jzmOpen(const char* path);
PAKSTOW_API void jzmClose(void);
/* Writes the value's length in bytes plus 1. */
PAKSTOW_API void jzmDataSizeGet(const char* key, int32_t* size);
PAKSTOW_API void jzmDataGet(const char* key, char* buffer);
/* Extracts every entry with the identifier (any letter case) to the target path: an
 * existing folder (or a path ending in "/") keeps the entries' names; any other path
 * names the file written. An empty target is refused: the entries' own destinations are
 * folders of the setup program's system. */
PAKSTOW_API void jzmFileGet(const char* id, const char* target, PakstowProgressCallback callback);
/* Draws the first entry with the identifier, a BMP, GIF, JPEG, ICO or PNG picture, scaled
 * into the rectangle. The device context is a QPainter*; without an active one nothing is
 * drawn, but the picture is still checked. */
PAKSTOW_API void jzmFileGetToDC(const char* id, void* dc, int32_t x, int32_t y, int32_t width, int32_t height);
/* The third argument is not used. */
PAKSTOW_API void jzmBzipPack(const char* source, const char* target, const void* unused,
                             PakstowProgressCallback callback);
PAKSTOW_API void jzmBzipUnPack(const char* source, const char* target, PakstowProgressCallback callback);
PAKSTOW_API void jzmGetLastError(int32_t* failed);
PAKSTOW_API void jzmGetLastErrorDescLength(int32_t* length);
PAKSTOW_API void jzmGetLastErrorDesc(char* buffer);

#ifdef __cplusplus
}
#endif

#endif
