// The store's record sort: the sort text, the keys read from the records and the order of
// binary insertion, found by sorting the keys and placing equal ones in O(n log n).
#include "store_sort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/codepage/case_tables.h"
#include "store_file.h"
#include "store_records.h"
#include "store_state.h"

namespace vaultrin {
namespace store_sort_detail {

// Next ";"-ended value of a sort text from *pos; false when the text has ended.
bool NextSortValue(std::string_view text, size_t* pos, std::string_view* value) {
  if (*pos >= text.size()) return false;
  const size_t semi = text.find(';', *pos);
  const size_t end = semi == std::string_view::npos ? text.size() : semi;
  *value = text.substr(*pos, end - *pos);
  *pos = semi == std::string_view::npos ? text.size() : semi + 1;
  return true;
}

// A sequence of item numbers with access and insertion by position in O(log n): a treap
// ordered by position (implicit keys), with nodes in one array.
class RankedList {
 public:
  explicit RankedList(size_t reserve) { nodes_.reserve(reserve); }

  int32_t At(size_t pos) const {
    int32_t t = root_;
    for (;;) {
      const size_t left = Size(nodes_[static_cast<size_t>(t)].left);
      if (pos < left) {
        t = nodes_[static_cast<size_t>(t)].left;
      } else if (pos == left) {
        return nodes_[static_cast<size_t>(t)].value;
      } else {
        pos -= left + 1;
        t = nodes_[static_cast<size_t>(t)].right;
      }
    }
  }

  void Insert(size_t pos, int32_t value) {
    nodes_.push_back(Node{value, NextPriority(), -1, -1, 1});
    const int32_t n = static_cast<int32_t>(nodes_.size() - 1);
    int32_t l = -1, r = -1;
    Split(root_, pos, &l, &r);
    root_ = Merge(Merge(l, n), r);
  }

  std::vector<int32_t> Values() const {
    std::vector<int32_t> out;
    out.reserve(nodes_.size());
    std::vector<int32_t> stack;
    int32_t t = root_;
    while (t >= 0 || !stack.empty()) {
      while (t >= 0) {
        stack.push_back(t);
        t = nodes_[static_cast<size_t>(t)].left;
      }
      t = stack.back();
      stack.pop_back();
      out.push_back(nodes_[static_cast<size_t>(t)].value);
      t = nodes_[static_cast<size_t>(t)].right;
    }
    return out;
  }

 private:
  struct Node {
    int32_t value;
    uint32_t priority;
    int32_t left, right;
    uint32_t size;
  };

  size_t Size(int32_t t) const { return t < 0 ? 0 : nodes_[static_cast<size_t>(t)].size; }
  void Update(int32_t t) {
    Node& n = nodes_[static_cast<size_t>(t)];
    n.size = static_cast<uint32_t>(1 + Size(n.left) + Size(n.right));
  }
  // Deterministic priorities (xorshift): the same input always builds the same tree.
  uint32_t NextPriority() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }
  // The first pos items of t into *l, the rest into *r. Depth is O(log n) expected.
  void Split(int32_t t, size_t pos, int32_t* l, int32_t* r) {
    if (t < 0) {
      *l = *r = -1;
      return;
    }
    Node& n = nodes_[static_cast<size_t>(t)];
    if (Size(n.left) >= pos) {
      int32_t rl = -1;
      Split(n.left, pos, l, &rl);
      nodes_[static_cast<size_t>(t)].left = rl;
      *r = t;
    } else {
      int32_t lr = -1;
      Split(n.right, pos - Size(n.left) - 1, &lr, r);
      nodes_[static_cast<size_t>(t)].right = lr;
      *l = t;
    }
    Update(t);
  }
  int32_t Merge(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (nodes_[static_cast<size_t>(a)].priority > nodes_[static_cast<size_t>(b)].priority) {
      const int32_t m = Merge(nodes_[static_cast<size_t>(a)].right, b);
      nodes_[static_cast<size_t>(a)].right = m;
      Update(a);
      return a;
    }
    const int32_t m = Merge(a, nodes_[static_cast<size_t>(b)].left);
    nodes_[static_cast<size_t>(b)].left = m;
    Update(b);
    return b;
  }

  std::vector<Node> nodes_;
  int32_t root_ = -1;
  uint32_t seed_ = 2463534242u;
};

// A tree of counts over positions 0 … n-1 (Fenwick): add, prefix sums and the position of
// the k-th unit, each in O(log n).
class CountTree {
 public:
  explicit CountTree(size_t n) : t_(n + 1, 0) {}
  void Add(size_t pos, int32_t v) {
    for (size_t i = pos + 1; i < t_.size(); i += i & (~i + 1)) t_[i] += v;
  }
  int32_t Before(size_t pos) const {  // sum over positions < pos
    int32_t s = 0;
    for (size_t i = pos; i > 0; i -= i & (~i + 1)) s += t_[i];
    return s;
  }
  size_t FindKth(int32_t k) const {  // the position where the prefix sum first reaches k (k >= 1)
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 < t_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step < t_.size() && t_[pos + step] < k) {
        pos += step;
        k -= t_[pos];
      }
    }
    return pos;
  }

 private:
  std::vector<int32_t> t_;
};

}  // namespace store_sort_detail

using namespace store_sort_detail;

bool ParseSortText(std::string_view text, std::vector<SortKey>* keys) {
  keys->clear();
  text = UpToZero(text);
  if (text.size() > kMaxSortText) return false;
  size_t pos = 0;
  std::string_view v;
  if (!NextSortValue(text, &pos, &v)) return true;  // an empty text keeps the given order
  if (!NextSortValue(text, &pos, &v)) return true;
  const int32_t k = ReadInteger(v);
  if (k <= 0) return true;
  if (k > kMaxSortKeys) return false;
  for (int32_t i = 0; i < k; ++i) {
    SortKey key;
    if (!NextSortValue(text, &pos, &v)) return false;
    key.field = ReadInteger(v);
    if (!NextSortValue(text, &pos, &v)) return false;
    key.numeric = ReadInteger(v) == 1;
    if (!NextSortValue(text, &pos, &v)) return false;
    key.descending = ReadInteger(v) != 0;
    keys->push_back(key);
  }
  return true;
}

// The binary search of the insertion sort: the place among `count` (at least one) listed
// items where a new item goes, given how it compares with the item listed at a place. An
// equal item found on the way decides at once, so equal items do not keep their order;
// stored sort results depend on exactly this path.
namespace {
template <class CompareAt>
size_t InsertionSearch(size_t count, const CompareAt& compareAt) {
  size_t lo = 0, hi = count - 1;
  for (;;) {
    const size_t mid = (lo + hi) / 2;
    const int c = compareAt(mid);
    if (lo == hi) return c > 0 ? mid + 1 : mid;
    if (c == 0) return mid;
    if (c < 0)
      hi = mid > lo ? mid - 1 : lo;
    else
      lo = mid + 1 < hi ? mid + 1 : hi;
  }
}
}  // namespace

std::vector<int32_t> BinaryInsertionOrder(size_t n, const std::function<int(size_t, size_t)>& compare) {
  if (n == 0) return {};
  RankedList list(n);
  list.Insert(0, 0);
  for (size_t i = 1; i < n; ++i) {
    const size_t place = InsertionSearch(i, [&](size_t mid) { return compare(i, static_cast<size_t>(list.At(mid))); });
    list.Insert(place, static_cast<int32_t>(i));
  }
  return list.Values();
}

namespace store_sort_detail {

// Groups of equal keys of at most this many items are placed by inserting into a small
// array; larger ones (a field most records leave empty) through a count tree.
constexpr size_t kSmallGroup = 64;

// Rearranges *members (the items grouped by rank, lowest rank first, each group in item
// order; start: the first place of each group, and the end) into the order of binary
// insertion, where rank[i] is item i's group.
void PlaceEqualKeys(std::vector<int32_t>* members, const std::vector<uint32_t>& start,
                    const std::vector<uint32_t>& rank) {
  const size_t n = rank.size();
  const size_t groups = start.size() - 1;
  bool ties = false;
  for (size_t g = 0; g < groups && !ties; ++g) ties = start[g + 1] - start[g] > 1;
  if (!ties) return;  // each group is its one item
  // Step 1: where the binary search put each item among its equals. When item i comes, the
  // list holds `less` items of lower rank, then `equal` items of its rank, then the rest;
  // the search probes by position only, so its path is known from those two counts. The
  // first of its rank goes where no equal one is (offset 0), without a search. Offsets are
  // noted at the item's place in its group's block, which lists the group in item order.
  CountTree inserted(groups);
  std::vector<uint32_t> seen(groups, 0);
  std::vector<uint32_t> offset(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t g = rank[i];
    const size_t equal = seen[g]++;
    uint32_t at = 0;
    if (equal > 0) {
      const size_t less = static_cast<size_t>(inserted.Before(g));
      const size_t place =
          InsertionSearch(i, [&](size_t mid) { return mid < less ? 1 : (mid >= less + equal ? -1 : 0); });
      at = static_cast<uint32_t>(place - less);
    }
    offset[start[g] + equal] = at;
    inserted.Add(g, 1);
  }

  // Step 2: each group's final order, from its own items' insertions alone (the items of
  // other ranks lie before or after the whole block).
  std::vector<int32_t> block;
  for (size_t g = 0; g < groups; ++g) {
    const size_t first = start[g], m = start[g + 1] - first;
    if (m < 2) continue;
    int32_t* items = members->data() + first;
    const uint32_t* at = offset.data() + first;
    block.resize(m);
    if (m <= kSmallGroup) {
      for (size_t j = 0; j < m; ++j) {
        std::memmove(block.data() + at[j] + 1, block.data() + at[j], (j - at[j]) * sizeof(int32_t));
        block[at[j]] = items[j];
      }
    } else {
      // Backwards through the insertions: an item inserted at offset k ends in the k-th
      // place that the later items left free.
      CountTree free(m);
      for (size_t p = 0; p < m; ++p) free.Add(p, 1);
      for (size_t j = m; j-- > 0;) {
        const size_t pos = free.FindKth(static_cast<int32_t>(at[j]) + 1);
        free.Add(pos, -1);
        block[pos] = items[j];
      }
    }
    std::copy(block.begin(), block.end(), items);
  }
}

}  // namespace store_sort_detail

std::vector<int32_t> RankedInsertionOrder(const std::vector<uint32_t>& rank) {
  const size_t n = rank.size();
  if (n == 0) return {};
  uint32_t groups = 0;
  for (uint32_t r : rank) groups = std::max(groups, r + 1);
  std::vector<uint32_t> start(size_t{groups} + 1, 0);  // first final place of each rank
  for (uint32_t r : rank) ++start[size_t{r} + 1];
  for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  // The items grouped by rank, each group in item order (ranks left unused give empty
  // groups).
  std::vector<int32_t> order(n);
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (size_t i = 0; i < n; ++i) order[next[rank[i]]++] = static_cast<int32_t>(i);
  PlaceEqualKeys(&order, start, rank);
  return order;
}

namespace store_sort_detail {

// A key value as the sort compares it. Its head orders it first: for a number, an image of
// it whose unsigned order is the numbers' order; for a text, its first eight case-folded
// bytes, high byte first (a shorter text is filled with zeros, which order it first: the
// texts hold no zero byte). A descending key has its head inverted. A text longer than
// eight bytes keeps the rest in the sort's tail buffer, at `tail`: its length (four
// bytes), then its case-folded bytes from the ninth on; a shorter one has kShortText plus
// its length there. `item` is the record's place in the list (for the first key).
struct KeyValue {
  uint64_t head = 0;
  uint32_t tail = 0;
  uint32_t item = 0;
};
constexpr uint32_t kShortText = 0xFFFFFFF0u;
constexpr uint64_t kTopBit = uint64_t{1} << 63;

uint64_t NumberImage(double v) {
  if (v == 0) v = 0.0;  // -0 and 0 are equal
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return (b & kTopBit) ? ~b : b | kTopBit;
}

double ImageNumber(uint64_t image) {
  const uint64_t b = (image & kTopBit) ? image & ~kTopBit : ~image;
  double v = 0;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The texts of two values whose heads are equal: the rest of the longer ones, then the
// lengths.
int CompareTails(uint32_t a, uint32_t b, const uint8_t* tails) {
  const uint32_t la = a >= kShortText ? a - kShortText : LoadU32(tails + a);
  const uint32_t lb = b >= kShortText ? b - kShortText : LoadU32(tails + b);
  if (a < kShortText && b < kShortText) {
    const uint32_t rest = std::min(la, lb) - 8;
    const uint8_t* pa = tails + a + 4;
    const uint8_t* pb = tails + b + 4;
    int m = 0;
    if (rest <= 16) {  // a short rest (equal words, most often) costs no call
      for (uint32_t i = 0; i < rest && m == 0; ++i) m = pa[i] == pb[i] ? 0 : (pa[i] < pb[i] ? -1 : 1);
    } else {
      m = std::memcmp(pa, pb, rest);
    }
    if (m != 0) return m < 0 ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The key values of the records of one sort, and their comparison.
class SortTable {
 public:
  SortTable(const std::vector<SortKey>& keys, size_t count) : keys_(keys), more_keys_(keys.size() - 1) {
    first_.reserve(count);
    more_.reserve(count * more_keys_);
  }

  // The record's values (of the record at `item`, taken in item order); false when the
  // texts exceed kMaxSortKeyBytes.
  bool Add(const RecordView& rec, uint32_t item, const platform::codepage::CaseTable& cases) {
    for (size_t k = 0; k < keys_.size(); ++k) {
      KeyValue v;
      v.item = item;
      const std::string_view text = rec.FieldText(keys_[k].field);
      if (keys_[k].numeric) {
        const double number = ReadNumber(text);
        if (std::isnan(number)) unordered_ = true;
        v.head = NumberImage(number);
      } else {
        if (text.size() > kMaxSortKeyBytes - text_bytes_) return false;
        text_bytes_ += text.size();
        const auto* t = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t b = 0; b < 8; ++b) v.head = v.head << 8 | (b < text.size() ? cases.Lower(t[b]) : 0u);
        if (text.size() <= 8) {
          v.tail = kShortText + static_cast<uint32_t>(text.size());
        } else {
          v.tail = static_cast<uint32_t>(tails_.size());
          const uint32_t length = static_cast<uint32_t>(text.size());
          tails_.resize(tails_.size() + 4 + text.size() - 8);
          uint8_t* out = tails_.data() + v.tail;
          std::memcpy(out, &length, 4);
          for (size_t b = 8; b < text.size(); ++b) out[4 + b - 8] = cases.Lower(t[b]);
        }
      }
      if (keys_[k].descending) v.head = ~v.head;
      if (k == 0)
        first_.push_back(v);
      else
        more_.push_back(v);
    }
    return true;
  }

  // A number that compares with nothing (NaN) was among the values.
  bool unordered() const { return unordered_; }
  std::vector<KeyValue>& first() { return first_; }

  // The records of two first-key values, compared over every key.
  int Compare(const KeyValue& x, const KeyValue& y) const {
    int c = CompareKey(0, x, y);
    for (size_t k = 1; c == 0 && k < keys_.size(); ++k)
      c = CompareKey(k, more_[x.item * more_keys_ + k - 1], more_[y.item * more_keys_ + k - 1]);
    return c;
  }

  // The same where a number may be NaN: numbers compared as numbers (a NaN equals
  // everything), for the insertion that alone gives an order then.
  int CompareUnordered(size_t a, size_t b) const {
    for (size_t k = 0; k < keys_.size(); ++k) {
      const KeyValue& x = k == 0 ? first_[a] : more_[a * more_keys_ + k - 1];
      const KeyValue& y = k == 0 ? first_[b] : more_[b * more_keys_ + k - 1];
      int c = 0;
      if (keys_[k].numeric) {
        const bool down = keys_[k].descending;
        const double p = ImageNumber(down ? ~x.head : x.head), q = ImageNumber(down ? ~y.head : y.head);
        c = p > q ? 1 : (p < q ? -1 : 0);
        if (down) c = -c;
      } else {
        c = CompareKey(k, x, y);
      }
      if (c != 0) return c;
    }
    return 0;
  }

  void Release() {
    std::vector<KeyValue>().swap(first_);
    std::vector<KeyValue>().swap(more_);
    std::vector<uint8_t>().swap(tails_);
  }

 private:
  int CompareKey(size_t k, const KeyValue& x, const KeyValue& y) const {
    if (x.head != y.head) return x.head < y.head ? -1 : 1;
    if (keys_[k].numeric) return 0;
    const int c = CompareTails(x.tail, y.tail, tails_.data());
    return keys_[k].descending ? -c : c;
  }

  const std::vector<SortKey>& keys_;
  size_t more_keys_;
  std::vector<KeyValue> first_;  // the first key, one per record
  std::vector<KeyValue> more_;   // the other keys, record by record
  std::vector<uint8_t> tails_;
  size_t text_bytes_ = 0;
  bool unordered_ = false;
};

}  // namespace store_sort_detail

std::vector<int32_t> SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* flags,
                                      bool silent) {
  const auto given = [count] {
    std::vector<int32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
    return order;
  };
  std::vector<SortKey> keys;
  if (!ParseSortText(sort, &keys) || count * keys.size() > kMaxSortKeyValues) {
    if (flags) *flags |= kSortNotDone;
    return given();
  }
  if (keys.empty() || count < 2) return given();

  StoreState& st = State();
  const platform::codepage::CaseTable& cases = QueryCaseTable();
  // All key values are taken first, each record read once, into one flat table; the texts
  // are bounded in total so that a sort of huge fields cannot exhaust memory.
  SortTable table(keys, count);
  ElementScan scan(st, ids, count, silent);
  scan.ReadSlotsOnce();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* bytes = nullptr;
    size_t len = 0;
    const bool read = scan.Read(i, &bytes, &len);
    if (!table.Add(RecordView(bytes, read ? len : 0), static_cast<uint32_t>(i), cases)) {
      if (flags) *flags |= kSortNotDone;
      return given();
    }
  }
  // A NaN breaks the ranking (it equals everything): only the insertion itself gives its
  // order then.
  if (table.unordered())
    return BinaryInsertionOrder(count, [&](size_t a, size_t b) { return table.CompareUnordered(a, b); });

  // The records by their keys: by the first key's head, then, among equal heads, by all
  // the keys; equal records by their place in the list.
  std::vector<KeyValue>& byKey = table.first();
  std::sort(byKey.begin(), byKey.end(),
            [](const KeyValue& x, const KeyValue& y) { return x.head != y.head ? x.head < y.head : x.item < y.item; });
  const bool headDecides = keys.size() == 1 && keys[0].numeric;
  for (size_t p = 0; p < count && !headDecides;) {
    size_t e = p + 1;
    while (e < count && byKey[e].head == byKey[p].head) ++e;
    if (e - p > 1)
      std::sort(byKey.begin() + static_cast<std::ptrdiff_t>(p), byKey.begin() + static_cast<std::ptrdiff_t>(e),
                [&](const KeyValue& x, const KeyValue& y) {
                  const int c = table.Compare(x, y);
                  return c != 0 ? c < 0 : x.item < y.item;
                });
    p = e;
  }
  // Equal keys, one rank; then the equal ones placed the way binary insertion does.
  std::vector<int32_t> order(count);
  std::vector<uint32_t> rank(count);
  std::vector<uint32_t> start{0};
  for (size_t p = 0; p < count; ++p) {
    if (p > 0 && (byKey[p].head != byKey[p - 1].head || (!headDecides && table.Compare(byKey[p - 1], byKey[p]) != 0)))
      start.push_back(static_cast<uint32_t>(p));
    order[p] = static_cast<int32_t>(byKey[p].item);
    rank[byKey[p].item] = static_cast<uint32_t>(start.size() - 1);
  }
  start.push_back(static_cast<uint32_t>(count));
  table.Release();
  PlaceEqualKeys(&order, start, rank);
  return order;
}

}  // namespace vaultrin
