#include "app/engine/password_hash.h"

#include <algorithm>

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
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
  QByteArray out;
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
  for (quint32 block = 1; out.size() < length; ++block) {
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

std::string MakeHash(std::string_view plain) {
  QByteArray salt(kSaltBytes, '\0');
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  const QByteArray key(plain.data(), static_cast<qsizetype>(plain.size()));
  const QByteArray hash = Pbkdf2Sha256(key, salt, kIterations, kHashBytes);
  std::string out(kPasswordHashMarker);
  out += std::to_string(kIterations) + "$" + salt.toBase64().toStdString() + "$" + hash.toBase64().toStdString();
  return out;
}

bool VerifyHash(std::string_view stored, std::string_view plain) {
  const QByteArray text = QByteArray(stored.data(), static_cast<qsizetype>(stored.size()))
                              .mid(static_cast<qsizetype>(kPasswordHashMarker.size()));
  const QList<QByteArray> parts = text.split('$');
  if (parts.size() != 3) return false;
  bool ok = false;
  const int iterations = parts[0].toInt(&ok);
  if (!ok || iterations < 1 || iterations > 10000000) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[1]);
  const QByteArray expected = QByteArray::fromBase64(parts[2]);
  if (expected.size() != kHashBytes) return false;
  const QByteArray key(plain.data(), static_cast<qsizetype>(plain.size()));
  const QByteArray actual = Pbkdf2Sha256(key, salt, iterations, kHashBytes);
  // Constant-time comparison.
  unsigned char diff = 0;
  for (int i = 0; i < kHashBytes; ++i) diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
  return diff == 0;
}

}  // namespace password_hash_detail

bool IsPasswordHash(std::string_view stored) { return stored.substr(0, kPasswordHashMarker.size()) == kPasswordHashMarker; }

bool IsAcceptablePlainPassword(std::string_view plain) { return !IsPasswordHash(plain); }

std::string MakePasswordHash(std::string_view plain) { return password_hash_detail::MakeHash(plain); }

bool VerifyPassword(std::string_view stored, std::string_view plain) {
  if (IsPasswordHash(stored)) return password_hash_detail::VerifyHash(stored, plain);
  return stored == plain;
}

std::string MakeUserPasswordHash(std::string_view plain) { return password_hash_detail::MakeHash(LowerText(plain)); }

bool VerifyUserPassword(std::string_view stored, std::string_view plain) {
  if (IsPasswordHash(stored)) return password_hash_detail::VerifyHash(stored, LowerText(plain));
  return LowerText(stored) == LowerText(plain);
}

bool PasswordHashParts(std::string_view stored, int* iterations, std::string* salt, std::string* key) {
  if (!IsPasswordHash(stored)) return false;
  const QByteArray text = QByteArray(stored.data(), static_cast<qsizetype>(stored.size()))
                              .mid(static_cast<qsizetype>(kPasswordHashMarker.size()));
  const QList<QByteArray> parts = text.split('$');
  if (parts.size() != 3) return false;
  bool ok = false;
  const int n = parts[0].toInt(&ok);
  if (!ok || n < 1 || n > 10000000) return false;
  const QByteArray s = QByteArray::fromBase64(parts[1]);
  const QByteArray k = QByteArray::fromBase64(parts[2]);
  if (k.size() != password_hash_detail::kHashBytes || s.isEmpty()) return false;
  *iterations = n;
  salt->assign(s.constData(), static_cast<size_t>(s.size()));
  key->assign(k.constData(), static_cast<size_t>(k.size()));
  return true;
}

std::string UserPasswordKey(std::string_view plain, std::string_view salt, int iterations) {
  const std::string lower = LowerText(plain);
  const QByteArray out = password_hash_detail::Pbkdf2Sha256(
      QByteArray(lower.data(), static_cast<qsizetype>(lower.size())),
      QByteArray(salt.data(), static_cast<qsizetype>(salt.size())), std::clamp(iterations, 1, 10000000),
      password_hash_detail::kHashBytes);
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

std::string KeyedHash(std::string_view key, std::string_view message) {
  const QByteArray out = QMessageAuthenticationCode::hash(QByteArray(message.data(), static_cast<qsizetype>(message.size())),
                                                          QByteArray(key.data(), static_cast<qsizetype>(key.size())),
                                                          QCryptographicHash::Sha256);
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

std::string PlainHash(std::string_view message) {
  const QByteArray out = QCryptographicHash::hash(QByteArray(message.data(), static_cast<qsizetype>(message.size())),
                                                  QCryptographicHash::Sha256);
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

std::string LoginProof(std::string_view key, std::string_view challenge, std::string_view name) {
  std::string message = "login\n";
  message += challenge;
  message += '\n';
  message += name;
  return KeyedHash(key, message);
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  QRandomGenerator::system()->generate(out.begin(), out.end());
  return out;
}

}  // namespace qen
