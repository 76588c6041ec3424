// A chart of the house's guests made the way a user makes it: the sample database opened,
// a guest from a new town added through the Add menu, a pie chart put on the summary of
// the guest list in the layout editor with the chart wizard, and the list printed to a PDF
// file that pdftotext reads back.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QListWidget>
#include <QLineEdit>
#include <QRegularExpression>

#include "app/engine/database_file_bytes.h"
#include "app/layout/layout_tables.h"
#include "app/layouteditor/area_form.h"
#include "app/runforms/part_tabs.h"
#include "app/runforms/record_form.h"
#include "app/wizards/wizard_form.h"
#include "plotvane/chart_dialogs.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace chart_journey_test_detail {

class ChartJourney : public JourneyTest {
 protected:
  // Design > Edit print layouts: the summary of the guest list, the Chart button, and the
  // chart wizard: a pie of the nights by town. `withChart` works on the editor with the new
  // chart selected; then the editor is closed.
  void EditPrintLayoutsWithANewPie(const std::function<void(layouteditor::AreaForm&)>& withChart) {
    bool edited = false, chartMade = false;
    OnModal<layouteditor::AreaForm>([&](layouteditor::AreaForm& editor) {
      edited = true;
      editor.resize(1100, 720);
      editor.show();
      QCoreApplication::processEvents();
      auto* areaList = Find<QListWidget>(editor, QStringLiteral("ViewPicB"));
      ASSERT_NE(areaList, nullptr);
      QListWidgetItem* summary = nullptr;
      for (int i = 0; i < areaList->count(); ++i)
        if (areaList->item(i)->data(Qt::UserRole).toInt() == kSlotSummary) summary = areaList->item(i);
      ASSERT_NE(summary, nullptr);
      areaList->scrollToItem(summary);
      QTest::mouseClick(areaList->viewport(), Qt::LeftButton, Qt::NoModifier, areaList->visualItemRect(summary).center());
      OnModal<WizardForm>([&](WizardForm& w) {
        w.show();
        // The pie option, clicked on its round mark.
        ui::OptionButton& pie = *w.ChartTypeOpt[3];
        ASSERT_TRUE(pie.isVisible());
        QTest::mouseClick(&pie, Qt::LeftButton, Qt::NoModifier, QPoint(8, pie.height() / 2));
        ASSERT_TRUE(pie.isChecked());
        Press(*w.NextButt);
        ChooseEntry(*w.chartArgCombo, QStringLiteral("City"));
        ChooseEntry(*w.ChartValCombo[0], QStringLiteral("Nights"));
        Picture(w, QStringLiteral("WizardForm"), QStringLiteral("journey_pie_data"));
        chartMade = Press(*w.FinButt);
      });
      QAction* chart = editor.findChild<QAction*>(QStringLiteral("add_") + QString::number(kLayoutChart));
      ASSERT_NE(chart, nullptr);
      chart->trigger();
      withChart(editor);
      QTest::keyClick(&editor, Qt::Key_Escape);  // closes the editor as its close box does
    }, QDialog::Rejected);
    ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(4)")));
    ASSERT_TRUE(edited) << "Design > Edit print layouts opened no editor; shown: " << ShownSoFar().toStdString();
    ASSERT_TRUE(chartMade) << ShownSoFar().toStdString();
  }
};

TEST_F(ChartJourney, APieChartMadeWithTheWizardPrintsTheGuestsTownsAndALegendOfTheirShares) {
  const QString file = documents_ + QStringLiteral("Pension.qen");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Quenmain/example.qen"), file));
  Restart({file});
  ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();

  // A guest from a town with a letter beyond ASCII, typed into the record window.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnModal<runforms::RecordForm>([](runforms::RecordForm& w) {
    w.resize(760, 520);
    w.show();
    QCoreApplication::processEvents();
    if (QWidget* name = FieldIn(w.Host(), "Guest", "Name")) TypeInto(*name, QStringLiteral("Zo\u00EB M\u00FCller"));
    if (QWidget* city = FieldIn(w.Host(), "Guest", "City")) TypeInto(*city, QStringLiteral("Z\u00FCrich"));
    // The stay's fields are on the form's second part: its tab is clicked.
    auto* tabs = Find<ui::PictureBox>(w, QStringLiteral("FormsSwitch"));
    ASSERT_NE(tabs, nullptr);
    const int form = w.Host().FormFormIndex();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, QPoint(runforms::FormTabLeft(form, 1) + 5, 12));
    ASSERT_EQ(w.Host().FormFormPart(), 1) << "the tab of the stay shows no part";
    if (QWidget* nights = FieldIn(w.Host(), "Guest", "Nights")) TypeInto(*nights, QStringLiteral("12"));
    Click(w, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));

  // Design > Edit print layouts: the summary of the guest list, the Chart button, and the
  // chart wizard: a pie of the nights by town.
  bool legendOn = false;
  EditPrintLayoutsWithANewPie([&](layouteditor::AreaForm& editor) {
    // A new pie starts without its legend: the chart's settings button opens Chart Setup,
    // where the Legend page's "Draw Legend" is ticked.
    auto* settings = editor.findChild<QPushButton*>(QStringLiteral("ChartButt0"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible()) << "the new chart is not the selected element";
    OnModal<plotvane::OptForm>([&](plotvane::OptForm& setup) {
      setup.show();
      auto* tabs = setup.findChild<QTabBar*>(QStringLiteral("TabStrip1"));
      ASSERT_NE(tabs, nullptr);
      int legendTab = -1;
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Legend")) legendTab = i;
      ASSERT_GE(legendTab, 0);
      QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(legendTab).center());
      auto* draw = setup.findChild<QCheckBox*>(QStringLiteral("LegCheck(0)"));
      ASSERT_NE(draw, nullptr);
      ASSERT_TRUE(draw->isVisible()) << "the Legend tab shows no Draw Legend";
      EXPECT_FALSE(draw->isChecked()) << "a new pie starts with its legend hidden";
      QTest::mouseClick(draw, Qt::LeftButton, Qt::NoModifier, QPoint(8, draw->height() / 2));
      legendOn = draw->isChecked();
      Picture(setup, QStringLiteral("OptForm"), QStringLiteral("journey_pie_legend"));
      Click(setup, QStringLiteral("OkButt"));
    });
    QTest::mouseClick(settings, Qt::LeftButton);
    ASSERT_TRUE(legendOn);
    Picture(editor, QStringLiteral("AreaForm"), QStringLiteral("journey_pie"));
  });
  ASSERT_FALSE(HasFatalFailure());

  // File > Print: the guest list with every guest of the folder, into a PDF file.
  const QString pdf = documents_ + QStringLiteral("G\u00E4ste nach Ort.pdf");
  ASSERT_TRUE(PrintFolderToPdf(QStringLiteral("Guests by room type"), pdf, QStringLiteral("journey_pie")));
  // Read in the order the page holds its texts: the new chart lies over the sample's own.
  const QString text = Run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
  // The legend names every town with its share of the nights; the new one as typed.
  for (const QString& type : {QStringLiteral("Lisbon"), QStringLiteral("Oslo"), QStringLiteral("Vienna"),
                              QStringLiteral("Graz"), QStringLiteral("Z\u00FCrich")}) {
    const QRegularExpression entry(QStringLiteral("(^|\\s)") + QRegularExpression::escape(type) +
                                   QStringLiteral(", \\d+\\.\\d\\d(\\s|$)"));
    EXPECT_TRUE(entry.match(text).hasMatch()) << type.toStdString() << " not in the legend of:\n" << text.toStdString();
  }
}

// Chart Setup's "Save to File" (offered once its test word is typed as the name for the
// other values) writes the chart's settings to the file named at its prompt, ".txt" added.
// A name that reaches the open database file (the database itself so named, or a link to
// it) is refused with the user told why, the database left as it was; another is written.
TEST_F(ChartJourney, ChartSetupNeverSavesItsSettingsOverTheOpenDatabase) {
  const QString file = documents_ + QStringLiteral("Pension.txt");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Quenmain/example.qen"), file));
  ASSERT_TRUE(QFile::link(file, documents_ + QStringLiteral("Pension link.txt")));
  Restart({file});
  ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
  struct Case {
    const char* what;
    QString typed;    // at the prompt, as the user types it
    QString written;  // the file the name reaches
    bool refused;
  };
  const Case cases[] = {
      {"the database file's own name", documents_ + QStringLiteral("Pension"), file, true},
      {"a link to the database file", documents_ + QStringLiteral("Pension link"), file, true},
      {"a free name", documents_ + QStringLiteral("Pie settings"), documents_ + QStringLiteral("Pie settings.txt"), false},
  };
  auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  bool setupShown = false;
  EditPrintLayoutsWithANewPie([&](layouteditor::AreaForm& editor) {
    auto* settings = editor.findChild<QPushButton*>(QStringLiteral("ChartButt0"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible()) << "the new chart is not the selected element";
    OnModal<plotvane::OptForm>([&](plotvane::OptForm& setup) {
      setupShown = true;
      setup.show();
      auto* others = Find<QLineEdit>(setup, QStringLiteral("DataLimitText"));
      ASSERT_NE(others, nullptr);
      ASSERT_TRUE(others->isVisible());
      TypeInto(*others, QStringLiteral("zorpmix"));
      auto* save = Find<QPushButton>(setup, QStringLiteral("SaveButt"));
      ASSERT_NE(save, nullptr);
      ASSERT_TRUE(save->isVisible()) << "the test word offers no Save to File";
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = bytes(c.written);
        const size_t boxes = answers_.Log().size();
        OnText(c.typed);
        if (c.refused) OnBox();
        Click(setup, QStringLiteral("SaveButt"));
        EXPECT_EQ(answers_.Remaining(), 0) << "not every answer was asked for; shown: " << ShownSoFar().toStdString();
        if (c.refused) {
          EXPECT_TRUE(bytes(c.written) == before) << "the open database file was written over";
          ASSERT_EQ(answers_.Log().size(), boxes + 2) << ShownSoFar().toStdString();
          EXPECT_EQ(LastShown(), QString::fromStdString(OpenDatabaseTargetMessage(
                                     QFile::encodeName(c.typed + QStringLiteral(".txt")).toStdString())));
        } else {
          EXPECT_EQ(QString::fromUtf8(bytes(c.written)), setup.GetPicParSS() + QStringLiteral("\n"));
        }
      }
      Picture(setup, QStringLiteral("OptForm"), QStringLiteral("journey_save_to_file"));
      Click(setup, QStringLiteral("CancelButt"));
    }, QDialog::Rejected);
    QTest::mouseClick(settings, Qt::LeftButton);
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(setupShown) << "the chart's settings button opened no Chart Setup";
  // The database is whole: quit and started again, it opens with its guests.
  Restart({file});
  ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  EXPECT_GT(c().MainGrid->rowCount(), 0);
}

}  // namespace chart_journey_test_detail
}  // namespace qen::test
