// The store's record sort: the sort text, the record byte walk, locale-free numbers and the
// binary insertion order.
#include "store_sort.h"

#include <charconv>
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

// Keys of one record: text keys as their text, numeric keys as their number.
struct RecordKeys {
  std::vector<std::string> texts;
  std::vector<double> numbers;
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

std::vector<int32_t> BinaryInsertionOrder(size_t n, const std::function<int(size_t, size_t)>& compare) {
  if (n == 0) return {};
  RankedList list(n);
  list.Insert(0, 0);
  for (size_t i = 1; i < n; ++i) {
    size_t lo = 0, hi = i - 1, place = 0;
    for (;;) {
      const size_t mid = (lo + hi) / 2;
      const int c = compare(i, static_cast<size_t>(list.At(mid)));
      if (lo == hi) {
        place = c > 0 ? mid + 1 : mid;
        break;
      }
      if (c == 0) {
        place = mid;
        break;
      }
      if (c < 0)
        hi = mid > lo ? mid - 1 : lo;
      else
        lo = mid + 1 < hi ? mid + 1 : hi;
    }
    list.Insert(place, static_cast<int32_t>(i));
  }
  return list.Values();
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
  // All key values are loaded first (each record read once); the texts are bounded in
  // total so that a sort of huge fields cannot exhaust memory.
  std::vector<RecordKeys> values(count);
  size_t text_bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    RecordKeys& rk = values[i];
    rk.texts.resize(keys.size());
    rk.numbers.assign(keys.size(), 0.0);
    size_t len = 0;
    const bool read = ids[i] >= 0 && ReadPlainElement(st, static_cast<uint32_t>(ids[i]), silent, &len);
    const RecordView rec(st.buf.data(), read ? len : 0);
    for (size_t k = 0; k < keys.size(); ++k) {
      const std::string_view text = rec.FieldText(keys[k].field);
      if (keys[k].numeric) {
        rk.numbers[k] = ReadNumber(text);
      } else {
        text_bytes += text.size();
        if (text_bytes > kMaxSortKeyBytes) {
          if (flags) *flags |= kSortNotDone;
          return order;
        }
        rk.texts[k].assign(text);
      }
    }
  }
  auto compare = [&](size_t a, size_t b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      int c = 0;
      if (keys[k].numeric) {
        const double x = values[a].numbers[k], y = values[b].numbers[k];
        c = x > y ? 1 : (x < y ? -1 : 0);
      } else {
        c = cases.CompareNoCase(values[a].texts[k], values[b].texts[k]);
        c = c > 0 ? 1 : (c < 0 ? -1 : 0);
      }
      if (c != 0) return keys[k].descending ? -c : c;
    }
    return 0;
  };
  return BinaryInsertionOrder(count, compare);
}

}  // namespace vaultrin
