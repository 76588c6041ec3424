#include "errors.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "progress.h"

namespace pakstow {

std::string FillOne(std::string text, std::string_view value) {
  const auto at = text.find("%%");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string FillOne(std::string text, int64_t value) {
  return FillOne(std::move(text), NumberText("%" PRId64, value));
}

std::string FillOne(std::string text, uint64_t value) {
  return FillOne(std::move(text), NumberText("%" PRIu64, static_cast<int64_t>(value)));
}

std::string Locate(const std::string& message, const char* source_file, int line) {
  // A fixed text per source file: the part from the library's own folder on, so the
  // message does not depend on where the sources were built.
  std::string_view file(source_file);
  const auto at = file.rfind("installer/");
  if (at != std::string_view::npos) file.remove_prefix(at);
  // The message goes in last: a "%%" inside it (a file name, a key from a script) is
  // text to show, not a place for the source or the line.
  return message + Fill(" \nFile: %%\nLine: %%", file, int64_t{line});
}

std::string NumberText(const char* format, int64_t value) {
  if (format == nullptr) throw std::invalid_argument("format is NULL!!!");
  for (size_t size : {255u, 510u, 1020u}) {
    std::vector<char> buffer(size);
    const int n = std::snprintf(buffer.data(), size, format, value);
    if (n >= 0 && static_cast<size_t>(n) < size) return std::string(buffer.data(), static_cast<size_t>(n));
  }
  throw std::runtime_error("Buffer is too big!!!");
}

namespace progress_detail {
void Nothing(int32_t, int32_t*) {}
}  // namespace progress_detail

ProgressListener::ProgressListener(ProgressCallback callback)
    : callback_(callback != nullptr ? callback : &progress_detail::Nothing) {}

void ProgressListener::ReportStart() {
  callback_(0, &cancel_);
  CheckCancel();
}

int32_t Percentage(uint32_t done, uint32_t total) {
  if (total == 0) return 100;
  const uint64_t p = uint64_t{done} * 100u / total;
  return static_cast<int32_t>(p > 100 ? 100 : p);
}

void ProgressListener::ReportProgress(uint32_t done, uint32_t total) {
  const int32_t p = Percentage(done, total);
  if (p != last_) {
    callback_(p, &cancel_);
    last_ = p;
  }
  CheckCancel();
}

void ProgressListener::ReportFinish() { callback_(200, &cancel_); }

void ProgressListener::CheckCancel() const {
  if (cancel_ != 0) throw stop_exception();
}

}  // namespace pakstow
