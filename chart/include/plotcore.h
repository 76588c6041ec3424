// Plotcore: the chart engine. Draws line, bar and pie charts from series and data points.
//
// The library holds exactly one chart for the whole process (type, picture variables,
// series with their points); every export works on it, so a caller sets everything it
// needs, clears and re-adds its data before each render. Not thread-safe: call it from
// one thread at a time (the user-interface thread).
//
// Numbers are passed by pointer; texts are NUL-terminated single-byte strings in the
// database code page (the code page of the style font's character set when it names one).
// The device context of XqgPicRender is a QPainter*; the painter's state is left as found.
// Results are the codes listed with each export; 0 is success.
#pragma once

#include <stdint.h>

#if defined(PLOTCORE_BUILD)
#define PLOTCORE_API __attribute__((visibility("default")))
#else
#define PLOTCORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Series: 0; 222 when the chart is a pie and already has a series.
PLOTCORE_API int32_t XqgSerAdd(const char* name, const int32_t* colour);
// Always 0; nothing is added when no series has the id.
PLOTCORE_API int32_t XqgDataAdd(const int16_t* serId, const double* x, const double* y,
                                const char* label, const int32_t* colour);
// dc is a QPainter*. 0; 210 no series; 211 no room or an empty axis range; 212 pie without points.
PLOTCORE_API int32_t XqgPicRender(void* dc, const int32_t* x, const int32_t* y, const int32_t* width,
                                  const int32_t* height);
// 0; 1 when the removed series was the first of the list; 800 no such series.
PLOTCORE_API int32_t XqgSerDelete(const int16_t* serId);
// 0; 900 no such series; 70 no such point.
PLOTCORE_API int32_t XqgDataDelete(const int16_t* serId, const int16_t* pointId);
// 0; 1000 no such series.
PLOTCORE_API int32_t XqgDataClear(const int16_t* serId);
// Removes every series (variables keep their values). Always 0. XqgSerClear is the same entry.
PLOTCORE_API int32_t XqgPicClear(void);
PLOTCORE_API int32_t XqgSerClear(void);
// 0; 200 no such series; 20 no such point; 3 no such variable.
PLOTCORE_API int32_t XqgDataSetVar(const int16_t* serId, const int16_t* pointId, const char* name,
                                   const char* value);
// 0; 700 no such series; 50 no such variable.
PLOTCORE_API int32_t XqgSerSetVar(const int16_t* serId, const char* name, const char* value);
// 0; 500 no such variable; 400 "Type" with a value other than line, bar, pie.
PLOTCORE_API int32_t XqgPicSetVar(const char* name, const char* value);
// The Get exports write the value as text into out, which must hold the whole text and its
// terminator (the exports do not know its size; the ...N forms below do).
// 0; 100 no such series; 10 no such point; 1 no such variable.
PLOTCORE_API int32_t XqgDataGetVar(const int16_t* serId, const int16_t* pointId, const char* name,
                                   char* out);
// 0; 600 no such series; 30 no such variable.
PLOTCORE_API int32_t XqgSerGetVar(const int16_t* serId, const char* name, char* out);
// 0; 300 no such variable; 3 after writing "Pie" for "Type"; 1100 stored type not 1 to 3.
PLOTCORE_API int32_t XqgPicGetVar(const char* name, char* out);
// The result of the last call of any other export; does not change it.
PLOTCORE_API void XqgGetLastError(int32_t* result);

// Bounded forms of the Get exports, with the same results. *size holds the room of out
// (terminator included) on entry; out receives at most *size - 1 bytes and a terminator;
// on return *size holds the full length of the value (without terminator), so a caller
// can retry with more room.
PLOTCORE_API int32_t XqgDataGetVarN(const int16_t* serId, const int16_t* pointId, const char* name,
                                    char* out, int32_t* size);
PLOTCORE_API int32_t XqgSerGetVarN(const int16_t* serId, const char* name, char* out, int32_t* size);
PLOTCORE_API int32_t XqgPicGetVarN(const char* name, char* out, int32_t* size);

// Receives the message the engine shows when bar series differ in length (the render goes
// on and reports 0). Texts are UTF-8. Without a receiver the message goes to the Qt log.
// The receiver is called once the drawing is over, before XqgPicRender returns, so it may
// show a modal box and even replace the chart.
typedef void (*XqgMessageCallback)(const char* textUtf8, const char* captionUtf8);
PLOTCORE_API void XqgSetMessageCallback(XqgMessageCallback callback);

#ifdef __cplusplus
}
#endif
