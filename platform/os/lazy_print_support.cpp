// Qt's printing library is loaded when the first printer, printer description or print dialog
// is made, not when the program starts: most runs never print, and the library's loading
// and symbol lookups were a share of every start.
//
// The program is linked without the library. This file defines, under the library's own
// symbol names, the members the program calls; each finds the real one in the library on
// its first use and passes its arguments on unchanged. The objects themselves are made by
// the library's constructors, so their virtual functions and everything else they call live
// in the library. Under the C++ ABI of this platform a member takes the object first, and
// a class returned by value is written to a place the caller passes ahead of the object,
// whose address the function returns.
//
// A member used anywhere in the program must be listed here; the link says which one is
// missing. A sanitized build links the library itself, and none of them is defined here: the
// sanitizers' checks of an object's type refer to the classes' type information, which only
// the library holds. The library belongs to every installation of Qt's widgets: where it cannot be
// loaded, printing ends the program with a message saying so.
#include <cstdio>
#include <cstdlib>

#include "platform/os/lazy_library.h"
#include "platform/os/lazy_print_support.h"

namespace platform::print_support {

QEN_LAZY_LIBRARY("libQt6PrintSupport.so.6")

namespace {

template <typename Fn>
Fn Real(const char* symbol) {
  void* lib = Library().Handle();
  void* fn = lib == nullptr ? nullptr : ::dlsym(lib, symbol);
  if (fn == nullptr) {
    std::fprintf(stderr, "Printing needs Qt's printing library (libQt6PrintSupport.so.6), which cannot be loaded: %s\n",
                 lib == nullptr ? "the library is missing" : symbol);
    std::abort();
  }
  return reinterpret_cast<Fn>(fn);
}

}  // namespace
}  // namespace platform::print_support

#ifndef QEN_SANITIZED_BUILD

// One member: its symbol, the name it has here, its result and its parameters (the object
// first). The real member is looked up once, on the first call.
#define QEN_PRINT_MEMBER(symbol, name, result, params, args)                                              \
  result name params __asm__(symbol);                                                                    \
  result name params {                                                                                   \
    static const auto fn = platform::print_support::Real<result(*) params>(symbol);                      \
    return fn args;                                                                                      \
  }

// QPrinter
QEN_PRINT_MEMBER("_ZN8QPrinterC1ENS_11PrinterModeE", QenPrinterMake, void, (void* self, int mode), (self, mode))
QEN_PRINT_MEMBER("_ZN8QPrinterC1ERK12QPrinterInfoNS_11PrinterModeE", QenPrinterMakeFor, void,
                 (void* self, const void* info, int mode), (self, info, mode))
QEN_PRINT_MEMBER("_ZN8QPrinterD1Ev", QenPrinterEnd, void, (void* self), (self))
QEN_PRINT_MEMBER("_ZN8QPrinter11setFullPageEb", QenPrinterSetFullPage, void, (void* self, bool on), (self, on))
QEN_PRINT_MEMBER("_ZN8QPrinter12setColorModeENS_9ColorModeE", QenPrinterSetColorMode, void, (void* self, int mode),
                 (self, mode))
QEN_PRINT_MEMBER("_ZN8QPrinter12setCopyCountEi", QenPrinterSetCopyCount, void, (void* self, int count), (self, count))
QEN_PRINT_MEMBER("_ZN8QPrinter13setResolutionEi", QenPrinterSetResolution, void, (void* self, int dpi), (self, dpi))
QEN_PRINT_MEMBER("_ZN8QPrinter14setPaperSourceENS_11PaperSourceE", QenPrinterSetPaperSource, void,
                 (void* self, int source), (self, source))
QEN_PRINT_MEMBER("_ZN8QPrinter14setPrinterNameERK7QString", QenPrinterSetPrinterName, void,
                 (void* self, const void* name), (self, name))
QEN_PRINT_MEMBER("_ZN8QPrinter15setOutputFormatENS_12OutputFormatE", QenPrinterSetOutputFormat, void,
                 (void* self, int format), (self, format))
QEN_PRINT_MEMBER("_ZN8QPrinter17setOutputFileNameERK7QString", QenPrinterSetOutputFileName, void,
                 (void* self, const void* name), (self, name))
QEN_PRINT_MEMBER("_ZN8QPrinter9setDuplexENS_10DuplexModeE", QenPrinterSetDuplex, void, (void* self, int mode),
                 (self, mode))
QEN_PRINT_MEMBER("_ZN8QPrinter7newPageEv", QenPrinterNewPage, bool, (void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter10resolutionEv", QenPrinterResolution, int, (const void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter11paperSourceEv", QenPrinterPaperSource, int, (const void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter11printerNameEv", QenPrinterPrinterName, void*, (void* result, const void* self),
                 (result, self))
QEN_PRINT_MEMBER("_ZNK8QPrinter12outputFormatEv", QenPrinterOutputFormat, int, (const void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter14outputFileNameEv", QenPrinterOutputFileName, void*, (void* result, const void* self),
                 (result, self))
QEN_PRINT_MEMBER("_ZNK8QPrinter6duplexEv", QenPrinterDuplex, int, (const void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter6metricEN12QPaintDevice17PaintDeviceMetricE", QenPrinterMetric, int,
                 (const void* self, int metric), (self, metric))
QEN_PRINT_MEMBER("_ZNK8QPrinter7isValidEv", QenPrinterIsValid, bool, (const void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter9colorModeEv", QenPrinterColorMode, int, (const void* self), (self))
QEN_PRINT_MEMBER("_ZNK8QPrinter9copyCountEv", QenPrinterCopyCount, int, (const void* self), (self))

// QPrinterInfo
QEN_PRINT_MEMBER("_ZN12QPrinterInfoC1ERK8QPrinter", QenPrinterInfoMake, void, (void* self, const void* printer),
                 (self, printer))
QEN_PRINT_MEMBER("_ZN12QPrinterInfoD1Ev", QenPrinterInfoEnd, void, (void* self), (self))
QEN_PRINT_MEMBER("_ZN12QPrinterInfo14defaultPrinterEv", QenPrinterInfoDefault, void*, (void* result), (result))
QEN_PRINT_MEMBER("_ZN12QPrinterInfo21availablePrinterNamesEv", QenPrinterInfoNames, void*, (void* result), (result))
QEN_PRINT_MEMBER("_ZNK12QPrinterInfo20supportedResolutionsEv", QenPrinterInfoResolutions, void*,
                 (void* result, const void* self), (result, self))
QEN_PRINT_MEMBER("_ZNK12QPrinterInfo6isNullEv", QenPrinterInfoIsNull, bool, (const void* self), (self))

// QPrintDialog
QEN_PRINT_MEMBER("_ZN12QPrintDialogC1EP8QPrinterP7QWidget", QenPrintDialogMake, void,
                 (void* self, void* printer, void* parent), (self, printer, parent))
QEN_PRINT_MEMBER("_ZN12QPrintDialogD1Ev", QenPrintDialogEnd, void, (void* self), (self))

#endif  // QEN_SANITIZED_BUILD
