// The library's message boxes: sent to the program's registered callback, or written to
// standard error (answering OK or No) when none is registered.
#ifndef VAULTRIN_MESSAGES_H
#define VAULTRIN_MESSAGES_H

#include <cstdint>
#include <string>

namespace vaultrin {

inline constexpr int32_t kBoxOk = 0;
inline constexpr int32_t kBoxYesNo = 4;
inline constexpr int32_t kIconQuestion = 32;
inline constexpr int32_t kIconWarning = 48;
inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

inline constexpr const char* kProtectionTitle = "Protection system";

int32_t ShowBox(int32_t style, const std::string& text, const std::string& title);
// A "Protection system" warning (OK box, warning icon).
void Warn(const std::string& text);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vaultrin

#endif
