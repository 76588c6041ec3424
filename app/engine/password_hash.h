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

// The login of a connecting copy proves the password without sending it. The serving
// copy gives a random challenge and the salt and work factor of the user's stored hash;
// the copy derives the hash's key from the password (UserPasswordKey) and answers with
// LoginProof over the challenge and the name. Whoever sees the exchange learns neither
// the password nor an answer that fits another challenge.
inline constexpr int kLoginKeyIterations = 20000;
// The parts of a stored hash: work factor, salt and key (raw bytes). False for anything
// else (a plain password of an older file, an empty one).
bool PasswordHashParts(std::string_view stored, int* iterations, std::string* salt, std::string* key);
// The key a user's stored hash holds for the password, from its salt and work factor.
std::string UserPasswordKey(std::string_view plain, std::string_view salt, int iterations);
std::string LoginProof(std::string_view key, std::string_view challenge, std::string_view name);
// HMAC-SHA256 and SHA-256, raw bytes.
std::string KeyedHash(std::string_view key, std::string_view message);
std::string PlainHash(std::string_view message);
// Compares in a time that depends only on the lengths.
bool SameSecret(std::string_view a, std::string_view b);
// Random bytes from the system's generator.
std::string RandomBytes(size_t n);

}  // namespace qen
