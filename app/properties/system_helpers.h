// Small operations that windows and actions share: Booleans as words, a file's size and
// times, special folders, the character-set name of the code page, the panel colour,
// keeping a window on top, and the printer setup dialog over a property string's printer
// keys.
#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace qen {

QString BoolToText(int16_t value);
// Only the exact word "True" is true.
bool TextToBool(const QString& text);
bool IntToBool(int16_t value);

// The size a caller of the 32-bit interface sees: the file's size when it fits a signed
// 32-bit number, else (also for a missing or unreadable file) 1,900,000,000. The size is
// read in 64 bits, so a file of 4 GB and more is never taken for a small one.
constexpr int32_t kUnknownFileSize = 1900000000;
int32_t GetFileSizeByName(const std::string& path);

// The file's last write time in UTC, day before month as the readers take it.
struct FileDateTime {
  int16_t year = 1601, day = 1, month = 1, hour = 0, minute = 0, second = 0;
};
FileDateTime GetFileModifiedTime(const std::string& path);
// The date (UTC) the file was created (its birth time where the file system keeps one,
// else its last status change); 1 January 1601 for a file that cannot be read.
QDate GetFileCreationDate(const std::string& path);

// The folder of a shell folder number (CSIDL) with a closing "/", or "" for a number
// without a counterpart here.
QString GetSpecialFolderPath(int32_t folderNumber);
// "WINDOWS-1251" when the program's code page is 1251, else "ISO-8859-1".
QString GetCodePageCharsetName();
bool IsThemed();
QColor GetPanelBackColor();

// Toggles the one top-most state (or clears it with forceOff) and applies it to the
// window; the state after the call.
bool ToggleTopMost(QWidget* window, bool forceOff);

// The printer a name chooses: the current one when it has that name (case-blind), else
// the first installed printer whose name begins with it; -1 for none. An empty name takes
// the first printer.
int ChoosePrinterByName(const QStringList& installed, const QString& current, const QString& name);
bool SelectPrinterByName(const QString& name);
// The printer of the keys' "prn_name" made current through `select`; when it selects
// nothing, "prn_name" becomes the current printer's name and that is tried once. False
// when that fails too.
bool ResolvePrinterName(std::string& props, const std::function<bool(const QString&)>& select, const QString& currentName);
// The printer setup dialog over the printer keys of a property string; the keys are
// written on OK. A printer name that selects nothing is replaced by the current printer's
// once; when that fails too, the user is told that no printer is ready.
void PrinterDialogToProps(QWidget* owner, std::string& props);

}  // namespace qen
