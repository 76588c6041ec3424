/*
 * Fetches a web page into a string with libcurl, either blocking the caller or on a worker thread
 * while the caller keeps reporting progress. Both ways end in Fetch. The waiting form shares two
 * flags with its worker, one to say the fetch has ended and one to ask for its end, and joins the
 * thread before it returns.
 */
#include "app/scripts/web_transfer.h"

#include <curl/curl.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"

namespace qen {

namespace web_transfer_detail {

// Frees the handle on each way out of Fetch. h is null when libcurl could not create one.
struct CurlHandle {
  CURL* h = curl_easy_init();
  ~CurlHandle() {
    if (h) curl_easy_cleanup(h);
  }
};

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  // The size is tested before the new piece is added, so the text can pass the limit by one piece.
  // Returning 0 for a piece makes libcurl end the transfer with a write error, and Fetch then
  // gives nullopt.
  if (text->size() > 64u * 1024 * 1024) return 0;  // refuse pages beyond 64 MB
  text->append(data, size * count);
  return size * count;
}

// Asks libcurl to give up once the waiting side has stopped waiting.
int Abandoned(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

std::optional<std::string> Fetch(const std::string& url, std::string* error, const std::atomic<bool>* cancel) {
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
  // Keeps libcurl from using signals for its timeouts, which matters because Fetch also runs on a
  // worker thread.
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  // A status of 400 or above counts as a failure, so an error page is not returned as the page.
  curl_easy_setopt(c.h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &body);
  if (cancel != nullptr) {
    // libcurl calls the progress function only when NOPROGRESS is switched off.
    curl_easy_setopt(c.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c.h, CURLOPT_XFERINFOFUNCTION, &Abandoned);
    curl_easy_setopt(c.h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  }
  const CURLcode rc = curl_easy_perform(c.h);
  if (rc != CURLE_OK) {
    if (error) *error = curl_easy_strerror(rc);
    return std::nullopt;
  }
  return body;
}

}  // namespace web_transfer_detail

std::optional<std::string> FetchWebPage(const std::string& url, std::string* error) {
  return web_transfer_detail::Fetch(url, error, nullptr);
}

std::optional<std::string> FetchWebPageWhileWaiting(const std::string& url, int limitMs,
                                                    const std::function<void(int seconds)>& waiting,
                                                    std::string* error, bool* timedOut) {
  if (timedOut != nullptr) *timedOut = false;
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  // The worker writes page and why; this thread reads them only after the join.
  std::optional<std::string> page;
  std::string why;
  std::thread worker([&] {
    page = web_transfer_detail::Fetch(url, &why, &cancel);
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!done) {
    if (clock.elapsed() >= limitMs) {
      // The worker uses this function's locals, so it must end before the return. The join lasts
      // until libcurl next asks Abandoned, so the call can take somewhat longer than limitMs.
      cancel = true;
      worker.join();
      if (timedOut != nullptr) *timedOut = true;
      if (error != nullptr) *error = "no answer within the time allowed";
      return std::nullopt;
    }
    if (waiting) waiting(static_cast<int>(clock.elapsed() / 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  worker.join();
  if (!page && error != nullptr) *error = why;
  return page;
}

}  // namespace qen
