// Failures of the installer builder and the progress reporting of long operations.
// Every failure is an exception carrying its message text; the exported functions catch
// them at the library boundary and keep the text as the last error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pakstow {

class stop_exception : public std::exception {
 public:
  const char* what() const noexcept override { return "operation stopped by user"; }
};

class stream_error : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class build_error : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class unpack_error : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Deliberately not an unpack_error: callers may go on after it.
class non_fatal_unpack_error : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class script_syntax_error : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Replaces the first "%%" still present with the value; a pattern without one is unchanged.
std::string FillOne(std::string text, std::string_view value);
std::string FillOne(std::string text, int64_t value);
std::string FillOne(std::string text, uint64_t value);
inline std::string FillOne(std::string text, int32_t value) { return FillOne(std::move(text), int64_t{value}); }
inline std::string FillOne(std::string text, uint32_t value) { return FillOne(std::move(text), uint64_t{value}); }
inline std::string FillOne(std::string text, const char* value) { return FillOne(std::move(text), std::string_view(value)); }
inline std::string FillOne(std::string text, const std::string& value) { return FillOne(std::move(text), std::string_view(value)); }

// Fills the places of a message pattern, leftmost first, one value at a time.
template <typename... Values>
std::string Fill(std::string pattern, const Values&... values) {
  ((pattern = FillOne(std::move(pattern), values)), ...);
  return pattern;
}

// The located form of a message: "message \nFile: source\nLine: n".
std::string Locate(const std::string& message, const char* source_file, int line);

// Integer to text with a printf format, growing the buffer 255 → 510 → 1020 bytes.
std::string NumberText(const char* format, int64_t value);

}  // namespace pakstow

// Raises TYPE with the located form of the filled message.
#define PAKSTOW_RAISE(TYPE, ...) \
  throw TYPE(::pakstow::Locate(::pakstow::Fill(__VA_ARGS__), __FILE__, __LINE__))
