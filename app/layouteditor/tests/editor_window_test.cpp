// The editor window as a whole: where it opens, its menus and their keys, the keys that
// move, resize and pick elements on the canvas, the marks of the selected element on the
// rulers, the box that names the element another one follows (with the arrow the canvas
// draws for it) and the template list grouped by form. Names hold text past ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTreeWidget>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/layouteditor/layouteditor_hosts.h"
#include "app/layouteditor/template_properties.h"
#include "app/layouteditor/tests/editor_fixture.h"
#include "app/mainwindow/main_window_hosts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// "Größe", "Übernachtungen", "Belegung für März" in the database's code page.
const std::string kSizeName = "Gr\xF6\xDF" "e";
const std::string kStaysName = "\xDC" "bernachtungen";
const std::string kMarchName = "Belegung f\xFC" "r M\xE4" "rz";

class EditorWindowTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    for (FormElement& el : Eng().FormTable[1].elements)
      if (el.id == kFruitName) el.name = kSizeName;
  }
  void TearDown() override {
    CHosts() = CommandsHosts{};
    WindowHosts().showOptions = nullptr;
    EditorTest::TearDown();
  }
  // The window on the records area of a template of its own holding the elements given.
  LayoutArea& Records(const char* name) {
    const int t = CreateTemplateForForm(kFruitForm, name);
    LayoutArea& area = AreaOf(t, kSlotRecords);
    area.height = 3000;
    return area;
  }
  void OpenActive(int32_t areaId) {
    Open(areaId);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    C()->setFocus();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(C(), key, mods);
    QApplication::processEvents();
  }
  void Shot(const QString& state) {
    window_->repaint();
    QApplication::processEvents();
    EXPECT_TRUE(ui::test::saveGallery(*window_, QStringLiteral("AreaForm"), state));
  }
  template <class W>
  W* Find(const char* name) {
    W* w = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A pixel of the mark colours (the red of the rulers' marks and of the canvas's arrows)
  // within a pixel of the point.
  static bool RedNear(const QImage& image, QPoint at) {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const QPoint p = at + QPoint(dx, dy);
        if (!image.rect().contains(p)) continue;
        const QColor c = image.pixelColor(p);
        if (c.red() > 150 && c.green() < 80 && c.blue() < 80) return true;
      }
    return false;
  }
};

// Design > Edit print layouts: the first opening of a program run fills the screen (centred
// over the main window beneath); the next comes back as the user left it, and one left off
// the screen comes back onto it. The canvas has the keys from the start.
TEST_F(EditorWindowTest, TheFirstOpeningIsMaximisedAndLaterOnesComeBackWhereTheUserLeftThem) {
  CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
  CHosts() = CommandsHosts{};
  RegisterCommandsWindowHosts();
  RegisterLayoutEditorWindowHosts();
  QWidget main;
  main.setGeometry(90, 70, 520, 400);
  main.show();
  CHosts().mainWindow = [&main] { return &main; };
  layouteditor::LayoutEditorPlacement() = {};
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Each opening: what the window shows, then where the user leaves it before the menu's
  // Close.
  struct Opening {
    const char* what;
    std::function<void(layouteditor::AreaForm&)> check;
    QRect leftAt;
  };
  QRect kept;
  const std::vector<Opening> openings = {
      {"first of the run",
       [&](layouteditor::AreaForm& w) {
         EXPECT_TRUE(w.isMaximized());
         EXPECT_LE((w.normalGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
         EXPECT_EQ(QApplication::focusWidget(), w.Canvas());
         EXPECT_TRUE(ui::test::saveGallery(w, QStringLiteral("AreaForm"), QStringLiteral("maximised")));
       },
       QRect(60, 80, 700, 480)},
      {"as left",
       [&](layouteditor::AreaForm& w) {
         EXPECT_FALSE(w.isMaximized());
         EXPECT_EQ(w.geometry(), kept);
       },
       QRect(5000, 4000, 700, 480)},
      {"brought back on the screen",
       [&](layouteditor::AreaForm& w) {
         EXPECT_FALSE(w.isMaximized());
         EXPECT_TRUE(screen.contains(w.geometry())) << w.geometry().x() << "," << w.geometry().y();
         EXPECT_EQ(w.geometry().size(), QSize(700, 480));
       },
       QRect()},
  };
  for (const Opening& o : openings) {
    platform::dialogs::ScriptedAnswers script;
    script.Add(Answer::Modal(0, [&](QDialog& dialog) {
      auto& w = static_cast<layouteditor::AreaForm&>(dialog);
      w.show();  // as the modal loop shows it
      w.activateWindow();
      QApplication::processEvents();
      SCOPED_TRACE(o.what);
      o.check(w);
      if (o.leftAt.isValid()) {
        w.setWindowState(Qt::WindowNoState);
        w.setGeometry(o.leftAt);
        QApplication::processEvents();
        kept = w.geometry();
      }
      w.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
      EXPECT_FALSE(w.isVisible()) << o.what;
    }));
    ShowLayoutEditor(-1);
    EXPECT_EQ(script.Remaining(), 0) << o.what;
  }
}

// The menus hold the Part's entries in its order with its keys, and each key does what its
// entry says; what cannot apply is disabled rather than silently doing nothing.
TEST_F(EditorWindowTest, TheMenusHoldTheEditorsCommandsWithTheirKeys) {
  WindowHosts().showOptions = nullptr;
  LayoutArea& area = Records("Menus");
  for (int i = 0; i < 3; ++i) Add(area, kLayoutText, 300, 300 + i * 600, 1200, 300, {{"text", "Zeile " + std::to_string(i)}});
  Add(area, kLayoutFigure, 4000, 300, 800, 800, {{"fig_i", "0"}});
  OpenActive(area.id);
  const auto listing = [this](const char* menuName) {
    QStringList entries;
    for (QAction* a : Find<QMenu>(menuName)->actions())
      entries << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + (a->shortcut().isEmpty() ? QString() : QStringLiteral(" [") +
                                                                                            a->shortcut().toString() +
                                                                                            QStringLiteral("]")));
    return entries.join(QStringLiteral(" | ")).toStdString();
  };
  const auto T = [](int id, int sub, const char* key = nullptr) {
    return txtGet(id, sub) + (key ? QStringLiteral(" [") + QLatin1String(key) + QStringLiteral("]") : QString());
  };
  const QString sep = QStringLiteral("-");
  struct Menu {
    const char* name;
    QStringList entries;
  };
  for (const Menu& m : std::vector<Menu>{
           {"mnuEd", {T(3766, 6)}},
           {"mnuEdit",
            {T(3766, 7, "F2"), sep, T(3754, 0, "Ctrl+X"), T(3754, 1, "Ctrl+C"), T(3754, 2, "Ctrl+V"), T(3754, 3), sep,
             T(3766, 10)}},
           {"mnuZOrder", {T(3754, 4), T(3754, 5)}},
           {"mnuRS",
            {T(3752, 0, "Ctrl+N"), T(3752, 1), T(3752, 2), sep, T(3752, 3), T(3752, 4), sep, T(3752, 5, "Ctrl+P")}},
           {"mnuEl2", {T(3753, 1), T(3753, 2), T(3753, 3), T(3753, 6), sep, T(3753, 0), T(3753, 4), T(3753, 5)}},
           {"mnuTools", {T(1650, 1, "Ctrl+O"), T(3766, 8, "Ctrl+G")}},
           {"mnuHelp", {T(3766, 9, "F1")}},
       }) {
    EXPECT_EQ(listing(m.name), m.entries.join(QStringLiteral(" | ")).toStdString()) << m.name;
  }

  for (const char* name : {"mnuEdit", "mnuRS", "mnuEl2"}) {
    QMenu* menu = Find<QMenu>(name);
    menu->popup(window_->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(ui::test::saveGallery(*menu, QStringLiteral("AreaForm"), QStringLiteral("menu_") + QLatin1String(name)));
    menu->hide();
  }
  // Nothing selected: the element entries are off, paste too with the clipboard empty.
  const auto enabled = [this](const char* name) {
    for (QAction* a : Find<QMenu>("mnuEdit")->actions())
      if (a->objectName() == QLatin1String(name) || (a->menu() && a->menu()->objectName() == QLatin1String(name)))
        return a->isEnabled();
    ADD_FAILURE() << name;
    return false;
  };
  struct State {
    const char* what;
    bool contents, cut, paste, order;
  };
  const auto expectState = [&](const State& s) {
    EXPECT_EQ(enabled("mnuEdit2_0"), s.contents) << s.what;
    EXPECT_EQ(enabled("op_cut"), s.cut) << s.what;
    EXPECT_EQ(enabled("op_copy"), s.cut) << s.what;
    EXPECT_EQ(enabled("op_del"), s.cut) << s.what;
    EXPECT_EQ(enabled("op_paste"), s.paste) << s.what;
    EXPECT_EQ(enabled("mnuZOrder"), s.order) << s.what;
  };
  expectState({"nothing selected", false, false, false, false});
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(600, 1500));
  ASSERT_EQ(M().selected, 2);
  expectState({"one selected", true, true, false, true});
  Key(Qt::Key_C, Qt::ControlModifier);
  expectState({"copied", true, true, true, true});
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ElementsInUse(M().area), 5);
  EXPECT_EQ(El(4).x, 600);
  EXPECT_EQ(M().selected, 4);
  // The stacking order's entries: the pasted copy goes to the back.
  Find<QMenu>("mnuZOrder")->actions().at(1)->trigger();
  EXPECT_EQ(ParGet(El(0).props, "text"), "Zeile 2");
  EXPECT_EQ(El(0).x, 600);
  // The first entry names what F2 does with the selected element: a figure's fill colour.
  EXPECT_EQ(Find<QAction>("mnuEdit2_0")->text(), txtGet(3769, kLayoutText));
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(4400, 700));
  ASSERT_EQ(M().selected, 4);
  EXPECT_EQ(Find<QAction>("mnuEdit2_0")->text(), txtGet(3769, kLayoutFigure));
  Key(Qt::Key_F2);
  EXPECT_EQ(ParGet(El(4).props, "bkcol"), "255");

  // Tools, help and templates by their keys.
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_GT(M().gridStep, 0);
  EXPECT_TRUE(Find<QAction>("mnuGrid")->isChecked());
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(M().gridStep, 0);
  Key(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(messages_.size(), 1u) << "the settings entry said nothing without its window";
  EXPECT_EQ(messages_[0], txtGetBytes(3763, 19));
  int optionsMode = -1;
  WindowHosts().showOptions = [&optionsMode](int mode) { optionsMode = mode; };
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(optionsMode, 2);
  QString helpPage;
  CHosts().showHelpPage = [&helpPage](const QString& path) { helpPage = path; };
  Key(Qt::Key_F1);
  EXPECT_TRUE(helpPage.endsWith(QStringLiteral("/area_editor.htm"))) << helpPage.toStdString();
  int wizards = 0;
  layouteditor::Questions().templateWizard = [&wizards] { return ++wizards, false; };
  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(wizards, 1);
  bool propertiesShown = false;
  properties_ = [&propertiesShown](std::string&, std::string&) { propertiesShown = true; };
  Key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(propertiesShown);
  Shot(QStringLiteral("menus"));
}

// Arrows move by a grid step, Shift and an arrow resize (never below 120 twips, which beeps
// and keeps the size), Ctrl with left or right steps through the elements round the area.
// Elements that follow the resized one move with its edge; a multi-selection takes no
// Shift or Ctrl keys.
TEST_F(EditorWindowTest, ArrowKeysMoveResizeAndPickElements) {
  LayoutArea& area = Records("Keys");
  Add(area, kLayoutText, 1000, 500, 300, 300, {{"text", "A"}});
  const int32_t a = area.elements[0].id;
  Add(area, kLayoutText, 1500, 1200, 600, 300, {{"text", "B"}, {"alignx", std::to_string(a)}});
  Add(area, kLayoutText, 3000, 2000, 600, 300, {{"text", "C"}});
  OpenActive(area.id);
  window_->SetGrid(100);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1100, 600));
  ASSERT_EQ(M().selected, 0);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int selected;  // afterwards
    layouteditor::Rect first;  // element A afterwards
    int32_t bx;    // B's x afterwards
  };
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, none = Qt::NoModifier;
  const std::vector<Case> cases = {
      {Qt::Key_Left, shift, 0, {1000, 500, 200, 300}, 1400},   // narrower; B keeps its gap
      {Qt::Key_Left, shift, 0, {1000, 500, 200, 300}, 1400},   // 100 would be below 120
      {Qt::Key_Right, shift, 0, {1000, 500, 300, 300}, 1500},
      {Qt::Key_Down, shift, 0, {1000, 500, 300, 400}, 1500},
      {Qt::Key_Up, shift, 0, {1000, 500, 300, 300}, 1500},
      {Qt::Key_Up, shift, 0, {1000, 500, 300, 200}, 1500},
      {Qt::Key_Up, shift, 0, {1000, 500, 300, 200}, 1500},      // refused
      {Qt::Key_Right, none, 0, {1100, 500, 300, 200}, 1600},    // moved, B follows
      {Qt::Key_Down, none, 0, {1100, 600, 300, 200}, 1600},
      {Qt::Key_Left, ctrl, 2, {1100, 600, 300, 200}, 1600},     // from the first round to the last
      {Qt::Key_Right, ctrl, 0, {1100, 600, 300, 200}, 1600},    // from the last to the first
      {Qt::Key_Right, ctrl, 1, {1100, 600, 300, 200}, 1600},
      {Qt::Key_Up, ctrl, 1, {1100, 600, 300, 200}, 1600},       // up and down pick nothing
      {Qt::Key_Right, shift | ctrl, 1, {1100, 600, 300, 200}, 1600},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Key(c.key, c.mods);
    SCOPED_TRACE(i);
    EXPECT_EQ(M().selected, c.selected);
    EXPECT_EQ((layouteditor::Rect{El(0).x, El(0).y, El(0).width, El(0).height}), c.first);
    EXPECT_EQ(El(1).x, c.bx);
  }
  Shot(QStringLiteral("keys"));
  // With nothing selected Ctrl+Right picks the first element and Ctrl+Left the last.
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(5000, 2800));
  ASSERT_EQ(M().selected, -1);
  Key(Qt::Key_Right, ctrl);
  EXPECT_EQ(M().selected, 0);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(5000, 2800));
  Key(Qt::Key_Left, ctrl);
  EXPECT_EQ(M().selected, 2);
  // A multi-selection: Shift and Ctrl keys change nothing.
  M().SelectElements({0, 2});
  window_->Changed();
  const int32_t width = El(0).width;
  Key(Qt::Key_Right, shift);
  Key(Qt::Key_Right, ctrl);
  EXPECT_EQ(El(0).width, width);
  EXPECT_TRUE(M().HasMulti());
}

// The grid step set in the options is the step of the keys whether the grid is shown or
// not (a step under a pixel, as a fresh settings file holds, leaves one pixel); while
// several elements are selected no key moves, resizes or picks anything.
TEST_F(EditorWindowTest, KeysStepByTheSetGridStepAndLeaveAMultiSelectionAlone) {
  LayoutArea& area = Records("Steps");
  Add(area, kLayoutText, 1000, 500, 300, 300, {{"text", "A"}});
  Add(area, kLayoutText, 3000, 2000, 600, 300, {{"text", "C"}});
  OpenActive(area.id);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1100, 600));
  ASSERT_EQ(M().selected, 0);
  struct Case {
    double step;
    bool shown;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    layouteditor::Rect after;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
  const Case cases[] = {
      {200, false, Qt::Key_Right, none, {1200, 500, 300, 300}},
      {200, false, Qt::Key_Down, none, {1200, 700, 300, 300}},
      {200, false, Qt::Key_Right, shift, {1200, 700, 500, 300}},
      {200, true, Qt::Key_Left, none, {1000, 700, 500, 300}},
      {0.25, false, Qt::Key_Left, none, {985, 700, 500, 300}},  // one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Settings().LayoutGridStep = c.step;
    Settings().LayoutGridShown = c.shown;
    window_->ApplyEditorSettings();
    Key(c.key, c.mods);
    EXPECT_EQ((layouteditor::Rect{El(0).x, El(0).y, El(0).width, El(0).height}), c.after);
  }
  Settings().LayoutGridStep = 200;
  Settings().LayoutGridShown = false;
  window_->ApplyEditorSettings();
  M().SelectElements({0, 1});
  window_->Changed();
  ASSERT_TRUE(M().HasMulti());
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) Key(key);
  Key(Qt::Key_Right, shift);
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ((layouteditor::Rect{El(0).x, El(0).y, El(0).width, El(0).height}), (layouteditor::Rect{985, 700, 500, 300}));
  EXPECT_EQ((layouteditor::Rect{El(1).x, El(1).y, El(1).width, El(1).height}), (layouteditor::Rect{3000, 2000, 600, 300}));
  EXPECT_TRUE(M().HasMulti());
}

// The rulers mark the selected element's edges (a thin one by the box it is picked by) and
// follow it when it changes; with nothing selected the marks stay where they were.
TEST_F(EditorWindowTest, TheRulersMarkTheSelectedElementsEdges) {
  LayoutArea& area = Records("Rulers");
  Add(area, kLayoutText, 1134, 567, 1701, 567, {{"text", "Ma\xDF" "e"}});
  Add(area, kLayoutFigure, 4000, 1500, 30, 800, {{"fig_i", "2"}});
  OpenActive(area.id);
  auto* rulerX = Find<QWidget>("GridXPic");
  auto* rulerY = Find<QWidget>("GridYPic");
  const auto marks = [&](double x0, double x1, double y0, double y1) {
    const QImage h = rulerX->grab().toImage(), v = rulerY->grab().toImage();
    const int midH = h.height() / 2, midV = v.width() / 2;
    for (double x : {x0, x1}) EXPECT_TRUE(RedNear(h, {C()->ToPixels(x, 0).x(), midH})) << "x " << x;
    for (double y : {y0, y1}) EXPECT_TRUE(RedNear(v, {midV, At(0, y).y()})) << "y " << y;
    // Nothing red halfway between the edges.
    EXPECT_FALSE(RedNear(h, {C()->ToPixels((x0 + x1) / 2, 0).x(), midH}));
    EXPECT_FALSE(RedNear(v, {midV, At(0, (y0 + y1) / 2).y()}));
  };
  const QImage before = rulerX->grab().toImage();
  EXPECT_FALSE(RedNear(before, {C()->ToPixels(1134, 0).x(), before.height() / 2})) << "marks before a selection";
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1500, 800));
  ASSERT_EQ(M().selected, 0);
  marks(1134, 2835, 567, 1134);
  Shot(QStringLiteral("ruler_marks"));
  Key(Qt::Key_Right, Qt::ShiftModifier);  // a pixel wider without a grid
  marks(1134, 2850, 567, 1134);
  // While the right handle is dragged 20 pixels the mark follows the outline.
  const QPoint handle = C()->HandleCentre(2);
  QTest::mousePress(C(), Qt::LeftButton, Qt::NoModifier, handle);
  QTest::mouseMove(C(), handle + QPoint(10, 0));
  QTest::mouseMove(C(), handle + QPoint(20, 0));
  QApplication::processEvents();
  marks(1134, 3150, 567, 1134);
  QTest::mouseRelease(C(), Qt::LeftButton, Qt::NoModifier, handle + QPoint(20, 0));
  QApplication::processEvents();
  EXPECT_EQ(El(0).width, 2016);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(6000, 2800));
  ASSERT_EQ(M().selected, -1);
  marks(1134, 3150, 567, 1134);
  // A line 30 twips wide is marked 100 apart, from 50 before its x.
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(4015, 1900));
  ASSERT_EQ(M().selected, 1);
  const QImage h = rulerX->grab().toImage();
  EXPECT_TRUE(RedNear(h, {C()->ToPixels(3950, 0).x(), h.height() / 2}));
  EXPECT_TRUE(RedNear(h, {C()->ToPixels(4050, 0).x(), h.height() / 2}));
}

// With the grid on, the rulers mark its steps along their edge next to the canvas, where
// the keys and the mouse put elements: on both rulers, from the area's top when the view
// is scrolled. A step of three pixels or less is not drawn (it would only make a band),
// though elements still snap to it; the Grid menu takes the marks away and back.
TEST_F(EditorWindowTest, TheRulersMarkTheGridStepsNextToTheCanvas) {
  const auto blue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
  // The grid marks along a ruler: the pixels (x on the horizontal ruler, y on the vertical
  // one) where the band next to the canvas is blue.
  const auto marksOn = [&](QWidget* ruler) {
    const QImage img = ruler->grab().toImage();
    const bool across = ruler->objectName() == QStringLiteral("GridXPic");
    std::vector<int> at;
    const int length = across ? img.width() : img.height();
    for (int i = 0; i < length; ++i) {
      const QPoint inner = across ? QPoint(i, img.height() - 2) : QPoint(img.width() - 2, i);
      const QPoint outer = across ? QPoint(i, 2) : QPoint(2, i);
      if (blue(img.pixelColor(inner))) {
        EXPECT_FALSE(blue(img.pixelColor(outer))) << "a mark crosses the ruler at " << i;
        at.push_back(i);
      }
    }
    return at;
  };
  struct Case {
    const char* what;
    bool shown;
    double step;
    bool drawn;
  } cases[] = {{"grid of 300 twips", true, 300, true},
               {"grid of 4 pixels", true, 60, true},
               {"grid of 3 pixels", true, 45, false},
               {"grid off", false, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings().LayoutGridShown = c.shown;
    Settings().LayoutGridStep = c.step;
    LayoutArea& area = Records(c.what);
    area.height = 20000;
    Add(area, kLayoutText, 600, 600, 1500, 300, {{"text", "A"}});
    OpenActive(area.id);
    auto* rulerX = Find<QWidget>("GridXPic");
    auto* rulerY = Find<QWidget>("GridYPic");
    EXPECT_EQ(M().gridStep, c.shown ? c.step : 0) << "elements snap to the step either way";
    const std::vector<int> across = marksOn(rulerX), down = marksOn(rulerY);
    if (!c.drawn) {
      EXPECT_TRUE(across.empty());
      EXPECT_TRUE(down.empty());
      continue;
    }
    // Marks at the canvas's left edge and top, and at every step from there.
    for (int k : {0, 1, 2, 5}) {
      const int x = C()->ToPixels(k * c.step, 0).x(), y = At(0, k * c.step).y();
      EXPECT_NE(std::find(across.begin(), across.end(), x), across.end()) << "step " << k << " across at " << x;
      EXPECT_NE(std::find(down.begin(), down.end(), y), down.end()) << "step " << k << " down at " << y;
    }
    EXPECT_EQ(std::find(across.begin(), across.end(), C()->ToPixels(c.step / 2, 0).x()), across.end())
        << "nothing between two steps";
    if (c.step == 300) {
      Shot(QStringLiteral("ruler_grid"));
      // Scrolled down, the marks still stand on the area's steps, not on the view's top.
      window_->VerticalBar()->setValue(window_->VerticalBar()->value() + 7);
      QApplication::processEvents();
      ASSERT_GT(M().viewTop, 0);
      const std::vector<int> scrolled = marksOn(rulerY);
      const double first = std::ceil(M().viewTop / c.step) * c.step;
      for (double y : {first, first + c.step}) {
        const int py = At(0, y).y();
        EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), py), scrolled.end()) << "area y " << y;
      }
      // The Grid menu switches them off and on again.
      QAction* grid = window_->findChild<QAction*>(QStringLiteral("mnuGrid"));
      ASSERT_NE(grid, nullptr);
      grid->trigger();
      EXPECT_TRUE(marksOn(rulerX).empty());
      grid->trigger();
      EXPECT_FALSE(marksOn(rulerX).empty());
    }
    window_.reset();
  }
}

// "Left edge follows": the element is picked in the area's element list; the box names it by
// what it shows and the canvas draws the arrow from it. A cancelled pick clears the box; a
// reference to an element the area no longer has says so and draws no arrow.
// The position page shows the lengths in centimetres to two decimals, which most twips
// values do not fall on. Typing one length changes that one alone: the others keep their
// twips, and an element that follows the edited one moves by what its edge moved.
TEST_F(EditorWindowTest, TypingOneLengthOfThePositionPageMovesNothingElse) {
  LayoutArea& area = Records("Lengths");
  Add(area, kLayoutText, 1500, 1000, 1000, 300, {{"text", "Tarif"}});
  Add(area, kLayoutText, 3000, 1600, 1000, 300, {{"text", "Preis"}});
  // As kept in the file: the second element follows the first both ways.
  ParSet(area.elements[1].props, "alignx", std::to_string(area.elements[0].id));
  ParSet(area.elements[1].props, "aligny", std::to_string(area.elements[0].id));
  OpenActive(area.id);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1700, 1100));
  ASSERT_EQ(M().selected, 0);
  QTabBar* tabs = Find<QTabWidget>("ElPropList")->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  using Rect = std::array<int32_t, 4>;
  const auto rect = [&](int i) { return Rect{El(i).x, El(i).y, El(i).width, El(i).height}; };
  struct Case {
    int box;  // left, top, width, height
    const char* typed;
    Rect edited, follower;
  };
  // One after the other, from (1500, 1000, 1000, 300) and (3000, 1600, 1000, 300).
  const Case cases[] = {
      {2, "2.00", {1500, 1000, 1134, 300}, {3134, 1600, 1000, 300}},
      {0, "3.00", {1701, 1000, 1134, 300}, {3335, 1600, 1000, 300}},
      {3, "1.00", {1701, 1000, 1134, 567}, {3335, 1867, 1000, 300}},
      {1, "2.50", {1701, 1418, 1134, 567}, {3335, 2285, 1000, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("box ") + std::to_string(c.box) + " typed " + c.typed);
    auto* box = Find<QDoubleSpinBox>(("taGeometry" + std::to_string(c.box)).c_str());
    ASSERT_TRUE(box->isVisible());
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::fromLatin1(c.typed));
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(rect(0), c.edited);
    EXPECT_EQ(rect(1), c.follower);
  }
  Shot(QStringLiteral("lengths_typed"));
}

TEST_F(EditorWindowTest, TheFollowsBoxNamesTheElementAndTheCanvasDrawsTheArrow) {
  LayoutArea& area = Records("Follows");
  Add(area, kLayoutData, 300, 400, 1500, 300, {{"field", std::to_string(kFruitName)}});
  const int32_t anchorId = area.elements[0].id;
  Add(area, kLayoutText, 3000, 1200, 1200, 300, {{"text", "Preis"}});
  OpenActive(area.id);
  CHosts() = CommandsHosts{};
  RegisterCommandsWindowHosts();
  layouteditor::Questions().areaElement = layouteditor::DefaultQuestions().areaElement;
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(3500, 1300));
  ASSERT_EQ(M().selected, 1);
  auto* followsX = Find<QCheckBox>("ElAlignXCheck");
  auto* followsY = Find<QCheckBox>("ElAlignYCheck");
  EXPECT_EQ(followsX->text(), txtGet(3760, 2) + QStringLiteral("..."));
  // The arrow's stem runs from 300 twips left of the element to its left edge, at its middle.
  const auto arrowShown = [&] {
    C()->repaint();
    return RedNear(C()->grab().toImage(), At(El(1).x - 150, El(1).y + El(1).height / 2.0));
  };
  EXPECT_FALSE(arrowShown());

  platform::dialogs::ScriptedAnswers script;
  QStringList offered;
  script.Add(Answer::Modal(1, [&](QDialog& d) {
    ui::ListView* list = static_cast<SelectFieldForm&>(d).lv1;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      offered << list->topLevelItem(i)->data(0, Qt::UserRole).toString();
      if (offered.back() == QStringLiteral("ffff%1").arg(anchorId)) list->setCurrentItem(list->topLevelItem(i));
    }
    EXPECT_TRUE(ui::test::saveGallery(d, QStringLiteral("SelectFieldForm"), QStringLiteral("follows")));
    ui::DialogDriver::clickButton(d, QStringLiteral("OkButt"));
  }));
  script.Add(Answer::Modal(0, [](QDialog& d) { ui::DialogDriver::clickButton(d, QStringLiteral("CancelButt")); }));
  followsX->click();
  EXPECT_EQ(offered, QStringList{QStringLiteral("ffff%1").arg(anchorId)}) << "only value elements are offered";
  EXPECT_EQ(ParGet(El(1).props, "alignx"), std::to_string(anchorId));
  EXPECT_TRUE(followsX->isChecked());
  EXPECT_EQ(followsX->text(), QStringLiteral("Left edge follows \u201CGr\u00F6\u00DFe\u201D"));
  EXPECT_TRUE(arrowShown()) << "no arrow from the element followed";
  Find<QTabWidget>("ElPropList")->setCurrentIndex(1);  // the position page with the box
  Shot(QStringLiteral("follows"));
  followsY->click();  // cancelled
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_FALSE(followsY->isChecked());
  EXPECT_EQ(ParGet(El(1).props, "aligny"), "");
  EXPECT_EQ(followsY->text(), txtGet(3760, 3) + QStringLiteral("..."));

  // The element followed is gone (deleted, or a damaged file).
  ParSet(El(1).props, "alignx", "9999");
  window_->Changed();
  EXPECT_EQ(followsX->text(), QStringLiteral("Left edge follows ") + txtGet(3760, 7));
  EXPECT_FALSE(arrowShown()) << "an arrow to an element the area does not have";
}

// Texts past ASCII are kept in the database's code page: the property page shows them as
// stored, what is typed is stored in the page's bytes (not as UTF-8), and so
// is a template's name in its properties dialog.
TEST_F(EditorWindowTest, TextsPastAsciiKeepTheDatabasesCodePage) {
  LayoutArea& area = Records("Texts");
  Add(area, kLayoutText, 500, 500, 2000, 400, {{"text", kSizeName}});
  OpenActive(area.id);
  QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(800, 700));
  ASSERT_EQ(M().selected, 0);
  auto* text = Find<QPlainTextEdit>("taTextText");
  EXPECT_EQ(text->toPlainText(), QStringLiteral("Gr\u00F6\u00DFe"));
  text->moveCursor(QTextCursor::End);
  // Typed key by key, as a keyboard with the letter sends it.
  for (const QChar ch : QStringLiteral(" \u00FCber")) QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  EXPECT_EQ(ParGet(El(0).props, "text"), kSizeName + " \xFC" "ber");
  Shot(QStringLiteral("code_page"));

  layouteditor::TemplatePropertiesDialog dialog(kMarchName, std::string(), kFruitForm);
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("RSText"));
  EXPECT_EQ(name->text(), QStringLiteral("Belegung f\u00FCr M\u00E4rz"));
  name->setText(QStringLiteral("Zimmer f\u00FCr G\u00E4ste"));
  EXPECT_EQ(dialog.Name(), "Zimmer f\xFC" "r G\xE4" "ste");
}

// The template list: a node per form, named with the form, its templates under it in table
// order; a template opens from its node, a form's node opens nothing.
TEST_F(EditorWindowTest, TheTemplateListGroupsTheTemplatesByForm) {
  Engine& e = Eng();
  UserForm& stays = e.FormTable[2];
  stays = UserForm{};
  stays.id = 7;
  stays.name = kStaysName;
  e.HeadData.formCount = 2;
  const int fruit = CreateTemplateForForm(kFruitForm, "Fruit list");
  const int march = CreateTemplateForForm(7, kMarchName);
  CreateTemplateForForm(kFruitForm, "Fruit labels");
  OpenActive(AreaOf(fruit, kSlotRecords).id);
  QTreeWidget* list = window_->TemplateList();
  QStringList tree;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* form = list->topLevelItem(i);
    QStringList children;
    for (int k = 0; k < form->childCount(); ++k) children << form->child(k)->text(0);
    tree << form->text(0) + QStringLiteral(": ") + children.join(QStringLiteral(", "));
  }
  const QString formWord = txtGet(1601);
  EXPECT_EQ(tree, (QStringList{formWord + QStringLiteral(" Fruit: Fruit list, Fruit labels"),
                               formWord + QStringLiteral(" \u00DCbernachtungen: Belegung f\u00FCr M\u00E4rz")}));
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Fruit list"));
  Shot(QStringLiteral("template_tree"));
  // A click on a form's node opens nothing; on a template's node that template.
  const auto click = [list](const QTreeWidgetItem* item) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
    QApplication::processEvents();
  };
  click(list->topLevelItem(1));
  EXPECT_EQ(M().templateIndex, fruit);
  click(list->topLevelItem(1)->child(0));
  EXPECT_EQ(M().templateIndex, march);
  EXPECT_EQ(M().slot, kSlotRecords);
}


// The title over the pages names the selected element's kind and what it shows; nothing
// follows the kind where the element shows no words of its own.
TEST_F(EditorWindowTest, ThePanelTitleNamesTheKindAndWhatTheElementShows) {
  const int t = CreateTemplateForForm(kFruitForm, "Titles");
  LayoutArea& area = AreaOf(t, kSlotSummary);
  area.height = 3000;
  struct Case { int16_t kind; std::vector<std::pair<std::string, std::string>> keys; QString title; };
  const std::vector<Case> cases = {
      {kLayoutText, {{"text", "Hello"}}, txtGet(3753, kLayoutText) + QStringLiteral(": Hello")},
      {kLayoutText, {{"text", ""}}, txtGet(3753, kLayoutText)},
      {kLayoutData, {{"field", std::to_string(kFruitName)}}, txtGet(3753, kLayoutData) + QStringLiteral(": Gr\u00F6\u00DFe")},
      {kLayoutImage, {{"static_image", "logo"}}, txtGet(3753, kLayoutImage)},
      {kLayoutFigure, {{"fig_i", "4"}}, txtGet(3753, kLayoutFigure)},
      {kLayoutChart, {}, txtGet(3753, kLayoutChart)},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    Add(area, cases[i].kind, 300, 200 + 500 * static_cast<int32_t>(i), 1500, 400, cases[i].keys);
  OpenActive(area.id);
  auto* title = Find<QLabel>("ArPropLab");
  for (size_t i = 0; i < cases.size(); ++i) {
    QTest::mouseClick(C(), Qt::LeftButton, Qt::NoModifier, At(1000, 400 + 500 * static_cast<double>(i)));
    ASSERT_EQ(M().selected, static_cast<int>(i));
    EXPECT_EQ(title->text(), cases[i].title) << i;
    if (cases[i].kind == kLayoutFigure) Shot(QStringLiteral("figure_title"));
  }
}

}  // namespace
}  // namespace qen::test
