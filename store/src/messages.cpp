/*
 * Routes message boxes through one process-wide callback pointer and builds formatted text.
 * ShowBox loads that pointer once, so a concurrent ffSetMessageCallback cannot clear it between
 * the test and the call.
 */
#include "messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "vaultrin.h"

namespace vaultrin {
namespace messages_detail {
std::atomic<ffMessageCallback> g_callback{nullptr};
}  // namespace messages_detail

int32_t ShowBox(int32_t style, const std::string& text, const std::string& title) {
  if (auto cb = messages_detail::g_callback.load()) return cb(style, text.c_str(), title.c_str());
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  // The low four bits hold the button set, the icon lies above them: style 36 (4 + 32) masks to 4
  // and answers No.
  return (style & 0xF) == kBoxYesNo ? kAnswerNo : kAnswerOk;
}

void Warn(const std::string& text) { ShowBox(kBoxOk + kIconWarning, text, kProtectionTitle); }

std::string Format(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // A result of 512 characters or more needs a second pass. The argument list must be started
  // again because the first pass used it up, and the extra byte holds the terminator that resize
  // then drops.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(out.data(), out.size(), fmt, ap);
  va_end(ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace vaultrin

extern "C" VAULTRIN_EXPORT void ffSetMessageCallback(ffMessageCallback cb) {
  vaultrin::messages_detail::g_callback.store(cb);
}
