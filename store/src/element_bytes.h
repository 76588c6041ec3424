// Memory for the bytes of one element read whole: a folder's list of a million records is
// 4 MB, read again at each change of the folder. Growing the buffer leaves the new bytes as
// they are: the read writes every byte handed out, and filling them with zeros first cost
// as much as the read.
#ifndef VAULTRIN_ELEMENT_BYTES_H
#define VAULTRIN_ELEMENT_BYTES_H

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace vaultrin {

template <typename T>
class ElementBytesAllocator {
 public:
  using value_type = T;
  ElementBytesAllocator() noexcept = default;
  template <typename U>
  ElementBytesAllocator(const ElementBytesAllocator<U>&) noexcept {}  // NOLINT: converts as allocators do

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n == 0 ? 1 : n * sizeof(T);
    // A buffer of megabytes (a large folder's list) starts on a huge page's edge and is asked
    // for in huge pages: a page fault each 2 MB instead of each 4 KB. The last one partly
    // used too when its unused rest is small (a list of a million ids is 3.8 MB); otherwise
    // that part stays in small pages, so that little is taken that is never touched.
    constexpr size_t kHuge = size_t{2} << 20;
    if (bytes < kHuge) {
      void* mem = std::malloc(bytes);
      if (mem == nullptr) throw std::bad_alloc();
      return static_cast<T*>(mem);
    }
    size_t huge = bytes / kHuge * kHuge;
    if (huge < bytes && huge + kHuge - bytes <= bytes / 8) huge += kHuge;
    // posix_memalign, not aligned_alloc: the size is a whole number of small pages, not of
    // huge ones, which aligned_alloc does not allow.
    void* mem = nullptr;
    if (::posix_memalign(&mem, kHuge, std::max(huge, (bytes + 4095) / 4096 * 4096)) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(mem, huge, MADV_HUGEPAGE);  // a hint only
#endif
    return static_cast<T*>(mem);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }

  // Elements made without arguments are left as they are (not filled with zeros).
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const ElementBytesAllocator&, const ElementBytesAllocator&) noexcept { return true; }
};

using ElementBytes = std::vector<uint8_t, ElementBytesAllocator<uint8_t>>;

}  // namespace vaultrin

#endif  // VAULTRIN_ELEMENT_BYTES_H
