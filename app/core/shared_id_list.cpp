#include "app/core/shared_id_list.h"

namespace qen {

// The pairs of neighbours are compared a block at a time without a branch for each, which
// the compiler does in vector registers (the wider ones where the processor has them); the
// block where the list first falls is then looked at entry by entry.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
size_t SharedIdList::RisingFrontOf(const std::vector<int32_t>& ids) {
  const size_t n = ids.size();
  if (n < 2) return n;
  const int32_t* p = ids.data();
  constexpr size_t kBlock = 64;
  size_t k = 0;  // the entries [0, k] rise
  while (k + kBlock < n) {
    const int32_t* block = p + k;
    unsigned falls = 0;  // (a bool here keeps the loop from vector registers)
    for (size_t j = 0; j < kBlock; ++j) falls |= static_cast<unsigned>(block[j] >= block[j + 1]);
    if (falls != 0) break;
    k += kBlock;
  }
  while (k + 1 < n && p[k] < p[k + 1]) ++k;
  return k + 1;
}

}  // namespace qen
