/*
 * Makes and checks password hashes and supplies the arithmetic of a challenge login in which the
 * password itself is not sent. Stored text is a marker followed by fields parted with '$': three
 * for a salted key, four for a login verifier. In both cases PBKDF2 turns password and salt into a
 * salted key; the login form derives a client and a server key from it and stores only what is
 * needed to check them. For a login, both sides build the same LoginAuthMessage, the client
 * answers with LoginClientProof, LoginProofFits checks it, and LoginServerProof is the reply. User
 * passwords are lower-cased before hashing, while those of MakePasswordHash keep their case.
 */
#include "app/engine/password_hash.h"

#include <algorithm>
#include <atomic>

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "app/core/text_helpers.h"

namespace qen {

namespace password_hash_detail {

// The work factor of new hashes. Stored with every hash, so it can be raised later
// without making older hashes unreadable.
constexpr int kIterations = kLoginKeyIterations;
constexpr int kSaltBytes = 16;
// The size of one SHA-256 result, so a key takes exactly one PBKDF2 block. Stored keys of another
// length are rejected.
constexpr int kHashBytes = 32;
// Work factors a stored hash may name: anything else is damage, never hours of work.
constexpr int kMostStoredIterations = 10000000;

// Length and data are passed together, so zero bytes inside salts and keys survive.
QByteArray Bytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
std::string Text(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

// A tally of the rounds asked for. It orders no other memory, so relaxed access is enough.
std::atomic<int64_t> g_rounds{0};

// PBKDF2 with HMAC-SHA-256. Each block starts from the salt and a block number, and every further
// round hashes the previous result and XORs it into the block. A length of 40 would take two
// blocks of 32 and cut the 64 bytes back to 40.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
  g_rounds.fetch_add(iterations, std::memory_order_relaxed);
  QByteArray out;
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
  for (quint32 block = 1; out.size() < length; ++block) {
    // The block number counts from 1 and goes in as four bytes, highest first, as the standard
    // demands: block 1 is 00 00 00 01. Another order would make every existing hash fail.
    QByteArray counter(4, '\0');
    counter[0] = static_cast<char>(block >> 24);
    counter[1] = static_cast<char>(block >> 16);
    counter[2] = static_cast<char>(block >> 8);
    counter[3] = static_cast<char>(block);
    mac.reset();
    mac.addData(salt);
    mac.addData(counter);
    QByteArray u = mac.result();
    QByteArray t = u;
    // Starts at 1 because the first round is already in t. The reset inside clears the message but
    // keeps the key.
    for (int i = 1; i < iterations; ++i) {
      mac.reset();
      mac.addData(u);
      u = mac.result();
      for (int k = 0; k < t.size(); ++k) t[k] = static_cast<char>(t[k] ^ u[k]);
    }
    out.append(t);
  }
  return out.left(length);
}

QByteArray NewSalt() {
  QByteArray salt(kSaltBytes, '\0');
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  return salt;
}

// The fields after the marker, with the work factor read and checked: three for the
// salted-key form, four for the login form; empty for anything else.
QList<QByteArray> HashFields(std::string_view stored, int* iterations) {
  // Base64 contains no '$', so the split cannot break a field apart. The iterations written for
  // the caller count only when the returned list is not empty.
  if (!IsPasswordHash(stored)) return {};
  const QList<QByteArray> parts = Bytes(stored.substr(kPasswordHashMarker.size())).split('$');
  if (parts.size() != 3 && parts.size() != 4) return {};
  bool ok = false;
  *iterations = parts[0].toInt(&ok);
  if (!ok || *iterations < 1 || *iterations > kMostStoredIterations) return {};
  return parts;
}

std::string MakeHash(std::string_view plain) {
  const QByteArray salt = NewSalt();
  const QByteArray hash = Pbkdf2Sha256(Bytes(plain), salt, kIterations, kHashBytes);
  std::string out(kPasswordHashMarker);
  out += std::to_string(kIterations) + "$" + salt.toBase64().toStdString() + "$" + hash.toBase64().toStdString();
  return out;
}

// The salted-key form (the database password's, and user passwords of older files).
bool VerifyHash(std::string_view stored, std::string_view plain) {
  int iterations = 0;
  // The work factor comes from the stored text, not from kIterations, so hashes made with another
  // factor still verify.
  const QList<QByteArray> parts = HashFields(stored, &iterations);
  if (parts.size() != 3) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[1]);
  const QByteArray expected = QByteArray::fromBase64(parts[2]);
  // Base64 decoding skips invalid characters instead of failing, so damage shows up as a wrong
  // length here.
  if (expected.size() != kHashBytes) return false;
  return SameSecret(Text(Pbkdf2Sha256(Bytes(plain), salt, iterations, kHashBytes)), Text(expected));
}

// The labels and steps follow SCRAM. storedKey is a hash of clientKey, so whoever holds only
// storedKey can check a proof but cannot compute one. Changing a label would make existing
// verifiers useless.
LoginClientKeys KeysOfSalted(const QByteArray& salted) {
  LoginClientKeys k;
  k.clientKey = KeyedHash(Text(salted), "Client Key");
  k.storedKey = PlainHash(k.clientKey);
  k.serverKey = KeyedHash(Text(salted), "Server Key");
  return k;
}

// The result is as long as a; where b is shorter, the rest stays zero. The callers here pass 32
// bytes on both sides.
std::string Xor(std::string_view a, std::string_view b) {
  std::string out(a.size(), '\0');
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
  return out;
}

}  // namespace password_hash_detail

using namespace password_hash_detail;

bool IsPasswordHash(std::string_view stored) { return stored.substr(0, kPasswordHashMarker.size()) == kPasswordHashMarker; }

// A plain password beginning with the marker is refused, because VerifyPassword would take it for
// a hash if it were stored as it is.
bool IsAcceptablePlainPassword(std::string_view plain) { return !IsPasswordHash(plain); }

std::string MakePasswordHash(std::string_view plain) { return MakeHash(plain); }

bool VerifyPassword(std::string_view stored, std::string_view plain) {
  if (IsPasswordHash(stored)) return VerifyHash(stored, plain);
  return stored == plain;
}

std::string MakeUserPasswordHash(std::string_view plain) {
  const QByteArray salt = NewSalt();
  const LoginClientKeys k = DeriveLoginKeys(plain, Text(salt), kIterations);
  return LoginFormText(LoginVerifier{kIterations, Text(salt), k.storedKey, k.serverKey});
}

// Handles three stored forms: plain text, compared without regard to case; the three-field hash,
// made from the lower-cased password; and the login form, where the keys are derived again and
// storedKey is compared.
bool VerifyUserPassword(std::string_view stored, std::string_view plain) {
  if (!IsPasswordHash(stored)) return LowerText(stored) == LowerText(plain);
  if (!IsLoginFormHash(stored)) return VerifyHash(stored, LowerText(plain));
  LoginVerifier v;
  if (!LoginVerifierOf(stored, &v)) return false;
  return SameSecret(DeriveLoginKeys(plain, v.salt, v.iterations).storedKey, v.storedKey);
}

bool IsLoginFormHash(std::string_view stored) {
  int iterations = 0;
  return HashFields(stored, &iterations).size() == 4;
}

bool LoginVerifierOf(std::string_view stored, LoginVerifier* out) {
  int iterations = 0;
  const QList<QByteArray> parts = HashFields(stored, &iterations);
  if (parts.isEmpty()) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[1]);
  if (salt.isEmpty()) return false;
  LoginVerifier v;
  v.iterations = iterations;
  v.salt = Text(salt);
  // The third field of the older form is the salted key itself, so the login keys can be worked
  // out without the password. They match those of DeriveLoginKeys only when that hash was made
  // from the lower-cased password.
  if (parts.size() == 3) {
    const QByteArray salted = QByteArray::fromBase64(parts[2]);
    if (salted.size() != kHashBytes) return false;
    const LoginClientKeys k = KeysOfSalted(salted);
    v.storedKey = k.storedKey;
    v.serverKey = k.serverKey;
  } else {
    const QByteArray storedKey = QByteArray::fromBase64(parts[2]);
    const QByteArray serverKey = QByteArray::fromBase64(parts[3]);
    if (storedKey.size() != kHashBytes || serverKey.size() != kHashBytes) return false;
    v.storedKey = Text(storedKey);
    v.serverKey = Text(serverKey);
  }
  *out = std::move(v);
  return true;
}

std::string LoginFormText(const LoginVerifier& v) {
  std::string out(kPasswordHashMarker);
  out += std::to_string(v.iterations) + "$" + Bytes(v.salt).toBase64().toStdString() + "$" +
         Bytes(v.storedKey).toBase64().toStdString() + "$" + Bytes(v.serverKey).toBase64().toStdString();
  return out;
}

// Lower-casing here gives the making, checking and proving of a user password the same keys. An
// iteration count out of range is pulled in, not refused: 0 becomes 1, and the work stays bounded.
LoginClientKeys DeriveLoginKeys(std::string_view plain, std::string_view salt, int iterations) {
  return KeysOfSalted(
      Pbkdf2Sha256(Bytes(LowerText(plain)), Bytes(salt), std::clamp(iterations, 1, kMostStoredIterations), kHashBytes));
}

std::string LoginAuthMessage(std::string_view name, std::string_view salt, int iterations,
                             std::string_view serverNonce, std::string_view clientNonce) {
  // Lengths before the variable parts: no two exchanges sign the same bytes.
  const std::string rounds = std::to_string(iterations);
  std::string m = "qen login 2";
  // Name "ab" with salt "c" gives "2:ab" and "1:c", while "a" with "bc" gives "1:a" and "2:bc".
  // The name goes in as passed, without folding, so both sides must use the same spelling, and the
  // same order of parts.
  for (std::string_view part : {name, salt, std::string_view(rounds), serverNonce, clientNonce}) {
    m += '\n';
    m += std::to_string(part.size());
    m += ':';
    m += part;
  }
  return m;
}

std::string LoginClientProof(const LoginClientKeys& keys, std::string_view authMessage) {
  return Xor(keys.clientKey, KeyedHash(keys.storedKey, authMessage));
}

// Undoes the XOR of LoginClientProof: the same keyed hash taken off the proof leaves clientKey,
// whose hash must equal storedKey. A proof for another message leaves other bytes and fails.
bool LoginProofFits(std::string_view storedKey, std::string_view authMessage, std::string_view proof) {
  if (proof.size() != static_cast<size_t>(kHashBytes) || storedKey.size() != static_cast<size_t>(kHashBytes)) return false;
  const std::string clientKey = Xor(proof, KeyedHash(storedKey, authMessage));
  return SameSecret(PlainHash(clientKey), storedKey);
}

// Lets the client, which derives the same serverKey from the password, see that the other side
// holds the verifier.
std::string LoginServerProof(std::string_view serverKey, std::string_view authMessage) {
  return KeyedHash(serverKey, authMessage);
}

int64_t KeyDerivationRounds() { return g_rounds.load(std::memory_order_relaxed); }

std::string KeyedHash(std::string_view key, std::string_view message) {
  // Qt takes the message first and the key second, the reverse of this function's own order.
  return Text(QMessageAuthenticationCode::hash(Bytes(message), Bytes(key), QCryptographicHash::Sha256));
}

std::string PlainHash(std::string_view message) {
  return Text(QCryptographicHash::hash(Bytes(message), QCryptographicHash::Sha256));
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Runs through all bytes and gathers the differences, so the time taken does not tell where the
  // first mismatch is. Only a difference in length ends it early.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  // Drawn from the operating system's random source, like the salts, and not from a seeded
  // generator whose output could be repeated.
  QRandomGenerator::system()->generate(out.begin(), out.end());
  return out;
}

}  // namespace qen
