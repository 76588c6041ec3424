#include "app/formula/text_hashes.h"

#include <cstdint>
#include <cstring>

#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace text_hashes {

// Folding a long number text repeatedly multiplies by 301^p; beyond this many steps the
// product leaves the double range (names of thousands of characters). The loop stops
// there and keeps the first 13 characters of what it has.
constexpr int kMaxFoldSteps = 120;

double PowerOf(double base, int exponent) {
  double r = 1;
  for (int i = 0; i < exponent; ++i) r *= base;
  return r;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace text_hashes

std::string ccHashText13(std::string_view text) {
  using text_hashes::PowerOf;
  const std::string lower = LowerText(text);
  double sum = 0;
  for (size_t i = 0; i < lower.size(); ++i) {
    const double c = static_cast<unsigned char>(lower[i]);
    const double weight = PowerOf(256.0 + static_cast<double>(i % 137), static_cast<int>(i % 5));
    sum = sum + c * weight;
    sum = sum + c * (static_cast<double>(i) + 7);
  }
  std::string t = NumberTextPoint(sum);
  int p = 0;
  while (t.size() >= 14) {
    if (p >= text_hashes::kMaxFoldSteps) {
      t.resize(13);
      break;
    }
    ++p;
    const double a = ccTextToNumber(std::string_view(t).substr(t.size() - 1));
    const double b = ccTextToNumber(std::string_view(t).substr(0, t.size() - 1));
    t = NumberTextPoint(PowerOf(301.0, p) * a + b);
  }
  if (t.size() < 13) t.append(13 - t.size(), '0');
  return NormalizeDecimalPoint(t);
}

std::string ccBlockHashText(std::string_view text) {
  const size_t n = text.size();
  double sum = 0;
  for (size_t i = 0; i <= n / 8; ++i) {
    std::string block;
    if (8 * i + 9 > n) {
      block = std::string(n > 8 ? text.substr(n - 8) : text);
    } else {
      block = std::string(text.substr(8 * i, 8));
    }
    block = LowerText(block + "        ").substr(0, 8);
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(static_cast<unsigned char>(block[static_cast<size_t>(k)])) << (8 * k);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    // A block that is no finite number reads as "NaN" or "Inf", whose letters count 0.
    const std::string u = NumberTextPoint(d);
    int p = 0;
    const double weight = static_cast<double>(i) + 1;
    for (char ch : u) {
      const double v = ccTextToNumber(std::string_view(&ch, 1));
      sum = (text_hashes::PowerOf(10.0, p) * (weight * v) + sum) + static_cast<double>(i);
      if (text_hashes::IsDigit(ch)) {
        ++p;
        if (p > 14) p = 3;
      }
    }
  }
  std::string r = NumberTextPoint(sum);
  const size_t e = r.find('E');
  if (e != std::string::npos) r.resize(e);
  return NormalizeDecimalPoint(r);
}

}  // namespace qen
