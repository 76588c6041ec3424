/*
 * Wraps file facts, standard folders, colours, the top-most flag and printer choice in free
 * functions. The file and folder functions report failure through fixed fallback values, so a
 * caller has to know those values. The top-most flag and the printer from LayoutPrinter are shared
 * state that outlives a call. For printing, PrinterDialogToProps drives the rest: it resolves a
 * name through ResolvePrinterName and SelectPrinterByName, applies the stored keys, and copies the
 * settings back after OK.
 */
#include "app/properties/system_helpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QWidget>

#include <sys/stat.h>

#include <climits>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/layout/printer_setup.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace system_helpers_detail {

// One state for the whole program, not one per window: toggling for a second window turns off what
// the first one turned on.
bool topMost = false;

// Reads the path as UTF-8 and drops white space at both ends. GetFileSizeByName does not use it
// and takes the path exactly as given.
QString Trimmed(const std::string& path) { return QString::fromStdString(path).trimmed(); }

}  // namespace system_helpers_detail

// Any non-zero number gives "True", -1 as well as 1, and TextToBool reads that word back.
QString BoolToText(int16_t value) { return value != 0 ? QStringLiteral("True") : QStringLiteral("False"); }
bool TextToBool(const QString& text) { return text == QLatin1String("True"); }
bool IntToBool(int16_t value) { return value != 0; }

int32_t GetFileSizeByName(const std::string& path) {
  struct stat st {};
  // A directory or device counts as unknown too; a symbolic link is followed to its target.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kUnknownFileSize;
  const int64_t size = static_cast<int64_t>(st.st_size);
  // 2,147,483,647 bytes is the largest size returned as it is; one byte more gives
  // kUnknownFileSize. A real size may lie above that constant, so larger does not mean unknown.
  return size >= 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : kUnknownFileSize;
}

FileDateTime GetFileModifiedTime(const std::string& path) {
  FileDateTime t;
  const QFileInfo info(system_helpers_detail::Trimmed(path));
  // A missing file keeps the struct's defaults, midnight on 1 January 1601, the same date
  // GetFileCreationDate falls back to.
  if (!info.exists()) return t;
  const QDateTime utc = info.lastModified().toUTC();
  t.year = static_cast<int16_t>(utc.date().year());
  t.day = static_cast<int16_t>(utc.date().day());
  t.month = static_cast<int16_t>(utc.date().month());
  t.hour = static_cast<int16_t>(utc.time().hour());
  t.minute = static_cast<int16_t>(utc.time().minute());
  t.second = static_cast<int16_t>(utc.time().second());
  return t;
}

QDate GetFileCreationDate(const std::string& path) {
  const QFileInfo info(system_helpers_detail::Trimmed(path));
  if (!info.exists()) return QDate(1601, 1, 1);
  QDateTime born = info.birthTime();
  // birthTime is invalid where the file system or platform does not report it. The validity test
  // after this covers the case that both times are missing.
  if (!born.isValid()) born = info.metadataChangeTime();
  born = born.toUTC();
  return born.isValid() ? born.date() : QDate(1601, 1, 1);
}

QString GetSpecialFolderPath(int32_t folderNumber) {
  QStandardPaths::StandardLocation where;
  switch (folderNumber) {
    case 0: where = QStandardPaths::DesktopLocation; break;          // desktop
    case 5: where = QStandardPaths::DocumentsLocation; break;        // my documents
    case 7: where = QStandardPaths::ApplicationsLocation; break;     // start-up
    case 13: where = QStandardPaths::MusicLocation; break;           // my music
    case 14: where = QStandardPaths::MoviesLocation; break;          // my videos
    case 16: where = QStandardPaths::DesktopLocation; break;         // desktop directory
    case 20: where = QStandardPaths::FontsLocation; break;           // fonts
    case 26: where = QStandardPaths::GenericConfigLocation; break;   // application data
    case 28: where = QStandardPaths::GenericDataLocation; break;     // local application data
    case 32: where = QStandardPaths::CacheLocation; break;           // internet cache
    case 39: where = QStandardPaths::PicturesLocation; break;        // my pictures
    case 40: where = QStandardPaths::HomeLocation; break;            // profile
    default: return QString();
  }
  const QString path = QStandardPaths::writableLocation(where);
  // cleanPath drops a closing slash, so adding one here does not double it. An empty path stays
  // empty and does not turn into "/", which would name the root.
  return path.isEmpty() ? QString() : QDir::cleanPath(path) + QLatin1Char('/');
}

QString GetCodePageCharsetName() {
  return platform::codepage::Current().Number() == 1251 ? QStringLiteral("WINDOWS-1251") : QStringLiteral("ISO-8859-1");
}

bool IsThemed() { return false; }

QColor GetPanelBackColor() {
  if (IsThemed()) return Qt::white;
  // The palette needs a QApplication. Under a plain QCoreApplication, or with no application
  // object, the cast gives null and the fixed light grey is used.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
             ? QApplication::palette().color(QPalette::Button)
             : QColor(240, 240, 240);
}

bool ToggleTopMost(QWidget* window, bool forceOff) {
  bool& state = system_helpers_detail::topMost;
  state = !state;
  // Runs after the toggle and overrides it, so forceOff ends at false from either state. With a
  // null window the state still changes.
  if (forceOff) state = false;
  if (window != nullptr) {
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, state);
    // Changing a window flag hides the window; it comes back where it was.
    if (shown) window->show();
  }
  return state;
}

int ChoosePrinterByName(const QStringList& installed, const QString& current, const QString& name) {
  const QString wanted = name.toUpper();
  // The current printer goes first because the search below matches beginnings. With "Laser 20"
  // and "Laser 2" installed and "Laser 2" current, the name "laser 2" gives index 1 here, where
  // the search would stop at 0.
  if (!current.isEmpty() && current.toUpper() == wanted) {
    const int at = static_cast<int>(installed.indexOf(current));
    if (at >= 0) return at;
  }
  for (int i = 0; i < installed.size(); ++i)
    if (installed[i].left(wanted.size()).toUpper() == wanted) return i;
  return -1;
}

bool SelectPrinterByName(const QString& name) {
  const QStringList installed = QPrinterInfo::availablePrinterNames();
  QPrinter& printer = LayoutPrinter();
  const int at = ChoosePrinterByName(installed, printer.printerName(), name);
  if (at < 0) return false;
  // Qt turns a printer object to native output when it is given a valid name, so one set to PDF is
  // left alone. The call still returns true, as the name was found.
  if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() != installed[at])
    printer.setPrinterName(installed[at]);
  return true;
}

// When the first name fails, props keeps currentName under "prn_name" even if the second try fails
// too.
bool ResolvePrinterName(std::string& props, const std::function<bool(const QString&)>& select,
                        const QString& currentName) {
  if (select(QString::fromStdString(ParGet(props, "prn_name")))) return true;
  // Once with the current printer's name; a second failure cannot get better by asking
  // again.
  ParSet(props, "prn_name", currentName.toStdString());
  return select(currentName);
}

void PrinterDialogToProps(QWidget* owner, std::string& props) {
  if (!IsPrinterReady()) {
    ShowMessageBox(txtGet(1567, 1), kMbWarning);
    return;
  }
  // With PDF output or no installed printer there is no name to resolve, and the page setup dialog
  // opens without that step.
  const bool choosable = !PdfOutputSet() && !QPrinterInfo::availablePrinterNames().isEmpty();
  if (choosable && !ResolvePrinterName(props, SelectPrinterByName, LayoutPrinter().printerName())) {
    ShowMessageBox(txtGet(1567, 1), kMbWarning);
    return;
  }
  // The stored keys go into the shared printer before the dialog is built on it, so the dialog
  // opens with them. A cancel skips the copy back, but a "prn_name" replaced above stays replaced.
  ApplyPrinterProps(props);
  QPageSetupDialog dialog(&LayoutPrinter(), owner);
  if (platform::dialogs::RunModal(dialog) != QDialog::Accepted) return;
  CopyPrinterSettings(props);
}

}  // namespace qen
