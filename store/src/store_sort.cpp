// The store's record sort: the sort text, the record byte walk, locale-free numbers and the
// order of binary insertion, found by ranking the keys in O(n log n).
#include "store_sort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/codepage/case_tables.h"
#include "store_file.h"
#include "store_query.h"
#include "store_state.h"

namespace vaultrin {
namespace store_sort_detail {

bool IsCWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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

// One key value of one record, in a flat table of records x keys: a numeric key as its
// number, a text key as the place of its case-folded text in one shared buffer.
union KeyCell {
  double number;
  struct {
    uint32_t begin, length;
  } text;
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

RecordView::RecordView(const uint8_t* bytes, size_t len) : p_(bytes), len_(len) {
  if (len < 18) return;
  form_id_ = static_cast<int32_t>(LoadU32(p_ + 8));
  n_ = static_cast<uint32_t>(p_[16]) | static_cast<uint32_t>(p_[17]) << 8;
  valid_ = 18 + uint64_t{8} * n_ <= len_;
}

std::string_view RecordView::FieldText(int32_t field) const {
  if (!valid_ || n_ == 0) return {};
  // Binary search among the ascending field ids.
  uint32_t lo = 0, hi = n_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int32_t id = static_cast<int32_t>(LoadU32(p_ + 18 + 4 * size_t{mid}));
    if (id == field) {
      const size_t texts = 18 + 8 * size_t{n_};
      const uint64_t area = len_ - texts;
      const uint64_t end = LoadU32(p_ + 18 + 4 * size_t{n_} + 4 * size_t{mid});
      const uint64_t begin = mid == 0 ? 0 : LoadU32(p_ + 18 + 4 * size_t{n_} + 4 * size_t{mid - 1});
      // Damaged offsets (decreasing, or past the element) read as an empty text.
      if (end <= begin || end > area) return {};
      return UpToZero(std::string_view(reinterpret_cast<const char*>(p_ + texts + begin), end - begin));
    }
    if (id < field)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {};
}

double ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The number's characters, with "," read as the decimal point: numbers typed with either
  // separator compare alike, whatever the locale of the process.
  std::string digits;
  while (i < text.size() && digits.size() < 1100) {
    const char c = text[i];
    const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                      c == ',' || c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
    if (!part) break;
    digits += c == ',' ? '.' : c;
    ++i;
  }
  double value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  std::chars_format fmt = std::chars_format::general;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    first += 2;
    fmt = std::chars_format::hex;
  }
  const std::from_chars_result r = std::from_chars(first, last, value, fmt);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small 0, as the C library does.
    const bool tiny = digits.find("e-") != std::string::npos || digits.find("E-") != std::string::npos ||
                      digits.find("p-") != std::string::npos || digits.find("P-") != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

int32_t ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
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

std::vector<int32_t> RankedInsertionOrder(const std::vector<uint32_t>& rank) {
  const size_t n = rank.size();
  if (n == 0) return {};
  uint32_t groups = 0;
  for (uint32_t r : rank) groups = std::max(groups, r + 1);
  std::vector<uint32_t> start(size_t{groups} + 1, 0);  // first final place of each rank
  for (uint32_t r : rank) ++start[size_t{r} + 1];
  for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];

  // Step 1: where the binary search put each item among its equals. When item i comes, the
  // list holds `less` items of lower rank, then `equal` items of its rank, then the rest;
  // the search probes by position only, so its path is known from those two counts.
  CountTree inserted(groups);
  std::vector<uint32_t> offset(n, 0);
  for (size_t i = 1; i < n; ++i) {
    inserted.Add(rank[i - 1], 1);
    const size_t less = static_cast<size_t>(inserted.Before(rank[i]));
    const size_t equal = static_cast<size_t>(inserted.Before(size_t{rank[i]} + 1)) - less;
    const size_t place = InsertionSearch(i, [&](size_t mid) { return mid < less ? 1 : (mid >= less + equal ? -1 : 0); });
    offset[i] = static_cast<uint32_t>(place - less);
  }

  // Step 2: the final places. Going backwards through the insertions, an item inserted at
  // offset k among its equals ends in the k-th place of its rank's block that the later
  // items left free.
  CountTree free(n);
  for (size_t p = 0; p < n; ++p) free.Add(p, 1);
  std::vector<int32_t> order(n);
  for (size_t i = n; i-- > 0;) {
    const uint32_t g = rank[i];
    const int32_t k = free.Before(start[g]) + static_cast<int32_t>(offset[i]) + 1;
    const size_t pos = free.FindKth(k);
    free.Add(pos, -1);
    order[pos] = static_cast<int32_t>(i);
  }
  return order;
}

std::vector<int32_t> SortStoreRecords(std::string_view sort, const int32_t* ids, size_t count, int32_t* flags,
                                      bool silent) {
  std::vector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  std::vector<SortKey> keys;
  if (!ParseSortText(sort, &keys) || count * keys.size() > kMaxSortKeyValues) {
    if (flags) *flags |= kSortNotDone;
    return order;
  }
  if (keys.empty() || count < 2) return order;

  StoreState& st = State();
  const platform::codepage::CaseTable& cases = QueryCaseTable();
  // All key values are taken first, each record read once, into one flat table; the texts
  // go case-folded into one buffer, bounded in total so that a sort of huge fields cannot
  // exhaust memory.
  const size_t nk = keys.size();
  std::vector<KeyCell> cells(count * nk);
  std::string texts;
  bool unordered = false;  // a number that compares with nothing (NaN)
  ElementScan scan(st, ids, count, silent);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* bytes = nullptr;
    size_t len = 0;
    const bool read = scan.Read(i, &bytes, &len);
    const RecordView rec(bytes, read ? len : 0);
    for (size_t k = 0; k < nk; ++k) {
      const std::string_view text = rec.FieldText(keys[k].field);
      KeyCell& cell = cells[i * nk + k];
      if (keys[k].numeric) {
        cell.number = ReadNumber(text);
        if (std::isnan(cell.number)) unordered = true;
      } else {
        if (texts.size() + text.size() > kMaxSortKeyBytes) {
          if (flags) *flags |= kSortNotDone;
          return order;
        }
        cell.text.begin = static_cast<uint32_t>(texts.size());
        cell.text.length = static_cast<uint32_t>(text.size());
        texts.append(text);
      }
    }
  }
  cases.ToLowerInPlace(texts);
  // The first eight bytes of each text key as one number whose order is theirs (the texts
  // hold no zero byte, so the zeros that fill a short one order it first): most comparisons
  // of a sort end there, without reaching the texts.
  std::vector<uint64_t> heads(count * nk, 0);
  for (size_t c = 0; c < count * nk; ++c) {
    if (keys[c % nk].numeric) continue;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(texts.data()) + cells[c].text.begin;
    uint64_t h = 0;
    for (size_t b = 0; b < 8; ++b) h = h << 8 | (b < cells[c].text.length ? t[b] : 0u);
    heads[c] = h;
  }

  auto compare = [&](size_t a, size_t b) {
    const KeyCell* x = &cells[a * nk];
    const KeyCell* y = &cells[b * nk];
    const uint64_t* hx = &heads[a * nk];
    const uint64_t* hy = &heads[b * nk];
    for (size_t k = 0; k < nk; ++k) {
      int c = 0;
      if (keys[k].numeric) {
        c = x[k].number > y[k].number ? 1 : (x[k].number < y[k].number ? -1 : 0);
      } else if (hx[k] != hy[k]) {
        c = hx[k] < hy[k] ? -1 : 1;
      } else {
        // The same first eight bytes (or all of the shorter text): the rest decides.
        const uint32_t la = x[k].text.length, lb = y[k].text.length;
        const uint32_t m0 = std::min<uint32_t>(std::min(la, lb), 8), rest = std::min(la, lb) - m0;
        const auto* pa = reinterpret_cast<const uint8_t*>(texts.data()) + x[k].text.begin + m0;
        const auto* pb = reinterpret_cast<const uint8_t*>(texts.data()) + y[k].text.begin + m0;
        int m = 0;
        if (rest <= 16) {  // a short rest (equal words, most often) costs no call
          for (uint32_t i = 0; i < rest && m == 0; ++i) m = pa[i] == pb[i] ? 0 : (pa[i] < pb[i] ? -1 : 1);
        } else {
          m = std::memcmp(pa, pb, rest);
        }
        c = m != 0 ? (m < 0 ? -1 : 1) : (la == lb ? 0 : (la < lb ? -1 : 1));
      }
      if (c != 0) return keys[k].descending ? -c : c;
    }
    return 0;
  };
  // A NaN breaks the ranking (it equals everything): only the insertion itself gives its
  // order then.
  if (unordered) return BinaryInsertionOrder(count, compare);

  // Rank the records by their keys (equal keys, equal rank), then place the equal ones the
  // way binary insertion does.
  std::vector<uint32_t> byKey(count);
  for (size_t i = 0; i < count; ++i) byKey[i] = static_cast<uint32_t>(i);
  std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) {
    const int c = compare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<uint32_t> rank(count, 0);
  uint32_t r = 0;
  for (size_t p = 1; p < count; ++p) {
    if (compare(byKey[p - 1], byKey[p]) != 0) ++r;
    rank[byKey[p]] = r;
  }
  return RankedInsertionOrder(rank);
}

}  // namespace vaultrin
