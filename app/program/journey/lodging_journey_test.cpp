// The lodging journey, walked through the program's own menus and the windows they open:
// each test is one task a lodging business does with the program, from its start to the
// file that holds the result.
#include <QFileInfo>
#include <QFontDialog>
#include <QListWidget>
#include <QTreeWidget>

#include "app/designer/designer_form.h"
#include "app/importexport/importexport_form.h"
#include "app/layout/printer_form.h"
#include "app/properties/options_form.h"
#include "app/sheets/find_form.h"
#include "app/layouteditor/area_form.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/new_database_wizard.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace lodging_journey_test_detail {

using platform::dialogs::kOk;
using platform::dialogs::kYes;

using LodgingJourney = JourneyTest;

// A new house: File > New database, then guests, rooms and bookings added through the Add
// menu and typed into their forms; the file on disk holds what was typed.
TEST_F(LodgingJourney, ANewHouseTakesGuestsRoomsAndBookingsTypedIntoTheirForms) {
  Picture(*window_, "MainForm", "journey_start");
  const QString file = documents_ + QStringLiteral("Pension Sonnblick.qen");
  NewLodgingDatabase(file);
  Picture(*window_, "MainForm", "journey_new_database");

  struct Entry {
    const char* folder;
    const char* form;
    std::vector<std::pair<std::string, QString>> fields;
  };
  const Entry entries[] = {
      {"Guests", "Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", QStringLiteral("Köln")}}},
      {"Guests", "Guest", {{"Name", QStringLiteral("Iñigo Nuñez")}, {"City", QStringLiteral("Málaga")}}},
      {"Rooms", "Room", {{"Number", QStringLiteral("12")}, {"Room type", QStringLiteral("Double")}}},
      {"Bookings", "Booking", {{"Guest", QStringLiteral("Zoë Müller")}, {"Room", QStringLiteral("12")},
                               {"Nights", QStringLiteral("3")}}},
  };
  for (const Entry& entry : entries) {
    ASSERT_TRUE(OpenFolder(QString::fromLatin1(entry.folder)));
    const int rows = c().MainGrid->rowCount();
    OnNewRecordWindow(entry.form, entry.fields, rows == 0 ? QStringLiteral("journey_new_") + entry.form : QString());
    ASSERT_TRUE(AddRecord(QString::fromLatin1(entry.form)));
    EXPECT_EQ(c().MainGrid->rowCount(), rows + 1) << "the new record shows in the grid";
    for (const auto& [field, text] : entry.fields) EXPECT_EQ(FieldText(field), text) << field;
  }
  Picture(*window_, "MainForm", "journey_booking_typed");

  // An edit of the first guest: the grid row clicked, the form shows it, a field retyped.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  ASSERT_GE(c().MainGrid->rowCount(), 2);
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(FieldText("Name"), QStringLiteral("Zoë Müller"));
  ASSERT_TRUE(TypeIntoField("City", QStringLiteral("Düsseldorf")));

  // Record > Clone from the menu bar: the guest shown is cloned.
  const int guests = c().MainGrid->rowCount();
  ASSERT_TRUE(Choose(QStringLiteral("mnuRecOp(1)")));
  EXPECT_EQ(c().MainGrid->rowCount(), guests + 1) << "Record > Clone made no clone";
  // What the file on disk holds, read by qendb in a process of its own.
  std::map<QString, QString> cityOf;
  for (auto& guest : FormRecordsOnDisk(file, "Guest")) cityOf[guest["Name"]] = guest["City"];
  EXPECT_EQ(cityOf.size(), 2u) << "the clone has the same name";
  EXPECT_EQ(cityOf[QStringLiteral("Zoë Müller")], QStringLiteral("Düsseldorf"));
  EXPECT_EQ(cityOf[QStringLiteral("Iñigo Nuñez")], QStringLiteral("Málaga"));
  bool booked = false;
  for (auto& booking : FormRecordsOnDisk(file, "Booking"))
    booked = booked || (booking["Guest"] == QStringLiteral("Zoë Müller") && booking["Nights"] == QStringLiteral("3"));
  EXPECT_TRUE(booked) << "the booking's nights are in the file";
}

// The house's own field: Design > Form designer, a text field put on the guest form with the
// element bar and a click on the form, File > Back to work mode; the form then shows the
// field, and what is typed into it is kept in the file.
TEST_F(LodgingJourney, AFieldAddedInTheDesignerShowsAndTakesAValueBackInWorkMode) {
  const QString file = documents_ + QStringLiteral("Haus Müller.qen");
  NewLodgingDatabase(file);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));

  bool designed = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    Picture(d, "DesignerForm", "journey_guest_form");
    // The text-field button of the element bar, then a click on the form where it goes:
    // bottom left, below the labels, free of elements.
    auto* host = d.findChild<runforms::FormHost*>(QStringLiteral("FormHost"));
    ASSERT_NE(host, nullptr);
    OnInput(QStringLiteral("Nationality"));  // the new field's name
    PlaceElement(d, QStringLiteral("elma0"), QPoint(30, host->Surface()->height() - 40));
    Picture(d, "DesignerForm", "journey_field_added");
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << "Design > Form designer opened no designer; shown: " << ShownSoFar().toStdString();
  Picture(*window_, "MainForm", "journey_back_to_work_mode");

  // Work mode: the guest's form shows the new field, which takes a value kept in the file.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(FieldText("Name"), QStringLiteral("Zoë Müller"));
  ASSERT_TRUE(TypeIntoField("Nationality", QStringLiteral("Österreich")));
  bool kept = false;
  for (auto& guest : FormRecordsOnDisk(file, "Guest"))
    kept = kept || (guest["Name"] == QStringLiteral("Zoë Müller") && guest["Nationality"] == QStringLiteral("Österreich"));
  EXPECT_TRUE(kept) << "the new field's value is in the file";
}

// The guest list on paper: Design > Edit print layouts makes the house's first print layout
// (the template wizard, then the layout editor), File > Print prints it to a PDF file the
// user names; the program lives on, and the PDF holds the guests.
TEST_F(LodgingJourney, AGuestListMadeInTheLayoutEditorPrintsToAPdfFile) {
  NewLodgingDatabase(documents_ + QStringLiteral("Gasthof.qen"));
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  for (const QString& name : {QStringLiteral("Zoë Müller"), QStringLiteral("Iñigo Nuñez"), QStringLiteral("Åsa Berg")}) {
    OnNewRecordWindow("Guest", {{"Name", name}, {"City", QStringLiteral("Graz")}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  }

  // No layout yet: asked, then the template wizard with the guest's fields as columns.
  OnBox(kYes);
  OnModal<WizardForm>([](WizardForm& w) {
    w.show();
    ASSERT_GE(w.FFCombo->findText(QStringLiteral("Guest")), 0);
    w.FFCombo->setListIndex(w.FFCombo->findText(QStringLiteral("Guest")));
    Press(*w.NextButt);
    // The guest's fields, each once and by its name.
    QStringList offered;
    for (int i = 0; i < w.FFList->count(); ++i) offered << w.FFList->item(i)->text();
    EXPECT_EQ(offered.join(QStringLiteral(", ")).toStdString(), "Name, City, Phone, E-mail, Notes");
    for (const QString& field : {QStringLiteral("Name"), QStringLiteral("City")}) {
      const QList<QListWidgetItem*> found = w.FFList->findItems(field, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << field.toStdString();
      found.front()->setSelected(true);
    }
    Press(*w.NextButt);
    ASSERT_GT(w.tmpSelCombo->ListCount(), 0) << "no report style offered";
    Picture(w, QStringLiteral("WizardForm"), QStringLiteral("journey_report_style"));
    Press(*w.NextButt);
    TypeInto(*w.tmpNamText, QStringLiteral("Gästeliste"));
    Press(*w.FinButt);
  }, QDialog::Accepted);
  bool edited = false;
  OnModal<layouteditor::AreaForm>([&](layouteditor::AreaForm& editor) {
    edited = true;
    editor.resize(1100, 720);
    Picture(editor, QStringLiteral("AreaForm"), QStringLiteral("journey_guest_list"));
    // The template stands under its form in the list, each with its picture.
    const QTreeWidget* list = editor.TemplateList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem* form = list->topLevelItem(0);
    ASSERT_EQ(form->childCount(), 1);
    EXPECT_EQ(form->child(0)->text(0), QStringLiteral("Gästeliste"));
    EXPECT_FALSE(form->icon(0).isNull());
    EXPECT_FALSE(form->child(0)->icon(0).isNull()) << "the template shows no picture";
    QTest::keyClick(&editor, Qt::Key_Escape);  // closes the editor as its close box does
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(4)")));
  ASSERT_TRUE(edited) << "Design > Edit print layouts opened no editor; shown: " << ShownSoFar().toStdString();

  // File > Print: the new layout, Print, a file name typed into the save dialog.
  const QString pdf = documents_ + QStringLiteral("Gäste.pdf");
  ASSERT_TRUE(PrintFolderToPdf(QStringLiteral("Gästeliste"), pdf, QStringLiteral("journey_guest_list")));
  const QString text = PdfText(pdf);
  for (const QString& name : {QStringLiteral("Zoë Müller"), QStringLiteral("Iñigo Nuñez"), QStringLiteral("Åsa Berg")})
    EXPECT_TRUE(text.contains(name)) << name.toStdString() << " not in:\n" << text.toStdString();
  // The program lives on: the main window still answers.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));

  // Folder > Find: the guests from Graz whose name has an "ñ" or "ø"; the finds shown as a
  // report, then Reports > Print the records of the report prints exactly those.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnModal<FindForm>([&](FindForm& f) {
    f.show();
    Type(f, QStringLiteral("WhatText"), QStringLiteral("Nuñez"));
    Click(f, QStringLiteral("StartButt"));
    Picture(f, QStringLiteral("FindForm"), QStringLiteral("journey_found"));
    Click(f, QStringLiteral("ReportButt"));
    Click(f, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuFind")));
  ASSERT_EQ(c().ReportList->rowCount(), 1) << "the report shows the one guest found";
  const QString found = documents_ + QStringLiteral("Gefunden.pdf");
  bool reportPrinted = false;
  OnModal<PrinterForm>([&](PrinterForm& f) {
    f.show();
    QCoreApplication::processEvents();
    f.TmpCombo->setListIndex(f.TmpCombo->findText(QStringLiteral("Gästeliste")));
    OnText(found);
    reportPrinted = Press(*f.PrintButt0);
    Press(*f.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuRepM(2)")));
  ASSERT_TRUE(reportPrinted) << "no print window for the report's records: " << LastShown().toStdString();
  const QString report = PdfText(found);
  EXPECT_TRUE(report.contains(QStringLiteral("Iñigo Nuñez"))) << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("Åsa Berg"))) << "only the report's records are printed";
}

// The guest book moves in and out: 200 guests imported from a CSV file (File > Import and
// export > Import from an external table) show in the grid at once, and the guests go out
// to a new CSV file that Python's csv module reads back, names like Zoë, Müller and Nuñez
// as they were.
TEST_F(LodgingJourney, TwoHundredGuestsComeInFromACsvFileAndGoOutToANewOne) {
  const QString file = documents_ + QStringLiteral("Pension Nuñez.qen");
  NewLodgingDatabase(file);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Ada Brunner")}, {"City", QStringLiteral("Bern")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));

  const QStringList first = {QStringLiteral("Zoë"), QStringLiteral("Jürgen"), QStringLiteral("Iñigo"),
                             QStringLiteral("Åsa"), QStringLiteral("Chloé")};
  const QStringList last = {QStringLiteral("Müller"), QStringLiteral("Nuñez"), QStringLiteral("Jørgensen"),
                            QStringLiteral("O'Brien"), QStringLiteral("Strauß")};
  const QStringList cities = {QStringLiteral("Köln"), QStringLiteral("Málaga"), QStringLiteral("Zürich, CH"),
                              QStringLiteral("São Paulo"), QStringLiteral("\"Le\" Mans")};
  const QString source = documents_ + QStringLiteral("guests.csv");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("Name,City\r\n");
    for (int i = 0; i < 200; ++i) {
      const QString city = cities[i % 5];
      text += first[i % 5] + QLatin1Char(' ') + last[(i / 5) % 5] + QStringLiteral(" %1,").arg(i) +
              (city.contains(QLatin1Char(',')) || city.contains(QLatin1Char('"'))
                   ? QLatin1Char('"') + QString(city).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"')
                   : city) +
              QStringLiteral("\r\n");
    }
    f.write(text.toUtf8());
  }

  // The import: the file chosen, the guest form, each column given its field, Import.
  OnModal<ImForm>([&](ImForm& w) {
    w.resize(640, 560);
    w.show();
    OnText(source);
    Click(w, QStringLiteral("DBButt"));
    auto* forms = Find<QComboBox>(w, QStringLiteral("FormsCombo"));
    ASSERT_NE(forms, nullptr);
    ChooseEntry(*forms, QStringLiteral("Guest"));
    auto* columns = Find<QTreeWidget>(w, QStringLiteral("ImList"));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
      OnPick(i == 0 ? QStringLiteral("Name") : QStringLiteral("City"));
      QTreeWidgetItem* item = columns->topLevelItem(i);
      emit columns->itemDoubleClicked(item, 0);
    }
    Picture(w, QStringLiteral("ImForm"), QStringLiteral("journey_import"));
    OnBox(kOk);  // done
    Click(w, QStringLiteral("ImExButt"));
    EXPECT_TRUE(LastShown().contains(QStringLiteral("Done"))) << "nothing to tell but that it is done";
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess")));
  // The grid shows every guest at once, not only those it showed before.
  EXPECT_EQ(c().MainGrid->rowCount(), 201);
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_after_import"));
  std::map<QString, QString> cityOf;
  for (auto& guest : FormRecordsOnDisk(file, "Guest")) cityOf[guest["Name"]] = guest["City"];
  EXPECT_EQ(cityOf.size(), 201u);
  EXPECT_EQ(cityOf[QStringLiteral("Zoë Müller 0")], QStringLiteral("Köln"));
  EXPECT_EQ(cityOf[QStringLiteral("Chloé Müller 4")], QStringLiteral("\"Le\" Mans"));
  EXPECT_EQ(cityOf[QStringLiteral("Iñigo Nuñez 7")], QStringLiteral("Zürich, CH"));

  // The export: a new file named in a save dialog that offers nothing of the import.
  const QString target = documents_ + QStringLiteral("Gäste export.csv");
  OnModal<ImForm>([&](ImForm& w) {
    w.show();
    OnText(target);
    Click(w, QStringLiteral("DBButt"));
    auto* forms = Find<QComboBox>(w, QStringLiteral("FormsCombo"));
    ASSERT_NE(forms, nullptr);
    ChooseEntry(*forms, QStringLiteral("Guest"));
    // Which records: all of the folder shown.
    OnPick(QStringLiteral("All records of the folder"));
    Click(w, QStringLiteral("WhereButt"));
    Picture(w, QStringLiteral("ImForm"), QStringLiteral("journey_export"));
    OnBox(kOk);  // done, in the encoding the rows were written in
    Click(w, QStringLiteral("ImExButt"));
    EXPECT_TRUE(LastShown().contains(QStringLiteral("Done"))) << LastShown().toStdString();
    EXPECT_TRUE(LastShown().contains(QStringLiteral("in UTF-8"))) << LastShown().toStdString();
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuExAccess")));
  bool asked = false;
  for (const auto& shown : answers_.Log()) {
    if (shown.kind == platform::dialogs::Kind::SaveFile) {
      asked = true;
      EXPECT_FALSE(shown.value.contains(QStringLiteral("guests.csv"))) << "the import's file is offered";
    }
    EXPECT_NE(shown.kind == platform::dialogs::Kind::OpenFile && shown.value.contains(QStringLiteral("Gäste")), true);
  }
  EXPECT_TRUE(asked) << "the export's file is chosen in a save dialog";
  EXPECT_TRUE(std::any_of(answers_.Log().begin(), answers_.Log().end(), [](const platform::dialogs::Shown& shown) {
    return shown.text.contains(QStringLiteral("in UTF-8"));
  })) << "the export says the encoding it wrote";
  const std::vector<QStringList> rows = CsvRows(target);
  ASSERT_EQ(rows.size(), 202u) << "a heading and a row per guest";
  EXPECT_EQ(rows[0].mid(0, 2), (QStringList{QStringLiteral("Name"), QStringLiteral("City")}));
  std::map<QString, QString> exported;
  for (size_t i = 1; i < rows.size(); ++i) exported[rows[i].value(0)] = rows[i].value(1);
  EXPECT_EQ(exported, cityOf);
}

// A guest list saved by a spreadsheet as "Unicode text" (UTF-16 with its mark, tabs between
// the columns; Python's codecs write it): the import window matches its columns to the
// guest form's fields by their names, the records hold the names as written, and the
// closing message says what the file was read as.
TEST_F(LodgingJourney, AUnicodeTextGuestListComesInMatchedByNameAndSaysItsEncoding) {
  const QString file = documents_ + QStringLiteral("Pension Ørsted.qen");
  NewLodgingDatabase(file);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const QString source = documents_ + QStringLiteral("gäste unicode.txt");
  Run(QStringLiteral("python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import codecs,sys\n"
                      "rows=['Name\\tCity','Zo\\u00eb M\\u00fcller\\tK\\u00f6ln','Jos\\u00e9 Nu\\u00f1ez\\tM\\u00e1laga']\n"
                      "open(sys.argv[1],'wb').write(codecs.BOM_UTF16_LE + '\\r\\n'.join(rows + ['']).encode('utf-16-le'))\n"),
       source});
  ASSERT_TRUE(QFileInfo::exists(source));
  OnModal<ImForm>([&](ImForm& w) {
    w.resize(640, 560);
    w.show();
    OnText(source);
    Click(w, QStringLiteral("DBButt"));
    auto* forms = Find<QComboBox>(w, QStringLiteral("FormsCombo"));
    ASSERT_NE(forms, nullptr);
    ChooseEntry(*forms, QStringLiteral("Guest"));
    auto* columns = Find<QTreeWidget>(w, QStringLiteral("ImList"));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->topLevelItemCount(), 2);
    EXPECT_EQ(columns->topLevelItem(0)->text(0), QStringLiteral("Name  <->  Name"));
    EXPECT_EQ(columns->topLevelItem(1)->text(0), QStringLiteral("City  <->  City"));
    Picture(w, QStringLiteral("ImForm"), QStringLiteral("journey_import_matched"));
    OnBox(kOk);  // done
    Click(w, QStringLiteral("ImExButt"));
    EXPECT_TRUE(LastShown().contains(QStringLiteral("read as UTF-16 LE with a byte-order mark")))
        << LastShown().toStdString();
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess")));
  std::map<QString, QString> cityOf;
  for (auto& guest : FormRecordsOnDisk(file, "Guest")) cityOf[guest["Name"]] = guest["City"];
  EXPECT_EQ(cityOf.size(), 2u);
  EXPECT_EQ(cityOf[QStringLiteral("Zoë Müller")], QStringLiteral("Köln"));
  EXPECT_EQ(cityOf[QStringLiteral("José Nuñez")], QStringLiteral("Málaga"));
}

// A guest list with a town the character set cannot hold: the import says so in a warning,
// which is read over the import window's table and fields, not over a blank window.
TEST_F(LodgingJourney, TheImportsWarningShowsOverTheWindowItSpeaksOf) {
  const QString file = documents_ + QStringLiteral("Pension Wisla.qen");
  NewLodgingDatabase(file);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const QString source = documents_ + QStringLiteral("gäste.csv");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("Name,City\r\nAda Brunner,Bern\r\nZoë Nowak,Łódź\r\n").toUtf8());
  }
  bool looked = false;
  OnModal<ImForm>([&](ImForm& w) {
    w.resize(640, 560);
    w.show();
    OnText(source);
    Click(w, QStringLiteral("DBButt"));
    auto* forms = Find<QComboBox>(w, QStringLiteral("FormsCombo"));
    ASSERT_NE(forms, nullptr);
    ChooseEntry(*forms, QStringLiteral("Guest"));
    auto* columns = Find<QTreeWidget>(w, QStringLiteral("ImList"));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
      OnPick(i == 0 ? QStringLiteral("Name") : QStringLiteral("City"));
      emit columns->itemDoubleClicked(columns->topLevelItem(i), 0);
    }
    answers_.Add(platform::dialogs::Answer::PressLooking(kOk, [&] {
      looked = true;
      auto* cover = w.findChild<QWidget*>(QStringLiteral("WaitFrame"));
      ASSERT_NE(cover, nullptr);
      EXPECT_FALSE(cover->isVisible()) << "the window is covered while its warning is open";
      EXPECT_TRUE(columns->isVisible());
      Picture(w, QStringLiteral("ImForm"), QStringLiteral("journey_import_warning"));
    }));
    OnBox(kOk);  // done
    Click(w, QStringLiteral("ImExButt"));
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuImAccess")));
  ASSERT_TRUE(looked) << "the import gave no warning; shown: " << ShownSoFar().toStdString();
  bool warned = false;
  for (const auto& shown : answers_.Log())
    warned = warned || shown.text.contains(QStringLiteral("characters the code page cannot hold"));
  EXPECT_TRUE(warned) << ShownSoFar().toStdString();
  std::map<QString, QString> cityOf;
  for (auto& guest : FormRecordsOnDisk(file, "Guest")) cityOf[guest["Name"]] = guest["City"];
  EXPECT_EQ(cityOf[QStringLiteral("Zoë Nowak")], QStringLiteral("?ód?"));
}

// The house's own look: Options > Preferences, another font for the folder tree and lists,
// OK; the lists take it at once, the window stays where the user put it, and after File >
// Quit and a new start the font is still there.
TEST_F(LodgingJourney, AFontChosenInTheOptionsIsStillAppliedAfterARestart) {
  NewLodgingDatabase(documents_ + QStringLiteral("Chalet Zoë.qen"));
  // The user has moved the window and made it smaller.
  window_->move(window_->pos() + QPoint(37, 23));
  window_->resize(1040, 690);
  QCoreApplication::processEvents();
  const QRect placed = window_->geometry();
  QFont wanted(QStringLiteral("DejaVu Serif"));
  wanted.setPointSize(13);
  wanted.setBold(true);
  OnModal<OptionsForm>([&](OptionsForm& f) {
    f.show();
    OnModal<QFontDialog>([&](QFontDialog& d) { d.setCurrentFont(wanted); }, QDialog::Accepted);
    Click(f, QStringLiteral("FontButt1"));
    Picture(f, QStringLiteral("OptionsForm"), QStringLiteral("journey_fonts"));
    Click(f, QStringLiteral("OkButt"));
  }, QDialog::Accepted);
  ASSERT_TRUE(Choose(QStringLiteral("mnuPref")));
  EXPECT_EQ(window_->geometry(), placed) << "OK in the options moved the window";
  const auto same = [](const QFont& shown, const QFont& font) {
    return shown.family() == font.family() && shown.pointSize() == font.pointSize() && shown.bold() == font.bold();
  };
  EXPECT_TRUE(same(c().MainList->font(), wanted)) << c().MainList->font().toString().toStdString();
  EXPECT_TRUE(same(c().MainGrid->font(), wanted)) << c().MainGrid->font().toString().toStdString();

  Restart();
  ASSERT_FALSE(HasFatalFailure());
  // The database again from File's list of recent databases, its guests shown.
  ASSERT_TRUE(Choose(QStringLiteral("mnuRecent(0)")));
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  EXPECT_TRUE(same(c().MainList->font(), wanted)) << "after a restart: " << c().MainList->font().toString().toStdString();
  EXPECT_TRUE(same(c().MainGrid->font(), wanted)) << "after a restart: " << c().MainGrid->font().toString().toStdString();
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_font_after_restart"));
}

}  // namespace lodging_journey_test_detail
}  // namespace qen::test
