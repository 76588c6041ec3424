#include "scramble.h"

#include <array>

namespace vaultrin {
namespace scramble_detail {

// The transform repeats every lcm(32, 13) = 416 positions; one mask of that length turns
// it into a plain XOR loop.
constexpr size_t kPeriod = 416;
static_assert(kPeriod % 32 == 0 && kPeriod % kScrambleModulus == 0);

constexpr std::array<uint8_t, kPeriod> MakeMask() {
  std::array<uint8_t, kPeriod> m{};
  for (size_t p = 0; p < kPeriod; ++p)
    m[p] = (p % kScrambleModulus == kScrambleResidue) ? 0 : kScrambleKey[p % 32];
  return m;
}

constexpr std::array<uint8_t, kPeriod> kMask = MakeMask();

}  // namespace scramble_detail

void ScrambleCopy(uint8_t* out, const uint8_t* in, size_t n, size_t first_position) {
  using scramble_detail::kMask;
  using scramble_detail::kPeriod;
  size_t phase = first_position % kPeriod;
  size_t i = 0;
  while (i < n) {
    size_t run = kPeriod - phase;
    if (run > n - i) run = n - i;
    const uint8_t* m = kMask.data() + phase;
    for (size_t k = 0; k < run; ++k) out[i + k] = static_cast<uint8_t>(in[i + k] ^ m[k]);
    i += run;
    phase = 0;
  }
}

void ScrambleElementData(uint8_t* data, size_t n, size_t first_position) {
  ScrambleCopy(data, data, n, first_position);
}

}  // namespace vaultrin
