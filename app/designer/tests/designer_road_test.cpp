// The road into the designer from the program's hosts and back: what was designed is
// stored and the form at run time shows the elements where they were put.
#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/main_window_states.h"
#include "app/designer/designer_hosts.h"
#include "app/designer/tests/designer_fixture.h"
#include "app/scripts/script_hosts.h"
#include "platform/ui/units.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>


namespace qen::test {
namespace {

using designer::TwipsPoint;

class DesignerRoadTest : public DesignerTest {
 protected:
  void SetUp() override {
    DesignerTest::SetUp();
    window_.reset();  // the road makes its own window
    SHosts() = ScriptHosts{};
    CHosts() = CommandsHosts{};
    RegisterCommandsWindowHosts();
    RegisterDesignerWindowHosts();
  }
  void TearDown() override {
    delete designer::TheDesigner();
    SHosts() = ScriptHosts{};
    CHosts() = CommandsHosts{};
    DesignerTest::TearDown();
  }
  static void Press(designer::DesignerForm& d, TwipsPoint at) {
    d.SurfacePress(at, Qt::LeftButton, Qt::NoModifier);
  }
};

TEST_F(DesignerRoadTest, TheDesignCommandOpensTheDesignerAndRunTimeShowsWhatWasPut) {
  const int32_t person = MakePerson("Ada", "1815-12-10", "36", "Kiel", true, "Chess");
  bool openInside = false;
  script_.Add(platform::dialogs::Answer::Modal(0, [&](QDialog& dialog) {
    auto& d = static_cast<designer::DesignerForm&>(dialog);
    openInside = DesignerOpen();
    EXPECT_EQ(d.CurrentFormIndex(), 0);
    EXPECT_EQ(d.CurrentElementIndex(), -1);
    // Age dragged by its corner to (6000, 2400); a new check box made at (7005, 3600).
    const FormElement* age = Element(kNumber);
    Press(d, {age->left + 15, age->top + 15});
    d.SurfaceMove({6015, 2415}, Qt::LeftButton);
    d.SurfaceRelease({6015, 2415}, Qt::LeftButton);
    names_.push_back("Vegan");
    d.PressElementButton("elmb4");
    Press(d, {9105, 3600});
    d.SurfaceRelease({9105, 3600}, Qt::LeftButton);
  }));
  // On the way out the form still marked just created is asked for its main field (the
  // picker cancelled: the first text field).
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  script_.Add(platform::dialogs::Answer::Modal(2, [](QDialog& d) { d.reject(); }));
  ASSERT_TRUE(SHosts().enterDesignMode);
  SHosts().enterDesignMode();  // Design > Form designer, and the "editor" action
  EXPECT_TRUE(openInside);
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(ParGet(Form().props, "just_created"), "0");
  EXPECT_EQ(Form().mainFieldId, kName);
  EXPECT_EQ(Element(kNumber)->left, 6000);
  EXPECT_EQ(Element(kNumber)->top, 2400);
  const FormElement* vegan = nullptr;
  for (const FormElement& el : Form().elements)
    if (el.name == "Vegan") vegan = &el;
  ASSERT_NE(vegan, nullptr);
  // Everything was saved on the way out.
  const UserForm stored = Reloaded();
  const int i = designer::FindElementIndex(stored, kNumber);
  ASSERT_GE(i, 0);
  EXPECT_EQ(stored.elements[static_cast<size_t>(i)].left, 6000);
  EXPECT_NE(designer::FindElementIndex(stored, vegan->id), -1);
  // The form at run time.
  runforms::FormHost host(false);
  host.resize(1000, 700);
  DbRecord record = Record(person);
  host.ShowRecord(&record);
  host.show();
  QApplication::processEvents();
  ASSERT_NE(host.ElementControl(kNumber), nullptr);
  EXPECT_EQ(host.ElementControl(kNumber)->geometry(), ui::twipsRect(6000, 2400, 1400, 300));
  ASSERT_NE(host.ElementControl(vegan->id), nullptr);
  EXPECT_TRUE(host.ElementControl(vegan->id)->isVisible());
  EXPECT_EQ(host.ElementControl(vegan->id)->geometry().topLeft(), ui::twipsRect(9105, 3600, 1, 1).topLeft());
  SaveGallery(host, "DesignerForm_runtime");
}

TEST_F(DesignerRoadTest, AUserWithoutFullRightsIsRefused) {
  LoginAtLevel(2);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // the rights message
  SHosts().enterDesignMode();
  EXPECT_FALSE(DesignerOpen());
  for (const platform::dialogs::Shown& shown : script_.Log())
    EXPECT_NE(shown.kind, platform::dialogs::Kind::Modal);
}

// A form name still being typed when the user leaves the designer is kept, whether the
// user leaves through File or closes the window: the typing is the user's last word on it.
TEST_F(DesignerRoadTest, AFormNameStillBeingTypedIsKeptOnTheWayOut) {
  for (const bool byMenu : {true, false}) {
    SCOPED_TRACE(byMenu ? "File, back to work mode" : "the window's close box");
    const std::string name = byMenu ? "Guests" : "Visitors";
    script_.Add(platform::dialogs::Answer::Modal(0, [&](QDialog& dialog) {
      auto& d = static_cast<designer::DesignerForm&>(dialog);
      d.show();  // the scripted answer stands in for the modal loop, which would show it
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
      auto* box = d.findChild<QLineEdit*>("NameTxt");
      ASSERT_NE(box, nullptr);
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, QString::fromStdString(name));
      if (!byMenu) {
        SaveGallery(d, "DesignerForm_name_typed_leaving");
        d.close();  // what the title bar's close box asks of the window
        return;
      }
      auto* bar = d.findChild<QMenuBar*>("DesignerMenuBar");
      auto* file = d.findChild<QMenu*>("mnuEditFile");
      QAction* back = d.findChild<QAction*>("mnuDBMode");
      ASSERT_TRUE(bar && file && back);
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
      ASSERT_EQ(QApplication::activePopupWidget(), file);
      QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(back).center());
    }));
    if (byMenu) {
      // The form made by the fixture is still asked for its main field the first time.
      script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
      script_.Add(platform::dialogs::Answer::Modal(2, [](QDialog& d) { d.reject(); }));
    }
    SHosts().enterDesignMode();
    EXPECT_FALSE(DesignerOpen());
    EXPECT_EQ(Form().name, name);
    EXPECT_EQ(Reloaded().name, name);
  }
}

}  // namespace
}  // namespace qen::test
