// The help pages that travel with the program: every page a window can open is there, and
// every link between the pages leads to a page that is there.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace {

const QString kHelp = QStringLiteral(QEN_SOURCE_DIR "/Quenmain/help/");

QString ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// The page names that the program's code hands to the help opener: a quoted page name on
// the same line as one of the openers' names.
QSet<QString> PagesTheProgramOpens() {
  QSet<QString> pages{QStringLiteral("index.html")};  // an empty topic opens the contents
  const QRegularExpression opener(QStringLiteral("(ShowHelpTopic|showHelpTopic|showHelp)\\b"));
  const QRegularExpression page(QStringLiteral("\"([A-Za-z0-9_]+\\.html?)\""));
  for (const char* root : {"app", "controls", "chartcontrol"}) {
    QDirIterator it(QStringLiteral(QEN_SOURCE_DIR "/") + root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.contains(QStringLiteral("/tests/"))) continue;
      for (const QString& line : ReadAll(path).split('\n')) {
        if (!opener.match(line).hasMatch()) continue;
        auto matches = page.globalMatch(line);
        while (matches.hasNext()) pages.insert(matches.next().captured(1));
      }
    }
  }
  return pages;
}

TEST(HelpPages, EveryPageTheProgramOpensIsThere) {
  const QSet<QString> pages = PagesTheProgramOpens();
  // The scan must find the openers it is meant to check, or it proves nothing.
  EXPECT_TRUE(pages.contains(QStringLiteral("scripts.htm")));
  EXPECT_TRUE(pages.contains(QStringLiteral("search.htm")));
  for (const QString& name : pages) EXPECT_TRUE(QFileInfo(kHelp + name).isFile()) << name.toStdString();
}

TEST(HelpPages, EveryLinkLeadsToAPageThatIsThereAndEveryPageHasATitle) {
  const QStringList files = QDir(kHelp).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files);
  ASSERT_GE(files.size(), 2);
  const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#[^\"]*)?\""));
  for (const QString& file : files) {
    const QString text = ReadAll(kHelp + file);
    EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << file.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("charset=\"utf-8\""))) << file.toStdString();
    auto links = href.globalMatch(text);
    while (links.hasNext()) {
      const QString target = links.next().captured(1);
      if (target.isEmpty()) continue;  // a link within the page
      EXPECT_FALSE(target.contains(':')) << file.toStdString() << " leaves the help: " << target.toStdString();
      EXPECT_TRUE(QFileInfo(kHelp + target).isFile()) << file.toStdString() << " -> " << target.toStdString();
    }
  }
}

}  // namespace
