#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "platform/os/lazy_print_support.h"
#include "platform/testing/loaded_libraries.h"

namespace {

// The test's application is never destroyed, as in the window tests: one ended by the exit
// handlers would end after the statics of the printing library loaded later. (The program's
// own application ends with main, before them.)
void App() {
  static int argc = 1;
  static char name[] = "platform_printsupport_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

// The text another reader finds in a PDF file.
std::string PdfText(const QString& path) {
  std::string text;
  const std::string command = "pdftotext -q '" + path.toStdString() + "' -";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

// Runs first in its own process: the library is not loaded until the first printer is made.
// Every member the program calls then reaches the library with its arguments and results
// intact: what is set reads back, texts and lists come back whole, and a page printed to a
// PDF file is read by another program.
TEST(LazyPrintSupport, IsLoadedByTheFirstPrinterAndPassesEveryCallOn) {
  App();
#ifndef QEN_SANITIZED_BUILD  // a sanitized build links the library from the start
  EXPECT_FALSE(qen::testing::LibraryLoaded("libQt6PrintSupport"));
#endif
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("Zoë page.pdf");
  {
    QPrinter printer(QPrinter::HighResolution);
    EXPECT_TRUE(qen::testing::LibraryLoaded("libQt6PrintSupport"));
    EXPECT_TRUE(platform::print_support::Loaded());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    printer.setColorMode(QPrinter::GrayScale);
    printer.setDuplex(QPrinter::DuplexLongSide);
    printer.setPaperSource(QPrinter::Manual);
    printer.setCopyCount(2);
    printer.setFullPage(true);
    EXPECT_TRUE(printer.isValid());
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), file);
    EXPECT_EQ(printer.resolution(), 300);
    EXPECT_EQ(printer.colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(printer.duplex(), QPrinter::DuplexNone) << "a PDF file is printed on one side";
    EXPECT_EQ(printer.paperSource(), QPrinter::Manual);
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_TRUE(printer.printerName().isEmpty()) << "a PDF file has no printer";
    // The page's size in pixels comes from the printer's own measure.
    EXPECT_GT(printer.width(), 1000);
    EXPECT_GT(printer.logicalDpiX(), 0);

    const QPrinterInfo described(printer);
    EXPECT_TRUE(described.isNull()) << "a PDF file is no installed printer";
    EXPECT_TRUE(described.supportedResolutions().isEmpty());
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty()) {
      EXPECT_TRUE(QPrinterInfo::defaultPrinter().isNull()) << "no printer, no default one";
    }
    QPrinter fromDescription(described, QPrinter::ScreenResolution);
    EXPECT_TRUE(fromDescription.isValid());
    {
      QPrintDialog dialog(&printer, nullptr);
      EXPECT_FALSE(dialog.isVisible());
    }

    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    painter.drawText(QPointF(200, 400), QStringLiteral("Room 12 booked"));
    EXPECT_TRUE(printer.newPage());
    painter.drawText(QPointF(200, 400), QStringLiteral("Room 14 free"));
    painter.end();
  }
  const std::string text = PdfText(file);
  EXPECT_NE(text.find("Room 12 booked"), std::string::npos);
  EXPECT_NE(text.find("\fRoom 14 free"), std::string::npos) << "on a page of its own";
}

}  // namespace
