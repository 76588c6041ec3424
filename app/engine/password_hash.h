// Stored passwords. The database password (forms element) and the user passwords (head
// element) are written as salted hashes in their usual string fields:
//
//   "$qpw1$" <iterations> "$" <salt, Base64> "$" <PBKDF2-HMAC-SHA256, Base64>
//
// A plain password of an older file is still accepted, and the next write of its element
// replaces it by the hash. A plain password may not start with the marker, so a stored
// text is a hash exactly when it starts with it.
//
// The head keeps, beside the database password, a number that older files filled with
// the character sum of the plain password. New writes put kHashedPasswordChecksum there
// (a sum is never negative), which says "check against the hash" and reveals nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qen {

inline constexpr std::string_view kPasswordHashMarker = "$qpw1$";
inline constexpr int32_t kHashedPasswordChecksum = -1;

bool IsPasswordHash(std::string_view stored);
// False for a text that starts with the marker (such a password cannot be set).
bool IsAcceptablePlainPassword(std::string_view plain);

// A new salted hash of the password (random salt from the system's generator).
std::string MakePasswordHash(std::string_view plain);
// True when the plain password matches the stored text (hash, or plain for older files).
bool VerifyPassword(std::string_view stored, std::string_view plain);

// User passwords compare without regard to case: they are hashed after case folding
// through the current code page, and a plain stored password compares case-insensitively.
std::string MakeUserPasswordHash(std::string_view plain);
bool VerifyUserPassword(std::string_view stored, std::string_view plain);

}  // namespace qen
