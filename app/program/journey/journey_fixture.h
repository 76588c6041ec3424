// The journeys' fixture: the whole program started as main() starts it, in a private program
// folder, home and per-user data folder, and driven only the way a user can drive it.
//
// A journey chooses menu entries and buttons by object name (each must be visible and
// enabled, and so must every menu on the way to it), types into fields, and lets each window
// open the next one itself. Only file, message and question dialogs and the modal windows are
// answered, through the scripted answers (answers_) and the dialog driver; nothing is preset.
// After a step it reads back what the user sees and what the file holds: the records as the
// qendb tool reads them from disk, PDFs through pdftotext, CSV files through Python's csv.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTextEdit>
#include <QTreeWidgetItem>

#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/designer/designer_form.h"
#include "app/layout/printer_form.h"
#include "app/program/program_start.h"
#include "app/runforms/form_host.h"
#include "app/runforms/record_form.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {

// One record as the file holds it: its folder, form and field values (text as shown).
struct FileRecord {
  int32_t id = 0;
  int32_t folder = 0;
  int32_t form = 0;
  std::map<int32_t, QString> fields;
};

class JourneyTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    // The report styles, installed beside the templates of new databases.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/Quenmain/templates.qen",
                            program_ + "Quenmain/templates.qen"));
    CloseTheWelcome();
    StartProgramAsMainDoes();
  }

  void TearDown() override {
    if (HasFailure()) std::cerr << "boxes and windows the journey met:\n" << ShownSoFar().toStdString();
    WizardsTest::TearDown();
  }

  // ---- The program

  // A start without a database greets the user with the welcome window, which they close.
  void CloseTheWelcome() {
    OnModal<WizardForm>([](WizardForm& w) {
      Picture(w, QStringLiteral("WizardForm"), QStringLiteral("journey_welcome"));
      Click(w, QStringLiteral("CancelButt"));
    }, QDialog::Rejected);
  }

  // Starts the program the way main() does, with the command line's arguments, and shows
  // its main window as a user sees it.
  void StartProgramAsMainDoes(const QStringList& arguments = {}) {
    QApplication::setApplicationName(QStringLiteral("Quenmain"));
    ASSERT_TRUE(StartProgram(arguments, window_)) << "the program ended at its start";
    ASSERT_TRUE(window_ != nullptr);
    window_->resize(1100, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), ui::test::kPatientWaitMs));
  }

  // Quits through File > Quit and starts the program again, as a new process would find
  // the world: only what was written to disk (the options, the database) comes back. A
  // start without a database closes the welcome window.
  void Restart(const QStringList& arguments = {}) {
    ASSERT_TRUE(Choose("mnuQuit"));
    ASSERT_TRUE(window_->closed()) << "File > Quit left the program running";
    window_.reset();
    QCoreApplication::processEvents();
    EndTheRunAsMainDoes();
    ForgetProgramState();
    if (arguments.isEmpty()) CloseTheWelcome();
    StartProgramAsMainDoes(arguments);
  }

  // ---- Menus and buttons, as a user reaches them

  // The action with this object name (a menu entry, a member "name(i)" of a menu array, a
  // toolbar button); null when the main window has none.
  QAction* ActionNamed(const QString& name) const { return window_->findChild<QAction*>(name); }

  // Why the user cannot choose the action now (empty when they can): it, or a menu on the
  // way to it, is hidden or disabled. Each menu on the way is told it is about to show, as
  // opening it does.
  static QString Unreachable(QAction* action) {
    if (action == nullptr) return QStringLiteral("there is no such entry");
    QList<QMenu*> menus;
    for (QObject* owner : action->associatedObjects())
      if (auto* menu = qobject_cast<QMenu*>(owner)) menus << menu;
    // An entry of a menu never opened joins it when it shows: its way is the menu that made
    // it (a sub-menu's, the menu it was made in).
    if (menus.isEmpty()) {
      if (auto* maker = qobject_cast<QMenu*>(action->menu() != nullptr ? action->menu()->parent() : action->parent()))
        menus << maker;
    }
    for (QMenu* menu : menus) {
      const QString above = Unreachable(menu->menuAction());
      if (!above.isEmpty()) return above;
      // A menu widget disabled opens nothing from its enabled title, and as a pop-up shows
      // every entry greyed.
      if (!menu->isEnabled()) return QStringLiteral("the menu \"%1\" cannot open").arg(menu->title());
      emit menu->aboutToShow();
    }
    const QString what = QStringLiteral("\"%1\" (%2)").arg(action->text(), action->objectName());
    if (!action->isVisible()) return what + QStringLiteral(" is hidden");
    if (!action->isEnabled()) return what + QStringLiteral(" is disabled");
    return QString();
  }

  // Chooses the menu entry or button action with the object name, as a user would; false
  // (and a failure) when the user could not reach it.
  bool Choose(const QString& name) {
    QAction* action = ActionNamed(name);
    const QString why = Unreachable(action);
    if (!why.isEmpty()) {
      ADD_FAILURE() << "cannot choose " << name.toStdString() << ": " << why.toStdString();
      return false;
    }
    action->trigger();
    QCoreApplication::processEvents();
    return true;
  }

  // The child widget of `root` with the object name, of type W; a failure when none.
  template <class W = QWidget>
  static W* Find(QWidget& root, const QString& name) {
    W* found = root.findChild<W*>(name);
    if (found == nullptr) ADD_FAILURE() << "no " << name.toStdString() << " in " << root.metaObject()->className();
    return found;
  }

  // Clicks the button with the object name or caption in `root`, as the mouse does.
  static bool Click(QWidget& root, const QString& nameOrCaption) {
    const bool clicked = ui::DialogDriver::clickButton(root, nameOrCaption);
    if (!clicked) ADD_FAILURE() << "no enabled button " << nameOrCaption.toStdString() << " in "
                                << root.metaObject()->className();
    QCoreApplication::processEvents();
    return clicked;
  }

  // Types the text into the field, key by key as the keyboard does, over what it held.
  // False (and a failure) for a field that takes no typing.
  static bool TypeInto(QWidget& field, const QString& text) {
    if (qobject_cast<QLineEdit*>(&field) != nullptr || qobject_cast<QPlainTextEdit*>(&field) != nullptr) {
      field.setFocus();
      QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(&field, Qt::Key_Delete);
      Keys(field, text);
    } else {
      ADD_FAILURE() << field.objectName().toStdString() << " is a " << field.metaObject()->className()
                    << ", which takes no typing";
      return false;
    }
    QCoreApplication::processEvents();
    return true;
  }

  // The keys of the text, one by one; a letter beyond ASCII ("ë", "ñ") comes as the text of
  // its key, as a keyboard layout that has it sends it.
  static void Keys(QWidget& field, const QString& text) {
    for (const QChar ch : text) {
      if (ch.unicode() < 128 && ch.unicode() >= 32) {
        QTest::keyClicks(&field, QString(ch));
      } else if (ch == QLatin1Char('\n')) {
        QTest::keyClick(&field, Qt::Key_Return);
      } else {
        QTest::sendKeyEvent(QTest::Press, &field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      }
    }
  }

  // Types into the field of `root` with the object name (a field that takes no keys, such
  // as a combo box, is set as the dialog driver sets it).
  static bool Type(QWidget& root, const QString& name, const QString& text) {
    QWidget* field = root.findChild<QWidget*>(name);
    if (field == nullptr) {
      ADD_FAILURE() << "no field " << name.toStdString() << " in " << root.metaObject()->className();
      return false;
    }
    if (qobject_cast<QLineEdit*>(field) != nullptr || qobject_cast<QPlainTextEdit*>(field) != nullptr)
      return TypeInto(*field, text);
    if (!ui::DialogDriver::setField(root, name, text)) {
      ADD_FAILURE() << "field " << name.toStdString() << " does not take \"" << text.toStdString() << "\"";
      return false;
    }
    QCoreApplication::processEvents();
    return true;
  }

  // Clicks the button with the mouse; false (and a failure) when it is hidden or disabled.
  static bool Press(QAbstractButton& button) {
    if (!button.isEnabled() || !button.isVisible()) {
      ADD_FAILURE() << "the button \"" << button.text().toStdString() << "\" cannot be clicked";
      return false;
    }
    QTest::mouseClick(&button, Qt::LeftButton);
    QCoreApplication::processEvents();
    return true;
  }

  // The visible top-level window of class W (the first one found); null when none shows.
  template <class W>
  static W* Showing() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<W*>(w); found != nullptr && found->isVisible()) return found;
    }
    return nullptr;
  }

  // ---- The main window's folders, grid and form

  // Opens the folder with the caption in the folder tree as a user does: the nodes above it
  // are expanded until it shows, then it is clicked. False (and a failure) when no node
  // has that caption.
  bool OpenFolder(const QString& caption) {
    ui::TreeView& tree = *c().MainList;
    QTreeWidgetItem* found = nullptr;
    // Breadth first over what shows, expanding a node at a time as the user's arrow does.
    std::vector<QTreeWidgetItem*> todo;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) todo.push_back(tree.topLevelItem(i));
    for (size_t next = 0; next < todo.size() && found == nullptr; ++next) {
      QTreeWidgetItem* item = todo[next];
      if (item->text(0) == caption) {
        found = item;
        break;
      }
      if (item->childCount() > 0 && !item->isExpanded()) item->setExpanded(true);
      for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
    }
    if (found == nullptr) {
      ADD_FAILURE() << "no folder \"" << caption.toStdString() << "\" in the folder tree";
      return false;
    }
    tree.scrollToItem(found);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(found).center());
    QCoreApplication::processEvents();
    return true;
  }

  // Add > <form>: the Add menu's entry named after the form adds a record of it to the open
  // folder. False (and a failure) when the menu has no such entry or it cannot be chosen.
  bool AddRecord(const QString& form) {
    for (QAction* a : window_->findChildren<QAction*>()) {
      if (a->objectName().startsWith(QLatin1String("mnuAddRec2(")) && a->isVisible() &&
          a->text().remove(QLatin1Char('&')) == form)
        return Choose(a->objectName());
    }
    ADD_FAILURE() << "the Add menu has no entry " << form.toStdString();
    return false;
  }

  // The control of the field named `field` of the form named `form` in a form area (the
  // main window's or a record window's); null (and a failure) when the area shows none.
  static QWidget* FieldIn(const runforms::FormHost& area, const std::string& form, const std::string& field) {
    const int32_t id = FieldId(form, field);
    QWidget* w = id != 0 ? area.ElementControl(id) : nullptr;
    if (w == nullptr || !w->isVisibleTo(&area)) {
      ADD_FAILURE() << "the form " << form << " shows no field \"" << field << "\"";
      return nullptr;
    }
    return w;
  }

  // The control of the shown record's field in the main window's form area.
  QWidget* FieldOnForm(const std::string& field) {
    const Engine& e = Eng();
    const int index = e.FindFormIndex(e.RecordNow.formId);
    if (index < 0) {
      ADD_FAILURE() << "no record shown";
      return nullptr;
    }
    return FieldIn(*c().FormArea, e.FormTable[static_cast<size_t>(index) + 1].name, field);
  }

  // Answers the record window that a new record of `form` opens in: the fields typed into
  // it, a picture taken (state `picture`, none when empty), then OK.
  void OnNewRecordWindow(const std::string& form, const std::vector<std::pair<std::string, QString>>& fields,
                         const QString& picture = QString()) {
    OnModal<runforms::RecordForm>([form, fields, picture](runforms::RecordForm& w) {
      w.resize(760, 520);
      w.show();
      QCoreApplication::processEvents();
      for (const auto& [field, text] : fields) {
        if (QWidget* control = FieldIn(w.Host(), form, field)) TypeInto(*control, text);
      }
      if (!picture.isEmpty()) Picture(w, QStringLiteral("RecordForm"), picture);
      Click(w, QStringLiteral("OkButt"));
    });
  }

  // Types into the shown record's field and leaves it, as Tab does, so the form stores it.
  bool TypeIntoField(const std::string& field, const QString& text) {
    QWidget* w = FieldOnForm(field);
    if (w == nullptr || !TypeInto(*w, text)) return false;
    // A click on the form's surface leaves the field and commits what was typed.
    QTest::mouseClick(static_cast<QWidget*>(c().MainPic), Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    return true;
  }

  // What the field of the shown record shows.
  QString FieldText(const std::string& field) {
    QWidget* w = FieldOnForm(field);
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
    return w != nullptr ? w->property("text").toString() : QString();
  }

  // The id of the field named `field` of the form named `form` (for reading the file back).
  // The names are UTF-8, as the journey types them; the file holds them in its code page.
  static int32_t FieldId(const std::string& formUtf8, const std::string& fieldUtf8) {
    const std::string form = platform::codepage::Current().FromQString(QString::fromStdString(formUtf8));
    const std::string field = platform::codepage::Current().FromQString(QString::fromStdString(fieldUtf8));
    const Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i) {
      const UserForm& f = e.FormTable[static_cast<size_t>(i)];
      if (f.name != form) continue;
      for (const FormElement& el : f.elements)
        if (el.name == field && el.kind != kElLabel) return el.id;
    }
    ADD_FAILURE() << "no field " << field << " on the form " << form;
    return 0;
  }

  // The id of the form named `form`.
  static int32_t FormId(const std::string& form) {
    const Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i)
      if (e.FormTable[static_cast<size_t>(i)].name == form) return e.FormTable[static_cast<size_t>(i)].id;
    ADD_FAILURE() << "no form " << form;
    return 0;
  }

  // The records of the form named `form` in the file on disk, each as its fields by name.
  std::vector<std::map<std::string, QString>> FormRecordsOnDisk(const QString& file, const std::string& form) const {
    const Engine& e = Eng();
    std::vector<std::map<std::string, QString>> out;
    const int32_t formId = FormId(form);
    const int index = e.FindFormIndex(formId);
    if (index < 0) return out;
    const UserForm& f = e.FormTable[static_cast<size_t>(index) + 1];
    for (const FileRecord& r : RecordsOnDisk(file)) {
      if (r.form != formId) continue;
      std::map<std::string, QString> named;
      for (const FormElement& el : f.elements)
        if (el.kind != kElLabel && r.fields.count(el.id)) named[el.name] = r.fields.at(el.id);
      out.push_back(named);
    }
    return out;
  }

  // The open database's file.
  static QString DatabaseFile() { return QString::fromStdString(Eng().HeadData.filePath); }

  // ---- Dialogs

  // Answers the next modal window with `fill`, which must find a D there; the window's
  // result is `result` (fill clicks the window's own buttons so that their code runs).
  template <class D>
  void OnModal(std::function<void(D&)> fill, int result = QDialog::Accepted) {
    answers_.Add(platform::dialogs::Answer::Modal(result, [fill](QDialog& dialog) {
      auto* d = dynamic_cast<D*>(&dialog);
      if (d == nullptr) {
        ADD_FAILURE() << "a " << dialog.metaObject()->className() << " came up, not the window the journey expected";
        return;
      }
      fill(*d);
    }));
  }

  // Answers the next message or question box with the button.
  void OnBox(int button = platform::dialogs::kOk) { answers_.Add(platform::dialogs::Answer::Press(button)); }
  // Answers the next prompt or file dialog with the text (a file name as a user types it).
  void OnText(const QString& text) { answers_.Add(platform::dialogs::Answer::Text(text)); }

  // Answers the program's next text question (its input window) with the text, typed and
  // confirmed with OK.
  void OnInput(const QString& text) {
    OnModal<InputForm>([text](InputForm& f) {
      Type(f, QStringLiteral("Text1"), text);
      Click(f, QStringLiteral("OkButt"));
    });
  }

  // Answers the program's next list to pick from (a field, a form, a folder) with the first
  // entry whose text starts with `text`, chosen and confirmed with OK.
  void OnPick(const QString& text) {
    OnModal<SelectFieldForm>([text](SelectFieldForm& f) {
      QTreeWidgetItem* found = nullptr;
      for (int i = 0; i < f.lv1->topLevelItemCount() && found == nullptr; ++i)
        if (f.lv1->topLevelItem(i)->text(0).startsWith(text)) found = f.lv1->topLevelItem(i);
      ASSERT_NE(found, nullptr) << "the list offers no \"" << text.toStdString() << "\"";
      f.lv1->setCurrentItem(found);
      Click(f, QStringLiteral("OkButt"));
    });
  }

  // Chooses the entry with the text in a drop-down list, as the user's click on it does.
  static bool ChooseEntry(QComboBox& combo, const QString& text) {
    const int i = combo.findText(text);
    if (i < 0) {
      ADD_FAILURE() << combo.objectName().toStdString() << " offers no \"" << text.toStdString() << "\"";
      return false;
    }
    combo.setCurrentIndex(i);
    emit combo.activated(i);
    emit combo.textActivated(text);
    QCoreApplication::processEvents();
    return true;
  }

  // The text of the last box, prompt or dialog that came up.
  QString LastShown() const { return answers_.Log().empty() ? QString() : answers_.Log().back().text; }
  // Every box and dialog shown so far, one per line: for failure messages.
  QString ShownSoFar() const {
    QString all;
    for (const auto& shown : answers_.Log()) all += shown.title + QStringLiteral(": ") + shown.text + QLatin1Char('\n');
    return all;
  }

  // File > Print: the template chosen, every record of the open folder, Print, and the
  // file name typed into the save dialog. The dialog is pictured as PrinterForm_<picture>
  // and the file kept beside the pictures as PrinterForm_<picture>.pdf. False (and a
  // failure) when no file was printed.
  bool PrintFolderToPdf(const QString& templateName, const QString& pdf, const QString& picture) {
    bool printed = false;
    OnModal<PrinterForm>([&](PrinterForm& f) {
      f.resize(1100, 750);
      f.show();
      QCoreApplication::processEvents();
      const int chosen = f.TmpCombo->findText(templateName);
      if (chosen < 0) {
        ADD_FAILURE() << "the print window offers no template " << templateName.toStdString();
        return;
      }
      f.TmpCombo->setListIndex(chosen);
      // What to print: the records of the folder, not only the one shown.
      int folderScope = -1;
      for (int i = 0; i < f.WhereCombo->count(); ++i)
        if (f.WhereCombo->itemText(i).startsWith(QStringLiteral("All records of the folder"))) folderScope = i;
      if (folderScope < 0) {
        ADD_FAILURE() << "no scope of the folder's records";
        return;
      }
      f.WhereCombo->setListIndex(folderScope);
      Picture(f, QStringLiteral("PrinterForm"), picture);
      OnText(pdf);
      printed = Press(*f.PrintButt0);
      Press(*f.CancelButt);
    }, QDialog::Rejected);
    if (!Choose(QStringLiteral("mnuPrint")) || !printed || !QFileInfo::exists(pdf)) {
      ADD_FAILURE() << "File > Print made no file " << pdf.toStdString() << "; shown: " << ShownSoFar().toStdString();
      return false;
    }
    const QString kept = ui::test::outputFolder() + QStringLiteral("/PrinterForm_") + picture + QStringLiteral(".pdf");
    QFile::remove(kept);
    QFile::copy(pdf, kept);
    return true;
  }

  // ---- Pictures

  // Saves <className>_<state>.png of the widget in the build's test-out folder.
  static void Picture(QWidget& widget, const QString& className, const QString& state) {
    EXPECT_TRUE(ui::test::saveGallery(widget, className, state)) << className.toStdString() << "_" << state.toStdString();
  }

  // ---- What the files hold, read by other programs

  // Runs a program to its end; its standard output, and the exit code in `code`.
  static QString Run(const QString& program, const QStringList& arguments, int* code = nullptr,
                     const QByteArray& input = QByteArray()) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(ui::test::kPatientWaitMs)) {
      ADD_FAILURE() << program.toStdString() << " did not start";
      return QString();
    }
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(ui::test::kPatientWaitMs * 5);
    if (code != nullptr) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() != 0 && code == nullptr) {
      ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed: " << err.toStdString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // The qendb tool with this test's program folder.
  QString Qendb(const QStringList& arguments) const {
    QStringList all{QStringLiteral("--program-folder"), program_};
    if (!qendbLogin_.isEmpty()) all << QStringLiteral("--login-stdin");
    return Run(QCoreApplication::applicationDirPath() + QStringLiteral("/qendb"), all + arguments, nullptr,
               qendbLogin_.toUtf8());
  }

  // The records of the folder and the folders below it (all of them by default) as the file
  // on disk holds them, read by the qendb tool in a process of its own.
  std::vector<FileRecord> RecordsOnDisk(const QString& file, int32_t folder = kTopFolderId) const {
    std::vector<FileRecord> records;
    const QString text = Qendb({QStringLiteral("dump"), file, QStringLiteral("records"), QString::number(folder)});
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1String("record "))) {
        const QStringList w = line.split(QLatin1Char(' '));
        FileRecord r;
        r.id = w.value(1).toInt();
        r.folder = w.value(3).toInt();
        r.form = w.value(5).toInt();
        records.push_back(r);
      } else if (line.startsWith(QLatin1String("  ")) && !records.empty()) {
        const qsizetype eq = line.indexOf(QLatin1String(" = \""));
        if (eq < 0 || !line.endsWith(QLatin1Char('"'))) continue;
        const QString printable = line.mid(eq + 4, line.size() - eq - 5);
        records.back().fields[line.left(eq).trimmed().toInt()] = Unprintable(printable);
      }
    }
    return records;
  }

  // The text behind qendb's printable form: UTF-8, with control characters, quotes and
  // backslashes written \xNN.
  static QString Unprintable(const QString& printable) {
    QString out;
    for (qsizetype i = 0; i < printable.size(); ++i) {
      if (printable[i] == QLatin1Char('\\') && i + 3 < printable.size() && printable[i + 1] == QLatin1Char('x')) {
        out += QChar(printable.mid(i + 2, 2).toUShort(nullptr, 16));
        i += 3;
      } else {
        out += printable[i];
      }
    }
    return out;
  }

  // The text of a PDF as pdftotext reads it (the layout kept).
  static QString PdfText(const QString& pdf) {
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  }

  // The rows of a CSV file as Python's csv module reads them (UTF-8, or the encoding named),
  // one row a list of cells.
  static std::vector<QStringList> CsvRows(const QString& file, const QString& encoding = QStringLiteral("utf-8-sig")) {
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
        "    sample = f.read(4096); f.seek(0)\n"
        "    dialect = csv.Sniffer().sniff(sample, delimiters=',;\\t')\n"
        "    print(json.dumps(list(csv.reader(f, dialect))))\n");
    const QString out = Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, file, encoding});
    std::vector<QStringList> rows;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8());
    for (const QJsonValue& row : doc.array()) {
      QStringList cells;
      for (const QJsonValue& cell : row.toArray()) cells << cell.toString();
      rows.push_back(cells);
    }
    return rows;
  }

  // ---- Journeys that begin with a new house

  // File > New database, the wizard's four steps typed and clicked through, Finish: the new
  // lodging database opens in the main window. `file` is typed on the last step.
  void NewLodgingDatabase(const QString& file) {
    bool walked = false;
    OnModal<NewDatabaseWizard>([&](NewDatabaseWizard& w) {
      walked = true;
      TypeInto(*w.NewText[0], QStringLiteral("Pension Sonnblick"));
      TypeInto(*w.NewText[2], QStringLiteral("+43 5446 2000"));
      Picture(w, "NewDatabaseWizard", "journey_step1");
      Press(*w.NextButt);
      TypeInto(*w.NewText[3], QStringLiteral("80"));
      Press(*w.NextButt);
      Press(*w.NextButt);
      EXPECT_TRUE(w.FinButt->isEnabled()) << "the fourth step ends the wizard";
      TypeInto(*w.FileText, file);
      Picture(w, "NewDatabaseWizard", "journey_step4");
      Press(*w.FinButt);
    });
    ASSERT_TRUE(Choose("mnuFile2(0)"));
    ASSERT_TRUE(walked) << "File > New database opened no wizard; shown: " << ShownSoFar().toStdString();
    ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
    ASSERT_EQ(DatabaseFile(), file);
  }

  // ---- The form designer

  // Puts a new element on the designed form: the element bar's button with the key, then a
  // click on the design layer at `at` (a point of the form's surface). The questions the new
  // element asks (its name) must have been answered before.
  static void PlaceElement(designer::DesignerForm& d, const QString& key, const QPoint& at) {
    d.show();  // on the screen, as its modal run shows it
    QCoreApplication::processEvents();
    Click(d, key);
    auto* host = d.findChild<runforms::FormHost*>(QStringLiteral("FormHost"));
    ASSERT_NE(host, nullptr);
    QWidget* surface = host->Surface();
    QWidget* layer = nullptr;
    for (QObject* o : host->Viewport()->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w != nullptr && w != surface && w->isVisible()) layer = w;
    }
    ASSERT_NE(layer, nullptr) << "no design layer over the form";
    QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFromGlobal(surface->mapToGlobal(at)));
    QCoreApplication::processEvents();
  }

  // The designer's File > Back to work mode.
  static void BackToWorkMode(designer::DesignerForm& d) {
    QAction* back = d.findChild<QAction*>(QStringLiteral("mnuDBMode"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(Unreachable(back).isEmpty()) << Unreachable(back).toStdString();
    back->trigger();
  }

  // ---- Lists and pop-up menus

  // Clicks the row of a table with the mouse, as a user selects it.
  static void ClickRow(QTableWidget& table, int row) {
    QTableWidgetItem* item = table.item(row, 0);
    ASSERT_NE(item, nullptr) << table.objectName().toStdString() << " has no row " << row;
    table.scrollToItem(item);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(item).center());
    QCoreApplication::processEvents();
  }

  // Deletes every line of the script shown in the script editor, last first, each chosen in
  // the line list and taken out with the Delete line button.
  template <class ScriptEditor>
  static void DeleteEveryScriptLine(ScriptEditor& s) {
    for (int line = s.EditedLineCount - 1; line >= 0; --line) {
      ClickRow(*s.sLineList, line);
      Press(*s.DelLineButt);
    }
  }

  // Chooses the entry with the caption in the next pop-up menu that opens (a button that
  // drops a menu down), as the user's click on it does.
  static void OnPopup(const QString& caption) {
    ui::DialogDriver::onNextPopup([caption](QMenu& menu) {
      if (!ui::DialogDriver::chooseEntry(menu, caption)) {
        ADD_FAILURE() << "the pop-up menu offers no " << caption.toStdString();
        ui::DialogDriver::dismiss(menu);
      }
    });
  }

  // File > Quit ends the program's run (the application's exit), after which main()'s loop
  // returns. Here no such loop ran, so the exit would stay pending and end at once every
  // later nested loop (a pop-up menu's): a loop of the application's own, ended as soon as
  // it starts, takes it, as the end of main()'s loop would.
  static void EndTheRunAsMainDoes() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

  // Whether the file on disk holds a record of the form with all of these field values.
  bool HoldsRecord(const QString& file, const std::string& form, const std::map<std::string, QString>& fields) const {
    for (const auto& record : FormRecordsOnDisk(file, form)) {
      bool all = true;
      for (const auto& [field, value] : fields) all = all && record.count(field) != 0 && record.at(field) == value;
      if (all) return true;
    }
    return false;
  }

  // The login qendb gives a database that asks for one: the name and the password, a line
  // each; empty for a database without passwords.
  QString qendbLogin_;

  // ---- Binary output of the tools

  // The bytes a program writes to its standard output (a stored element, a picture); a
  // failure when it does not end well.
  static QByteArray RunBytes(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(ui::test::kPatientWaitMs)) {
      ADD_FAILURE() << program.toStdString() << " did not start";
      return QByteArray();
    }
    p.closeWriteChannel();
    p.waitForFinished(ui::test::kPatientWaitMs * 5);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                    << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
  }
};

}  // namespace qen::test
