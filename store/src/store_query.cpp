// The store's record query: the query text, the folder walk, condition groups, the
// distinct filter, and the exports ffQuery, ffSortRecs and ffSetQueryCodePage.
#include "store_query.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "messages.h"
#include "platform/codepage/case_tables.h"
#include "query_text.h"
#include "scramble.h"
#include "store_file.h"
#include "store_records.h"
#include "store_sort.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin {
namespace store_query_detail {

constexpr std::string_view kSeparator("\x05\x07\x06", 3);
constexpr uint32_t kFolderTypeOld = 0x40000001;
constexpr uint32_t kFolderType = 0x40000002;
constexpr int32_t kFieldOperand = 4;
constexpr int32_t kMaxSubFolders = 512;
constexpr int32_t kMaxFolderRecords = 1'000'000;
// Distinct values are kept in full up to these sizes; longer ones, or any once the total
// is spent, are kept as a hash and the record they came from, and compared in full by
// reading that record again.
constexpr size_t kDistinctInlineTotal = 1'000'000;
constexpr size_t kDistinctInlineValue = 32'998;
// Record ids of a folder's list walked at a time (a multiple of the read-ahead window).
constexpr size_t kWalkPart = 65'536;
// The matches are kept in the element cache up to this many bytes (about 20,000 guests):
// the caller checks and sorts them right after the query. Beyond it they are read again
// from the file, whose pages the system keeps: copies of 50,000 matches held 10 MB and
// their places in the cache's table 5 MB more, for a process whose whole memory is a few
// tens of MB.
constexpr size_t kKeptMatchBytes = size_t{4} << 20;

std::mutex g_remote_mutex;
RemoteQueryCalls g_remote;

// The values of a query text, in order.
class ValueReader {
 public:
  ValueReader(std::string_view text, DiagLog* log) : text_(text), log_(log && log->on() ? log : nullptr) {}

  std::string_view Next() {
    const size_t sep = pos_ <= text_.size() ? text_.find(kSeparator, pos_) : std::string_view::npos;
    if (sep == std::string_view::npos) {
      if (log_)
        log_->Line(Format("Not Found Break=`%s` at pos=%i in %s", std::string(last_).c_str(), static_cast<int>(pos_),
                          Excerpt().c_str()));
      return last_;
    }
    last_ = text_.substr(pos_, sep - pos_);
    if (log_)
      log_->Line(Format("Found Val=`%s` at pos=%i in %s", std::string(last_).c_str(), static_cast<int>(pos_),
                        Excerpt().c_str()));
    pos_ = sep + kSeparator.size();
    return last_;
  }
  int32_t NextInt() { return ReadInteger(Next()); }

 private:
  std::string Excerpt() const { return pos_ < text_.size() ? std::string(text_.substr(pos_, 40)) : std::string(); }
  std::string_view text_;
  DiagLog* log_;
  size_t pos_ = 0;
  std::string_view last_;
};

// Whether the sub-group references from group g lead back to a group on the current path.
bool HasCycle(const std::vector<QueryGroup>& groups, size_t g, std::vector<uint8_t>* state) {
  (*state)[g] = 1;  // on the path
  for (const QueryCondition& c : groups[g].conditions) {
    if (c.sub_group <= 0) continue;
    const size_t s = static_cast<size_t>(c.sub_group);
    if ((*state)[s] == 1) return true;
    if ((*state)[s] == 0 && HasCycle(groups, s, state)) return true;
  }
  (*state)[g] = 2;  // done
  return false;
}

// What each group gives for one record, worked out once: groups may name the same
// sub-group many times over (a chain of groups each naming the next twice names the last
// 2^n times), and without the note one record would take exponential time.
class GroupResults {
 public:
  explicit GroupResults(size_t groups) : known_(groups, kUnknown) {}
  void Forget() { std::fill(known_.begin(), known_.end(), kUnknown); }
  int8_t* At(size_t g) { return g < known_.size() ? &known_[g] : nullptr; }
  static constexpr int8_t kUnknown = -1;

 private:
  std::vector<int8_t> known_;
};

bool GroupHolds(const std::vector<QueryGroup>& groups, size_t g, const RecordView& rec,
                const platform::codepage::CaseTable& cases, GroupResults& results);

// Whether left contains right, both lowered; compares in place, without copies.
bool ContainsNoCase(std::string_view left, std::string_view right, const platform::codepage::CaseTable& cases) {
  if (right.empty()) return true;
  if (right.size() > left.size()) return false;
  const unsigned char first = cases.Lower(static_cast<unsigned char>(right[0]));
  const std::string_view rest = right.substr(1);
  for (size_t i = 0, last = left.size() - right.size(); i <= last; ++i)
    if (cases.Lower(static_cast<unsigned char>(left[i])) == first && cases.EqualNoCase(left.substr(i + 1, rest.size()), rest))
      return true;
  return false;
}

bool ConditionHolds(const std::vector<QueryGroup>& groups, const QueryCondition& c, const RecordView& rec,
                    const platform::codepage::CaseTable& cases, GroupResults& results) {
  if (c.sub_group > 0) return GroupHolds(groups, static_cast<size_t>(c.sub_group), rec, cases, results);
  const std::string_view left =
      c.left_kind == kFieldOperand ? rec.FieldText(c.left_field) : std::string_view(c.left_text);
  const std::string_view right =
      c.right_kind == kFieldOperand ? rec.FieldText(c.right_field) : std::string_view(c.right_text);
  const int32_t op = c.op < 0 ? -c.op : c.op;
  bool holds = false;
  if (op >= 1 && op <= 3) {
    int cmp = 0;
    if (c.numeric == 1) {
      // A constant was read as a number once, with the query.
      const double l = c.left_kind == kFieldOperand ? ReadNumber(left) : c.left_number;
      const double r = c.right_kind == kFieldOperand ? ReadNumber(right) : c.right_number;
      cmp = l > r ? 1 : (l < r ? -1 : (l == r ? 0 : 2));  // 2: unordered (nan)
    } else {
      cmp = cases.CompareNoCase(left, right);
      cmp = cmp > 0 ? 1 : (cmp < 0 ? -1 : 0);
    }
    holds = (op == 1 && cmp == 1) || (op == 2 && cmp == -1) || (op == 3 && cmp == 0);
  } else if (op == 4) {
    holds = ContainsNoCase(left, right, cases);
  } else if (op == 5) {
    holds = left.size() >= right.size() && cases.EqualNoCase(left.substr(0, right.size()), right);
  } else if (op == 6) {
    holds = left.size() >= right.size() && cases.EqualNoCase(left.substr(left.size() - right.size()), right);
  }
  return c.op < 0 ? !holds : holds;
}

bool GroupHolds(const std::vector<QueryGroup>& groups, size_t g, const RecordView& rec,
                const platform::codepage::CaseTable& cases, GroupResults& results) {
  if (g >= groups.size()) return true;  // no group 0 (group count 0): every record
  int8_t* known = results.At(g);
  if (known && *known != GroupResults::kUnknown) return *known == 1;
  const QueryGroup& group = groups[g];
  bool holds = group.mode != 1;
  for (const QueryCondition& c : group.conditions) {
    const bool h = ConditionHolds(groups, c, rec, cases, results);
    if (group.mode == 1 && h) {
      holds = true;
      break;
    }
    if (group.mode != 1 && !h) {
      holds = false;
      break;
    }
  }
  if (group.conditions.empty()) holds = true;
  if (known) *known = holds ? 1 : 0;
  return holds;
}

// Seen values of the distinct filter.
class DistinctFilter {
 public:
  DistinctFilter(StoreState& st, int32_t field, bool silent) : st_(st), field_(field), silent_(silent) {}

  // True when no record before had this text of the field; notes it.
  bool Pass(std::string_view text, int32_t record_id) {
    const std::string key(text);
    if (inline_.count(key)) return false;
    const size_t h = std::hash<std::string>{}(key);
    auto range = hashed_.equal_range(h);
    for (auto it = range.first; it != range.second; ++it)
      if (TextOf(it->second) == key) return false;
    if (key.size() <= kDistinctInlineValue && inline_bytes_ + key.size() + 2 <= kDistinctInlineTotal) {
      inline_bytes_ += key.size() + 2;
      inline_.insert(key);
    } else {
      hashed_.emplace(h, record_id);
    }
    return true;
  }

 private:
  std::string TextOf(int32_t record_id) {
    size_t len = 0;
    if (!ReadPlainElement(st_, static_cast<uint32_t>(record_id), silent_, &len)) return std::string("\x01unreadable");
    return std::string(RecordView(st_.buf.data(), len).FieldText(field_));
  }
  StoreState& st_;
  int32_t field_;
  bool silent_;
  std::unordered_set<std::string> inline_;
  size_t inline_bytes_ = 0;
  std::unordered_multimap<size_t, int32_t> hashed_;
};

// A length-prefixed text field of a folder element: skips it, false when it is damaged.
bool SkipString(const uint8_t* p, size_t len, size_t* pos) {
  if (len - *pos < 4) return false;
  const int32_t n = static_cast<int32_t>(LoadU32(p + *pos));
  *pos += 4;
  if (n < 0 || static_cast<size_t>(n) > len - *pos) return false;
  *pos += static_cast<size_t>(n);
  return true;
}

bool SkipInts(size_t len, size_t* pos, size_t count) {
  if ((len - *pos) / 4 < count) return false;
  *pos += 4 * count;
  return true;
}

}  // namespace store_query_detail

using namespace store_query_detail;

bool ParseQueryText(std::string_view text, ParsedQuery* q, DiagLog* log) {
  *q = ParsedQuery();
  text = UpToZero(text);
  if (text.size() > kMaxQueryText) return false;
  if (log && log->on()) {
    log->Line("Query");
    log->Line(std::string(text));
  }
  ValueReader values(text, log);

  // The folder list: ids each followed by one blank.
  const std::string_view list = values.Next();
  size_t pos = 0;
  for (;;) {
    const size_t blank = list.find(' ', pos);
    if (blank == std::string_view::npos) break;
    if (q->folders.size() == kMaxQueryFolders) {
      q->folders_skipped = true;
      break;
    }
    const int32_t id = ReadInteger(list.substr(pos, blank - pos));
    if (log && log->on()) log->Line(Format("Root i=%i", id));
    q->folders.push_back(id);
    if (log && log->on()) log->Line(Format("Root i=%i -ok", id));
    pos = blank + 1;
  }

  q->form = values.NextInt();
  const int32_t group_count = values.NextInt();
  if (group_count > kMaxQueryGroups) return false;
  for (int32_t g = 0; g < group_count; ++g) {
    QueryGroup group;
    group.mode = values.NextInt();
    const int32_t n = values.NextInt();
    if (n > kMaxGroupConditions) return false;
    for (int32_t i = 0; i < n; ++i) {
      QueryCondition c;
      c.left_field = values.NextInt();
      c.left_text = std::string(values.Next());
      c.left_kind = values.NextInt();
      c.right_field = values.NextInt();
      c.right_text = std::string(values.Next());
      c.right_kind = values.NextInt();
      c.sub_group = values.NextInt();
      c.op = values.NextInt();
      c.numeric = values.NextInt();
      c.left_number = ReadNumber(c.left_text);
      c.right_number = ReadNumber(c.right_text);
      if (c.sub_group > 0 && c.sub_group >= group_count) return false;
      group.conditions.push_back(std::move(c));
    }
    q->groups.push_back(std::move(group));
  }
  std::vector<uint8_t> state(q->groups.size(), 0);
  for (size_t g = 0; g < q->groups.size(); ++g)
    if (state[g] == 0 && HasCycle(q->groups, g, &state)) return false;
  return true;
}

FolderWalk FolderHead(const uint8_t* p, size_t len, size_t* at, size_t* records) {
  *at = *records = 0;
  if (len < 4) return FolderWalk::kNotFolder;
  const uint32_t type = LoadU32(p);
  if (type != kFolderType && type != kFolderTypeOld) return FolderWalk::kNotFolder;
  size_t pos = 4;
  // Type word, [property string], colour, icon, id, name, serial, r, s, parent, sheet id.
  if (type == kFolderType && !SkipString(p, len, &pos)) return FolderWalk::kDamaged;
  if (!SkipInts(len, &pos, 1) || !SkipString(p, len, &pos) || !SkipInts(len, &pos, 1) || !SkipString(p, len, &pos) ||
      !SkipInts(len, &pos, 1) || len - pos < 16)
    return FolderWalk::kDamaged;
  const int32_t r = static_cast<int32_t>(LoadU32(p + pos));
  const int32_t s = static_cast<int32_t>(LoadU32(p + pos + 4));
  pos += 16;
  if (r < 0 || r > kMaxFolderRecords || s < 0 || s > kMaxSubFolders) return FolderWalk::kDamaged;
  if (!SkipInts(len, &pos, static_cast<size_t>(s))) return FolderWalk::kDamaged;
  *at = pos;
  *records = static_cast<size_t>(r);
  return FolderWalk::kOk;
}

namespace store_query_detail {

// Where a folder element's list of record entries lies: *at its first byte, *listed the
// entries that are whole (of the count the element gives).
FolderWalk FolderList(const uint8_t* p, size_t len, size_t* at, size_t* listed) {
  size_t records = 0;
  *listed = 0;
  const FolderWalk head = FolderHead(p, len, at, &records);
  if (head != FolderWalk::kOk) {
    *at = 0;
    return head;
  }
  *listed = std::min(records, (len - *at) / 4);
  return *listed == records ? FolderWalk::kOk : FolderWalk::kDamaged;
}

// A folder's bytes for the walk. A folder of one piece larger than kWholeFolder is read a
// part at a time: its head, then its list kWalkPart entries at a time (a folder of a
// million records lists 4 MB, which the walk needs no copy of). Any other folder, and one
// whose head or leading id is not as it should be, is read whole as every element is, which
// says what is wrong with it.
class FolderSource {
 public:
  static constexpr size_t kWholeFolder = size_t{256} << 10;
  static constexpr size_t kHeadPart = size_t{64} << 10;

  explicit FolderSource(StoreState& st) : st_(st) {}

  // False when the folder cannot be read; otherwise where its list lies, as FolderList.
  bool Open(uint32_t id, bool silent, bool whole, size_t* at, size_t* listed, FolderWalk* walk) {
    const LayoutSlot s = st_.file.single_piece(id);
    const size_t len = s.size - s.slack;
    if (!whole && !s.empty() && len > kWholeFolder) {
      const size_t have = std::min(len, kHeadPart);
      bytes_.resize(have + 4);
      // The leading id with the head, which confirms the framing as a whole read does.
      if (!st_.file.ReadBytes(s.address, bytes_.data(), have + 4)) return false;
      if (LoadU32(bytes_.data()) == id) {
        ScrambleElementData(bytes_.data() + 4, have);
        size_t records = 0;
        *walk = FolderHead(bytes_.data() + 4, have, at, &records);
        if (*walk == FolderWalk::kNotFolder) {
          *at = *listed = 0;
          return true;
        }
        if (*walk == FolderWalk::kOk) {
          *listed = std::min(records, (len - *at) / 4);
          if (*listed != records) *walk = FolderWalk::kDamaged;
          list_ = uint64_t{s.address} + 4 + *at;
          list_position_ = *at;
          parts_ = true;
          return true;
        }
      }
    }
    size_t n = 0;
    if (!st_.file.ReadEl(id, silent, &bytes_, &n)) return false;
    ScrambleElementData(bytes_.data(), n);
    *walk = FolderList(bytes_.data(), n, at, listed);
    list_position_ = *at;
    return true;
  }

  // The list's entries [from, to); nullptr when they could not be read.
  const uint8_t* Entries(size_t from, size_t to) {
    const size_t position = list_position_ + 4 * from;
    if (!parts_) return bytes_.data() + position;
    part_.resize(4 * (to - from));
    if (!st_.file.ReadBytes(list_ + 4 * from, part_.data(), part_.size())) return nullptr;
    ScrambleElementData(part_.data(), part_.size(), position);
    return part_.data();
  }

 private:
  StoreState& st_;
  std::vector<uint8_t> bytes_, part_;
  bool parts_ = false;
  uint64_t list_ = 0;          // where the list lies in the file (read in parts)
  size_t list_position_ = 0;   // and in the element
};

// The record ids of the entries [from, to) of a list at p, without those marked removed
// (high bit set), into *records.
void ListedIds(const uint8_t* p, size_t from, size_t to, std::vector<int32_t>* records) {
  records->clear();
  for (size_t i = from; i < to; ++i) {
    const int32_t id = static_cast<int32_t>(LoadU32(p + 4 * i));
    if (id >= 0) records->push_back(id);
  }
}

}  // namespace store_query_detail

FolderWalk FolderRecordIds(const uint8_t* p, size_t len, std::vector<int32_t>* records) {
  size_t at = 0, listed = 0;
  const FolderWalk walk = FolderList(p, len, &at, &listed);
  records->reserve(listed);
  ListedIds(p + at, 0, listed, records);
  return walk;
}

QueryOutcome RunStoreQuery(std::string_view query, int32_t distinct_field, std::string_view sort, size_t capacity,
                           bool silent, bool keep_matches) {
  QueryOutcome out;
  StoreState& st = State();
  DiagLog* log = st.log.on() ? &st.log : nullptr;
  ParsedQuery q;
  if (!ParseQueryText(query, &q, log)) {
    out.flags |= kQueryBadText;
    return out;
  }
  if (q.folders_skipped) out.flags |= kQueryFoldersSkipped;
  const platform::codepage::CaseTable& cases = QueryCaseTable();
  DistinctFilter distinct(st, distinct_field, silent);
  GroupResults results(q.groups.size());

  if (log) log->Line("Checking Roots...");
  std::vector<int32_t> records;
  ElementScan scan(st, records.data(), 0, true);
  scan.ReadSlotsOnce();
  bool full = false;
  size_t kept = 0;  // bytes of the matches kept in the cache
  for (const int32_t folder_id : q.folders) {
    if (full) break;
    if (log) log->Line(Format("Checking Root %i", folder_id));
    // Folders are read from the file every time (they change under the program's hands
    // far more often than records), never from the element cache. The log counts the whole
    // list first: it reads the folder whole.
    FolderSource folder(st);
    size_t at = 0, listed = 0;
    FolderWalk walk = FolderWalk::kOk;
    if (folder_id < 0 || !folder.Open(static_cast<uint32_t>(folder_id), silent, log != nullptr, &at, &listed, &walk)) {
      out.flags |= kQueryFolderUnreadable;
      continue;
    }
    if (walk != FolderWalk::kOk) out.flags |= kQueryFolderUnreadable;
    if (log) {
      const uint8_t* list = folder.Entries(0, listed);
      size_t kept = 0;
      for (size_t i = 0; i < listed; ++i) kept += (LoadU32(list + 4 * i) >> 31) == 0;
      log->Line(Format("RecN=%i", static_cast<int>(kept)));
    }
    // The list a part at a time. An unreadable record does not match; it is not reported
    // one by one.
    for (size_t from = 0; from < listed && !full; from += kWalkPart) {
      const size_t to = std::min(listed, from + kWalkPart);
      const uint8_t* part = folder.Entries(from, to);
      if (part == nullptr) {
        out.flags |= kQueryFolderUnreadable;
        break;
      }
      ListedIds(part, 0, to - from, &records);
      scan.Restart(records.data(), records.size());
      for (size_t r = 0; r < records.size() && !full; ++r) {
        const int32_t id = records[r];
        const uint8_t* bytes = nullptr;
        size_t rlen = 0;
        if (!scan.Read(r, &bytes, &rlen)) continue;
        const RecordView rec(bytes, rlen);
        if (!rec.valid() || rec.form_id() != q.form) continue;
        results.Forget();
        if (!GroupHolds(q.groups, 0, rec, cases, results)) continue;
        if (distinct_field != 0 && !distinct.Pass(rec.FieldText(distinct_field), id)) continue;
        if (out.ids.size() >= capacity) {
          out.flags |= kQueryTruncated;
          full = true;
          break;
        }
        out.ids.push_back(id);
        // Its type word as the store gives it for the element (a record's bytes begin with
        // it): the caller weighs the user's rights by it without reading the match again.
        out.types.push_back(ElementTypeWord(static_cast<uint32_t>(id), bytes, rlen));
        if (keep_matches && kept + rlen <= kKeptMatchBytes) {
          scan.Keep(r);  // the caller reads the matches next
          kept += rlen;
        }
      }
    }
  }
  int32_t sort_flags = 0;
  out.order = SortStoreRecords(sort, out.ids.data(), out.ids.size(), &sort_flags, silent);
  out.flags |= sort_flags;
  return out;
}

void SetRemoteQueryCalls(const RemoteQueryCalls* calls) {
  std::lock_guard<std::mutex> lock(g_remote_mutex);
  g_remote = calls ? *calls : RemoteQueryCalls();
}

}  // namespace vaultrin

using namespace vaultrin;

namespace vaultrin::store_query_detail {

RemoteQueryCalls RemoteCalls() {
  std::lock_guard<std::mutex> lock(g_remote_mutex);
  return g_remote;
}

// Whether order holds each of 0 ... n-1 once: a peer's answer is checked before use.
bool IsPermutation(const std::vector<int32_t>& order, size_t n) {
  if (order.size() != n) return false;
  std::vector<uint8_t> seen(n, 0);
  for (const int32_t p : order) {
    if (p < 0 || static_cast<size_t>(p) >= n || seen[static_cast<size_t>(p)]) return false;
    seen[static_cast<size_t>(p)] = 1;
  }
  return true;
}

void IdentityOrder(std::vector<int32_t>* order, size_t n) {
  order->resize(n);
  for (size_t k = 0; k < n; ++k) (*order)[k] = static_cast<int32_t>(k);
}

}  // namespace vaultrin::store_query_detail

extern "C" {

VAULTRIN_EXPORT int32_t ffQuery(const char* query, int32_t* ids, int32_t* count, const int32_t* distinctField,
                                const char* sortText, int32_t* order, const int32_t* capacity, int32_t* flags) {
  return ffQueryTyped(query, ids, count, distinctField, sortText, order, capacity, flags, nullptr, nullptr);
}

VAULTRIN_EXPORT int32_t ffQueryTyped(const char* query, int32_t* ids, int32_t* count, const int32_t* distinctField,
                                     const char* sortText, int32_t* order, const int32_t* capacity, int32_t* flags,
                                     int32_t* types, const int32_t* keepMatches) {
  if (flags) *flags = 0;
  if (count) *count = 0;
  if (query == nullptr || ids == nullptr || count == nullptr || order == nullptr || capacity == nullptr ||
      *capacity < 0)
    return 0;
  const size_t cap = static_cast<size_t>(*capacity);
  const int32_t distinct = distinctField ? *distinctField : 0;
  const std::string_view sort = sortText ? std::string_view(sortText) : std::string_view();
  StoreState& st = State();
  QueryOutcome out;
  const RemoteQueryCalls remote = store_query_detail::RemoteCalls();
  if (remote.query) {
    out = remote.query(query, distinct, sort, cap);
    // Never more than the caller's arrays hold, and an order that is a permutation of them.
    if (out.ids.size() > cap) {
      out.ids.resize(cap);
      out.flags |= kQueryTruncated;
    }
    if (!store_query_detail::IsPermutation(out.order, out.ids.size()))
      store_query_detail::IdentityOrder(&out.order, out.ids.size());
    out.types.clear();  // the share does not say them: asked below
  } else {
    if (!st.file.is_open()) return 0;
    if (!st.lock.Take()) return 0;
    if (st.log.on()) st.log.Line("ffQuery - loc");
    out = RunStoreQuery(query, distinct, sort, cap, false, keepMatches == nullptr || *keepMatches != 0);
    st.lock.Release();
  }
  if (!out.ids.empty()) {
    std::memcpy(ids, out.ids.data(), out.ids.size() * sizeof(int32_t));
    std::memcpy(order, out.order.data(), out.order.size() * sizeof(int32_t));
  }
  *count = static_cast<int32_t>(out.ids.size());
  if (types && !out.ids.empty()) {
    if (out.types.size() == out.ids.size()) {
      std::memcpy(types, out.types.data(), out.types.size() * sizeof(int32_t));
    } else {
      const int32_t n = *count;
      if (ffProGetElTypes(ids, &n, types, nullptr) != 1) std::fill(types, types + n, 0);
    }
  }
  if (flags) *flags = out.flags;
  return (out.flags & (kQueryBadText | kQueryNotAnswered)) ? 0 : 1;
}

VAULTRIN_EXPORT int32_t ffSortRecs(const char* sortText, const int32_t* ids, const int32_t* count, int32_t* order,
                                   int32_t* flags) {
  if (flags) *flags = 0;
  if (ids == nullptr || count == nullptr || order == nullptr || *count < 0) return 0;
  const size_t n = static_cast<size_t>(*count);
  const std::string_view sort = sortText ? std::string_view(sortText) : std::string_view();
  StoreState& st = State();
  int32_t f = 0;
  const RemoteQueryCalls remote = store_query_detail::RemoteCalls();
  if (remote.sort) {
    std::vector<int32_t> result;
    if (!remote.sort(sort, ids, n, &result) || !store_query_detail::IsPermutation(result, n)) {
      store_query_detail::IdentityOrder(&result, n);
      f |= kSortNotDone;
    }
    if (n) std::memcpy(order, result.data(), n * sizeof(int32_t));
  } else {
    if (!st.file.is_open()) return 0;
    if (!st.lock.Take()) return 0;
    // Straight into the caller's places: a copy of a million records' order is 4 MB more.
    SortStoreRecords(sort, ids, n, order, &f, false);
    st.lock.Release();
  }
  if (flags) *flags = f;
  return (f & kSortNotDone) ? 0 : 1;
}

VAULTRIN_EXPORT void ffSetQueryCodePage(const int32_t* page) {
  if (page) SetQueryCodePage(*page);
}

}  // extern "C"
