// Stored passwords. The database password (forms element) and the user passwords (head
// element) are written as salted hashes in their usual string fields.
//
// The database password, which only guards opening the file here:
//
//   "$qpw1$" <iterations> "$" <salt, Base64> "$" <PBKDF2-HMAC-SHA256, Base64>
//
// A user password, in the form a serving copy needs to check a login and no more:
//
//   "$qpw1$" <iterations> "$" <salt> "$" <stored key> "$" <server key>   (Base64 each)
//
//   salted     = PBKDF2-HMAC-SHA256(lower-case password, salt, iterations)
//   client key = HMAC(salted, "Client Key")     stored key = SHA-256(client key)
//   server key = HMAC(salted, "Server Key")
//
// A login proves the client key, which the file does not hold: whoever has a copy of the
// file still needs the password (SCRAM's scheme, RFC 5802 and 7677). User passwords of
// older files hold the salted key itself in the first form; the login that next proves
// the password turns them into the second. Older builds read both as hashes: they refuse
// every password against the second form rather than take its text for a plain password.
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
// The key of the head's property that holds the file's own secret behind the stand-in
// salts a serving copy gives for names of no user (never served to copies).
inline constexpr const char* kLoginStandInKey = "login_stand_in";
inline constexpr int32_t kHashedPasswordChecksum = -1;

bool IsPasswordHash(std::string_view stored);
// False for a text that starts with the marker (such a password cannot be set).
bool IsAcceptablePlainPassword(std::string_view plain);

// A new salted hash of the database password (random salt from the system's generator).
std::string MakePasswordHash(std::string_view plain);
// True when the plain password matches the stored text (hash, or plain for older files).
bool VerifyPassword(std::string_view stored, std::string_view plain);

// User passwords compare without regard to case: they are hashed after case folding
// through the current code page, and a plain stored password compares case-insensitively.
// New hashes are in the login form.
std::string MakeUserPasswordHash(std::string_view plain);
bool VerifyUserPassword(std::string_view stored, std::string_view plain);
// True for a stored user password in the login form (false for older forms, plain texts
// and the empty one).
bool IsLoginFormHash(std::string_view stored);

// The work factor of new hashes, and the most a connecting copy derives a key with: a
// serving copy that asks for fewer rounds wants a proof that is cheap to crack, one that
// asks for many more wants to keep the copy busy.
inline constexpr int kLoginKeyIterations = 20000;
inline constexpr int kMaxLoginKeyIterations = 10 * kLoginKeyIterations;

// What a serving copy holds of a user's password: enough to check a proof and to prove
// itself, not enough to make a proof.
struct LoginVerifier {
  int iterations = 0;
  std::string salt, storedKey, serverKey;  // raw bytes
};
// The verifier of a stored user password: the login form as it is, the older hashed form
// turned into it. False for anything else (a plain password of an older file, none).
bool LoginVerifierOf(std::string_view stored, LoginVerifier* out);
// The stored text of a verifier (the login form).
std::string LoginFormText(const LoginVerifier& v);

// The keys a connecting copy derives from the password it was given.
struct LoginClientKeys {
  std::string clientKey, storedKey, serverKey;
};
LoginClientKeys DeriveLoginKeys(std::string_view plain, std::string_view salt, int iterations);
// What both sides sign: every value of the exchange, the name as the copy sent it.
std::string LoginAuthMessage(std::string_view name, std::string_view salt, int iterations,
                             std::string_view serverNonce, std::string_view clientNonce);
// The copy's proof: its client key hidden by the signature of the stored key.
std::string LoginClientProof(const LoginClientKeys& keys, std::string_view authMessage);
// The serving copy's check of a proof against the stored key alone.
bool LoginProofFits(std::string_view storedKey, std::string_view authMessage, std::string_view proof);
// The serving copy's proof that it holds the user's verifier.
std::string LoginServerProof(std::string_view serverKey, std::string_view authMessage);

// The rounds of key derivation this process has run, over all threads: what a login cost
// the serving copy, counted rather than timed.
int64_t KeyDerivationRounds();

// HMAC-SHA256 and SHA-256, raw bytes.
std::string KeyedHash(std::string_view key, std::string_view message);
std::string PlainHash(std::string_view message);
// Compares in a time that depends only on the lengths.
bool SameSecret(std::string_view a, std::string_view b);
// Random bytes from the system's generator.
std::string RandomBytes(size_t n);

}  // namespace qen
