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

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  if (text->size() > 64u * 1024 * 1024) return 0;  // refuse pages beyond 64 MB
  text->append(data, size * count);
  return size * count;
}

}  // namespace web_transfer_detail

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
