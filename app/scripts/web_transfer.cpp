#include "app/scripts/web_transfer.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"

namespace qen {

namespace web_transfer_detail {

struct CurlHandle {
  CURL* h = curl_easy_init();
  ~CurlHandle() {
    if (h) curl_easy_cleanup(h);
  }
};

std::string BaseUrl(const std::string& server) {
  std::string url = TrimBlanks(server);
  if (url.rfind("ftp://", 0) != 0 && url.rfind("ftps://", 0) != 0) url = "ftp://" + url;
  if (url.back() != '/') url += '/';
  return url;
}

std::string Escaped(CURL* h, const std::string& name) {
  char* e = curl_easy_escape(h, name.c_str(), static_cast<int>(name.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

void Credentials(CURL* h, const std::string& user, const std::string& password) {
  curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  if (text->size() > 64u * 1024 * 1024) return 0;  // refuse pages beyond 64 MB
  text->append(data, size * count);
  return size * count;
}

}  // namespace web_transfer_detail

int FtpUploadFiles(const std::string& server, const std::string& user, const std::string& password,
                   const std::vector<std::string>& files) {
  using namespace web_transfer_detail;
  LogMessage(QStringLiteral("Connecting to FTP"), QStringLiteral("debug"));
  int uploaded = 0;
  for (const std::string& path : files) {
    CurlHandle c;
    if (!c.h) break;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) break;
    const std::string url = BaseUrl(server) + Escaped(c.h, GetFileNamePart(path));
    curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
    Credentials(c.h, user, password);
    curl_easy_setopt(c.h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c.h, CURLOPT_READDATA, file.get());
    if (curl_easy_perform(c.h) != CURLE_OK) break;
    ++uploaded;
  }
  return uploaded;
}

bool FtpDeleteFile(const std::string& server, const std::string& user, const std::string& password,
                   const std::string& name) {
  using namespace web_transfer_detail;
  CurlHandle c;
  if (!c.h) return false;
  const std::string url = BaseUrl(server);
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  Credentials(c.h, user, password);
  const std::string command = "DELE " + name;
  curl_slist* quote = curl_slist_append(nullptr, command.c_str());
  curl_easy_setopt(c.h, CURLOPT_QUOTE, quote);
  curl_easy_setopt(c.h, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(c.h);
  curl_slist_free_all(quote);
  return rc == CURLE_OK;
}

std::optional<std::string> FetchWebPage(const std::string& url, std::string* error) {
  using namespace web_transfer_detail;
  const std::string low = LowerText(url.substr(0, 8));
  if (low.rfind("http://", 0) != 0 && low.rfind("https://", 0) != 0) {
    if (error) *error = "only http and https addresses are fetched";
    return std::nullopt;
  }
  CurlHandle c;
  if (!c.h) return std::nullopt;
  std::string body;
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT, 95L);
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(c.h);
  if (rc != CURLE_OK) {
    if (error) *error = curl_easy_strerror(rc);
    return std::nullopt;
  }
  return body;
}

}  // namespace qen
