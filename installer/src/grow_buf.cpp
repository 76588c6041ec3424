/*
 * Keeps bytes in one growing block and builds two sorted lists whose lookups share a halving
 * search. The key/value list holds its texts in the items themselves, while the name table appends
 * names to a GrowBuf and sorts small records that point to them by offset. Insertion asks the
 * search for the place first, so the items stay ordered. That works only while one list is
 * searched with the same case rule throughout: "B" sorts before "a" byte by byte, but after it
 * once lowered.
 */
#include "grow_buf.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pakstow {

GrowBuf::~GrowBuf() { std::free(data_); }

// Returns an offset, not a pointer, because Resize may move the block; for the same reason the
// bytes must not lie inside this buffer.
int32_t GrowBuf::Add(const void* bytes, int32_t count) {
  if (count <= 0) return 0;
  // Tested by subtraction, since used_ + count could overflow.
  if (count > INT32_MAX - used_) throw std::runtime_error("GrowBuf realloc/malloc failed");
  const int32_t at = used_;
  Resize(used_ + count);
  std::memcpy(data_ + at, bytes, static_cast<size_t>(count));
  return at;
}

void GrowBuf::Resize(int32_t n) {
  if (n < 0) n = 0;
  const int32_t old_used = used_;
  if (n > allocated_) {
    // With a step of 32768 and n of 100 this reserves 32968 bytes. It is computed in 64 bits
    // because 2 × n can pass INT32_MAX.
    const int64_t wanted = int64_t{step_} + 2 * int64_t{n};
    void* grown = wanted <= INT32_MAX ? std::realloc(data_, static_cast<size_t>(wanted)) : nullptr;
    if (grown != nullptr) {
      data_ = static_cast<uint8_t*>(grown);
      allocated_ = static_cast<int32_t>(wanted);
    } else {
      // Falls back to exactly n bytes. A failed realloc leaves the old block valid, so its content
      // can still be copied.
      auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
      if (fresh == nullptr) throw std::runtime_error("GrowBuf realloc/malloc failed");
      if (used_ > 0) std::memcpy(fresh, data_, static_cast<size_t>(used_));
      std::free(data_);
      data_ = fresh;
      allocated_ = n;
    }
  }
  used_ = n;
  // Starts at the old size, so bytes left from before a shrink are cleared too when the buffer
  // grows over them again.
  if (zero_fill_ && n > old_used) std::memset(data_ + old_used, 0, static_cast<size_t>(n - old_used));
  if (used_ == 0 && allocated_ > 2 * step_) {
    std::free(data_);
    data_ = nullptr;
    allocated_ = 0;
  }
}

int CompareText(const std::string& a, const std::string& b, bool case_sensitive) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so bytes from 0x80 up sort after ASCII.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (!case_sensitive) {
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace grow_buf_detail {
// Halving search over items; returns the match or the insertion point in `position`.
template <typename NameOf>
bool Bisect(int count, const std::string& sought, bool case_sensitive, NameOf name_of, int& position) {
  int lo = 0, hi = count, mid = hi / 2;
  while (lo < hi) {
    const int c = CompareText(sought, name_of(mid), case_sensitive);
    if (c == 0) {
      position = mid;
      return true;
    }
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
    mid = (lo + hi) / 2;
  }
  // Here lo, hi and mid are equal. Seeking d in a, c, e moves lo to 2, then hi to 2, and gives
  // position 2, the place of e.
  position = mid;
  return false;
}
}  // namespace grow_buf_detail

int SortedKeyValueList::Find(const std::string& key, bool case_sensitive, bool want_insert_position) const {
  int at = 0;
  const bool found = grow_buf_detail::Bisect(
      Count(), key, case_sensitive, [this](int i) -> const std::string& { return items_[size_t(i)].key; }, at);
  if (want_insert_position) return found ? -1 : at;
  return found ? at : -1;
}

int SortedKeyValueList::AddKey(const std::string& key, bool case_sensitive) {
  const int at = Find(key, case_sensitive, true);
  if (at < 0) return -1;
  // The key has no value yet; until one is set, Get answers nullopt, the same as for a missing
  // key.
  items_.insert(items_.begin() + at, Item{key, std::nullopt});
  return at;
}

int SortedKeyValueList::Set(const std::string& key, const std::string& value) {
  const int at = AddKey(key, false);
  if (at < 0) return 1;
  items_[size_t(at)].value = value;
  return 0;
}

std::optional<std::string> SortedKeyValueList::Get(const std::string& key) const {
  const int at = Find(key, false);
  if (at < 0) return std::nullopt;
  return items_[size_t(at)].value;
}

std::optional<std::string> SortedKeyValueList::KeyAt(int index) const {
  if (index < 0 || index >= Count()) return std::nullopt;
  return items_[size_t(index)].key;
}

std::optional<std::string> SortedKeyValueList::ValueAt(int index) const {
  if (index < 0 || index >= Count()) return std::nullopt;
  return items_[size_t(index)].value;
}

std::string SortedNameTable::NameAt(int index) const {
  const auto& item = At(index);
  return std::string(reinterpret_cast<const char*>(names_.Data() + item.name_offset));
}

int SortedNameTable::Find(const std::string& name, bool case_sensitive, bool want_insert_position) const {
  int at = 0;
  const bool found = grow_buf_detail::Bisect(
      Count(), name, case_sensitive, [this](int i) { return NameAt(i); }, at);
  if (want_insert_position) return found ? -1 : at;
  return found ? at : -1;
}

int SortedNameTable::AddName(const std::string& name, bool case_sensitive, bool return_existing) {
  const int present = Find(name, case_sensitive);
  if (present >= 0) return return_existing ? present : -1;
  const int at = Find(name, case_sensitive, true);
  Item item;
  // Names stay in order of arrival and only the items are sorted: adding "b" then "a" gives
  // offsets 0 and 2, but indexes 1 and 0. An insertion shifts the items after it, so indexes and
  // Item references taken earlier may no longer hold.
  item.name_offset = static_cast<uint32_t>(names_.Add(name.c_str(), static_cast<int32_t>(name.size() + 1)));
  items_.insert(items_.begin() + at, item);
  return at;
}

}  // namespace pakstow
