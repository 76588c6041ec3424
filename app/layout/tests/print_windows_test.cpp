// The print and preview dialog and the result windows, driven as a user would: scopes,
// templates, input texts, zoom, printing to a PDF file; reports, summaries, titles and
// the quick print. Pictures of the windows go to the test-out folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/core/status_bar.h"
#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/database_file_bytes.h"
#include "app/layout/print_document.h"
#include "app/layout/printer_form.h"
#include "app/layout/printer_setup.h"
#include "platform/ui/units.h"
#include "app/layout/sample_template.h"
#include "app/layout/slide_form.h"
#include "app/layout/tests/layout_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/codepage/codepage.h"
#include "plotvane/chart_props.h"

namespace qen::test {
namespace {

class Lines : public LogHost {
 public:
  void AddLine(const QString& text, const QString& kind) override { lines << kind + ": " + text; }
  bool IsShown() const override { return false; }
  void Show() override {}
  QStringList lines;
};

class PrintWindowsTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    LHosts().currentFolderRecords = [] {
      RootRecord folder;
      Eng().neReadRoot(kTopFolderId, folder);
      return folder.recordIds;
    };
    SetPdfOutput(QString::fromStdString(Path("dialog.pdf")));
  }
  void TearDown() override {
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_EQ(answers_.Unanswered(), 0);
    LayoutTest::TearDown();
  }
  static void Save(QWidget& w, const QString& name) {
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(ui::test::outputFolder() + "/" + name + ".png");
  }
  PrinterForm& StartDialog(const std::string& scope, int32_t templateId) {
    PrinterForm& f = PrinterForm::Instance();
    f.resize(1100, 750);
    f.WhereTag = QString::fromStdString(scope);
    f.TmpTag = QString::number(templateId);
    f.PrintTag = "0";
    f.Start();
    return f;
  }
  platform::dialogs::ScriptedAnswers answers_;
};

TEST_F(PrintWindowsTest, TheDialogPreparesPreviewsAndPrintsTheChosenTemplate) {
  for (int i = 0; i < 30; ++i) AddFruit("Fruit" + std::to_string(i), std::to_string(i), i < 15 ? "Early" : "Late");
  const int other = CreateListTemplate(kFruitForm, "Other", 0, kFruitAmount);
  const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  LayoutElement& input = Add(AreaOf(t, kSlotTitle), kLayoutSpecial, 4000, 700, 3000, 300,
                             {{kSpecialKindKey, "0"}, {"specname", "Printed for"}, {"spectext", "nobody"}});
  (void)input;
  ParSet(TemplateProps(other), "prn_copies", "4");
  const int32_t wanted = Eng().LayoutTemplates[static_cast<size_t>(t)].id;

  PrinterForm& f = StartDialog("2", wanted);
  EXPECT_EQ(ParGet(TemplateProps(other), "prn_copies"), "1");  // every start resets the copies
  ASSERT_EQ(f.TmpCombo->ListCount(), 2);
  EXPECT_EQ(f.TmpCombo->currentText(), "Fruit list");
  EXPECT_TRUE(f.PrintButt0->isEnabled());
  EXPECT_FALSE(f.PWPic->isVisible());
  EXPECT_GE(Rs().PrintPageCount, 2);
  EXPECT_EQ(f.PageLab->Caption(), QString("1/%1").arg(Rs().PrintPageCount));
  EXPECT_FALSE(f.PageButt1->isEnabled());
  EXPECT_TRUE(f.PageButt4->isEnabled());
  EXPECT_TRUE(f.GroupButt->isEnabled());
  // The chosen scope fits the box's text field ("All records of the folder" was cut).
  QStyleOptionComboBox option;
  option.initFrom(f.WhereCombo);
  const int room =
      f.WhereCombo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, f.WhereCombo).width();
  EXPECT_EQ(f.WhereCombo->currentText(), "All records of the folder");
  EXPECT_LE(QFontMetrics(f.WhereCombo->font()).horizontalAdvance(f.WhereCombo->currentText()), room);
  Save(f, "PrinterForm");
  // The printer's name stands on a strip whose outer rows at top and bottom are 15, 10 and
  // 5 lighter than the window, the fourth the window's own colour.
  const QImage strip = f.prnInfoPic->pixmap().toImage();
  ASSERT_GE(strip.height(), 8);
  const QColor panel = f.palette().color(QPalette::Window);
  const auto shade = [&](int by) {
    return QColor(std::min(255, panel.red() + by), std::min(255, panel.green() + by), std::min(255, panel.blue() + by));
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(strip.pixelColor(0, i), shade((3 - i) * 5)) << "row " << i;
    EXPECT_EQ(strip.pixelColor(0, strip.height() - 1 - i), shade((3 - i) * 5)) << "row " << i << " from the bottom";
  }
  // It opens at its own size over the program (smaller where the screen is, and there the
  // zoom buttons make room for the groups button); given room, its zoom buttons are at theirs.
  EXPECT_FALSE(f.isMaximized());
  f.resize(1100, f.height());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.ScPlusButt->width(), ui::twipsToPixelsX(1215));
  EXPECT_EQ(f.ScMinusButt->width(), ui::twipsToPixelsX(1215));

  // The input text goes into the stored template at once; the update redraws the page.
  ASSERT_GE(f.addText.size(), 1u);
  EXPECT_EQ(f.addLab[0]->Caption(), "Printed for:");
  EXPECT_EQ(f.addText[0]->Text(), "nobody");
  f.addText[0]->setTextValue("the shop");
  EXPECT_EQ(ParGet(AreaOf(t, kSlotTitle).elements[static_cast<size_t>(ElementsInUse(AreaOf(t, kSlotTitle)) - 1)].props,
                   "spectext"),
            "the shop");
  const int pages = Rs().PrintPageCount;
  f.addUpdateButt->click();
  EXPECT_EQ(Rs().PrintPageCount, pages);

  f.PageButt4->click();
  EXPECT_EQ(f.PageLab->Caption(), QString("%1/%1").arg(pages));
  EXPECT_FALSE(f.PageButt3->isEnabled());
  f.ZoomStep = 3;
  f.ScPlusButt->click();
  EXPECT_EQ(f.ZoomStep, 4);
  EXPECT_FALSE(f.ScPlusButt->isEnabled());
  EXPECT_EQ(f.PageImage->width(), f.PagePic.width());
  Save(f, "PrinterForm_zoomed");
  for (int i = 0; i < 4; ++i) f.ScMinusButt->click();
  EXPECT_EQ(f.ZoomStep, 0);
  EXPECT_FALSE(f.ScMinusButt->isEnabled());
  f.ZoomStep = 2;

  // Groups only: the record lines are left out, so the job gets shorter.
  f.GroupButt->click();
  EXPECT_TRUE(Rs().PrintGroupsOnly);
  EXPECT_LT(Rs().PrintPageCount, pages);
  f.GroupButt->click();

  f.PrintOpt[0]->setValue(true);
  ASSERT_TRUE(f.PrintRun());
  EXPECT_EQ(f.PageLab->Caption(), QString("1/%1").arg(pages));  // the page shown before
  EXPECT_TRUE(StatusBar().StatusText.contains(QString::fromStdString(Path("dialog.pdf"))))  // where the pages went
      << StatusBar().StatusText.toStdString();
  const QString text = RunTool(Tool("pdftotext"), {QString::fromStdString(Path("dialog.pdf")), "-"});
  EXPECT_TRUE(text.contains("the shop"));
  EXPECT_TRUE(text.contains("Fruit29"));
  f.hide();
}

// A chart kept without settings (as older files keep it) prints with the chart defaults. The
// print dialog's chart that drew another template's chart before must not lend it that
// chart's settings: here a pie without axes, where the defaults draw a line chart on axes
// named "Horizontal" and "Vertical".
TEST_F(PrintWindowsTest, AChartWithoutSettingsPrintsTheDefaultsNotTheChartPrintedBefore) {
  for (int i = 0; i < 6; ++i) AddFruit("Fruit" + std::to_string(i), std::to_string(i + 1), i < 3 ? "Early" : "Late");
  const int pie = CreateListTemplate(kFruitForm, "Pie list", kFruitGroup, kFruitAmount);
  for (LayoutElement& el : AreaOf(pie, kSlotSummary).elements)
    if (el.kind == kLayoutChart) {
      QString settings = platform::codepage::Q(el.formula);
      plotvane::PicParSet(settings, QStringLiteral("type"), QStringLiteral("pie"));
      el.formula = platform::codepage::B(settings);
    }
  const int plain = CreateTemplateForForm(kFruitForm, "Plain");
  Add(AreaOf(plain, kSlotRecords), kLayoutData, 0, 0, 3000, 300, {{"field", std::to_string(kFruitName)}});
  LayoutArea& summary = AreaOf(plain, kSlotSummary);
  summary.height = 4500;
  Add(summary, kLayoutChart, 0, 200, 8000, 4000,
      {{"chart_arg", std::to_string(kFruitGroup)}, {"chart_val0", std::to_string(kFruitAmount)}})
      .formula.clear();

  PrinterForm& f = StartDialog("2", Eng().LayoutTemplates[static_cast<size_t>(pie)].id);
  ASSERT_EQ(f.TmpCombo->currentText(), "Pie list");
  const int chosen = f.TmpCombo->findText("Plain");
  ASSERT_GE(chosen, 0);
  f.TmpCombo->setListIndex(chosen);
  ASSERT_EQ(f.TmpCombo->currentText(), "Plain");
  f.PageButt4->click();
  Save(f, "PrinterForm_chart_without_settings");
  f.PrintOpt[0]->setValue(true);
  ASSERT_TRUE(f.PrintRun());
  const QString text = RunTool(Tool("pdftotext"), {QString::fromStdString(Path("dialog.pdf")), "-"});
  EXPECT_TRUE(text.contains("Horizontal") && text.contains("Vertical")) << text.toStdString();
  f.hide();
}

// A PDF named like the open database file (or its redo log) would replace the file the
// store writes: the choice is refused with the reason and nothing is printed.
TEST_F(PrintWindowsTest, PagesAreNeverPrintedOverTheOpenDatabaseFile) {
  AddFruit("Apple", "3", "Early");
  const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  Eng().HeadData.filePath = path_;
  SetPdfOutput(QString());  // PDF output without a file: the user is asked for one
  const auto bytes = [this] {
    QFile f(QString::fromStdString(path_));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes();
  ASSERT_FALSE(before.isEmpty());
  PrinterForm& f = StartDialog("2", Eng().LayoutTemplates[static_cast<size_t>(t)].id);
  f.PrintOpt[0]->setValue(true);
  for (const std::string& chosen : {path_, path_ + "-redo"}) {
    SCOPED_TRACE(chosen);
    answers_.Add(platform::dialogs::Answer::Text(QString::fromStdString(chosen)));
    answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    f.PrintButt0->click();
    ASSERT_FALSE(answers_.Log().empty());
    EXPECT_EQ(answers_.Log().back().text.toStdString(), OpenDatabaseTargetMessage(chosen));
    EXPECT_TRUE(bytes() == before) << "the database file was written over";
    EXPECT_FALSE(PdfOutputSet()) << "the next print asks again";
  }
  f.hide();
}

// Every record scope shows whole in its box, in the window's own font (none is shrunk or
// cut, "Records of the second results list" the longest); the preview side starts right
// of the widened column.
TEST_F(PrintWindowsTest, EveryRecordScopeShowsWholeInItsBox) {
  AddFruit("Apple", "3", "Early");
  const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  PrinterForm& f = StartDialog("2", Eng().LayoutTemplates[static_cast<size_t>(t)].id);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ui::ComboBox& box = *f.WhereCombo;
  ASSERT_EQ(box.count(), 7);
  const QFont normal = QApplication::font(&box);
  for (int i = 0; i < box.count(); ++i) {
    SCOPED_TRACE(box.itemText(i).toStdString());
    box.setCurrentIndex(i);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.font().pointSizeF(), normal.pointSizeF()) << "the scope is shown in a smaller font";
    QStyleOptionComboBox option;
    option.initFrom(&box);
    // The style draws the chosen text one pixel in from each side of the text field.
    const int room = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width() - 2;
    EXPECT_LE(QFontMetrics(box.font()).horizontalAdvance(box.currentText()), room);
    if (i == 6) Save(f, "PrinterForm_second_results_list");
  }
  const QPoint boxRight = box.mapTo(&f, QPoint(box.width(), 0));
  EXPECT_LT(boxRight.x(), f.BackPic->x()) << "the preview lies over the box";
  EXPECT_LT(boxRight.x(), f.Frame4->x()) << "the page buttons lie over the box";
  EXPECT_LT(f.ScMinusButt->geometry().right(), f.GroupButt->x()) << "the groups button lies over the zoom buttons";
}

// On a screen 800 pixels wide, the dialog as wide as the screen: every button of the page
// bar lies inside the window and shows its caption whole, with either caption of the
// groups button; the record scopes' column keeps its width beside it.
TEST_F(PrintWindowsTest, ThePageBarFitsADialogAsWideAsASmallScreen) {
  for (int i = 0; i < 4; ++i) AddFruit("Fruit" + std::to_string(i), std::to_string(i + 1), i < 2 ? "Early" : "Late");
  const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  PrinterForm& f = StartDialog("2", Eng().LayoutTemplates[static_cast<size_t>(t)].id);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.resize(800, 600);
  QCoreApplication::processEvents();
  EXPECT_LE(f.width(), 800) << "the dialog is wider than the screen";
  ASSERT_TRUE(f.GroupButt->isEnabled());
  const QRect window = f.rect();
  for (const char* caption : {"Groups only", "All lines"}) {
    SCOPED_TRACE(caption);
    ASSERT_EQ(f.GroupButt->text(), QString::fromLatin1(caption));
    for (ui::CommandButton* b : {f.PageButt1, f.PageButt2, f.PageButt3, f.PageButt4, f.ScPlusButt, f.ScMinusButt, f.GroupButt}) {
      SCOPED_TRACE(b->objectName().toStdString());
      const QRect at(b->mapTo(&f, QPoint(0, 0)), b->size());
      EXPECT_TRUE(window.contains(at)) << "runs past the window's edge: " << at.right() << " of " << window.right();
      const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
      EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 2 * margin, b->width()) << "the caption is cut";
    }
    EXPECT_LT(f.ScPlusButt->geometry().right(), f.ScMinusButt->x());
    EXPECT_LT(f.ScMinusButt->geometry().right(), f.GroupButt->x()) << "the groups button lies over the zoom buttons";
    const QPoint boxRight = f.WhereCombo->mapTo(&f, QPoint(f.WhereCombo->width(), 0));
    EXPECT_LT(boxRight.x(), f.Frame4->x()) << "the page buttons lie over the record scopes";
    Save(f, QStringLiteral("PrinterForm_800_%1").arg(QString::fromLatin1(caption).section(' ', 0, 0)));
    f.GroupButt->click();
    QCoreApplication::processEvents();
  }
  f.hide();
}

TEST_F(PrintWindowsTest, DefaultTemplatesNoRecordsAndPrintAtOnce) {
  AddFruit("Apple", "1", "A");
  const int first = CreateListTemplate(kFruitForm, "First", 0, 0);
  const int second = CreateListTemplate(kFruitForm, "Second", 0, 0);
  ParSet(TemplateProps(first), "use_by_default", "1");
  ParSet(TemplateProps(second), "use_by_default", "1");
  PrinterForm& f = StartDialog("2", -1);
  EXPECT_EQ(f.TmpCombo->currentText(), "First");
  StartDialog("2", Eng().LayoutTemplates[static_cast<size_t>(second)].id);
  EXPECT_EQ(f.TmpCombo->currentText(), "Second");

  // The selection panel stays hidden for exactly one start.
  f.HideSelection = true;
  StartDialog("2", -1);
  EXPECT_TRUE(f.Frame1->isHidden());
  EXPECT_EQ(f.Frame2->y(), 0);
  StartDialog("2", -1);
  EXPECT_FALSE(f.Frame1->isHidden());
  EXPECT_EQ(f.Frame2->y(), 1800 / 15);

  // A scope number past the list selects the query results; none here: no records.
  StartDialog("12", -1);
  EXPECT_EQ(f.WhereCombo->ListIndex(), 3);
  EXPECT_TRUE(f.AlertLab->isVisibleTo(f.BackPic));
  EXPECT_EQ(f.AlertLab->Caption(), txtGet(1515, 0));
  EXPECT_FALSE(f.PrintButt0->isEnabled());
  EXPECT_EQ(f.PageLab->Caption(), "-");
  Save(f, "PrinterForm_no_records");

  // Printing at once with nothing to print says so and prints nothing.
  Lines log;
  SetLogHost(&log);
  f.WhereTag = "1";
  f.TmpTag = "-1";
  f.PrintTag = "1";
  Pj().PrintCurrentRecord = -1;
  f.Start();
  SetLogHost(nullptr);
  EXPECT_EQ(log.lines.size(), 1);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("dialog.pdf"))));
  f.hide();
}

// The printer's name over the print buttons leads to the printer settings as the printer
// button does: what the user sets there is kept with the template shown.
TEST_F(PrintWindowsTest, ClickingThePrinterNameOpensThePrinterSettingsOfTheTemplate) {
  AddFruit("Apple", "1", "A");
  CreateListTemplate(kFruitForm, "First", 0, 0);
  const int shown = CreateListTemplate(kFruitForm, "Second", 0, 0);
  int asked = 0;
  LHosts().printerDialogToProps = [&asked](std::string& props) {
    ++asked;
    ParSet(props, "prn_copies", "3");  // the user's answer in the printer dialog
  };
  PrinterForm& f = StartDialog("2", Eng().LayoutTemplates[static_cast<size_t>(shown)].id);
  f.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(f.prnInfoPic->isVisible());
  QTest::mouseClick(f.prnInfoPic, Qt::LeftButton, Qt::NoModifier, f.prnInfoPic->rect().center());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ParGet(TemplateProps(shown), "prn_copies"), "3");
  EXPECT_TRUE(f.PrintButt0->isEnabled());  // the job is prepared again, ready to print
  f.PrinterButt->click();
  EXPECT_EQ(asked, 2);
  f.hide();
}

TEST_F(PrintWindowsTest, ReportAndSummaryWindows) {
  for (int i = 0; i < 60; ++i) AddFruit("Fruit" + std::to_string(i), std::to_string(i % 7), "G");
  const int t = CreateListTemplate(kFruitForm, "Report", 0, kFruitAmount);
  const int32_t id = Eng().LayoutTemplates[static_cast<size_t>(t)].id;
  QHosts().currentFolder = [] { return kTopFolderId; };
  Eng().RootNow.name = "Top";
  ASSERT_TRUE(OpenReportWindow(id, "rep", "2", false, nullptr));
  ASSERT_EQ(ResultWindowCount(), 1);
  SlideForm* report = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = dynamic_cast<SlideForm*>(w); s && s->isVisible()) report = s;
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->ResultKind, "report");
  EXPECT_EQ(report->windowTitle(), "Top");
  EXPECT_EQ(report->ResultRecordCount, 60);
  // The whole report is in its picture; the window scrolls it.
  EXPECT_GT(report->OutPic->height() * 15, report->ContentHeight() - 30);
  EXPECT_GT(report->ContentHeight(), 60 * 300);
  Save(*report, "SlideForm");

  ASSERT_TRUE(report->QuickPrint());
  {
    const QString pdftotext = Tool("pdftotext");
    const QString text = RunTool(pdftotext, {QString::fromStdString(Path("dialog.pdf")), "-"});
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(text.contains(QString("Fruit%1\n").arg(i))) << i;
    // One continuous result, broken into pages where the next area does not fit.
    const QString info = RunTool(Tool("pdfinfo"), {QString::fromStdString(Path("dialog.pdf"))});
    const int at = info.indexOf("Pages:");
    ASSERT_GE(at, 0);
    EXPECT_GE(info.mid(at + 6).trimmed().section('\n', 0, 0).toInt(), 3);
  }

  // Kinds: only a text beginning with "rep" gives a report. The query results hold
  // the folder's records here.
  LHosts().resultListRecords = [](int list, bool) {
    RootRecord folder;
    Eng().neReadRoot(kTopFolderId, folder);
    return list == 1 ? folder.recordIds.Ids() : std::vector<int32_t>{};
  };
  ASSERT_TRUE(OpenReportWindow(id, "Report", "4", false, nullptr));
  SlideForm* summary = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = dynamic_cast<SlideForm*>(w); s && s != report && s->isVisible()) summary = s;
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->ResultKind, "summary");
  EXPECT_EQ(summary->windowTitle(), "Query Results");
  EXPECT_EQ(summary->ResultRecordCount, 60);
  Save(*summary, "SlideForm_summary");
  EXPECT_EQ(ResultWindowCount(), 2);

  // A template that no longer exists: the message, no window.
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(OpenReportWindow(9999, "rep", "2", false, nullptr));
  EXPECT_EQ(ResultWindowCount(), 2);
  CloseResultWindows();
  EXPECT_EQ(ResultWindowCount(), 0);
}

// No print dialog was made in this run yet: the result window's measuring of its records
// shows its progress in the main window's wait bar, which it closes when done.
TEST_F(PrintWindowsTest, AResultWindowOpenedBeforeThePrintDialogShowsItsProgressInTheWaitBar) {
  for (int i = 0; i < 20; ++i) AddFruit("Fruit" + std::to_string(i), std::to_string(i), "G");
  const int t = CreateListTemplate(kFruitForm, "Report", 0, kFruitAmount);
  QHosts().currentFolder = [] { return kTopFolderId; };
  std::vector<std::pair<int32_t, std::string>> shown;
  const auto kept = Hosts().setProgress;
  Hosts().setProgress = [&shown](int32_t value, const std::string& text) { shown.emplace_back(value, text); };
  ASSERT_TRUE(OpenReportWindow(Eng().LayoutTemplates[static_cast<size_t>(t)].id, "rep", "2", false, nullptr));
  Hosts().setProgress = kept;
  CloseResultWindows();
  const auto measuring = std::find_if(shown.begin(), shown.end(), [](const auto& s) { return s.first >= 50 && s.first < 100; });
  ASSERT_NE(measuring, shown.end());
  EXPECT_EQ(measuring->second, txtGetBytes(2701));
  EXPECT_GE(shown.back().first, 100);
}

}  // namespace
}  // namespace qen::test
