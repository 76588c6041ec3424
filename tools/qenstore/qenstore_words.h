// What the commands of qenstore share: the store's last error as text, whole numbers from the
// command line, and the families of commands that main.cpp hands the words to.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "vaultrin.h"

namespace qenstore {

// Why the last open, create or transfer failed.
inline std::string LastError() {
  char text[512];
  const int32_t cap = sizeof text;
  ffGetLastError(text, &cap);
  return text;
}

// A whole number in the int32 range that is the whole word: decimal digits after an optional
// "-", nothing before or after them.
inline bool ParseWhole(const char* s, int32_t* v) {
  const std::string_view t(s);
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *v);
  return ec == std::errc() && end == t.data() + t.size();
}

}  // namespace qenstore

// "share" and "connect" (share_commands.cpp); -1 for any other command.
int RunShareCommand(int argc, char** argv);
// "query" and "sort" (query_commands.cpp); -1 for any other command.
int RunQueryCommand(int argc, char** argv);
