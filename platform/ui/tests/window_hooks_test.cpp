// Hooked text boxes take a right click without the toolkit's edit menu; hooked HTML views
// take none of their own timer events once the user has been in them.
#include "platform/ui/window_hooks.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "platform/ui/rich_text.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

// A right click through the window system, which makes the context-menu request of it.
void RightClick(QWidget* box, QPoint at) {
  QWidget* top = box->window();
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier, box->mapTo(top, at));
  QApplication::processEvents();
}

// Right-clicks the box as a user does; true when a pop-up menu came (it is closed again).
bool RightClickShowsMenu(QWidget* box) {
  RightClick(box, QPoint(8, 8));
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return false;
  const bool menu = qobject_cast<QMenu*>(popup) != nullptr;
  popup->close();  // the toolkit's menu deletes itself when closed
  QApplication::processEvents();
  return menu;
}

TEST(ElementHooks, KeysDecideWhichBoxesLoseTheToolkitMenu) {
  test::app();
  struct Case {
    int key;
    bool multiLine;
    bool menuAfterHook;
  };
  const Case cases[] = {
      {0, false, false},     {7, false, false},      {10007, true, false}, {20000, false, false},
      {20001, false, true},  {29999, true, true},    {30000, false, false}, {30007, false, false},
      {60000, true, false},  {60001, false, true},   {-1, false, true},
  };
  for (const Case& c : cases) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* box = c.multiLine ? static_cast<QWidget*>(new QPlainTextEdit) : new QLineEdit;
    layout->addWidget(box);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(RightClickShowsMenu(box)) << c.key << ": the toolkit menu before the hook";
    ElementHooks hooks;
    hooks.Hook(box, c.key);
    EXPECT_EQ(RightClickShowsMenu(box), c.menuAfterHook) << c.key;
    hooks.Unhook(box, c.key);
    EXPECT_TRUE(RightClickShowsMenu(box)) << c.key << ": the toolkit menu again after the unhook";
  }
}

TEST(ElementHooks, AKeyHoldsOneBoxAndABoxGoneFreesItsKey) {
  test::app();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QLineEdit;
  auto* second = new QLineEdit;
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ElementHooks hooks;
  hooks.Hook(first, 5);
  hooks.Hook(second, 5);  // the key is taken: the second box is left as it is
  EXPECT_FALSE(RightClickShowsMenu(first));
  EXPECT_TRUE(RightClickShowsMenu(second));
  // Unhooking another box under the key lets go of nothing.
  hooks.Unhook(second, 5);
  EXPECT_FALSE(RightClickShowsMenu(first));
  // A box under two keys answers to the lowest: 25000 alone would keep the menu.
  hooks.Hook(second, 25000);
  EXPECT_TRUE(RightClickShowsMenu(second));
  hooks.Hook(second, 9);
  EXPECT_EQ(hooks.KeyOf(second), 9);
  EXPECT_FALSE(RightClickShowsMenu(second));
  hooks.Unhook(second, 9);
  EXPECT_TRUE(RightClickShowsMenu(second));
  // A box destroyed while hooked frees its key for the next box.
  delete first;
  auto* third = new QLineEdit;
  layout->addWidget(third);
  third->show();
  hooks.Hook(third, 5);
  EXPECT_FALSE(RightClickShowsMenu(third));
}

TEST(ElementHooks, TheWindowsOwnMenuStays) {
  test::app();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* box = new QPlainTextEdit;
  layout->addWidget(box);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QMenu own;
  own.addAction(QStringLiteral("Field"));
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(box, &QWidget::customContextMenuRequested, &own,
                   [&own, box](const QPoint& at) { own.popup(box->mapToGlobal(at)); });
  ElementHooks hooks;
  hooks.Hook(box, 600);
  RightClick(box, QPoint(8, 8));
  EXPECT_EQ(QApplication::activePopupWidget(), &own);
  own.close();
}

// Presses in the view and drags the pointer below it; answers how far the view scrolled
// on its own while the button stayed down.
int ScrolledWhileSelecting(HtmlView& view) {
  QWidget* port = view.viewport();
  view.verticalScrollBar()->setValue(0);
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  const QPoint below(10, port->height() + 40);
  QCursor::setPos(port->mapToGlobal(below));
  QMouseEvent move(QEvent::MouseMove, below, port->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &move);
  QTest::qWait(400);
  const int scrolled = view.verticalScrollBar()->value();
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, below);
  return scrolled;
}

TEST(BrowserHooks, TheTreeIsHookedOnlyAfterTheFolderPageAndHookedViewsRunNoTimers) {
  test::app();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* page = new HtmlView;
  auto* tree = new HtmlView;
  QString long_;
  for (int i = 0; i < 200; ++i) long_ += QStringLiteral("<p>line %1</p>").arg(i);
  page->setBodyHtml(long_);
  tree->setBodyHtml(long_);
  layout->addWidget(page);
  layout->addWidget(tree);
  window.resize(300, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_GT(ScrolledWhileSelecting(*page), 0) << "the toolkit scrolls a selection dragged past the edge";
  auto hooks = std::make_unique<BrowserHooks>();
  hooks->Watch(0, page);
  hooks->Watch(1, tree);
  // The tree first: not hooked, as the folder page is not yet.
  tree->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(hooks->IsHooked(1));
  EXPECT_GT(ScrolledWhileSelecting(*tree), 0);
  page->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(hooks->IsHooked(0));
  EXPECT_EQ(ScrolledWhileSelecting(*page), 0);
  tree->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(hooks->IsHooked(1));
  EXPECT_EQ(ScrolledWhileSelecting(*tree), 0);
  // Put back: the views run their timers again, and are not hooked a second time.
  hooks->UnhookAll();
  EXPECT_GT(ScrolledWhileSelecting(*page), 0);
  page->clearFocus();
  page->setFocus();
  QApplication::processEvents();
  EXPECT_GT(ScrolledWhileSelecting(*page), 0);
}

// The browser's own history commands do nothing in a hooked view: it keeps the page the
// program put there.
TEST(BrowserHooks, AHookedViewTakesNoHistoryCommands) {
  test::app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"one.html", "two.html"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("<p>") + name + "</p>");
  }
  HtmlView view;
  view.resize(200, 100);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QUrl one = QUrl::fromLocalFile(dir.filePath(QStringLiteral("one.html")));
  const QUrl two = QUrl::fromLocalFile(dir.filePath(QStringLiteral("two.html")));
  view.setSource(one);
  view.setSource(two);
  QTest::keyClick(&view, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(view.source(), one) << "the toolkit goes back in its history";
  view.setSource(two);
  BrowserHooks hooks;
  hooks.Watch(0, &view);
  hooks.HookSlot(0);
  ASSERT_TRUE(hooks.IsHooked(0));
  QTest::keyClick(&view, Qt::Key_Left, Qt::AltModifier);
  QTest::keyClick(&view, Qt::Key_Back);
  EXPECT_EQ(view.source(), two);
  // Other keys still reach the view: the selection of all its text.
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(view.textCursor().hasSelection());
}

}  // namespace
}  // namespace qen::ui
