// Pages with action links: markers to links, the parts of a marker, and a click that runs
// the user function on the link timer's next tick, with outside text kept as text.
#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>

#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/html_views.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

QStringList Targets(const QString& html) {
  QStringList out;
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  for (auto it = href.globalMatch(html); it.hasNext();) out << it.next().captured(1);
  return out;
}

TEST(ActionLinks, PartsOfAMarker) {
  struct Case {
    const char* part;
    const char* name;
    QStringList params;
  };
  const Case cases[] = {
      {"OpenRoom {12},{A}", "OpenRoom", {"12", "A", ""}},
      {"  Show  ", "Show", {"", "", ""}},
      {"Go {1} , {2} ,{3},{4}", "Go", {"1", "2", "3"}},  // blanks around braces go; a fourth is dropped
      {"Say {a b}", "Say", {"a b", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const ActionLinkPart p = ParseActionLinkPart(QString::fromLatin1(c.part));
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.params, c.params);
  }
}

TEST(ActionLinks, MarkersBecomeLinksThatCarryBothParts) {
  const QString html = TransformActionLinks(
      "<p><!OpenRoom {12},{A} / Close {12}!>Room 12</a> and <!Plain!>plain</a> and <!OPENROOM {12},{A} / CLOSE {12}!>x</a></p>");
  EXPECT_FALSE(html.contains("<!"));
  const QStringList targets = Targets(html);
  ASSERT_EQ(targets.size(), 3);
  EXPECT_EQ(ActionLinkFromTarget(targets[0], false).name, "OpenRoom");
  EXPECT_EQ(ActionLinkFromTarget(targets[0], false).params, (QStringList{"12", "A", ""}));
  EXPECT_EQ(ActionLinkFromTarget(targets[0], true).name, "Close");
  EXPECT_EQ(ActionLinkFromTarget(targets[1], true).name, "") << "no double-click part";
  EXPECT_EQ(ActionLinkFromTarget("http://example.org/", false).name, "");

  // Text that would close the link or start a script stays a parameter.
  // (A "/" would start the double-click part, as the marker grammar says.)
  const QString evil = QStringLiteral("');alert(1); \"><b onclick=x()><script>x()");
  const QString page = TransformActionLinks("<!Run {" + evil + "}!>go</a>");
  EXPECT_FALSE(page.contains("<script>"));
  EXPECT_FALSE(page.contains("onclick"));
  EXPECT_EQ(ActionLinkFromTarget(Targets(page).value(0), false).params.value(0), evil);
  EXPECT_EQ(HtmlEscapeValue("<b>&"), "&lt;b&gt;&amp;");
}

// A page of many marks (read from a database file, so of any size) is turned in one pass:
// each mark where it stands, marks that differ only in case each with its own names, and a
// mark that never closes leaves the rest as it is.
TEST(ActionLinks, APageOfManyMarksIsTurnedInOnePass) {
  const QString page = TransformActionLinks(QStringLiteral("<!Go {1}!>a</a><!GO {2}!>b</a><!never closed"));
  const QStringList targets = Targets(page);
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(ActionLinkFromTarget(targets[0], false).name, "Go");
  EXPECT_EQ(ActionLinkFromTarget(targets[1], false).name, "GO");
  EXPECT_EQ(ActionLinkFromTarget(targets[1], false).params.value(0), "2");
  EXPECT_TRUE(page.endsWith("<!never closed"));

  const int n = 100000;
  QString marks;
  for (int k = 0; k < n; ++k) marks += QStringLiteral("<!Go {%1}!>x</a>").arg(k);
  const QString many = TransformActionLinks(marks + QStringLiteral("<!").repeated(n));
  EXPECT_EQ(many.count(QStringLiteral("<a href=")), n);
  EXPECT_EQ(ActionLinkFromTarget(Targets(many).value(n - 1), false).params.value(0), QString::number(n - 1));
  EXPECT_TRUE(many.endsWith(QStringLiteral("<!").repeated(n)));
}

TEST_F(MainWindowTest, AClickedLinkRunsEveryFunctionOfThatNameOnTheNextTick) {
  StartWithSample();
  Engine& e = Eng();
  UserFunctionEntry open;
  open.name = "OpenRoom";
  open.id = 5;
  UserFunctionEntry again;
  again.name = " openroom ";
  again.id = 7;
  UserFunctionEntry other;
  other.name = "Other";
  other.id = 6;
  e.UserFunctionTable = {open, other, again};
  e.userFunctionCount = 3;
  std::vector<std::pair<int32_t, std::vector<std::string>>> calls;
  WindowHosts().runUserFunction = [&](int32_t id, const std::vector<std::string>& params) {
    calls.emplace_back(id, params);
  };
  window_->frSetHtmlWithActions(*c().RootWB, "<p><!OPENROOM {12},{A} / Other {9}!>Room 12</a></p>");
  const QString target = Targets(TransformActionLinks("<!OPENROOM {12},{A} / Other {9}!>")).value(0);
  ASSERT_FALSE(target.isEmpty());
  c().RootWB->onLinkClicked(target);
  EXPECT_TRUE(calls.empty()) << "nothing runs inside the view's own event";
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].second, (std::vector<std::string>{"12", "A", ""}));
  EXPECT_EQ(calls[0].first, 5);
  EXPECT_EQ(calls[1].first, 7);
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 0) << "the name is cleared once it ran";
  window_->QueueActionLink(target, true);
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 1);
  EXPECT_EQ(calls.back().first, 6);
  WindowHosts() = MainWindowHosts{};
}

// The main window on a new folder whose page is `html` (bytes as the database stores them),
// with the user functions named; user functions ran are written to `calls`. Gives the point
// of the page's first link in the window's own coordinates, the middle of its third letter.
QPoint ShowFolderPageWithLink(MainForm& window, const std::string& html,
                              const std::vector<std::pair<int32_t, std::string>>& functions,
                              std::vector<std::pair<int32_t, std::vector<std::string>>>& calls) {
  window.resize(900, 600);
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  Engine& e = Eng();
  std::string name = "Welcome";
  const int32_t folder = CreateFolder(kTopFolderId, -1, 0, name);
  EXPECT_GT(folder, 0);
  RootRecord f;
  e.neLoadRoot(folder, f, false, true);
  ParSet(f.props, "root_content_type", "1");
  ParSet(f.props, "html_text", html);
  EXPECT_TRUE(e.neSaveRoot(folder, f));
  e.neResetState();
  e.UserFunctionTable.clear();
  for (const auto& [id, fname] : functions) {
    UserFunctionEntry entry;
    entry.id = id;
    entry.name = fname;
    e.UserFunctionTable.push_back(entry);
  }
  e.userFunctionCount = static_cast<int>(functions.size());
  WindowHosts().runUserFunction = [&calls](int32_t id, const std::vector<std::string>& params) {
    calls.emplace_back(id, params);
  };
  window.frSetRoot(folder, 0, false);
  QApplication::processEvents();
  ui::HtmlView& page = *window.controls().RootWB;
  EXPECT_TRUE(page.isVisible());
  QTextCursor at(page.document());
  at.setPosition(2);
  const QPoint onLink = page.cursorRect(at).center();
  EXPECT_FALSE(page.anchorAt(onLink).isEmpty());
  return page.viewport()->mapTo(&window, onLink);
}

// A folder page's link clicked once runs its click part; double-clicked with the mouse, as
// a user does (press, release, press, release), it runs its double-click part, and that is
// what the link timer runs last.
TEST_F(MainWindowTest, ADoubleClickOnAFolderPageLinkRunsItsDoubleClickPart) {
  StartWithSample();
  std::vector<std::pair<int32_t, std::vector<std::string>>> calls;
  const QPoint inWindow = ShowFolderPageWithLink(*window_, "<p><!OpenRoom {12} / Other {9},{B}!>Room twelve</a></p>",
                                                 {{5, "OpenRoom"}, {6, "Other"}}, calls);
  ASSERT_TRUE(c().RootWB->toPlainText().contains(QStringLiteral("Room twelve")));

  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow);
  window_->RootHTMLTimer_Timer();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, 5);
  EXPECT_EQ(calls[0].second, (std::vector<std::string>{"12", "", ""}));

  calls.clear();
  QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow);
  window_->RootHTMLTimer_Timer();
  ASSERT_FALSE(calls.empty()) << "the double click ran nothing";
  EXPECT_EQ(calls.back().first, 6) << "the double click ran the click part";
  EXPECT_EQ(calls.back().second, (std::vector<std::string>{"9", "B", ""}));
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 0) << "nothing waits after it";
  WindowHosts() = MainWindowHosts{};
}

// Letters beyond ASCII in a link reach the function as the database holds them: the page
// shows "Köln", and the function is handed the stored bytes of "Köln", not some other
// encoding of them.
TEST_F(MainWindowTest, ALinksParametersReachTheFunctionInTheDatabasesCharacters) {
  StartWithSample();
  std::vector<std::pair<int32_t, std::vector<std::string>>> calls;
  const QPoint inWindow = ShowFolderPageWithLink(
      *window_, "<p><!\xD6" "ffnen {K\xF6ln},{Z\xFCrich Stra\xDF" "e}!>Go there</a></p>", {{8, "\xD6" "ffnen"}}, calls);
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow);
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, 8);
  EXPECT_EQ(calls[0].second, (std::vector<std::string>{"K\xF6ln", "Z\xFCrich Stra\xDF" "e", ""}));
  ui::test::saveGallery(*window_, "MainForm", "folder_page_link");
  WindowHosts() = MainWindowHosts{};
}

// A database whose options put the author's page in place of the folder tree shows that
// page once it is open for work, and the page's links run their functions.
TEST_F(MainWindowTest, TheTreePageOfTheDatabaseTakesThePlaceOfTheTree) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ParSet(e.HeadData.props, "treeview_wb", "1");
  ParSet(e.HeadData.props, "treeview_html", "<h3>Our house</h3><p><!OPENROOM {4}!>Rooms of the house</a></p>");
  ASSERT_TRUE(e.neSaveHead());
  const std::string path = e.HeadData.filePath;
  ASSERT_TRUE(window_->CloseDatabase());
  EXPECT_TRUE(c().TreeWB->toPlainText().isEmpty() || !c().TreeWB->isVisible());
  window_->OpenDatabase(path);
  ASSERT_FALSE(e.NoDatabaseOpen);
  QApplication::processEvents();
  EXPECT_TRUE(c().TreeWB->isVisible());
  EXPECT_FALSE(c().MainList->isVisible());
  EXPECT_TRUE(c().TreeWB->toPlainText().contains(QStringLiteral("Rooms of the house")));
  const QStringList targets = Targets(c().TreeWB->toHtml());
  ASSERT_EQ(targets.size(), 1);
  UserFunctionEntry open;
  open.name = "OpenRoom";
  open.id = 5;
  e.UserFunctionTable = {open};
  e.userFunctionCount = 1;
  std::vector<std::vector<std::string>> calls;
  WindowHosts().runUserFunction = [&](int32_t, const std::vector<std::string>& params) { calls.push_back(params); };
  c().TreeWB->onLinkClicked(targets[0]);
  EXPECT_EQ(window_->RootHTMLTimer_Timer(), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], "4");
  ui::test::saveGallery(*window_, "MainForm", "tree_page");
  WindowHosts() = MainWindowHosts{};
}

}  // namespace
}  // namespace qen::test
