// The store's record sort: the sort text, the keys read from the records and the order of
// binary insertion, found by sorting the keys and placing equal ones in O(n log n).
#include "store_sort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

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

// Rearranges members (the items grouped by rank, lowest rank first, each group in item
// order; start: the first place of each group, and the end) into the order of binary
// insertion, where rank[i] is item i's group.
void PlaceEqualKeys(int32_t* members, const std::vector<uint32_t>& start, const std::vector<uint32_t>& rank) {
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
    int32_t* items = members + first;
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
  PlaceEqualKeys(order.data(), start, rank);
  return order;
}

namespace store_sort_detail {

// A key value as the sort compares it. Its head orders it first: for a number, an image of
// it whose unsigned order is the numbers' order; for a text, its first eight case-folded
// bytes, high byte first (a shorter text is filled with zeros, which order it first: the
// texts hold no zero byte). A descending key has its head inverted. A text's whole length
// and its case-folded bytes from the ninth on are its tail, which decides between equal
// heads.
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

// The tails of one text key, record after record in item order: each the text's length
// (seven bits a byte, low first) and its case-folded bytes beyond the eighth, with where every
// kTailStride-th record's tail begins. A record's tail is found from the one noted before it
// by stepping over at most kTailStride - 1 others, which costs less than a place noted for
// every record (four bytes each, where a name's tail is three or four). The tails fill
// blocks of kBlock bytes taken as needed, none copied: a buffer grown by doubling held its
// old copies besides (the allocator keeps freed blocks of a few MB in the process).
class TailColumn {
 public:
  static constexpr size_t kTailStride = 8;
  static constexpr size_t kBlockShift = 20;
  static constexpr size_t kBlock = size_t{1} << kBlockShift;
  // A place: the block's number above kBlockShift bits, the tail's start in it below (a
  // tail starts within the first kBlock bytes of its block; a longer one has a block of its
  // own).
  static constexpr size_t kMaxBlocks = size_t{1} << (32 - kBlockShift);

  void Reserve(size_t count) { at_.reserve(count / kTailStride + 1); }

  // False when the tails need more blocks than a place can name (never within
  // kMaxSortKeyBytes).
  bool Add(size_t item, const uint8_t* text, size_t length, const platform::codepage::CaseTable& cases) {
    uint8_t size[10];
    size_t size_bytes = 0;
    for (size_t v = length;; v >>= 7) {
      size[size_bytes++] = static_cast<uint8_t>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
      if (v < 0x80) break;
    }
    const size_t rest = length > 8 ? length - 8 : 0;
    const size_t need = size_bytes + rest;
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < need) {
      if (blocks_.size() == kMaxBlocks) return false;
      Block block;
      block.capacity = std::max(kBlock, need);
      block.bytes.reset(new uint8_t[block.capacity]);  // left unwritten: filled as tails come
      blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    if (item % kTailStride == 0)
      at_.push_back(static_cast<uint32_t>((blocks_.size() - 1) << kBlockShift | block.used));
    std::memcpy(block.bytes.get() + block.used, size, size_bytes);
    uint8_t* out = block.bytes.get() + block.used + size_bytes;
    for (size_t b = 0; b < rest; ++b) out[b] = cases.Lower(text[8 + b]);
    block.used += need;
    return true;
  }

  // Where item's tail begins.
  uint32_t Find(size_t item) const {
    uint32_t place = at_[item / kTailStride];
    for (size_t k = item % kTailStride; k > 0; --k) {
      const Block& block = blocks_[place >> kBlockShift];
      size_t at = place & (kBlock - 1);
      const uint8_t* p = block.bytes.get() + at;
      const size_t length = Length(&p);
      at = static_cast<size_t>(p - block.bytes.get()) + (length > 8 ? length - 8 : 0);
      // The block's last tail: the next one begins the next block.
      place = at == block.used ? static_cast<uint32_t>(((place >> kBlockShift) + 1) << kBlockShift)
                               : static_cast<uint32_t>((place & ~uint32_t{kBlock - 1}) | at);
    }
    return place;
  }
  // The text length of the tail at place, and its bytes beyond the eighth at *rest.
  size_t At(uint32_t place, const uint8_t** rest) const {
    const uint8_t* p = blocks_[place >> kBlockShift].bytes.get() + (place & (kBlock - 1));
    const size_t length = Length(&p);
    *rest = p;
    return length;
  }

  void Release() {
    std::vector<Block>().swap(blocks_);
    std::vector<uint32_t>().swap(at_);
  }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0, used = 0;
  };

  static size_t Length(const uint8_t** p) {
    size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = *(*p)++;
      length |= size_t{static_cast<uint8_t>(b & 0x7F)} << shift;
      if (!(b & 0x80)) return length;
    }
  }

  std::vector<Block> blocks_;
  std::vector<uint32_t> at_;
};

// Two texts whose heads are equal: the rest of the longer ones, then the lengths.
int CompareTails(size_t la, const uint8_t* pa, size_t lb, const uint8_t* pb) {
  if (la > 8 && lb > 8) {
    const size_t rest = std::min(la, lb) - 8;
    int m = 0;
    if (rest <= 16) {  // a short rest (equal words, most often) costs no call
      for (size_t i = 0; i < rest && m == 0; ++i) m = pa[i] == pb[i] ? 0 : (pa[i] < pb[i] ? -1 : 1);
    } else {
      m = std::memcmp(pa, pb, rest);
    }
    if (m != 0) return m < 0 ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The key values of the records of one sort, key by key: a head for every record (in item
// order; the first key's heads are later sorted together with the records' order), and a
// text key's tails.
class SortTable {
 public:
  SortTable(const std::vector<SortKey>& keys, size_t count) : keys_(keys), heads_(keys.size()), tails_(keys.size()) {
    for (size_t k = 0; k < keys.size(); ++k) {
      heads_[k].reserve(count);
      if (!keys[k].numeric) tails_[k].Reserve(count);
    }
  }

  // The record's values (of the record at `item`, taken in item order); false when the
  // texts exceed kMaxSortKeyBytes.
  bool Add(const RecordView& rec, size_t item, const platform::codepage::CaseTable& cases) {
    for (size_t k = 0; k < keys_.size(); ++k) {
      uint64_t head = 0;
      const std::string_view text = rec.FieldText(keys_[k].field);
      if (keys_[k].numeric) {
        const double number = ReadNumber(text);
        if (std::isnan(number)) unordered_ = true;
        head = NumberImage(number);
      } else {
        if (text.size() > kMaxSortKeyBytes - text_bytes_) return false;
        text_bytes_ += text.size();
        const auto* t = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t b = 0; b < 8; ++b) head = head << 8 | (b < text.size() ? cases.Lower(t[b]) : 0u);
        if (!tails_[k].Add(item, t, text.size(), cases)) return false;
      }
      heads_[k].push_back(keys_[k].descending ? ~head : head);
    }
    return true;
  }

  // A number that compares with nothing (NaN) was among the values.
  bool unordered() const { return unordered_; }
  // The first key's heads: in item order until the sort puts them in the records' order.
  std::vector<uint64_t>& first() { return heads_[0]; }

  // Whether records whose first heads equal `head` have the same first key: numbers, and
  // texts shorter than eight bytes (a zero byte in the head ends such a text, and no text
  // holds one), need no tail.
  bool HeadIsWhole(uint64_t head) const {
    return keys_[0].numeric || ((keys_[0].descending ? ~head : head) & 0xFF) == 0;
  }

  // Where the first key's tail of item lies (0 for a number key), for CompareRest.
  uint32_t FirstTail(size_t item) const { return keys_[0].numeric ? 0 : tails_[0].Find(item); }

  // Two records whose first heads are equal, compared over every key: the first key's tail
  // (at ta and tb, as FirstTail gives them) unless the head is the whole text, then the
  // other keys.
  int CompareRest(size_t a, uint32_t ta, size_t b, uint32_t tb, bool head_whole) const {
    int c = 0;
    if (!head_whole) {
      const uint8_t *pa = nullptr, *pb = nullptr;
      const size_t la = tails_[0].At(ta, &pa), lb = tails_[0].At(tb, &pb);
      c = CompareTails(la, pa, lb, pb);
      if (keys_[0].descending) c = -c;
    }
    for (size_t k = 1; c == 0 && k < keys_.size(); ++k) {
      const uint64_t x = heads_[k][a], y = heads_[k][b];
      c = x != y ? (x < y ? -1 : 1) : CompareTail(k, a, b);
    }
    return c;
  }

  // Two records by item, where a number may be NaN: numbers compared as numbers (a NaN
  // equals everything), for the insertion that alone gives an order then.
  int CompareUnordered(size_t a, size_t b) const {
    for (size_t k = 0; k < keys_.size(); ++k) {
      const uint64_t x = heads_[k][a], y = heads_[k][b];
      int c = 0;
      if (keys_[k].numeric) {
        const bool down = keys_[k].descending;
        const double p = ImageNumber(down ? ~x : x), q = ImageNumber(down ? ~y : y);
        c = p > q ? 1 : (p < q ? -1 : 0);
        if (down) c = -c;
      } else {
        c = x != y ? (x < y ? -1 : 1) : CompareTail(k, a, b);
      }
      if (c != 0) return c;
    }
    return 0;
  }

  void Release() {
    for (std::vector<uint64_t>& h : heads_) std::vector<uint64_t>().swap(h);
    for (TailColumn& t : tails_) t.Release();
  }

 private:
  int CompareTail(size_t k, size_t a, size_t b) const {
    if (keys_[k].numeric) return 0;
    const uint8_t *pa = nullptr, *pb = nullptr;
    const size_t la = tails_[k].At(tails_[k].Find(a), &pa), lb = tails_[k].At(tails_[k].Find(b), &pb);
    const int c = CompareTails(la, pa, lb, pb);
    return keys_[k].descending ? -c : c;
  }

  const std::vector<SortKey>& keys_;
  std::vector<std::vector<uint64_t>> heads_;
  std::vector<TailColumn> tails_;
  size_t text_bytes_ = 0;
  bool unordered_ = false;
};

// Sorts keys[0, n) by value, moving items[] along with them (in place, most significant
// byte first; the order of equal keys is left as it falls).
void SortHeads(uint64_t* keys, int32_t* items, size_t n, int shift) {
  constexpr size_t kFew = 48;
  if (n <= kFew) {
    for (size_t i = 1; i < n; ++i) {
      const uint64_t k = keys[i];
      const int32_t it = items[i];
      size_t j = i;
      for (; j > 0 && keys[j - 1] > k; --j) {
        keys[j] = keys[j - 1];
        items[j] = items[j - 1];
      }
      keys[j] = k;
      items[j] = it;
    }
    return;
  }
  for (;; shift -= 8) {
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[(keys[i] >> shift) & 0xFF];
    size_t next[256], end[256];
    size_t at = 0;
    bool one = false;
    for (size_t b = 0; b < 256; ++b) {
      one = one || count[b] == n;
      next[b] = at;
      at += count[b];
      end[b] = at;
    }
    if (one && shift > 0) continue;  // every key has this byte: the next one sorts them
    if (!one) {
      // Each item swapped straight into the next free place of its bucket.
      for (size_t b = 0; b < 256; ++b) {
        while (next[b] < end[b]) {
          const size_t i = next[b];
          const size_t d = (keys[i] >> shift) & 0xFF;
          if (d == b) {
            ++next[b];
            continue;
          }
          const size_t j = next[d]++;
          std::swap(keys[i], keys[j]);
          std::swap(items[i], items[j]);
        }
      }
    }
    if (shift == 0) return;
    for (size_t b = 0, from = 0; b < 256; from = end[b++])
      if (end[b] - from > 1) SortHeads(keys + from, items + from, end[b] - from, shift - 8);
    return;
  }
}

}  // namespace store_sort_detail

bool SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* order, int32_t* flags,
                      bool silent) {
  const auto given = [&] {
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  };
  std::vector<SortKey> keys;
  if (!ParseSortText(sort, &keys) || count * keys.size() > kMaxSortKeyValues) {
    if (flags) *flags |= kSortNotDone;
    given();
    return false;
  }
  if (keys.empty() || count < 2) {
    given();
    return true;
  }

  StoreState& st = State();
  const platform::codepage::CaseTable& cases = QueryCaseTable();
  // All key values are taken first, each record read once, into one table; the texts are
  // bounded in total so that a sort of huge fields cannot exhaust memory. The order is
  // written only after the last read (the caller's ids may share its places).
  SortTable table(keys, count);
  {
    ElementScan scan(st, ids, count, silent);
    scan.ReadSlotsOnce();
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* bytes = nullptr;
      size_t len = 0;
      const bool read = scan.Read(i, &bytes, &len);
      if (!table.Add(RecordView(bytes, read ? len : 0), i, cases)) {
        if (flags) *flags |= kSortNotDone;
        given();
        return false;
      }
    }
  }
  // A NaN breaks the ranking (it equals everything): only the insertion itself gives its
  // order then.
  if (table.unordered()) {
    const std::vector<int32_t> inserted =
        BinaryInsertionOrder(count, [&](size_t a, size_t b) { return table.CompareUnordered(a, b); });
    std::copy(inserted.begin(), inserted.end(), order);
    return true;
  }

  // The records by their keys: by the first key's head, then, among equal heads, by all
  // the keys; equal records by their place in the list.
  given();
  std::vector<uint64_t>& heads = table.first();
  SortHeads(heads.data(), order, count, 56);
  const bool headDecides = keys.size() == 1 && keys[0].numeric;
  // Equal keys, one rank: start holds the first place of each.
  std::vector<uint32_t> start{0};
  for (size_t p = 0; p < count;) {
    size_t e = p + 1;
    while (e < count && heads[e] == heads[p]) ++e;
    const bool whole = table.HeadIsWhole(heads[p]);
    if (e - p > 1 && (headDecides || (whole && keys.size() == 1))) {
      std::sort(order + p, order + e);  // the head says all: one rank, by place
    } else if (e - p > 1) {
      // The run's heads are all alike and needed no more: their places hold each record
      // with where its first tail lies, found once rather than at every comparison.
      uint64_t* run = heads.data() + p;
      for (size_t q = p; q < e; ++q) {
        const auto item = static_cast<uint32_t>(order[q]);
        heads[q] = uint64_t{table.FirstTail(item)} << 32 | item;
      }
      const auto compare = [&](uint64_t x, uint64_t y) {
        return table.CompareRest(x & 0xFFFFFFFFu, static_cast<uint32_t>(x >> 32), y & 0xFFFFFFFFu,
                                 static_cast<uint32_t>(y >> 32), whole);
      };
      // Runs of records alike in every key (a name many guests share) are common: one rank,
      // by place, found with a comparison per record rather than a sort by the keys.
      size_t alike = p + 1;
      while (alike < e && compare(heads[p], heads[alike]) == 0) ++alike;
      if (alike == e) {
        std::sort(order + p, order + e);
      } else {
        std::sort(run, heads.data() + e, [&](uint64_t x, uint64_t y) {
          const int c = compare(x, y);
          return c != 0 ? c < 0 : (x & 0xFFFFFFFFu) < (y & 0xFFFFFFFFu);
        });
        for (size_t q = p; q < e; ++q) {
          order[q] = static_cast<int32_t>(heads[q] & 0xFFFFFFFFu);
          if (q > p && compare(heads[q - 1], heads[q]) != 0) start.push_back(static_cast<uint32_t>(q));
        }
      }
    }
    if (e < count) start.push_back(static_cast<uint32_t>(e));
    p = e;
  }
  start.push_back(static_cast<uint32_t>(count));
  table.Release();
  if (start.size() == count + 1) return true;  // no two records alike
  // Then the equal ones placed the way binary insertion does.
  std::vector<uint32_t> rank(count);
  for (size_t g = 0; g + 1 < start.size(); ++g)
    for (size_t p = start[g]; p < start[g + 1]; ++p) rank[static_cast<size_t>(order[p])] = static_cast<uint32_t>(g);
  PlaceEqualKeys(order, start, rank);
  return true;
}

std::vector<int32_t> SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* flags,
                                      bool silent) {
  std::vector<int32_t> order(count);
  SortStoreRecords(sort, ids, count, order.data(), flags, silent);
  return order;
}

}  // namespace vaultrin
