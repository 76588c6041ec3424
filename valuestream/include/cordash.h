// cordash: the value-stream library. Builds one process-wide byte stream of 16-bit and
// 32-bit integers and counted byte strings (all little-endian), and saves or loads it as
// printable text with two symbols per byte (low four bits first).
//
// Integers are passed by address; texts are single-byte strings. Results: 0 done, 1 a
// file could not be read or written. Reads never pass the stream's end: past it they
// deliver zeros (and an empty string).
#ifndef CORDASH_H
#define CORDASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CORDASH_EXPORT __attribute__((visibility("default")))

CORDASH_EXPORT void SaveStreamBegin(void);
CORDASH_EXPORT void OutStream2(const int16_t* value);
CORDASH_EXPORT void OutStream4(const int32_t* value);
CORDASH_EXPORT int32_t OutStreamS(const void* bytes, const int32_t* length);
CORDASH_EXPORT void GetStreamSize(int32_t* size);
// text must hold 2 × GetStreamSize characters; no terminator is written.
CORDASH_EXPORT void SaveStreamToSS(char* text, int32_t* result);
CORDASH_EXPORT void SaveStreamToFile(const char* path, int32_t* result);
CORDASH_EXPORT void LoadStreamFromSS(const char* text, const int32_t* length, int32_t* result);
CORDASH_EXPORT void LoadStreamFromFile(const char* path, int32_t* result);
CORDASH_EXPORT void InStream2(int16_t* value);
CORDASH_EXPORT void InStream4(int32_t* value);
// bytes must hold the string; InStreamSN copies at most *capacity bytes and skips the rest.
CORDASH_EXPORT void InStreamS(void* bytes, int32_t* length);
CORDASH_EXPORT void InStreamSN(void* bytes, const int32_t* capacity, int32_t* length);
// code: 16 characters, the symbols of the values 0 … 15.
CORDASH_EXPORT void SetStreamCode(const char* code);

#ifdef __cplusplus
}
#endif

#endif  // CORDASH_H
