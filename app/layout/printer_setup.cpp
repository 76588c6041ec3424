/*
 * Keeps one shared QPrinter that is made on first need and measures pages for layout as well as
 * taking the print output. With a PDF path set, or with no default system printer, it writes PDF;
 * otherwise it drives the default printer. Setting a path throws the printer away, so the next
 * call that needs it builds a new one with the defaults. Templates store printer settings as
 * numbers in a property string; the code tables turn these into Qt values and back. Page sizes and
 * offsets are given in twips, 1440 to the inch.
 */
#include "app/layout/printer_setup.h"

#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <memory>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/database_file_bytes.h"
#include "app/layout/draw_target.h"

namespace qen {

namespace printer_setup_detail {

// The paper codes stored in templates (the platform's paper numbers) and Qt's sizes.
struct PaperCode {
  int code;
  QPageSize::PageSizeId id;
};
// Searched in both directions, so each code and each size should stand here once; with a duplicate
// the first row would win.
constexpr PaperCode kPaperCodes[] = {
    {1, QPageSize::Letter},     {3, QPageSize::Tabloid},   {4, QPageSize::Ledger},   {5, QPageSize::Legal},
    {7, QPageSize::Executive},  {8, QPageSize::A3},        {9, QPageSize::A4},       {11, QPageSize::A5},
    {12, QPageSize::B4},        {13, QPageSize::B5},       {14, QPageSize::Folio},   {20, QPageSize::Envelope10},
    {27, QPageSize::EnvelopeDL}, {28, QPageSize::EnvelopeC5}, {34, QPageSize::EnvelopeB5}, {70, QPageSize::A6},
};

// The paper bins stored in templates (the platform's bin numbers) and Qt's sources.
struct BinCode {
  int code;
  QPrinter::PaperSource source;
};
constexpr BinCode kBinCodes[] = {
    {1, QPrinter::OnlyOne},          {2, QPrinter::Lower},        {3, QPrinter::Middle},
    {4, QPrinter::Manual},           {5, QPrinter::Envelope},     {6, QPrinter::EnvelopeManual},
    {7, QPrinter::Auto},             {8, QPrinter::Tractor},      {9, QPrinter::SmallFormat},
    {10, QPrinter::LargeFormat},     {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource},
};

// Platform printer resolution of the PDF output: 600 dots per inch, 2.4 twips per pixel.
constexpr int kPdfResolution = 600;

// An empty printer means "build at next use"; an empty path means no PDF file was chosen.
struct PrinterHolder {
  std::unique_ptr<QPrinter> printer;
  QString pdfPath;
};

PrinterHolder& Holder() {
  static PrinterHolder holder;
  return holder;
}

bool HasSystemPrinter() { return !QPrinterInfo::defaultPrinter().isNull(); }

// The choice between PDF and system printer is made only while building. A default printer added
// later goes unnoticed until SetPdfOutput clears the holder.
QPrinter& Make() {
  PrinterHolder& h = Holder();
  if (!h.printer) {
    if (!h.pdfPath.isEmpty() || !HasSystemPrinter()) {
      h.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      h.printer->setOutputFormat(QPrinter::PdfFormat);
      h.printer->setResolution(kPdfResolution);
      if (!h.pdfPath.isEmpty()) h.printer->setOutputFileName(h.pdfPath);
    } else {
      h.printer = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    }
    h.printer->setFullPage(false);
    h.printer->setPageSize(QPageSize(QPageSize::A4));
    h.printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
  return *h.printer;
}

}  // namespace printer_setup_detail

using namespace printer_setup_detail;

// The reference is good only until the next SetPdfOutput, which destroys the printer.
QPrinter& LayoutPrinter() { return Make(); }

// Paper, copies and other settings applied earlier go with the old printer, so apply them again
// afterwards. An empty path returns to the system printer if there is one.
void SetPdfOutput(const QString& path) {
  Holder().printer.reset();
  Holder().pdfPath = path;
}

// Refuses a path that an open database is using, since printing would overwrite that file. The
// previous target then stays in force.
bool SetChosenPdfOutput(const QString& path) {
  const std::string native = QFile::encodeName(path).toStdString();
  if (IsInUseByOpenDatabase(native)) {
    ShowMessageBox(QString::fromStdString(OpenDatabaseTargetMessage(native)), kMbWarning);
    return false;
  }
  SetPdfOutput(path);
  return true;
}

// False also when PDF is used merely because no system printer exists; ApplyPrinterProps therefore
// checks the output format too.
bool PdfOutputSet() { return !Holder().pdfPath.isEmpty(); }

bool IsPrinterReady() {
  QPrinter& p = Make();
  return p.isValid() && p.resolution() > 0;
}

QPageSize::PageSizeId PaperSizeOfCode(int code) {
  for (const PaperCode& c : kPaperCodes)
    if (c.code == code) return c.id;
  // An unlisted code falls back to A4, matching the 9 that PaperCodeOfSize gives for an unlisted
  // size.
  return QPageSize::A4;
}

int PaperCodeOfSize(QPageSize::PageSizeId id) {
  for (const PaperCode& c : kPaperCodes)
    if (c.id == id) return c.code;
  return 9;
}

int PaperSourceOfCode(int code) {
  for (const BinCode& c : kBinCodes)
    if (c.code == code) return c.source;
  // The "no such bin" value has to be negative because 0 is a real Qt source: code 1, OnlyOne, has
  // that value.
  return -1;
}

int BinCodeOfSource(int source) {
  for (const BinCode& c : kBinCodes)
    if (c.source == source) return c.code;
  return 7;
}

// Returns the current name when nothing is wanted and an empty string when nothing matches. With
// "Office Las" wanted, an installed "Office Laser 2" is chosen, ignoring case.
QString MatchPrinterName(const QStringList& installed, const QString& current, const QString& wanted) {
  if (wanted.isEmpty()) return current;
  if (current.compare(wanted, Qt::CaseInsensitive) == 0) return current;
  // A stored name may be cut short (older files keep 31 characters of it): it names the
  // first installed printer whose name begins with it.
  for (const QString& name : installed)
    if (name.left(wanted.size()).compare(wanted, Qt::CaseInsensitive) == 0) return name;
  return QString();
}

// Leaves the properties untouched when no printer is ready. The numbers mirror those read by
// ApplyPrinterProps, but an automatic duplex mode is stored as 2 and so comes back as long side.
void CopyPrinterSettings(std::string& props) {
  if (!IsPrinterReady()) return;
  QPrinter& p = Make();
  ParSet(props, "prn_name", p.printerName().toStdString());
  ParSet(props, "prn_orient", p.pageLayout().orientation() == QPageLayout::Landscape ? "2" : "1");
  ParSet(props, "prn_copies", std::to_string(std::max(p.copyCount(), 1)));
  ParSet(props, "prn_duplex", p.duplex() == QPrinter::DuplexNone ? "1" : p.duplex() == QPrinter::DuplexShortSide ? "3" : "2");
  ParSet(props, "prn_color", p.colorMode() == QPrinter::GrayScale ? "1" : "2");
  ParSet(props, "prn_quality", std::to_string(p.resolution()));
  ParSet(props, "prn_size", std::to_string(PaperCodeOfSize(p.pageLayout().pageSize().id())));
  ParSet(props, "prn_source", std::to_string(BinCodeOfSource(p.paperSource())));
}

// Values that are missing or out of range leave the printer's present setting alone. The printer
// is chosen first because the supported resolutions checked below are those of the chosen one.
void ApplyPrinterProps(const std::string& props) {
  QPrinter& p = Make();
  const std::string name = ParGet(props, "prn_name");
  const bool native = !PdfOutputSet() && p.outputFormat() == QPrinter::NativeFormat;
  if (!name.empty() && native) {
    const QString chosen =
        MatchPrinterName(QPrinterInfo::availablePrinterNames(), p.printerName(), QString::fromStdString(name));
    // An empty name must not reach setPrinterName, as Qt would switch to PDF output.
    if (!chosen.isEmpty() && chosen != p.printerName()) p.setPrinterName(chosen);
  }
  const std::string size = ParGet(props, "prn_size");
  // The test for an empty value matters: without it a template with no stored size would be forced
  // to A4.
  if (!size.empty()) p.setPageSize(QPageSize(PaperSizeOfCode(ParGetNum(props, "prn_size"))));
  const int orient = ParGetNum(props, "prn_orient");
  if (orient == 1 || orient == 2) p.setPageOrientation(orient == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  const int copies = ParGetNum(props, "prn_copies");
  if (copies >= 1 && copies <= 999) p.setCopyCount(copies);
  const int duplex = ParGetNum(props, "prn_duplex");
  if (duplex >= 1 && duplex <= 3)
    p.setDuplex(duplex == 1 ? QPrinter::DuplexNone : duplex == 2 ? QPrinter::DuplexLongSide : QPrinter::DuplexShortSide);
  const int colour = ParGetNum(props, "prn_color");
  if (colour == 1 || colour == 2) p.setColorMode(colour == 1 ? QPrinter::GrayScale : QPrinter::Color);
  // Print quality in dots per inch, where the printer offers it; the PDF output keeps the
  // resolution its pages are measured in.
  const int quality = ParGetNum(props, "prn_quality");
  if (native && quality > 0 && QPrinterInfo(p).supportedResolutions().contains(quality)) p.setResolution(quality);
  const int source = PaperSourceOfCode(ParGetNum(props, "prn_source"));
  if (source >= 0) p.setPaperSource(static_cast<QPrinter::PaperSource>(source));
  // Repeated here because the printer, paper and orientation may have changed the page layout
  // above.
  p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// A point is 20 twips, so upright A4, 595 points wide, gives 11900. The full sheet is measured in
// its current orientation, so landscape swaps width and height.
int32_t PrinterPageWidthTwips() {
  return RoundEven(Make().pageLayout().fullRectPoints().width() * 20.0);
}
int32_t PrinterPageHeightTwips() {
  return RoundEven(Make().pageLayout().fullRectPoints().height() * 20.0);
}
// At 600 dots per inch this gives 1440 / 600 = 2.4; the fallback of 15 corresponds to 96 dots per
// inch and avoids a division by zero.
double PrinterTwipsPerPixelX() {
  const int dpi = Make().logicalDpiX();
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}
double PrinterTwipsPerPixelY() {
  const int dpi = Make().logicalDpiY();
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}
// Distance from the sheet's left edge to the paintable area: 12 points give 240 twips, and 0 means
// printing starts at the edge.
int32_t PrinterOffsetXTwips() {
  QPrinter& p = Make();
  return RoundEven((p.pageLayout().paintRectPoints().left() - p.pageLayout().fullRectPoints().left()) * 20.0);
}
int32_t PrinterOffsetYTwips() {
  QPrinter& p = Make();
  return RoundEven((p.pageLayout().paintRectPoints().top() - p.pageLayout().fullRectPoints().top()) * 20.0);
}
QString PrinterDeviceName() {
  QPrinter& p = Make();
  if (p.outputFormat() == QPrinter::PdfFormat) return p.outputFileName().isEmpty() ? QStringLiteral("PDF") : p.outputFileName();
  return p.printerName();
}

}  // namespace qen
