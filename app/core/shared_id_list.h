// A list of ids that copies share until one of them is changed. A folder's record list may
// hold a million entries (4 MB); the open folder, the folder cache, the record walks and
// the formula host each keep the list, and each of them as a copy of its own would take
// that much again and the time to copy it.
//
// Reading gives the ids as they are; every change first makes the list the changer's own
// (copying the entries only while another holder still shares them). A reference or an
// iterator taken from a list therefore stays valid only while that list is unchanged, as
// with a vector: a loop that changes the list it walks (directly or through a call that
// takes the folder) walks a copy of the list, which costs nothing here.
//
// The entries keep one fact about themselves: how many from the front are known to rise
// strictly (a list in the order its records were made mostly rises from end to end). An id is
// found in that stretch by halving instead of a pass over a million entries. The fact is
// learnt by one pass the first time it is asked for and then travels with the entries: the
// list's own changes keep it true (taking entries out of a rising stretch leaves it rising,
// entries added at the back lie beyond it), and it is forgotten whenever the entries are
// handed out for changing (Edit, Refill).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace qen {

// Room of a large list that was let go, kept for the next large list. A folder's list is
// changed by copying it (the cache still holds the list as filed until the change is saved),
// and the copy of a million entries into memory fresh from the system costs a page fault per
// 4 KB, many times the copy itself; the room of the list the save let go is already mapped.
// One room at a time is kept, at most kMostKept bytes, so what stays idle is bounded.
class LargeIdRoom {
 public:
  static constexpr size_t kLeast = size_t{1} << 18;     // entries: 1 MB
  static constexpr size_t kMostKept = size_t{1} << 24;  // entries: 64 MB
  // An empty vector with room for at least n entries: the kept room when it fits and is not
  // more than twice what is asked, else a vector without room.
  static std::vector<int32_t> Take(size_t n) {
    std::vector<int32_t> out;
    if (n < kLeast) return out;
    std::vector<int32_t>* kept = Slot().exchange(nullptr, std::memory_order_acq_rel);
    if (kept == nullptr) return out;
    if (kept->capacity() >= n && kept->capacity() / 2 <= n) {
      out.swap(*kept);
      out.clear();
      delete kept;
    } else {
      Keep(kept);
    }
    return out;
  }
  // Keeps the room of a vector about to be let go, when it is large.
  static void Give(std::vector<int32_t>& ids) {
    if (ids.capacity() < kLeast || ids.capacity() > kMostKept) return;
    Keep(new std::vector<int32_t>(std::move(ids)));
  }
  // Lets the kept room go (a database closed has no lists to change).
  static void Release() { Keep(nullptr); }

 private:
  static void Keep(std::vector<int32_t>* room) { delete Slot().exchange(room, std::memory_order_acq_rel); }
  static std::atomic<std::vector<int32_t>*>& Slot() {
    static std::atomic<std::vector<int32_t>*> slot{nullptr};
    return slot;
  }
};

// The list without the entries at the places (ascending), as a new list: the stretches
// between them are copied whole.
inline std::vector<int32_t> ListWithout(const std::vector<int32_t>& list, const std::vector<int32_t>& at) {
  std::vector<int32_t> out = LargeIdRoom::Take(list.size() - at.size());
  out.reserve(list.size() - at.size());
  auto from = list.begin();
  for (int32_t p : at) {
    out.insert(out.end(), from, list.begin() + p);
    from = list.begin() + p + 1;
  }
  out.insert(out.end(), from, list.end());
  return out;
}

// Takes the entries at the places (ascending) out of the list; the others keep their order.
inline void CloseUpPlaces(std::vector<int32_t>& list, const std::vector<int32_t>& at) {
  if (at.empty()) return;
  auto to = list.begin() + at.front();
  for (size_t j = 0; j < at.size(); ++j) {
    const auto from = list.begin() + at[j] + 1;
    const auto end = j + 1 < at.size() ? list.begin() + at[j + 1] : list.end();
    to = std::copy(from, end, to);
  }
  list.erase(to, list.end());
}

class SharedIdList {
 public:
  using value_type = int32_t;
  using size_type = size_t;
  using const_reference = const int32_t&;
  using const_iterator = std::vector<int32_t>::const_iterator;
  using iterator = const_iterator;
  using const_reverse_iterator = std::vector<int32_t>::const_reverse_iterator;

  SharedIdList() = default;
  SharedIdList(std::vector<int32_t> ids)  // NOLINT(google-explicit-constructor): a list is a vector of ids
      : ids_(ids.empty() ? nullptr : std::make_shared<Entries>(std::move(ids))) {}
  SharedIdList(std::initializer_list<int32_t> ids) : SharedIdList(std::vector<int32_t>(ids)) {}
  template <std::input_iterator It>
  SharedIdList(It first, It last) : SharedIdList(std::vector<int32_t>(first, last)) {}

  // The ids, for reading.
  const std::vector<int32_t>& Ids() const { return ids_ ? ids_->ids : Empty(); }
  operator const std::vector<int32_t>&() const { return Ids(); }  // NOLINT(google-explicit-constructor)

  size_t size() const { return ids_ ? ids_->ids.size() : 0; }
  bool empty() const { return size() == 0; }
  const int32_t& operator[](size_t k) const { return ids_->ids[k]; }
  const int32_t* data() const { return Ids().data(); }
  const int32_t& front() const { return ids_->ids.front(); }
  const int32_t& back() const { return ids_->ids.back(); }
  const_iterator begin() const { return Ids().begin(); }
  const_iterator end() const { return Ids().end(); }
  const_reverse_iterator rbegin() const { return Ids().rbegin(); }
  const_reverse_iterator rend() const { return Ids().rend(); }

  friend bool operator==(const SharedIdList& a, const SharedIdList& b) {
    return a.ids_ == b.ids_ || a.Ids() == b.Ids();
  }
  friend bool operator==(const SharedIdList& a, const std::vector<int32_t>& b) { return a.Ids() == b; }

  // Whether another list holds these entries as well (a change would first copy them).
  bool Shared() const { return ids_ != nullptr && ids_.use_count() > 1; }
  // Whether the two lists hold their entries in the same place (a copy not yet changed).
  bool SharesWith(const SharedIdList& other) const { return ids_ != nullptr && ids_ == other.ids_; }

  // How many entries from the front rise strictly (each id above the one before it): one
  // pass the first time it is asked for these entries, then known until they are handed out
  // for changing.
  size_t RisingFront() const {
    if (!ids_) return 0;
    size_t known = ids_->rising.load(std::memory_order_relaxed);
    if (known == kUnknown) {
      known = RisingFrontOf(ids_->ids);
      ids_->rising.store(known, std::memory_order_relaxed);
    }
    return known;
  }

  // The ids for changing: the list's own from here on. What was known of their order is
  // forgotten, as the caller may change them in any way; the vector is therefore not to be
  // changed any more once the list has been asked for its rising front again.
  std::vector<int32_t>& Edit() {
    std::vector<int32_t>& ids = Own();
    ids_->rising.store(kUnknown, std::memory_order_relaxed);
    return ids;
  }
  // The list's own vector, emptied, for filling anew: entries another copy holds are left to
  // it without a copy; the list's own keep their room.
  std::vector<int32_t>& Refill() {
    if (!ids_ || ids_.use_count() > 1) {
      ids_ = std::make_shared<Entries>();
    } else {
      ids_->ids.clear();
      ids_->rising.store(kUnknown, std::memory_order_relaxed);
    }
    return ids_->ids;
  }
  // The ids moved out; the list is left empty.
  std::vector<int32_t> Take() {
    std::vector<int32_t> out;
    if (ids_ && ids_.use_count() == 1) {
      out = std::move(ids_->ids);
    } else if (ids_) {
      out = ids_->ids;
    }
    ids_.reset();
    return out;
  }

  void clear() { ids_.reset(); }
  // Entries added at the back lie beyond the rising front.
  void push_back(int32_t id) { Own().push_back(id); }
  void pop_back() {
    Own().pop_back();
    KeepRisingWithin(size());
  }
  void reserve(size_t n) { Own().reserve(n); }
  void resize(size_t n) {
    if (n == size()) return;
    Own().resize(n);
    KeepRisingWithin(n);
  }
  void assign(size_t n, int32_t id) { *this = SharedIdList(std::vector<int32_t>(n, id)); }
  template <std::input_iterator It>
  void assign(It first, It last) {
    *this = SharedIdList(first, last);
  }
  void set(size_t k, int32_t id) {
    Own()[k] = id;
    KeepRisingWithin(k);
  }
  // The iterators come from this list; they are turned into places before it is made its own.
  void erase(const_iterator at) {
    const auto k = at - begin();
    std::vector<int32_t>& ids = Own();
    ids.erase(ids.begin() + k);
    const size_t rising = ids_->rising.load(std::memory_order_relaxed);
    if (rising != kUnknown && static_cast<size_t>(k) < rising) ids_->rising.store(rising - 1, std::memory_order_relaxed);
  }
  template <std::input_iterator It>
  void insert(const_iterator at, It first, It last) {
    const auto k = at - begin();
    std::vector<int32_t>& ids = Own();
    ids.insert(ids.begin() + k, first, last);
    KeepRisingWithin(static_cast<size_t>(k));
  }
  // Takes the entries at the places (ascending, each within the list) out: in place in a
  // list of its own; a list still shared is copied once without them, rather than copied
  // whole and then closed up. The rest keep their order, and the front that rose still does.
  void ErasePlaces(const std::vector<int32_t>& at) {
    if (at.empty()) return;
    const size_t rising = ids_->rising.load(std::memory_order_relaxed);
    if (ids_.use_count() > 1)
      ids_ = std::make_shared<Entries>(ListWithout(ids_->ids, at));
    else
      CloseUpPlaces(ids_->ids, at);
    if (rising != kUnknown) {
      const size_t within = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), rising) - at.begin());
      ids_->rising.store(rising - within, std::memory_order_relaxed);
    }
  }

 private:
  static constexpr size_t kUnknown = SIZE_MAX;
  struct Entries {
    Entries() = default;
    explicit Entries(std::vector<int32_t> v) : ids(std::move(v)) {}
    Entries(const Entries& other)
        : ids(LargeIdRoom::Take(other.ids.size())), rising(other.rising.load(std::memory_order_relaxed)) {
      ids.assign(other.ids.begin(), other.ids.end());
    }
    Entries& operator=(const Entries&) = delete;
    ~Entries() { LargeIdRoom::Give(ids); }
    std::vector<int32_t> ids;
    // How many entries from the front are known to rise strictly; kUnknown when not known.
    // Lists are shared and may be read from more than one thread: the fact learnt is an
    // atomic word.
    mutable std::atomic<size_t> rising{kUnknown};
  };
  // The pairs of neighbours are compared a block at a time without a branch for each,
  // which the compiler does in vector registers; the block where the list first falls is
  // then looked at entry by entry.
  static size_t RisingFrontOf(const std::vector<int32_t>& ids) {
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
  static const std::vector<int32_t>& Empty() {
    static const std::vector<int32_t> none;
    return none;
  }
  // The entries made the list's own (copied while another holder shares them), with what
  // is known of their order.
  std::vector<int32_t>& Own() {
    if (!ids_) {
      ids_ = std::make_shared<Entries>();
    } else if (ids_.use_count() > 1) {
      ids_ = std::make_shared<Entries>(*ids_);
    }
    return ids_->ids;
  }
  // After a change at place k (or the list cut to k entries), only the entries before it
  // are still known to rise.
  void KeepRisingWithin(size_t k) {
    const size_t rising = ids_->rising.load(std::memory_order_relaxed);
    if (rising != kUnknown && rising > k) ids_->rising.store(k, std::memory_order_relaxed);
  }
  std::shared_ptr<Entries> ids_;
};

}  // namespace qen
