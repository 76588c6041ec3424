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
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace qen {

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
      : ids_(ids.empty() ? nullptr : std::make_shared<std::vector<int32_t>>(std::move(ids))) {}
  SharedIdList(std::initializer_list<int32_t> ids) : SharedIdList(std::vector<int32_t>(ids)) {}
  template <std::input_iterator It>
  SharedIdList(It first, It last) : SharedIdList(std::vector<int32_t>(first, last)) {}

  // The ids, for reading.
  const std::vector<int32_t>& Ids() const { return ids_ ? *ids_ : Empty(); }
  operator const std::vector<int32_t>&() const { return Ids(); }  // NOLINT(google-explicit-constructor)

  size_t size() const { return ids_ ? ids_->size() : 0; }
  bool empty() const { return size() == 0; }
  const int32_t& operator[](size_t k) const { return (*ids_)[k]; }
  const int32_t* data() const { return Ids().data(); }
  const int32_t& front() const { return ids_->front(); }
  const int32_t& back() const { return ids_->back(); }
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

  // The ids for changing: the list's own from here on.
  std::vector<int32_t>& Edit() {
    if (!ids_) {
      ids_ = std::make_shared<std::vector<int32_t>>();
    } else if (ids_.use_count() > 1) {
      ids_ = std::make_shared<std::vector<int32_t>>(*ids_);
    }
    return *ids_;
  }
  // The list's own vector, emptied, for filling anew: entries another copy holds are left to
  // it without a copy; the list's own keep their room.
  std::vector<int32_t>& Refill() {
    if (!ids_ || ids_.use_count() > 1) {
      ids_ = std::make_shared<std::vector<int32_t>>();
    } else {
      ids_->clear();
    }
    return *ids_;
  }
  // The ids moved out; the list is left empty.
  std::vector<int32_t> Take() {
    std::vector<int32_t> out;
    if (ids_ && ids_.use_count() == 1) {
      out = std::move(*ids_);
    } else if (ids_) {
      out = *ids_;
    }
    ids_.reset();
    return out;
  }

  void clear() { ids_.reset(); }
  void push_back(int32_t id) { Edit().push_back(id); }
  void pop_back() { Edit().pop_back(); }
  void reserve(size_t n) { Edit().reserve(n); }
  void resize(size_t n) {
    if (n != size()) Edit().resize(n);
  }
  void assign(size_t n, int32_t id) { *this = SharedIdList(std::vector<int32_t>(n, id)); }
  template <std::input_iterator It>
  void assign(It first, It last) {
    *this = SharedIdList(first, last);
  }
  void set(size_t k, int32_t id) { Edit()[k] = id; }
  // The iterators come from this list; they are turned into places before it is made its own.
  void erase(const_iterator at) {
    const auto k = at - begin();
    std::vector<int32_t>& ids = Edit();
    ids.erase(ids.begin() + k);
  }
  template <std::input_iterator It>
  void insert(const_iterator at, It first, It last) {
    const auto k = at - begin();
    std::vector<int32_t>& ids = Edit();
    ids.insert(ids.begin() + k, first, last);
  }

 private:
  static const std::vector<int32_t>& Empty() {
    static const std::vector<int32_t> none;
    return none;
  }
  std::shared_ptr<std::vector<int32_t>> ids_;
};

}  // namespace qen
