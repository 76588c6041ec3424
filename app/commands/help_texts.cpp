/*
 * Builds small shared texts (font captions, list positions, character codes) and brings help pages
 * and links to the user. A help topic is reduced to a page name, checked on disk and then offered
 * to the host's help window, the host's document opener and the desktop, in that order. The
 * desktop route first looks for a program that could take the address, so that a failure ends in a
 * message and not in silence.
 */
#include "app/commands/help_texts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"

namespace qen {

std::string FontSpecCaption(const FontSpec& font, int16_t mode) {
  const auto& page = platform::codepage::Current();
  std::string name = page.FromQString(font.name);
  // Length is counted in bytes of the current code page: a name of 18 stays whole, one of 19 keeps
  // its first 16 and gets the dots.
  if (name.size() > 18) name = name.substr(0, 16) + "... ";
  std::string caption = name + ", " + std::to_string(font.size);
  if (mode != 1) caption = txtGetBytes(210, 0) + " " + caption;
  if (font.bold) caption += " " + txtGetBytes(210, 1);
  if (font.italic) caption += " " + txtGetBytes(210, 2);
  return caption;
}

int16_t ListItemIndex(const std::string& list, const std::string& item) {
  if (list.empty()) return -1;
  const auto parts = SplitText(list, ';');
  const std::string wanted = LowerText(item);
  // The first match wins: "b" in "a;B;b" gives 1. The bound of 32767 keeps the position within
  // int16_t.
  for (size_t i = 0; i < parts.size() && i < 32767; ++i)
    if (LowerText(parts[i]) == wanted) return static_cast<int16_t>(i);
  return -1;
}

std::string CharCodesText(const std::string& text) {
  std::string result;
  // Read as unsigned, a byte above 127 gives its code from 128 to 255; a signed char could give a
  // negative number.
  for (unsigned char c : text) {
    if (!result.empty()) result += ':';
    result += std::to_string(static_cast<int>(c));
  }
  return result;
}

std::string HelpFolder() { return (GetProgramFolder() + "Quenmain/help/").toStdString(); }

void ShowHelpTopic(const std::string& topic) {
  // Only a plain page name inside the help folder is opened.
  std::string page = topic.empty() ? std::string("index.html") : topic;
  // Any folder part is dropped, so "sub/page.html" asks for "page.html"; a topic ending in a slash
  // leaves an empty name and gets the message below.
  const size_t cut = page.find_last_of("/\\");
  if (cut != std::string::npos) page = page.substr(cut + 1);
  const QString path = QString::fromStdString(HelpFolder()) + QString::fromStdString(page);
  if (page.empty() || page == "." || page == ".." || !QFileInfo(path).isFile()) {
    ShowMessageBox(QStringLiteral("The help page %1 is not there.").arg(QString::fromStdString(page)), kMbWarning);
    return;
  }
  // The program's own window shows it: a computer without a web browser shows help too.
  if (CHosts().showHelpPage) {
    CHosts().showHelpPage(path);
    return;
  }
  if (CHosts().openDocument) {
    CHosts().openDocument(path);
    return;
  }
  OpenLinkOrSay(QUrl::fromLocalFile(path).toString());
}

namespace help_texts_detail {

// True when the desktop's opener is there but nothing is set up to take the address: the
// opener would then fail after it was started, and nothing would show.
bool DesktopHasNoProgramFor(const QUrl& url) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;  // openUrl says so itself
  const QString scheme = url.scheme().toLower();
  // Other schemes, such as the file addresses ShowHelpTopic falls back to, are not looked up here
  // and go on to openUrl.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
    return false;
  const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (!mime.isEmpty()) {
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // An answer names the handler set up for the scheme. An empty one, or none within five
    // seconds, proves nothing yet, so a web address still gets the browser search below.
    if (query.waitForFinished(5000) && !query.readAllStandardOutput().trimmed().isEmpty()) return false;
  }
  if (scheme == QLatin1String("mailto")) return true;
  // A web address: the browser named in the environment, or one of the usual ones.
  if (!qEnvironmentVariableIsEmpty("BROWSER")) return false;
  for (const char* browser : {"x-www-browser", "www-browser", "sensible-browser", "firefox", "chromium", "epiphany"})
    if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty()) return false;
  return true;
}

}  // namespace help_texts_detail

bool OpenLinkOrSay(const QString& url) {
  if (!help_texts_detail::DesktopHasNoProgramFor(QUrl(url)) && QDesktopServices::openUrl(QUrl(url))) return true;
  // The message shows a mail address without its seven-character prefix and a local file as a
  // plain path; anything else appears as given.
  const QString shown = url.startsWith(QLatin1String("mailto:")) ? url.mid(7)
                        : url.startsWith(QLatin1String("file://")) ? QUrl(url).toLocalFile()
                                                                   : url;
  ShowMessageBox(QStringLiteral("No program was found on this computer to open %1").arg(shown), kMbInformation);
  return false;
}

QString MakerHomePage() { return QStringLiteral("https://quenmain.example/"); }

}  // namespace qen
