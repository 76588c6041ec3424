// Whole print runs into PDF files, read back with poppler's tools: texts of values,
// totals, page numbers and group headers; pixels of pictures and figures. The pages are
// also left as pictures in the test-out folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "app/layout/print_document.h"
#include "app/layout/sample_template.h"
#include "app/layout/tests/layout_fixture.h"
#include "plotvane/chart_control.h"

namespace qen::test {
namespace {

class PdfPrintTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    pdftotext_ = Tool("pdftotext");
    pdftoppm_ = Tool("pdftoppm");
    ASSERT_FALSE(pdftotext_.isEmpty() || pdftoppm_.isEmpty()) << "scripts/install-deps.sh installs poppler-utils";
  }
  QString Print(const std::string& templateName, const std::string& file) {
    const QString pdf = QString::fromStdString(Path(file));
    std::string error;
    EXPECT_TRUE(PrintTemplateToPdf(templateName, kTopFolderId, pdf, error)) << error;
    return pdf;
  }
  QString Text(const QString& pdf, int page = 0, bool layout = false) {
    QStringList args;
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    if (layout) args << "-layout";
    args << pdf << "-";
    return RunTool(pdftotext_, args);
  }
  // Page n (from 1) at 48 dots per inch (30 twips a pixel), also kept as a gallery picture.
  QImage Page(const QString& pdf, int page, const QString& galleryName) {
    const QString base = QString::fromStdString(Path("page"));
    RunTool(pdftoppm_, {"-r", "48", "-png", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", pdf, base});
    QImage image(base + ".png");
    if (!galleryName.isEmpty()) image.save(ui::test::outputFolder() + "/" + galleryName + ".png");
    return image;
  }
  static int Count(const QString& text, const QString& what) { return text.count(what); }
  QString pdftotext_, pdftoppm_;
};

TEST_F(PdfPrintTest, AListWithGroupsTotalsPicturesAndAChart) {
  const std::string photo = StoreFile(PictureBytes(QColor(0, 160, 0), 60, 40), "green.bmp");
  const std::string broken = StoreFile(QByteArray("not a picture at all"), "broken.bmp");
  AddFruit("Apple", "3.5", "GroupAlpha", photo);
  AddFruit("Banana", "2", "GroupAlpha", broken);
  AddFruit("Cherry", "10", "GroupBeta");
  AddFruit("Damson", "4", "GroupBeta");
  AddFruit("Elder", "1", "GroupGamma");
  AddFruit("Secret", "1000", "GroupGamma", "", HiddenKeys());
  LogInViewer();
  CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  const QString pdf = Print("Fruit list", "fruit.pdf");
  EXPECT_EQ(Pj().PrintRecordTotal, 5);
  const QString text = Text(pdf);
  for (const char* v : {"Apple", "Banana", "Cherry", "Damson", "Elder"}) EXPECT_EQ(Count(text, v), 1) << v;
  // A group's name heads the group, before its records; it may also name its bar in the
  // summary's chart (where crowded names are thinned out).
  for (const char* v : {"GroupAlpha", "GroupBeta", "GroupGamma"}) {
    EXPECT_GE(Count(text, v), 1) << v;
    EXPECT_LE(Count(text, v), 2) << v;
  }
  EXPECT_LT(text.indexOf("GroupAlpha"), text.indexOf("Apple"));
  EXPECT_LT(text.indexOf("Banana"), text.indexOf("GroupBeta"));
  EXPECT_LT(text.indexOf("GroupBeta"), text.indexOf("Cherry"));
  EXPECT_LT(text.indexOf("Damson"), text.indexOf("GroupGamma"));
  EXPECT_FALSE(text.contains("Secret"));
  EXPECT_EQ(Count(text, "Group total:"), 3);
  EXPECT_TRUE(text.contains("5.5"));   // Apple + Banana
  EXPECT_TRUE(text.contains("14"));    // Cherry + Damson
  EXPECT_TRUE(text.contains("20.5"));  // all visible records
  EXPECT_TRUE(text.contains("1 of 1"));
  EXPECT_TRUE(text.contains("Records:"));
  // The chart was scaled for paper and is back at screen scale.
  EXPECT_EQ(plotvane::Xq_ChartCtl::PixelK(), 1.0);

  const QImage page = Page(pdf, 1, "LayoutPage_list");
  ASSERT_FALSE(page.isNull());
  // Apple's photo is green; Banana's cannot be read and leaves its place white (not Apple's).
  int green = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = page.width() / 2; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.green() > 120 && c.red() < 60 && c.blue() < 60) ++green;
    }
  EXPECT_GT(green, 100);
  EXPECT_LT(green, 2000);  // one picture, not two
}

TEST_F(PdfPrintTest, PageNumbersAndHeadersOnEveryPage) {
  for (int i = 0; i < 40; ++i) AddFruit("Fruit" + std::to_string(100 + i), std::to_string(i), "G");
  const int t = CreateListTemplate(kFruitForm, "Long list", 0, kFruitAmount);
  (void)t;
  const QString pdf = Print("Long list", "long.pdf");
  const int pages = Rs().PrintPageCount;
  ASSERT_GE(pages, 2);
  for (int p = 1; p <= pages; ++p) {
    const QString text = Text(pdf, p);
    EXPECT_TRUE(text.contains(QString("%1 of %2").arg(p).arg(pages))) << p;
    EXPECT_TRUE(text.contains("Long list")) << p;
    EXPECT_TRUE(text.contains("Amount")) << p;  // the records header
  }
  const QString all = Text(pdf);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Count(all, QString("Fruit%1").arg(100 + i)), 1) << i;
  EXPECT_TRUE(Text(pdf, pages).contains("780"));  // the grand total on the last page
  Page(pdf, 2, "LayoutPage_second");
}

TEST_F(PdfPrintTest, ColumnsFillRowByRowOrColumnByColumn) {
  for (int i = 1; i <= 6; ++i) AddFruit("R" + std::to_string(i), std::to_string(i), "G");
  const int t = CreateTemplateForForm(kFruitForm, "Grid");
  std::string& props = TemplateProps(t);
  ParSet(props, "col_n", "1");
  ParSet(props, "width", "8000");
  ParSet(props, "margin2", "1000");
  ParSet(props, "margin3", "1000");
  Add(AreaOf(t, 0), kLayoutData, 0, 0, 3000, 400, {{"field", std::to_string(kFruitName)}});
  // Three records a column: A4 is 16838 twips high; 14838 of body over records 4000 high.
  AreaOf(t, 0).elements[0].height = 4000;
  const auto rows = [&](const QString& pdf) {
    QStringList lines;
    for (const QString& l : Text(pdf, 1, true).split('\n')) {
      const QString s = l.simplified();
      if (s.startsWith('R')) lines << s;
    }
    return lines;
  };
  ParSet(props, "col_order", "1");
  EXPECT_EQ(rows(Print("Grid", "rows.pdf")), QStringList({"R1 R2", "R3 R4", "R5 R6"}));
  ParSet(props, "col_order", "0");
  EXPECT_EQ(rows(Print("Grid", "columns.pdf")), QStringList({"R1 R4", "R2 R5", "R3 R6"}));
}

TEST_F(PdfPrintTest, ANothingToPrintRunStillGivesOnePageWithItsFrame) {
  AddFruit("Stone", "1", "", "", "", 2);  // a record of another form only
  CreateListTemplate(kFruitForm, "Empty", 0, kFruitAmount);
  const QString pdf = Print("Empty", "empty.pdf");
  EXPECT_EQ(Pj().PrintRecordTotal, 0);
  EXPECT_EQ(Rs().PrintPageCount, 1);
  const QString text = Text(pdf);
  EXPECT_TRUE(text.contains("1 of 1"));
  EXPECT_FALSE(text.contains("Stone"));
}

TEST_F(PdfPrintTest, HeadlessPrintCommand) {
  AddFruit("Apple", "3.5", "A");
  AddFruit("Banana", "2", "B");
  CreateListTemplate(kFruitForm, "Cli", kFruitGroup, kFruitAmount);
  CreateListTemplate(kFruitForm, "Chambres \xE9t\xE9", kFruitGroup, kFruitAmount);  // in the database's page
  ASSERT_TRUE(Eng().neSaveHead());
  ASSERT_TRUE(Eng().neSaveAllFR());
  const std::string db = path_;
  Eng().CloseStoreFile();
  // Tests run in the output folder, beside the tools.
  const QString tool = QStringLiteral(QENDB_EXE);
  const QString pdf = QString::fromStdString(Path("cli.pdf"));
  QProcess p;
  p.start(tool, {"--program-folder", QString::fromStdString(SourceRoot()), "print", QString::fromStdString(db),
                 "--template", "Cli", "--pdf", pdf});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString text = Text(pdf);
  EXPECT_TRUE(text.contains("Apple"));
  EXPECT_TRUE(text.contains("5.5"));
  p.start(tool, {"--program-folder", QString::fromStdString(SourceRoot()), "print", QString::fromStdString(db),
                 "--template", "Nope", "--pdf", pdf});
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    FAIL() << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
  }
  EXPECT_EQ(p.exitCode(), 1);
  // A name typed at the terminal (UTF-8) finds the template the database holds in its page.
  QFile::remove(pdf);
  p.start(tool, {"--program-folder", QString::fromStdString(SourceRoot()), "print", QString::fromStdString(db),
                 "--template", QString::fromUtf8("Chambres \xC3\xA9t\xC3\xA9"), "--pdf", pdf});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(Text(pdf).contains("Banana"));
  p.start(tool, {"print", QString::fromStdString(db), "--template"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  Eng().OpenStoreFile(db);
}

TEST_F(PdfPrintTest, TheSampleDatabasePrintsItsGuestsByRoomType) {
  const QString tool = QStringLiteral(QENDB_EXE);
  const QString program = QString::fromStdString(SourceRoot());
  const QString db = QString::fromStdString(Path("sample.qen"));
  const auto run = [&](const QStringList& args) {
    QProcess p;
    p.start(tool, QStringList{"--program-folder", program} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  run({"create-sample", db});
  // The totals name their field, as the formula editor shows them to the user.
  const QString head = run({"dump", db, "head"});
  EXPECT_TRUE(head.contains("*math:grouptotal(|Nights|, |sum|)*")) << "the group total names its field";
  EXPECT_TRUE(head.contains("*math:printtotal(|Nights|, |sum|)*")) << "the grand total names its field";
  const QRegularExpression guests(R"(folder (\d+) parent \d+ state \d+ name "Guests")");
  const QRegularExpressionMatch folder = guests.match(run({"dump", db, "folders"}));
  ASSERT_TRUE(folder.hasMatch());
  const QString pdf = QString::fromStdString(Path("sample.pdf"));
  run({"print", db, "--template", "Guests by room type", "--folder", folder.captured(1), "--pdf", pdf});
  const QString text = Text(pdf);
  // Each room type heads one group, closed by its own total; the grand total follows.
  const QStringList lines = text.split('\n');
  // Four groups, each headed by its room type (which may also name a bar of the chart).
  for (const char* kind : {"Single", "Double", "Suite", "Family"}) {
    EXPECT_GE(lines.count(kind), 1) << kind;
    EXPECT_LE(lines.count(kind), 2) << kind;
  }
  EXPECT_EQ(Count(text, "Group total:"), 4);
  EXPECT_EQ(Count(text, "Total:"), 1);
  // Phone numbers are printed whole.
  EXPECT_TRUE(QRegularExpression(R"(\+351 21 \d{3} \d{4})").match(text).hasMatch());
  // The house's sign in the title: the sun's orange.
  const QImage page = Page(pdf, 1, "LayoutPage_sample");
  int sun = 0;
  for (int y = 0; y < page.height() / 4; ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 230 && c.green() > 160 && c.green() < 215 && c.blue() < 90) ++sun;
    }
  EXPECT_GT(sun, 20);
}

}  // namespace
}  // namespace qen::test
