// The house's own buttons and scripts, walked through the program's own menus: a button put
// on the guest form in the form designer, its action chosen in the script editor; the
// button bar's button given a script written in the script editor and changed under
// Design > Edit scripts. Clicked in work mode, each runs, and the file holds what it did.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include "app/commands/help_window.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/icon_list.h"
#include "app/engine/attachments.h"
#include "app/mainwindow/user_timers.h"
#include "app/designer/designer_form.h"
#include "app/formula/formula_form.h"
#include "app/importexport/template_editor.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/properties/db_props.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/tf_form.h"
#include "app/scripteditor/timer_form.h"
#include "platform/ui/image_list.h"
#include "platform/ui/units.h"
#include "controls/formulaedit/text_formula_edit.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace design_journey_test_detail {

using platform::dialogs::kOk;

class DesignJourney : public JourneyTest {
 protected:
  // A new house with one guest, its form shown.
  void HouseWithAGuest(const QString& file) {
    NewLodgingDatabase(file);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
    OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", QStringLiteral("Köln")}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  }

  // Design > Edit the button bar: `atBar` on the bar page, then its first button's script
  // opened with the action button, emptied, written by `write` and confirmed, the bar page
  // pictured when a state is named, and confirmed. False when the menu command opened no
  // bar page.
  bool WriteButtonBarScript(const std::function<void(ScriptForm&)>& write,
                            const std::function<void(DBProps&)>& atBar = {}, const QString& barPicture = {}) {
    bool barEdited = false;
    OnModal<DBProps>([&](DBProps& d) {
      barEdited = true;
      d.show();
      QCoreApplication::processEvents();
      if (atBar) atBar(d);
      OnModal<ScriptForm>([&](ScriptForm& s) {
        s.resize(900, 560);
        s.show();
        QCoreApplication::processEvents();
        DeleteEveryScriptLine(s);
        write(s);
        Press(*s.OkButt);
      });
      Click(d, QStringLiteral("ubbActButt"));
      if (!barPicture.isEmpty()) Picture(d, QStringLiteral("DBProps"), barPicture);
      Click(d, QStringLiteral("OkButt"));
    });
    return Choose(QStringLiteral("mnuDesigner(1)")) && barEdited;
  }

  // Answers the action chooser that adds a line "Set field to text": the form and the field
  // picked (a script's line belongs to no form, so the form is asked), the text typed.
  void OnSetFieldToText(const QString& form, const QString& field, const QString& text, const QString& picture) {
    OnPick(QStringLiteral("Set field to text"));
    OnModal<SelectActForm>([this, form, field, text, picture](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(a.WorkAction.Name, "textformula");
      OnPick(form);
      OnPick(field);
      Press(*a.parButt[0]);
      QTextEdit* box = a.ParTextM[1] != nullptr ? a.ParTextM[1]->richText() : nullptr;
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isVisible()) << "the text row takes no typing";
      box->setFocus();
      Keys(*box, text);
      QCoreApplication::processEvents();
      if (!picture.isEmpty()) Picture(a, QStringLiteral("SelectActForm"), picture);
      Press(*a.OkButt);
    });
  }

  // Answers the action chooser that adds a line "Show message" with the text typed.
  void OnShowMessage(const QString& text) {
    OnPick(QStringLiteral("Show message"));
    OnModal<SelectActForm>([text](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(a.WorkAction.Name, "show");
      QTextEdit* box = a.ParTextM[0] != nullptr ? a.ParTextM[0]->richText() : nullptr;
      ASSERT_NE(box, nullptr);
      box->setFocus();
      Keys(*box, text);
      QCoreApplication::processEvents();
      Press(*a.OkButt);
    });
  }

  // Clicks the button in the slot of the main window's first button bar with the mouse.
  void ClickBarButton(int slot) {
    ui::PictureBox& bar = *c().ubPic[0];
    const MainForm::ButtonGeometry& g = window_->UserButtonGeometry(0, slot);
    ASSERT_GT(g.width, 0) << "the bar shows no button " << slot;
    const QPoint centre((g.left + g.width / 2) / 15, bar.height() / 2);
    QTest::mouseMove(&bar, centre);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
  }

  // The action button named `name` on the shown record's form, clicked with the mouse.
  bool ClickFormButton(const std::string& name) {
    auto* button = qobject_cast<QAbstractButton*>(FieldOnForm(name));
    if (button == nullptr) {
      ADD_FAILURE() << "the form shows no button " << name;
      return false;
    }
    return Press(*button);
  }
};

// Design > Form designer: an action button put on the guest form; its action, chosen in the
// script editor's action chooser, sets the guest's city to a text with letters beyond ASCII.
// Back in work mode, a click on the button changes the city on screen and in the file.
TEST_F(DesignJourney, AnActionButtonAddedInTheDesignerSetsAFieldWhenClicked) {
  const QString file = documents_ + QStringLiteral("Pension Crème.qen");
  HouseWithAGuest(file);
  ASSERT_FALSE(HasFatalFailure());

  bool designed = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    auto* host = d.findChild<runforms::FormHost*>(QStringLiteral("FormHost"));
    ASSERT_NE(host, nullptr);
    // A new button first asks for its action, edited as a script of one line: the line it
    // starts with is replaced by the chosen action. Then it asks for its name.
    OnModal<ScriptForm>([&](ScriptForm& s) {
      s.resize(900, 560);
      s.show();
      QCoreApplication::processEvents();
      Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("journey_new_button"));
      // The house's variables are offered by name; none is without one.
      bool named = false;
      for (QTreeWidgetItemIterator it(s.ScriptTree); *it != nullptr; ++it) {
        EXPECT_FALSE((*it)->text(0).trimmed().isEmpty()) << "a variable without a name is offered";
        named = named || (*it)->text(0) == QLatin1String("qen_room9");
      }
      EXPECT_TRUE(named) << "the house's variables are not offered";
      DeleteEveryScriptLine(s);
      EXPECT_EQ(s.EditedLineCount, 0);
      OnSetFieldToText(QStringLiteral("Guest"), QStringLiteral("City"), QStringLiteral("Crème"), QStringLiteral("journey_set_field"));
      Press(*s.ActionButt);
      ASSERT_EQ(s.EditedLineCount, 1);
      Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("journey_button_action"));
      OnInput(QStringLiteral("Move to Crème"));  // the new button's name, asked next
      Press(*s.OkButt);
    });
    PlaceElement(d, QStringLiteral("elmb6"), QPoint(30, host->Surface()->height() - 40));
    // The element's own page of the panel shows the chosen action.
    auto* pages = d.findChild<QListWidget*>();
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < pages->count(); ++i) {
      if (pages->item(i)->data(Qt::UserRole).toString() != QLatin1String("kind")) continue;
      pages->scrollToItem(pages->item(i));
      QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(i)).center());
    }
    QCoreApplication::processEvents();
    auto* shown = d.findChild<QLineEdit*>(QStringLiteral("RBText(2)"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->text().isEmpty()) << "the button's action shows";
    Picture(d, "DesignerForm", "journey_button_added");
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << "Design > Form designer opened no designer; shown: " << ShownSoFar().toStdString();

  // Work mode: the guest's form shows the button; a click moves the guest.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(FieldText("City"), QStringLiteral("Köln"));
  ASSERT_TRUE(ClickFormButton("Move to Crème"));
  EXPECT_EQ(FieldText("City"), QStringLiteral("Crème"));
  Picture(*window_, "MainForm", "journey_button_clicked");
  // The guest is stored when the user goes on to another folder.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  EXPECT_TRUE(HoldsRecord(file, "Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", QStringLiteral("Crème")}}))
      << "the button's change is in the file";
}

// A window opened from another stays above it while it is open (window managers keep a
// window over the one it names as its parent), so that it does not fall behind once a box
// it showed has closed: Design > Edit scripts over the main window, the action chooser over
// the script editor, the field list and the text-formula editor over the chooser, the
// script editor over the form designer, the timers over the main window. The field list the
// chooser opens is titled "Fields" and shows field icons, not folders.
TEST_F(DesignJourney, WindowsOpenedFromAnotherStayAboveIt) {
  const QString file = documents_ + QStringLiteral("Haus Über.qen");
  HouseWithAGuest(file);
  ASSERT_FALSE(HasFatalFailure());
  QWindow* main = window_->windowHandle();
  ASSERT_NE(main, nullptr);
  const auto above = [](QWidget& w) -> QWindow* { return w.windowHandle() ? w.windowHandle()->transientParent() : nullptr; };
  const QImage folder = c().MenuIm->pixmap(QStringLiteral("xxxxxx")).toImage();

  bool scripts = false, fields = false, formula = false;
  OnModal<ScriptForm>([&](ScriptForm& s) {
    scripts = true;
    s.resize(900, 560);
    s.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(above(s), main) << "the script editor is not held above the main window";
    OnPick(QStringLiteral("Set field to text"));
    OnModal<SelectActForm>([&](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(above(a), s.windowHandle()) << "the action chooser is not held above the script editor";
      OnPick(QStringLiteral("Guest"));
      OnModal<SelectFieldForm>([&](SelectFieldForm& f) {
        fields = true;
        f.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(above(f), a.windowHandle()) << "the field list is not held above the action chooser";
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Fields"));
        QTreeWidgetItem* city = nullptr;
        // The guest's five fields and nothing else: no spare slot of the form as a blank.
        EXPECT_EQ(f.lv1->topLevelItemCount(), 5);
        for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) {
          QTreeWidgetItem* item = f.lv1->topLevelItem(i);
          EXPECT_FALSE(item->text(0).trimmed().isEmpty()) << "a blank entry";
          EXPECT_NE(item->icon(0).pixmap(16, 16).toImage(), folder) << "a field shows a folder: " << item->text(0).toStdString();
          if (item->text(0) == QLatin1String("City")) city = item;
        }
        ASSERT_NE(city, nullptr);
        f.lv1->setCurrentItem(city);
        Picture(f, QStringLiteral("SelectFieldForm"), QStringLiteral("journey_fields"));
        Click(f, QStringLiteral("OkButt"));
      });
      Press(*a.parButt[0]);
      OnModal<TFForm>([&](TFForm& tf) {
        formula = true;
        tf.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(above(tf), a.windowHandle()) << "the text-formula editor is not held above the action chooser";
        Press(*tf.CancelButt);
      }, QDialog::Rejected);
      Press(*a.parButt[1]);
      Press(*a.CancelButt);
    }, QDialog::Rejected);
    Press(*s.AddLineButt[0]);
    Press(*s.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(2)")));
  EXPECT_TRUE(scripts && fields && formula) << "shown: " << ShownSoFar().toStdString();
  // Closed again, a window names no parent: the shared editor is opened from others too.
  EXPECT_EQ(SharedScriptForm().windowHandle() ? SharedScriptForm().windowHandle()->transientParent() : nullptr, nullptr);

  // The form designer: a new action button asks for its action in the script editor.
  bool overDesigner = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    d.resize(1100, 700);
    d.show();
    QCoreApplication::processEvents();
    OnModal<ScriptForm>([&](ScriptForm& s) {
      s.show();
      QCoreApplication::processEvents();
      overDesigner = above(s) == d.windowHandle() && d.windowHandle() != nullptr;
      Press(*s.CancelButt);
    }, QDialog::Rejected);
    auto* host = d.findChild<runforms::FormHost*>(QStringLiteral("FormHost"));
    ASSERT_NE(host, nullptr);
    PlaceElement(d, QStringLiteral("elmb6"), QPoint(30, 30));
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  EXPECT_TRUE(overDesigner) << "the script editor is not held above the form designer";

  bool timers = false;
  OnModal<TimerForm>([&](TimerForm& t) {
    t.show();
    QCoreApplication::processEvents();
    timers = above(t) == main;
    Picture(t, QStringLiteral("TimerForm"), QStringLiteral("journey_above_main"));
    Press(*t.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(7)")));
  EXPECT_TRUE(timers) << "the timers are not held above the main window";
}

// The house's first button runs a script of its own: Design > Edit the button bar, the
// button's action opens the script editor, where its message is replaced by a script that
// notes a late arrival and says so. Design > Edit scripts lists the script, which takes a
// comment there and keeps it. A click on the button in work mode runs the script: the
// message shows and the guest's notes are changed, on screen and in the file.
TEST_F(DesignJourney, AScriptWrittenInTheScriptEditorRunsFromTheButtonBar) {
  const QString file = documents_ + QStringLiteral("Gasthof Olé.qen");
  HouseWithAGuest(file);
  ASSERT_FALSE(HasFatalFailure());
  const QString note = QStringLiteral("Arrives late – ¡Olé!");
  const QString message = QStringLiteral("Zoë's late arrival is noted");

  const bool barEdited = WriteButtonBarScript(
      [&](ScriptForm& s) {
        OnSetFieldToText(QStringLiteral("Guest"), QStringLiteral("Notes"), note, QString());
        Press(*s.AddLineButt[0]);
        OnShowMessage(message);
        Press(*s.AddLineButt[0]);
        EXPECT_EQ(s.EditedLineCount, 2);
        Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("journey_bar_script"));
      },
      [](DBProps& d) {
        auto* caption = Find<QLineEdit>(d, QStringLiteral("ubbCapText"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QStringLiteral("Show Message")) << "the new house's button is shown";
        TypeInto(*caption, QStringLiteral("Late arrival"));
      },
      QStringLiteral("journey_button_bar"));
  ASSERT_TRUE(barEdited) << "Design > Edit the button bar opened no window; shown: " << ShownSoFar().toStdString();

  // Design > Edit scripts: the button's script is listed; opened, it takes a comment, and
  // closing the editor keeps it.
  const auto inScriptDesigner = [&](const std::function<void(ScriptForm&)>& work) {
    bool opened = false;
    OnModal<ScriptForm>([&, work](ScriptForm& s) {
      opened = true;
      s.resize(900, 560);
      s.show();
      QCoreApplication::processEvents();
      QTreeWidgetItem* script = nullptr;
      for (QTreeWidgetItemIterator it(s.BrowseTree); *it != nullptr; ++it)
        if ((*it)->parent() != nullptr && (*it)->text(0).contains(QStringLiteral("Late arrival"))) script = *it;
      ASSERT_NE(script, nullptr) << "the button's script is not listed";
      s.BrowseTree->scrollToItem(script);
      QTest::mouseClick(s.BrowseTree->viewport(), Qt::LeftButton, {}, s.BrowseTree->visualItemRect(script).center());
      QCoreApplication::processEvents();
      work(s);
      Press(*s.CancelButt);  // closes the editor, keeping the script
    }, QDialog::Rejected);
    ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(2)")));
    ASSERT_TRUE(opened) << "Design > Edit scripts opened no editor; shown: " << ShownSoFar().toStdString();
  };
  inScriptDesigner([&](ScriptForm& s) {
    ASSERT_EQ(s.EditedLineCount, 2);
    ClickRow(*s.sLineList, 1);
    OnModal<InputForm>([](InputForm& f) {
      TypeInto(*f.MText, QStringLiteral("Tells the desk"));
      Click(f, QStringLiteral("OkButt"));
    });
    Press(*s.AddLineButt[2]);
    EXPECT_EQ(s.EditedLineCount, 3);
    Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("journey_script_designer"));
  });
  inScriptDesigner([&](ScriptForm& s) {
    ASSERT_EQ(s.EditedLineCount, 3) << "the comment was not kept";
    EXPECT_EQ(s.EditedLines[2].Text, "Tells the desk");
  });

  // Work mode: the guest shown, the bar's button clicked.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  OnBox(kOk);
  ClickBarButton(0);
  EXPECT_EQ(LastShown(), message) << "shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(FieldText("Notes"), note);
  Picture(*window_, "MainForm", "journey_script_run");
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  EXPECT_TRUE(HoldsRecord(file, "Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"Notes", note}}))
      << "the script's change is in the file";
}

// A button bar script attaches the guest's old scans, then the scans of a newer folder
// with the mode "Replace older" chosen from the mode's list in the action chooser: the
// line reads so in the script editor, and a click on the button replaces the old passport
// scan by the new one and leaves out the visa that the guest never had.
TEST_F(DesignJourney, AttachingWithReplaceOlderChosenFromTheListReplacesOnlyOlderScans) {
  const QString file = documents_ + QStringLiteral("Haus Anna.qen");
  HouseWithAGuest(file);
  ASSERT_FALSE(HasFatalFailure());
  const QString old = documents_ + QStringLiteral("Old scans"), scans = documents_ + QStringLiteral("Scans");
  const auto scan = [](const QString& path, int hoursAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(path.toUtf8());
    ASSERT_TRUE(f.flush());  // written before its time is set, which the write would renew
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo), QFileDevice::FileModificationTime));
  };
  ASSERT_TRUE(QDir().mkpath(old) && QDir().mkpath(scans));
  scan(old + QStringLiteral("/passport.txt"), 48);
  scan(scans + QStringLiteral("/passport.txt"), 1);
  scan(scans + QStringLiteral("/visa.txt"), 1);
  // One "Attach files" line: the folder and the pattern typed, the mode picked from its list
  // when one is given.
  const auto onAttachLine = [this](const QString& folder, const QString& mode) {
    OnPick(QStringLiteral("Attach files"));
    OnModal<SelectActForm>([this, folder, mode](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      ASSERT_EQ(a.WorkAction.Name, "attach");
      for (size_t k : {size_t{0}, size_t{1}}) {
        QTextEdit* box = a.ParTextM[k] != nullptr ? a.ParTextM[k]->richText() : nullptr;
        ASSERT_NE(box, nullptr) << k;
        box->setFocus();
        Keys(*box, k == 0 ? folder : QStringLiteral("*.txt"));
      }
      if (!mode.isEmpty()) {
        OnPick(mode);
        Press(*a.parButt[2]);
        QCoreApplication::processEvents();
        Picture(a, QStringLiteral("SelectActForm"), QStringLiteral("journey_attach_replace"));
      }
      Press(*a.OkButt);
    });
  };
  QString lineText;
  ASSERT_TRUE(WriteButtonBarScript([&](ScriptForm& s) {
    onAttachLine(old, QString());
    Press(*s.AddLineButt[0]);
    onAttachLine(scans, QStringLiteral("Replace older"));
    Press(*s.AddLineButt[0]);
    ASSERT_EQ(s.EditedLineCount, 2);
    for (int col = 0; col < s.sLineList->columnCount(); ++col)
      if (QTableWidgetItem* item = s.sLineList->item(1, col)) lineText += item->text() + QLatin1Char('|');
    Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("journey_attach_replace"));
  }));
  EXPECT_TRUE(lineText.contains(QStringLiteral("Replace older"))) << lineText.toStdString();
  EXPECT_FALSE(lineText.contains(QStringLiteral("by_date"))) << lineText.toStdString();

  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  ClickBarButton(0);
  const std::string attachments = GetRecordField(Eng().RecordNow, -10);
  EXPECT_EQ(ParGet(attachments, "filen"), "1") << attachments;
  EXPECT_EQ(ParGet(attachments, "file0addedfrom"), (scans + QStringLiteral("/passport.txt")).toStdString()) << attachments;
  Picture(*window_, "MainForm", "journey_attach_replace");
}

// A button bar script shows the guest form over its variables ("New record from
// variables") and then a message built from them. Confirmed with OK, the prefix variable
// says so ("1") and the field typed comes back in its own variable; no guest is stored.
TEST_F(DesignJourney, AFormShownOverScriptVariablesTellsTheScriptItWasConfirmed) {
  const QString file = documents_ + QStringLiteral("Pension Öhr.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  const bool barEdited = WriteButtonBarScript([&](ScriptForm& s) {
    // Variable... > New record from variables: the prefix asked first, then the form.
    OnPick(QStringLiteral("New record from variables"));
    OnInput(QStringLiteral("g_"));
    OnModal<SelectActForm>([&](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(a.WorkAction.Name, "var_form");
      OnPick(QStringLiteral("Guest"));
      Press(*a.parButt[1]);
      Press(*a.OkButt);
    });
    Press(*s.AddLineButt[3]);
    OnShowMessage(QStringLiteral("Confirmed: [$g_] for [$g_Name]"));
    Press(*s.AddLineButt[0]);
    EXPECT_EQ(s.EditedLineCount, 2);
  });
  ASSERT_TRUE(barEdited) << "Design > Edit the button bar opened no window; shown: " << ShownSoFar().toStdString();

  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const size_t guests = RecordsOnDisk(file).size();
  OnModal<runforms::RecordForm>([](runforms::RecordForm& w) {
    w.show();
    QCoreApplication::processEvents();
    if (QWidget* name = FieldIn(w.Host(), "Guest", "Name")) TypeInto(*name, QStringLiteral("Ida Ørsted"));
    Click(w, QStringLiteral("OkButt"));
  });
  OnBox(kOk);
  ClickBarButton(0);
  EXPECT_EQ(LastShown().toStdString(), "Confirmed: 1 for Ida Ørsted") << "shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(RecordsOnDisk(file).size(), guests) << "the form over the variables stored a record";
}

// Letters the character set cannot hold ("Łódź Dvořák" in the Western set): typed into the
// guest's form and into the script editor's action chooser, each such letter is told in a
// box that names the set and where it is chosen, before the text is stored; the form then
// shows what the file keeps.
TEST_F(DesignJourney, LettersTheCharacterSetCannotHoldAreToldBeforeTheFormOrTheScriptKeepsThem) {
  const QString file = documents_ + QStringLiteral("Pension Lodz.qen");
  HouseWithAGuest(file);
  ASSERT_FALSE(HasFatalFailure());
  const auto toldSoFar = [this] {
    QStringList told;
    for (const auto& shown : answers_.Log())
      if (shown.text.contains(QStringLiteral("cannot be kept"))) told << shown.text;
    return told;
  };
  const QString kept = QStringLiteral("?ód? Dvo?ák");

  // The form: each letter is told as it is typed, once.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) OnBox(kOk);
  ASSERT_TRUE(TypeIntoField("City", QStringLiteral("Łódź Dvořák")));
  const QStringList told = toldSoFar();
  ASSERT_EQ(told.size(), 3) << ShownSoFar().toStdString();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(told[i].toStdString());
    EXPECT_TRUE(told[i].startsWith(QStringLiteral("The letter ") + QStringLiteral("Łźř").mid(i, 1) + QStringLiteral(" cannot")));
    EXPECT_TRUE(told[i].contains(QStringLiteral("Western (code page 1252)")));
    EXPECT_TRUE(told[i].contains(QStringLiteral("chosen under Options > Character set")));
  }
  EXPECT_EQ(FieldText("City"), kept) << "the form shows what the file keeps";
  Picture(*window_, "MainForm", "journey_letters_not_held");
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  EXPECT_TRUE(HoldsRecord(file, "Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", kept}}));

  // The script editor: the button bar's script gets a message typed in the action chooser.
  bool scripted = false;
  ASSERT_TRUE(WriteButtonBarScript([&](ScriptForm& s) {
    OnPick(QStringLiteral("Show message"));
    OnModal<SelectActForm>([this](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      QTextEdit* box = a.ParTextM[0] != nullptr ? a.ParTextM[0]->richText() : nullptr;
      ASSERT_NE(box, nullptr);
      box->setFocus();
      for (int i = 0; i < 3; ++i) OnBox(kOk);
      Keys(*box, QStringLiteral("Łódź Dvořák"));
      QCoreApplication::processEvents();
      Picture(a, QStringLiteral("SelectActForm"), QStringLiteral("journey_letters_not_held"));
      Press(*a.OkButt);
    });
    Press(*s.AddLineButt[0]);
    scripted = s.EditedLineCount == 1;
  }));
  ASSERT_TRUE(scripted) << "no line was added to the script; shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(toldSoFar().size(), 6) << ShownSoFar().toStdString();
  // The script's message is the text as kept.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  OnBox(kOk);
  ClickBarButton(0);
  EXPECT_EQ(LastShown(), kept) << "shown: " << ShownSoFar().toStdString();
}

// Design > Edit scripts, then Functions > New user function: the function's own script
// window opens down and to the right of the script designer it came from (400 twips each
// way), not exactly over it, so that the designer stays in sight behind it.
TEST_F(DesignJourney, AUserFunctionsWindowOpensBesideTheScriptDesigner) {
  HouseWithAGuest(documents_ + QStringLiteral("Pension Größe.qen"));
  ASSERT_FALSE(HasFatalFailure());
  QPoint designerAt, functionAt;
  bool opened = false;
  OnModal<ScriptForm>([&](ScriptForm& s) {
    s.resize(900, 560);
    s.show();
    s.move(140, 90);  // wherever the user has put it
    QCoreApplication::processEvents();
    designerAt = s.pos();
    OnInput(QStringLiteral("Nights total"));  // the new function's name
    OnModal<ScriptForm>([&](ScriptForm& f) {
      opened = true;
      functionAt = f.pos();
      f.show();
      QCoreApplication::processEvents();
      Picture(f, QStringLiteral("ScriptForm"), QStringLiteral("journey_user_function"));
      Press(*f.CancelButt);
    }, QDialog::Rejected);
    QAction* create = s.findChild<QAction*>(QStringLiteral("mnuUFNew"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(Unreachable(create).isEmpty()) << Unreachable(create).toStdString();
    create->trigger();
    Press(*s.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(2)")));
  ASSERT_TRUE(opened) << "no window of the new function; shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(functionAt - designerAt, QPoint(ui::twipsToPixelsX(400), ui::twipsToPixelsY(400)));
}

// Design > Edit scripts, the separator beside the tree panel dragged with the mouse as far
// to the right as it goes: the row of line buttons below the list (add an action, a
// condition, a comment, a variable; delete the line) and the two buttons that move a line
// stay whole inside the window, none over another, and still work. The same holds after the
// window is then made as small as it goes.
TEST_F(DesignJourney, TheLineButtonsStayWholeWhereverTheTreePanelIsDragged) {
  HouseWithAGuest(documents_ + QStringLiteral("Pension Breit.qen"));
  ASSERT_FALSE(HasFatalFailure());
  bool opened = false;
  OnModal<ScriptForm>([&](ScriptForm& s) {
    opened = true;
    s.show();
    QCoreApplication::processEvents();
    // The separator dragged to the right in steps, as the mouse moves with the button held,
    // until the tree panel grows no more.
    const auto dragToTheRight = [&s] {
      QWidget* sep = s.VSepPic;
      ASSERT_TRUE(sep->isVisible());
      const QPoint grip = sep->rect().center();
      QTest::mousePress(sep, Qt::LeftButton, {}, grip);
      for (int step = 0; step < 60; ++step) {
        const QPointF to(grip.x() + 40, grip.y());
        QMouseEvent move(QEvent::MouseMove, to, sep->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(sep, &move);
      }
      QTest::mouseRelease(sep, Qt::LeftButton, {}, grip);
      QCoreApplication::processEvents();
    };
    const auto lineButtonsWhole = [&s](const char* where) {
      SCOPED_TRACE(where);
      std::vector<QAbstractButton*> buttons(s.AddLineButt.begin(), s.AddLineButt.end());
      buttons.push_back(s.DelLineButt);
      buttons.insert(buttons.end(), s.sLineMove.begin(), s.sLineMove.end());
      const QRect client = s.rect();
      EXPECT_GT(s.sLineList->viewport()->width(), 0) << "the list shows nothing of its lines";
      for (size_t i = 0; i < buttons.size(); ++i) {
        QAbstractButton* b = buttons[i];
        const std::string name = b->objectName().toStdString() + " \"" + b->text().toStdString() + "\"";
        EXPECT_TRUE(b->isVisible()) << name;
        EXPECT_TRUE(client.contains(b->geometry())) << name << " is cut by the window's edge";
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << name << "'s caption is cut";
        for (size_t j = i + 1; j < buttons.size(); ++j)
          EXPECT_FALSE(b->geometry().intersects(buttons[j]->geometry()))
              << name << " lies over " << buttons[j]->objectName().toStdString();
      }
    };
    dragToTheRight();
    ASSERT_FALSE(HasFatalFailure());
    Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("widest_tree_panel"));
    lineButtonsWhole("the tree panel at its widest");
    // Still usable: "Comment..." adds the typed comment as a line.
    const int32_t before = s.EditedLineCount;
    OnModal<InputForm>([](InputForm& f) {
      TypeInto(*f.MText, QStringLiteral("Wide"));
      Click(f, QStringLiteral("OkButt"));
    });
    Press(*s.AddLineButt[2]);
    EXPECT_EQ(s.EditedLineCount, before + 1) << "the comment button added no line";
    // The window made as small as the user can make it, the panel dragged wide again.
    s.resize(1, 1);
    QCoreApplication::processEvents();
    dragToTheRight();
    ASSERT_FALSE(HasFatalFailure());
    Picture(s, QStringLiteral("ScriptForm"), QStringLiteral("smallest_widest_tree_panel"));
    lineButtonsWhole("the window at its smallest");
    Press(*s.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(2)")));
  ASSERT_TRUE(opened) << "Design > Edit scripts opened no editor; shown: " << ShownSoFar().toStdString();
}

// Design > Form designer on the rooms: a new formula field "Double price" given the formula
// [Price]*2 and Yes to "Calculate this formula for every record of the form now?": every
// room already in the house shows it on its form, not only rooms made later.
TEST_F(DesignJourney, ANewFormulaFieldIsCalculatedForTheRoomsAlreadyThereWhenAsked) {
  const QString file = documents_ + QStringLiteral("Pension Alpenblick.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  const std::pair<QString, QString> rooms[] = {{QStringLiteral("12"), QStringLiteral("80")},
                                               {QStringLiteral("14"), QStringLiteral("95")}};
  for (const auto& [number, price] : rooms) {
    OnNewRecordWindow("Room", {{"Number", number}, {"Price", price}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Room")));
  }

  bool asked = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    d.resize(1100, 700);
    auto* host = d.findChild<runforms::FormHost*>(QStringLiteral("FormHost"));
    ASSERT_NE(host, nullptr);
    OnInput(QStringLiteral("Double price"));  // the new field's name
    PlaceElement(d, QStringLiteral("elma3"), QPoint(30, host->Surface()->height() - 40));
    auto* pages = d.findChild<QListWidget*>();
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < pages->count(); ++i) {
      if (pages->item(i)->data(Qt::UserRole).toString() != QLatin1String("kind")) continue;
      pages->scrollToItem(pages->item(i));
      QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(i)).center());
    }
    QCoreApplication::processEvents();
    auto* formula = d.findChild<QPushButton*>(QStringLiteral("TFormatButt(1)"));
    ASSERT_NE(formula, nullptr);
    OnModal<CodeForm>([&](CodeForm& f) {
      f.show();
      QTextEdit* box = f.findChild<quillet::TextFormulaEdit*>(QStringLiteral("CodeText"))->richText();
      box->setFocus();
      Keys(*box, QStringLiteral("[Price]*2"));
      QCoreApplication::processEvents();
      Picture(f, QStringLiteral("CodeForm"), QStringLiteral("journey_new_formula"));
      // Help opens the editor's own page in the program's help window.
      ASSERT_TRUE(QDir().mkpath(program_ + "Quenmain/help"));
      ASSERT_TRUE(QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/Quenmain/help/fe.htm"), program_ + "Quenmain/help/fe.htm"));
      Click(f, QStringLiteral("HelpButt"));
      HelpWindow* help = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = dynamic_cast<HelpWindow*>(w); h != nullptr && h->isVisible()) help = h;
      ASSERT_NE(help, nullptr) << "the formula editor's Help showed nothing";
      EXPECT_EQ(QFileInfo(help->Browser()->source().toLocalFile()).fileName(), QStringLiteral("fe.htm"));
      help->close();
      answers_.Add(platform::dialogs::Answer::PressLooking(platform::dialogs::kYes, [&] {
        asked = answers_.Log().back().text == txtGet(1141, 0);
      }));
      Click(f, QStringLiteral("RealOkButt"));
    });
    ASSERT_TRUE(Press(*formula));
    Picture(d, "DesignerForm", "journey_formula_field");
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(asked) << "the formula editor did not ask; shown: " << ShownSoFar().toStdString();

  // Work mode: each room shows its price doubled.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  ASSERT_EQ(c().MainGrid->rowCount(), 2);
  std::map<QString, QString> doubled;
  for (int row = 0; row < 2; ++row) {
    c().MainGrid->setCurrentRow(row);
    QCoreApplication::processEvents();
    doubled[FieldText("Number")] = FieldText("Double price");
  }
  EXPECT_EQ(doubled[QStringLiteral("12")], QStringLiteral("160"));
  EXPECT_EQ(doubled[QStringLiteral("14")], QStringLiteral("190"));
  Picture(*window_, "MainForm", "journey_formula_calculated");
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  for (const auto& [number, price] : rooms)
    EXPECT_TRUE(HoldsRecord(file, "Room", {{"Number", number}, {"Price", price}})) << number.toStdString();
}

}  // namespace design_journey_test_detail
}  // namespace qen::test

namespace qen::test {
namespace design_journey_test_detail {

// Design > Form designer: the forms tree shows the root's picture and each form's own icon
// beside its name, as the main window's folder tree does.
TEST_F(DesignJourney, TheFormsTreeShowsTheRootAndEachFormWithItsPicture) {
  const QString file = documents_ + QStringLiteral("Pension Crème.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  bool designed = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("FormsList"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->icon(0).isNull()) << "the root shows no picture";
    ASSERT_EQ(root->childCount(), Eng().HeadData.formCount);
    for (int i = 0; i < root->childCount(); ++i) {
      SCOPED_TRACE(root->child(i)->text(0).toStdString());
      EXPECT_FALSE(root->child(i)->icon(0).isNull()) << "the form shows no icon";
    }
    Picture(d, "DesignerForm", "journey_forms_tree");
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << "Design > Form designer opened no designer";
}

// Design > Edit scripts, a new line: the "..." of an action's field row lists only the
// fields of the chosen form that the action can work on, as the field's row itself does:
// the spell check offers the room's texts, not its numbers; a picture action on a form
// without picture fields says there is none and lists nothing. The formula editor opened
// for a formula parameter offers the form's fields by name.
TEST_F(DesignJourney, TheFieldListOfAnActionParameterOffersOnlyFieldsTheActionTakes) {
  NewLodgingDatabase(documents_ + QStringLiteral("Gästehaus.qen"));
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    QString action;
    QStringList offered;  // the fields listed; none: the box below comes instead
    QString box;
  };
  const Case cases[] = {
      {QStringLiteral("Spell check field"),
       {QStringLiteral("Number"), QStringLiteral("Room type"), QStringLiteral("Notes")}, QString()},
      {QStringLiteral("Load picture into field"), {}, txtGet(508, 0)},
  };
  bool scripts = false;
  OnModal<ScriptForm>([&](ScriptForm& s) {
    scripts = true;
    s.show();
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.action.toStdString());
      OnPick(c.action);
      OnModal<SelectActForm>([&](SelectActForm& a) {
        a.show();
        QCoreApplication::processEvents();
        OnPick(QStringLiteral("Room"));  // a script's line belongs to no form: the form is asked first
        if (c.offered.isEmpty()) {
          OnBox();
        } else {
          OnModal<SelectFieldForm>([&](SelectFieldForm& f) {
            QStringList shown;
            for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) shown << f.lv1->topLevelItem(i)->text(0);
            EXPECT_EQ(shown.join(", ").toStdString(), c.offered.join(", ").toStdString());
            Click(f, QStringLiteral("CancelButt"));
          }, QDialog::Rejected);
        }
        Press(*a.parButt[0]);
        if (!c.box.isEmpty()) {
          EXPECT_EQ(LastShown().toStdString(), c.box.toStdString());
        }
        Press(*a.CancelButt);
      }, QDialog::Rejected);
      Press(*s.AddLineButt[0]);
    }
    // "Set field to formula" on the room's number: the formula editor's field menu names the
    // room's fields, each once.
    OnPick(QStringLiteral("Set field to formula"));
    OnModal<SelectActForm>([&](SelectActForm& a) {
      a.show();
      QCoreApplication::processEvents();
      OnPick(QStringLiteral("Room"));
      OnPick(QStringLiteral("Number"));
      Press(*a.parButt[0]);
      OnModal<CodeForm>([](CodeForm& f) {
        auto* fields = f.findChild<QMenu*>(QStringLiteral("mnuE2"));
        ASSERT_NE(fields, nullptr);
        QStringList names;
        for (QAction* field : fields->actions()) names << field->text();
        EXPECT_EQ(names.join(QStringLiteral(", ")).toStdString(), "Number, Room type, Beds, Price, Notes");
        Click(f, QStringLiteral("CancelButt"));
      }, QDialog::Rejected);
      Press(*a.parButt[1]);
      Press(*a.CancelButt);
    }, QDialog::Rejected);
    Press(*s.AddLineButt[0]);
    Press(*s.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(2)")));
  EXPECT_TRUE(scripts) << "shown: " << ShownSoFar().toStdString();
}

// A timer that runs whatever window is active rests while the user has the timers editor
// or the database's properties open, where what it runs, when and for whom are changed,
// and while the form designer is open, which changes the forms its action may show; it
// runs at the first tick after the window has closed.
TEST_F(DesignJourney, TimersRestWhileTheirEditorTheDatabasePropertiesOrTheDesignerAreOpen) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Uhr.qen"));
  ASSERT_FALSE(HasFatalFailure());
  Engine& e = Eng();
  // The house's timer: due at once and every second after, whatever window is active.
  const int32_t id = AddTimer();
  TimerEntry* timer = nullptr;
  for (TimerEntry& t : e.TimerTable)
    if (t.id == id) timer = &t;
  ASSERT_NE(timer, nullptr);
  timer->enabled = true;
  ParSet(timer->props, "dont_check_active", "1");
  const int32_t timerId = timer->id;
  const auto lastRun = [&] {
    for (const TimerEntry& t : e.TimerTable)
      if (t.id == timerId) return t.lastRun;
    return std::string("gone");
  };
  // Each window is opened a minute after the last, when the timer is due again.
  QDateTime now = QDateTime::currentDateTime();
  for (const char* entry : {"mnuDesigner(7)", "mnuDBOpt(1)", "mnuDesigner(0)"}) {
    SCOPED_TRACE(entry);
    now = now.addSecs(60);
    const std::string before = lastRun();
    int ranInside = -1;
    answers_.Add(platform::dialogs::Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      d.show();
      QCoreApplication::processEvents();
      ranInside = window_->TimersTimer_Timer(now);
    }));
    ASSERT_TRUE(Choose(QString::fromLatin1(entry)));
    EXPECT_EQ(ranInside, 0) << "the timer ran behind the open window";
    EXPECT_EQ(lastRun(), before);
    EXPECT_EQ(window_->TimersTimer_Timer(now), 1) << "the window closed, the timer runs";
    EXPECT_EQ(lastRun(), TimerTimeText(now));
  }
}

// A folder chosen in the tree with the arrow keys opens after a short wait. When the user
// goes into the form designer before the wait is over, the main window keeps still behind
// the designer, which is changing the forms that folder would be shown with; back in work
// mode, the folder chosen opens.
TEST_F(DesignJourney, AFolderChosenJustBeforeTheDesignerOpensWaitsUntilTheDesignerCloses) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Pause.qen"));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* rooms = tree.Node(tree.SelectedKey());
  ASSERT_NE(rooms, nullptr);
  QTreeWidgetItem* below = tree.itemBelow(rooms);
  ASSERT_NE(below, nullptr);
  const int32_t shown = Eng().RootNow.id, chosen = FolderIdOfKey(tree.KeyOf(below));
  ASSERT_GT(chosen, 0);
  ASSERT_NE(chosen, shown);
  tree.setFocus();
  QTest::keyClick(&tree, Qt::Key_Down);
  ASSERT_EQ(tree.Node(tree.SelectedKey()), below);
  int32_t shownWhileDesigning = -1;
  bool designed = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    d.show();
    // Twice the tree's wait.
    QTest::qWait(800);
    shownWhileDesigning = Eng().RootNow.id;
    Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_behind_designer"));
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << "Design > Form designer opened no designer";
  EXPECT_EQ(shownWhileDesigning, shown) << "the folder chosen opened behind the designer";
  QTRY_COMPARE_WITH_TIMEOUT(Eng().RootNow.id, chosen, 2000);
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_after_designer"));
}

// Design > Timers: a new timer whose script window is closed with Cancel is not made; two
// timers made with a one-line script each; the second reached in the list with the arrow
// key shows its own settings, and the name typed then renames that timer, not the first.
// Each timer is listed with the timers' picture.
TEST_F(DesignJourney, TheTimersEditorMakesNoTimerWithoutAnActionAndEditsTheTimerReachedByKey) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Wecker.qen"));
  ASSERT_FALSE(HasFatalFailure());
  const auto names = [] {
    std::vector<std::string> n;
    for (int32_t i = 0; i < Eng().timerCount; ++i) n.push_back(Eng().TimerTable[static_cast<size_t>(i)].name);
    return n;
  };
  bool opened = false;
  OnModal<TimerForm>([&](TimerForm& t) {
    opened = true;
    t.show();
    QCoreApplication::processEvents();
    // New timer... named, its script window cancelled.
    OnInput(QStringLiteral("Wake-up call"));
    OnModal<ScriptForm>([](ScriptForm& s) {
      s.show();
      Press(*s.CancelButt);
    }, QDialog::Rejected);
    Press(*t.tButt[0]);
    EXPECT_EQ(names(), std::vector<std::string>{}) << "a cancelled action still made a timer";
    EXPECT_EQ(t.tList->topLevelItemCount(), 0);
    EXPECT_FALSE(t.tPic->isVisible());
    // Two timers, each given a comment line in its script window.
    for (const QString& name : {QStringLiteral("Breakfast"), QStringLiteral("Checkout")}) {
      OnInput(name);
      OnModal<ScriptForm>([this](ScriptForm& s) {
        s.show();
        QCoreApplication::processEvents();
        OnModal<InputForm>([](InputForm& f) {
          TypeInto(*f.MText, QStringLiteral("rings"));
          Click(f, QStringLiteral("OkButt"));
        });
        Press(*s.AddLineButt[2]);
        Press(*s.OkButt);
      });
      Press(*t.tButt[0]);
    }
    ASSERT_EQ(names(), (std::vector<std::string>{"Breakfast", "Checkout"}));
    // The first clicked, the second reached with the arrow key and renamed.
    QTreeWidgetItem* first = t.tList->topLevelItem(0);
    QTest::mouseClick(t.tList->viewport(), Qt::LeftButton, {}, t.tList->visualItemRect(first).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(t.tNameText->Text(), QStringLiteral("Breakfast"));
    QTest::keyClick(t.tList, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_EQ(t.tList->currentItem(), t.tList->topLevelItem(1));
    EXPECT_EQ(t.tNameText->Text(), QStringLiteral("Checkout")) << "the settings shown are not the selected timer's";
    TypeInto(*t.tNameText, QStringLiteral("Late checkout"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Breakfast", "Late checkout"}));
    EXPECT_EQ(t.tList->topLevelItem(1)->text(0), QStringLiteral("Late checkout"));
    // Each timer is listed with the timers' picture, not the picture of a missing icon.
    EnsureIconInList("<ico>noico");
    const QImage missing = ProgramIconList().pixmap(QStringLiteral("<ico>noico")).toImage();
    for (int i = 0; i < t.tList->topLevelItemCount(); ++i) {
      const QIcon icon = t.tList->topLevelItem(i)->icon(0);
      ASSERT_FALSE(icon.isNull()) << "timer " << i << " has no picture";
      EXPECT_NE(icon.pixmap(missing.size()).toImage().convertToFormat(missing.format()), missing) << "timer " << i;
    }
    Picture(t, QStringLiteral("TimerForm"), QStringLiteral("journey_two_timers"));
    Press(*t.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(7)")));
  ASSERT_TRUE(opened) << "Design > Timers opened no window; shown: " << ShownSoFar().toStdString();
}

// The designer's Options > Settings page: Apply shows the grid chosen there on the form at
// once, while the page stays open; Cancel after it keeps what Apply stored.
TEST_F(DesignJourney, TheDesignersSettingsPageAppliesTheGridAtOnce) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Raster.qen"));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  bool designed = false, applied = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    d.show();
    QCoreApplication::processEvents();
    const bool wasOn = d.Grid().on;
    OnModal<OptionsForm>([&](OptionsForm& o) {
      OptionsControls& c = o.controls();
      o.show();
      QCoreApplication::processEvents();
      if (!wasOn) {
        ASSERT_TRUE(Press(*c.ShowGrid));
      }
      c.GridXT->setText(QStringLiteral("300"));
      c.GridYT->setText(QStringLiteral("150"));
      ASSERT_TRUE(Press(*c.ApplyButt));
      applied = true;
      EXPECT_TRUE(d.Grid().on) << "Apply left the designer's grid off";
      EXPECT_EQ(d.Grid().stepX, 300);
      EXPECT_EQ(d.Grid().stepY, 150);
      Press(*c.CancelButt);
    });
    QAction* settings = d.findChild<QAction*>(QStringLiteral("mnuEditOpt2"));
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    EXPECT_TRUE(d.Grid().on);
    EXPECT_EQ(d.Grid().stepX, 300);
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << ShownSoFar().toStdString();
  EXPECT_TRUE(applied) << ShownSoFar().toStdString();
}


// A file dragged from the file manager onto the form designer is attached to the record the
// main window shows, as a drop on the main window is: the guest keeps it after the designer
// closes, and the file on disk holds it.
TEST_F(DesignJourney, AFileDroppedOnTheDesignerIsAttachedToTheShownRecord) {
  const QString file = documents_ + QStringLiteral("Pension Anhang.qen");
  HouseWithAGuest(file);
  ASSERT_FALSE(HasFatalFailure());
  Engine& e = Eng();
  const int32_t guest = e.RecordNow.id;
  ASSERT_GT(guest, 0);
  const int before = AttachmentCount(e.RecordNow);
  const QString menu = documents_ + QStringLiteral("menu.pdf");
  {
    QFile out(menu);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray("%PDF-1.4\n%\0\x01\x02\x03", 14));
  }
  bool designed = false, taken = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    d.show();
    QCoreApplication::processEvents();
    auto* layer = d.findChild<QWidget*>(QStringLiteral("DesignLayer"));
    ASSERT_NE(layer, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(menu)});
    data.setText(menu);  // file managers send the list as text too
    const QPoint at(layer->width() / 2, layer->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the designer refuses the file";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &drop);
    taken = drop.isAccepted();
    Picture(d, "DesignerForm", "journey_file_dropped");
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << ShownSoFar().toStdString();
  EXPECT_TRUE(taken);
  DbRecord stored;
  e.neLoadYqRec(guest, stored, true);
  ASSERT_EQ(stored.id, guest);
  ASSERT_EQ(AttachmentCount(stored), before + 1);
  EXPECT_EQ(AttachmentSourcePath(stored, before), menu.toStdString());
}

// Design > Text output templates asks for a first template when there is none; the wizard
// makes a blank one for the rooms, and the editor's New button one for the guests while a
// guest is shown. Opened again from the menu, the editor starts on the first template of
// the database (the rooms'), not on one of the form the window happens to show.
TEST_F(DesignJourney, TheTemplateEditorFromTheMenuStartsOnTheFirstTemplateOfTheDatabase) {
  ASSERT_NO_FATAL_FAILURE(HouseWithAGuest(documents_ + QStringLiteral("house.qen")));
  // A blank template of the form chosen in the wizard's last step, named as typed.
  auto onBlankTemplate = [this](const QString& form, const QString& name) {
    OnModal<WizardForm>([form, name](WizardForm& w) {
      w.show();
      QCoreApplication::processEvents();
      ASSERT_TRUE(Press(*w.UseWizOpt[0]));
      ASSERT_TRUE(Press(*w.NextButt));
      const int at = w.toNoWizFormsCombo->findText(form);
      ASSERT_GE(at, 0) << "the wizard offers no form " << form.toStdString();
      w.toNoWizFormsCombo->setListIndex(at);
      ASSERT_TRUE(TypeInto(*w.newTOText[0], name));
      ASSERT_TRUE(Press(*w.FinButt));
    });
  };
  OnBox(platform::dialogs::kYes);  // no template yet: make one?
  onBlankTemplate(QStringLiteral("Room"), QStringLiteral("Room list"));
  QString firstShown;
  OnModal<TextOutForm>([&](TextOutForm& editor) {
    editor.resize(900, 560);
    editor.show();
    QCoreApplication::processEvents();
    firstShown = editor.combo()->currentText();
    onBlankTemplate(QStringLiteral("Guest"), QStringLiteral("Guest card"));
    ASSERT_TRUE(Click(editor, QStringLiteral("toButt(0)")));
    EXPECT_EQ(editor.combo()->currentText().toStdString(), "Guest::Guest card");
    Click(editor, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(5)")));
  EXPECT_EQ(firstShown.toStdString(), "Room::Room list") << ShownSoFar().toStdString();
  ASSERT_EQ(FieldText("Name"), QStringLiteral("Zoë Müller")) << "the guest is no longer shown";

  QString shown;
  QStringList listed;
  OnModal<TextOutForm>([&](TextOutForm& editor) {
    editor.resize(900, 560);
    editor.show();
    QCoreApplication::processEvents();
    shown = editor.combo()->currentText();
    for (int i = 0; i < editor.combo()->count(); ++i) listed << editor.combo()->itemText(i);
    Picture(editor, QStringLiteral("TextOutForm"), QStringLiteral("journey_opened_from_menu"));
    Click(editor, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(5)")));
  EXPECT_EQ(listed, (QStringList{QStringLiteral("Room::Room list"), QStringLiteral("Guest::Guest card"), txtGet(1751, 5)}));
  EXPECT_EQ(shown.toStdString(), "Room::Room list") << ShownSoFar().toStdString();
}
}  // namespace design_journey_test_detail
}  // namespace qen::test
