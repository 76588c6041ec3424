// The house's own buttons and scripts, walked through the program's own menus: a button put
// on the guest form in the form designer with an action chosen for it, its script changed
// in the script editor; clicked in work mode, each runs, and the file holds what it did.
#include <QListWidget>
#include <QTableWidget>
#include <QTextEdit>

#include "app/designer/designer_form.h"
#include "app/designer/el_prop_panel.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/ui/action_button.h"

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
      for (int line = s.EditedLineCount - 1; line >= 0; --line) {
        ClickRow(*s.sLineList, line);
        Press(*s.DelLineButt);
      }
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
  bool moved = false;
  for (auto& guest : FormRecordsOnDisk(file, "Guest"))
    moved = moved || (guest["Name"] == QStringLiteral("Zoë Müller") && guest["City"] == QStringLiteral("Crème"));
  EXPECT_TRUE(moved) << "the button's change is in the file";
}

}  // namespace design_journey_test_detail
}  // namespace qen::test
