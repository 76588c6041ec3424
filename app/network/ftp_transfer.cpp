#include "network/ftp_transfer.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "core/messages.h"
#include "core/paths.h"
#include "core/wildcard.h"
#include "engine/engine_hosts.h"
#include "network/net_wait.h"
#include "platform/codepage/codepage.h"
#include "platform/os/clock.h"

namespace qen {

namespace ftp_transfer_detail {

struct CurlHandle {
  CURL* h = curl_easy_init();
  std::string lastResponse;
  ~CurlHandle() {
    if (h) curl_easy_cleanup(h);
  }
};

void Log(const std::string& text) { LogMessage(QString::fromStdString(text), QStringLiteral("FTP")); }
void LogError(const std::string& text) { LogMessage(QString::fromStdString(text), QStringLiteral("Error")); }

// Only the server's replies are kept; what this side sends (the password among it) never.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) static_cast<CurlHandle*>(user)->lastResponse = line;
  return 0;
}

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  if (text->size() > 16u * 1024 * 1024) return 0;
  text->append(data, size * count);
  return size * count;
}

void Setup(CurlHandle& c, const std::string& url, const std::string& user, const std::string& password) {
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
  curl_easy_setopt(c.h, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c.h, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(c.h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c.h, CURLOPT_DEBUGFUNCTION, &OnDebug);
  curl_easy_setopt(c.h, CURLOPT_DEBUGDATA, &c);
}

// How a transfer ended: libcurl's code, and whether one of the waits ran out first.
struct Outcome {
  CURLcode rc = CURLE_OK;
  bool connectRanOut = false;  // the server never answered within kConnectSeconds
  bool waitRanOut = false;     // it answered, but the operation did not end in time
};

// A server is given this long to answer at all (its greeting); the operation's own time
// covers the rest. Both are measured here, not by libcurl, so a server that answers and then
// falls silent is told apart from one that never answered.
constexpr double kConnectSeconds = 10;

// Runs the transfer while window events keep running; both waits read the network clock.
Outcome Perform(CurlHandle& c, double seconds) {
  CURLM* m = curl_multi_init();
  curl_multi_add_handle(m, c.h);
  Outcome out;
  bool finished = false;
  os::Clock* clock = net::NetClock();
  const auto start = clock->Now();
  const auto connectLimit = std::chrono::duration_cast<os::Clock::Duration>(std::chrono::duration<double>(kConnectSeconds));
  const bool done = net::WaitUntil(
      [&] {
        int running = 0;
        curl_multi_perform(m, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
          if (msg->msg == CURLMSG_DONE) {
            out.rc = msg->data.result;
            finished = true;
          }
        }
        if (finished || running == 0) return true;
        if (c.lastResponse.empty() && clock->Now() - start >= connectLimit) {
          out.connectRanOut = true;
          return true;
        }
        curl_multi_poll(m, nullptr, 0, 5, nullptr);
        return false;
      },
      seconds);
  if (!done) {
    // Without a word from the server the connection itself is what never came.
    out.connectRanOut = c.lastResponse.empty();
    out.waitRanOut = !out.connectRanOut;
  }
  if (out.connectRanOut || out.waitRanOut) out.rc = CURLE_OPERATION_TIMEDOUT;
  curl_multi_remove_handle(m, c.h);
  curl_multi_cleanup(m);
  return out;
}

// The log lines of a wait that ran out; false when none did.
bool LogRanOut(const Outcome& o, double seconds) {
  if (o.connectRanOut) {
    LogMessage(QStringLiteral("FTP timeout: %1 sec").arg(kConnectSeconds), QStringLiteral("Error"));
    LogMessage(QStringLiteral("FTP Connection Failed"), QStringLiteral("Error"));
    return true;
  }
  if (o.waitRanOut) {
    LogMessage(QStringLiteral("FTP timeout: %1 sec").arg(seconds), QStringLiteral("Error"));
    return true;
  }
  return false;
}

std::string BaseUrl(const std::string& host) { return "ftp://" + host + "/"; }

std::string Escaped(CURL* h, const std::string& path) {
  // Each part of a path is escaped on its own; the slashes stay.
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    char* e = curl_easy_escape(h, part.c_str(), static_cast<int>(part.size()));
    out += e ? e : "";
    curl_free(e);
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string Failure(CurlHandle& c, CURLcode rc) {
  std::string s = std::to_string(static_cast<int>(rc)) + " " + curl_easy_strerror(rc);
  if (!c.lastResponse.empty()) s += " (" + c.lastResponse + ")";
  return s;
}

// One or more patterns separated by "|".
bool MatchesAny(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (true) {
    const size_t bar = patterns.find('|', start);
    const std::string one = patterns.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!one.empty() && MatchWildcard(name, one)) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

// The progress display of the main window: a value (200 ends it) and a text. The names in
// the text are the server's (UTF-8); the display shows texts in the database's letters.
void Progress(int32_t value, const std::string& text) {
  if (Hosts().setProgress) Hosts().setProgress(value, platform::codepage::Current().FromUtf8(text));
}

bool HasControl(const std::string& s) {
  for (unsigned char ch : s)
    if (ch < 0x20 || ch == 0x7F) return true;
  return false;
}

}  // namespace ftp_transfer_detail

std::string FtpSeparateHostDir(std::string& address) {
  std::string a;
  for (char ch : address) a += ch == '\\' ? '/' : ch;
  // Every "ftp://", in any case, goes.
  for (size_t p; (p = [&] {
         for (size_t i = 0; i + 6 <= a.size(); ++i) {
           std::string part = a.substr(i, 6);
           for (char& ch : part) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
           if (part == "ftp://") return i;
         }
         return std::string::npos;
       }()) != std::string::npos;)
    a.erase(p, 6);
  const size_t slash = a.find('/');
  if (slash == std::string::npos) {
    address = a;
    return std::string();
  }
  std::string dir = a.substr(slash + 1);
  address = a.substr(0, slash);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

int FtpUploadFiles(const std::string& address, const std::string& user, const std::string& password,
                   const std::vector<std::string>& files) {
  using namespace ftp_transfer_detail;
  if (files.empty()) return 0;
  std::string host = address;
  const std::string dir = FtpSeparateHostDir(host);
  Progress(5, "Connecting to FTP");
  Log("Connecting to FTP");
  int uploaded = 0;
  const size_t count = files.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& path = files[i];
    CurlHandle c;
    if (!c.h) break;
    const std::string remote = dir + GetFileNamePart(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    Progress(static_cast<int32_t>(10 + 88 * i / count), "Uploading " + remote + "...");
    Log("Starting Upload: " + remote);
    if (!file) {
      LogError("FTP Upload error: the file cannot be read: " + path);
      break;
    }
    Setup(c, BaseUrl(host) + Escaped(c.h, remote), user, password);
    curl_easy_setopt(c.h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c.h, CURLOPT_READDATA, file.get());
    const Outcome o = Perform(c, 60);
    const CURLcode rc = o.rc;
    if (LogRanOut(o, 60)) break;
    if (rc != CURLE_OK) {
      if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_LOGIN_DENIED)
        LogError("FTP Connection Failed");
      LogError("FTP Upload error: " + Failure(c, rc));
      break;
    }
    Log("Complete: " + c.lastResponse);
    ++uploaded;
  }
  Progress(200, std::string());
  return uploaded;
}

bool FtpDeleteFile(const std::string& address, const std::string& user, const std::string& password,
                   const std::string& pattern) {
  using namespace ftp_transfer_detail;
  std::string host = address;
  const std::string dir = FtpSeparateHostDir(host);
  Progress(5, "Connecting to FTP");
  Log("Connecting to FTP");
  // Entering and listing the directory in one step: when the directory cannot be entered
  // the listing fails, and nothing at all is deleted.
  std::string listing;
  {
    CurlHandle c;
    if (!c.h) {
      Progress(200, std::string());
      return false;
    }
    const std::string shown = dir.empty() ? std::string("/") : dir;
    Progress(20, "Changing Dir " + shown + "...");
    Log("Changing dir: " + shown);
    Setup(c, BaseUrl(host) + Escaped(c.h, dir), user, password);
    curl_easy_setopt(c.h, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &listing);
    const Outcome o = Perform(c, 60);
    const CURLcode rc = o.rc;
    if (LogRanOut(o, 60)) {
      Progress(200, std::string());
      return false;
    }
    if (rc != CURLE_OK) {
      LogError((rc == CURLE_REMOTE_ACCESS_DENIED ? "FTP CD error: " : "FTP error: ") + Failure(c, rc));
      Progress(200, std::string());
      return false;
    }
    Log(listing);
  }
  std::vector<std::string> lines;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    lines.push_back(listing.substr(start, end - start));
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    start = end + 1;
  }
  bool ok = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& name = lines[i];
    if (name.empty() || name.find('/') != std::string::npos || HasControl(name)) continue;
    if (name.find_first_not_of(' ') == std::string::npos || !MatchesAny(name, pattern)) continue;
    CurlHandle c;
    if (!c.h) {
      ok = false;
      break;
    }
    Progress(static_cast<int32_t>(50 + 40 * i / lines.size()), "Deleting " + name + "...");
    Log("Starting deleting: " + name);
    Setup(c, BaseUrl(host) + Escaped(c.h, dir), user, password);
    const std::string command = "DELE " + name;
    curl_slist* quote = curl_slist_append(nullptr, command.c_str());
    curl_easy_setopt(c.h, CURLOPT_POSTQUOTE, quote);
    curl_easy_setopt(c.h, CURLOPT_DIRLISTONLY, 1L);
    std::string ignored;
    curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &ignored);
    const Outcome o = Perform(c, 10);
    const CURLcode rc = o.rc;
    curl_slist_free_all(quote);
    if (LogRanOut(o, 10)) {
      ok = false;
    } else if (rc != CURLE_OK) {
      LogError("FTP Delete error: " + Failure(c, rc));
      ok = false;
    } else {
      Log("Complete: " + c.lastResponse);
    }
  }
  Progress(200, std::string());
  return ok;
}

}  // namespace qen
