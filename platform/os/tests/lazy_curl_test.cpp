#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/lazy_curl.h"
#include "platform/testing/loaded_libraries.h"

namespace {

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A file of `bytes` bytes in the temp folder, as a file:// address.
std::string FileUrl(const std::string& name, size_t bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  return "file://" + path.string();
}

// Runs first in this program (gtest keeps the order of definition): nothing has called the
// library yet, so it must not be loaded; the first call loads it.
TEST(LazyCurl, IsLoadedOnlyByItsFirstCall) {
  EXPECT_FALSE(qen::testing::LibraryLoaded("libcurl"));
  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(qen::testing::LibraryLoaded("libcurl"));
  EXPECT_TRUE(platform::curl::Loaded());
  char* escaped = curl_easy_escape(h, "a b/c", 5);
  ASSERT_NE(escaped, nullptr);
  EXPECT_STREQ(escaped, "a%20b%2Fc");
  curl_free(escaped);
  curl_easy_cleanup(h);
}

// Options of every kind reach the library with their values: a long, a pointer, a function
// and a 64-bit offset (where the transfer resumes decides how much arrives).
TEST(LazyCurl, PassesEachKindOfOptionAndInformation) {
  const std::string url = FileUrl("qen_lazy_curl_test.txt", 3000);
  for (const curl_off_t from : {curl_off_t{0}, curl_off_t{1000}, curl_off_t{2999}}) {
    SCOPED_TRACE(from);
    CURL* h = curl_easy_init();
    ASSERT_NE(h, nullptr);
    std::string got;
    curl_slist* headers = curl_slist_append(nullptr, "X-Test: 1");
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_URL, url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_WRITEDATA, &got), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, from), CURLE_OK);
    const CURLcode result = curl_easy_perform(h);
    EXPECT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
    EXPECT_EQ(got.size(), static_cast<size_t>(3000 - from));
    curl_off_t size = 0;
    EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(size, 3000 - from);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
  }
}

TEST(LazyCurl, RunsATransferThroughTheMultiInterface) {
  const std::string url = FileUrl("qen_lazy_curl_multi.txt", 5000);
  CURLM* multi = curl_multi_init();
  ASSERT_NE(multi, nullptr);
  CURL* h = curl_easy_init();
  std::string got;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &got);
  ASSERT_EQ(curl_multi_add_handle(multi, h), CURLM_OK);
  int running = 1;
  for (int guard = 0; running > 0 && guard < 1000; ++guard) {
    ASSERT_EQ(curl_multi_perform(multi, &running), CURLM_OK);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  int left = 0;
  CURLMsg* done = curl_multi_info_read(multi, &left);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->msg, CURLMSG_DONE);
  EXPECT_EQ(done->data.result, CURLE_OK);
  EXPECT_EQ(got.size(), 5000u);
  EXPECT_EQ(curl_multi_remove_handle(multi, h), CURLM_OK);
  curl_easy_cleanup(h);
  EXPECT_EQ(curl_multi_cleanup(multi), CURLM_OK);
  EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
}

}  // namespace
