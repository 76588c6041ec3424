// The program's printer: a system printer when one is installed, otherwise PDF output.
// Templates store the printer keys with the paper, orientation, duplex, colour and bin
// codes of the platform they were made on; one table maps them to Qt's values here, and
// codes without a match are kept in the template and not applied.
//
// A printer name from a template only selects among the installed printers; the file of
// PDF output is set by the program (a chosen file, or the caller of a headless print),
// never by a template.
#pragma once

#include <QPageSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class QPrinter;

namespace qen {

QPrinter& LayoutPrinter();
// PDF output into the file (an empty path goes back to the system printer when there is
// one). The printer object is made anew, so settings start from their defaults.
void SetPdfOutput(const QString& path);
// PDF output into a file the user chose; false, after telling the user why, when the file is
// one the open database writes (its own file or its redo log): the output is left as it was.
bool SetChosenPdfOutput(const QString& path);
bool PdfOutputSet();

// A printer can be used: a system printer, or PDF output.
bool IsPrinterReady();
// Writes the printer keys of the current printer into a template's property string.
void CopyPrinterSettings(std::string& props);
// Applies the printer keys of a property string to the printer.
void ApplyPrinterProps(const std::string& props);

// The installed printer a stored name selects: the current one when the names are equal
// (case-blind), else the first installed one whose name begins with it (case-blind); the
// current one for an empty name; empty when none matches.
QString MatchPrinterName(const QStringList& installed, const QString& current, const QString& wanted);
// Bin code of the templates to a QPrinter::PaperSource, -1 for an unknown code; and back
// (a source without a code gives the automatic bin, 7).
int PaperSourceOfCode(int code);
int BinCodeOfSource(int source);

// Paper code of the templates to a page size; an unknown code gives A4.
QPageSize::PageSizeId PaperSizeOfCode(int code);
int PaperCodeOfSize(QPageSize::PageSizeId id);

// Page size of the printer in twips, its twips per device pixel, and the physical offset
// of its printable area (twips).
int32_t PrinterPageWidthTwips();
int32_t PrinterPageHeightTwips();
double PrinterTwipsPerPixelX();
double PrinterTwipsPerPixelY();
int32_t PrinterOffsetXTwips();
int32_t PrinterOffsetYTwips();
QString PrinterDeviceName();

}  // namespace qen
