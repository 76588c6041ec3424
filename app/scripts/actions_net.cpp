// FTP, share, web import, message, sound and exit actions.

#include <QUrl>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/text_helpers.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/web_transfer.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace actions_net_detail {

// The file set's paths: the collector of the import and export part when present, else
// the "file" lines (a folder or file path and a mask) served here.
std::vector<std::string> FileSetPaths(ActionCall& c, const std::string& fileSet) {
  if (SHosts().collectAttachmentFiles) return SHosts().collectAttachmentFiles(fileSet, c.record, c.vars);
  std::vector<std::string> paths;
  const std::string separator = std::string(90, ' ') + ">";
  size_t start = 0;
  while (start < fileSet.size() && paths.size() < 1000) {
    size_t end = fileSet.find("\r\n", start);
    const std::string line = fileSet.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> f;
    size_t s = 0;
    while (true) {
      const size_t cut = line.find(separator, s);
      f.push_back(line.substr(s, cut == std::string::npos ? std::string::npos : cut - s));
      if (cut == std::string::npos) break;
      s = cut + separator.size();
    }
    if (f.size() >= 3 && f[1] == "file") {
      // The set names its files in the database's letters; they go up as the file system
      // names them.
      const std::string path = ExpandParam(f[2], c.record, c.vars);
      const std::string mask = f.size() > 3 ? f[3] : "*";
      std::string listing;
      ActionParams p{path, mask, "", "", ""};
      ActionCall list{"listfiles", p, c.record, c.window, c.vars, c.formIndex};
      if (RunFileAction(list) && !list.result.empty()) {
        size_t a = 0;
        while (true) {
          const size_t b = list.result.find("\r\n", a);
          paths.push_back(FileSystemPath(list.result.substr(a, b == std::string::npos ? std::string::npos : b - a)));
          if (b == std::string::npos) break;
          a = b + 2;
        }
      } else if (!path.empty() && mask == "*") {
        paths.push_back(FileSystemPath(path));  // a single file
      }
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return paths;
}

int ShowStyle(const std::string& code) {
  if (code.empty() || code == "ok ") return 64;
  if (code == "okc") return 33;
  if (code == "occ") return 17;
  if (code == "ync") return 35;
  if (code == "ycc") return 19;
  if (code == "cri") return 16;
  if (code == "exc") return 48;
  if (code == "ari") return 34;
  if (code == "arc") return 18;
  return 0;
}

}  // namespace actions_net_detail

bool RunNetAction(ActionCall& c) {
  using namespace actions_net_detail;
  const std::string& n = c.name;
  if (n == "ftp_up" || n == "ftp_del") {
    const std::string& login = c.Raw(2);
    const size_t colon = login.find(':');
    if (colon == std::string::npos) {
      TraceLog(1, QStringLiteral("FTP error. Login or User Name not specified"));
      return true;
    }
    // One rule for everything that goes to the server: it reads its commands in UTF-8 (as
    // servers that speak beyond ASCII do), so the login, the address and the pattern go to
    // it in those letters, not in the database's.
    const platform::codepage::CodePage& page = platform::codepage::Current();
    const std::string user = page.ToUtf8(TrimBlanks(ExpandParam(login.substr(0, colon), c.record, c.vars)));
    const std::string password = page.ToUtf8(TrimBlanks(ExpandParam(login.substr(colon + 1), c.record, c.vars)));
    const std::string server = page.ToUtf8(c.Trimmed(1));
    if (n == "ftp_up") {
      std::vector<std::string> files = FileSetPaths(c, c.Raw(3));
      // The open database file goes up with its last saved changes; when it cannot have them,
      // the upload stops before it, as at a file that cannot be read.
      for (size_t k = 0; k < files.size(); ++k) {
        std::string why;
        if (WriteBackIfOpenDatabase(files[k], &why)) continue;
        LogActionError("FTP upload: " + PathAsText(why));
        files.resize(k);
      }
      if (!SHosts().ftpUpload) {
        LogActionError("FTP upload: FTP transfers are not available in this program");
        c.result = "0";
        return true;
      }
      c.result = std::to_string(SHosts().ftpUpload(server, user, password, files));
    } else if (!SHosts().ftpDelete) {
      LogActionError("FTP delete: FTP transfers are not available in this program");
    } else {
      SHosts().ftpDelete(server, user, password, page.ToUtf8(c.Trimmed(3)));
    }
  } else if (n == "share") {
    Engine& e = Eng();
    if (e.NetMode != 0) return true;
    int32_t port = ParamNumber(c.Raw(1));
    if (port <= 0 || port > 65535) port = 6420;
    if (SHosts().netShare && SHosts().netShare(port) && e.NetMode == 1) c.result = "1";
  } else if (n == "import_outlook") {
    // The folders and the mode as stored, the subject patterns expanded.
    if (SHosts().importMail)
      c.result = std::to_string(SHosts().importMail(c.Raw(1), c.Raw(2), c.Raw(3), c.Expanded(4)));
    else
      LogActionError("Mail import is not available in this program");
  } else if (n == "import_web") {
    const std::string url = c.Expanded(1);
    // On the wire the address is percent-encoded UTF-8 (the host name in its ASCII form);
    // the texts that show it keep the database's letters.
    const std::string address = QUrl(platform::codepage::Q(url)).toEncoded().toStdString();
    std::string why;
    std::optional<std::string> page;
    if (c.Code(3) == "wb1") {
      // The page loads while the progress display runs and window events go on; after
      // 95 seconds the wait ends without parsing.
      bool timedOut = false;
      page = FetchWebPageWhileWaiting(
          address, 95000,
          [&url](int seconds) {
            SetProgressDisplay(seconds % 99, url + "...");
            LetEventsRun();
          },
          &why, &timedOut);
      SetProgressDisplay(200, std::string());
      if (timedOut) {
        LogMessage(platform::codepage::Q("Import HTML Request Timeout: " + url), QStringLiteral("Error"));
        return true;
      }
    } else {
      page = FetchWebPage(address, &why);
    }
    if (!page) {
      LogActionError("Import HTML Request failed: " + url + " (" + why + ")");
      return true;
    }
    std::string text = *page;
    if (!text.empty()) {
      if (c.Code(2) == "txt") text = ApplyTextFormat(text, "text NOTAGS");
      if (SHosts().parseTextIntoRecord) SHosts().parseTextIntoRecord(text, c.record);
    }
  } else if (n == "show") {
    const int style = ShowStyle(c.Code(3));
    // The platform's box directly: the database's "nomessages" does not hold it back. The
    // texts are the database's, in its code page.
    const int answer = platform::dialogs::MessageBox(platform::codepage::Q(c.Raw(2)),
                                                     platform::codepage::Q(c.Expanded(1)), style);
    static const char* const kWords[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    if (answer >= 1 && answer <= 7) c.result = kWords[answer];
  } else if (n == "sound") {
    const std::string code = LowerText(c.Code(2));
    // Empty and "asy" both play without waiting for the end; "sto" stops; other codes do nothing.
    if (code.empty() || code == "asy" || code == "sto") {
      const std::string file = c.FilePath(1);
      const bool stop = code == "sto";
      if (!SHosts().playSound || !SHosts().playSound(file, stop, c.Expanded(3))) {
        if (!stop) LogMessage(QString::fromStdString("Sound: " + file), QStringLiteral("msg"));
      }
    }
  } else if (n == "exit") {
    if (SHosts().exitProgram) SHosts().exitProgram();
  } else {
    return false;
  }
  return true;
}

}  // namespace qen
