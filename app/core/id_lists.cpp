// ID lists and ID maps.
#include "app/core/id_lists.h"

#include <algorithm>

#include "app/core/conversions/number_text.h"

namespace qen {

// An empty list still leaves two zeros in ids while the count is 0, so go by the returned count
// and not by ids.size().
int32_t IdListSplit(std::string_view list, std::vector<int32_t>& ids) {
  if (list.empty()) {
    ids.assign(2, 0);
    return 0;
  }
  ids.clear();
  size_t p = 0;
  for (;;) {
    size_t blank = list.find(' ', p);
    std::string_view part = list.substr(p, blank == std::string_view::npos ? std::string_view::npos : blank - p);
    ids.push_back(RoundToInt32(ccTextToNumber(part)));
    if (blank == std::string_view::npos) break;
    p = blank + 1;
  }
  return static_cast<int32_t>(ids.size());
}

int32_t IdListCount(std::string_view list) {
  if (list.empty()) return 0;
  // Agrees with IdListSplit, which also ends a part at every blank: "3 7 12" has two blanks and
  // counts 3.
  return static_cast<int32_t>(std::count(list.begin(), list.end(), ' ')) + 1;
}

std::string IdListJoin(const std::vector<int32_t>& ids, int32_t count) {
  std::string out;
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), ids.size());
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += std::to_string(ids[i]);
  }
  return out;
}

std::string IdListJoin(const std::vector<int32_t>& ids) {
  return IdListJoin(ids, static_cast<int32_t>(ids.size()));
}

std::string IdListJoinOrdered(const std::vector<int32_t>& ids, int32_t count, const std::vector<int32_t>& order) {
  std::string out;
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), order.size());
  // Tracks the first id written rather than i, since skipped entries must leave no blank: ids 10
  // 20 30 with order 2 5 0 give "30 10".
  bool first = true;
  for (size_t i = 0; i < n; ++i) {
    int32_t at = order[i];
    if (at < 0 || static_cast<size_t>(at) >= ids.size()) continue;  // a bad order entry names no id
    if (!first) out += ' ';
    first = false;
    out += std::to_string(ids[static_cast<size_t>(at)]);
  }
  return out;
}

bool IdListHas(std::string_view list, int32_t id) {
  // The added blanks make only whole ids match: looking for 1 in "12 3" searches " 12 3 " for " 1
  // " and finds nothing.
  std::string hay = " ";
  hay.append(list).append(" ");
  return hay.find(" " + std::to_string(id) + " ") != std::string::npos;
}

bool IdListAdd(std::string& list, int32_t id) {
  if (IdListHas(list, id)) return false;
  if (list.empty()) list = std::to_string(id);
  else list += " " + std::to_string(id);
  return true;
}

void IdListRemove(std::string& list, int32_t id) {
  std::string t = " " + list + " ";
  std::string needle = " " + std::to_string(id) + " ";
  size_t at = t.find(needle);
  // One blank stays between the neighbours: removing 7 from " 4 7 9 " gives " 4 9 ", trimmed below
  // to "4 9".
  if (at != std::string::npos) t.replace(at, needle.size(), " ");
  size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) {
    list.clear();
    return;
  }
  size_t e = t.find_last_not_of(' ');
  list = t.substr(b, e - b + 1);
}

// index_ and buckets_ must keep equal length and at least one entry; BucketFor relies on it when
// it falls back to the last bucket.
void IdMap::Clear() {
  initialised_ = false;
  index_.assign(1, 0);
  buckets_.assign(1, std::vector<Pair>{{0, 0}});
}

size_t IdMap::BucketFor(int32_t key) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), key);
  if (it == index_.end()) return index_.size() - 1;
  return static_cast<size_t>(it - index_.begin());
}

void IdMap::Set(int32_t key, int32_t value) {
  // The first Set throws away the placeholder pair left by Clear, so key 0 then reads as absent
  // unless stored.
  if (!initialised_) {
    index_.assign(1, key);
    buckets_.assign(1, {});
    initialised_ = true;
  }
  size_t b = BucketFor(key);
  auto& bucket = buckets_[b];
  auto it = std::lower_bound(bucket.begin(), bucket.end(), key, [](const Pair& p, int32_t k) { return p.key < k; });
  if (it != bucket.end() && it->key == key) {
    it->value = value;
    return;
  }
  // An absent key reads as -1 already: "unknown" for a key never stored takes no pair (the
  // engine says so of every record it makes, a million of them in a long run).
  if (value == -1) return;
  bucket.insert(it, Pair{key, value});
  if (key > index_[b]) index_[b] = key;
  if (bucket.size() > kSplitAbove) {
    if (b + 1 == buckets_.size()) {
      buckets_.emplace_back();
      index_.push_back(0);
    }
    // Taken afresh, as emplace_back may have moved the buckets and left the earlier reference
    // dangling. Of 1026 pairs, 514 stay and the top 512 go to the front of the next bucket, whose
    // keys are all larger. That bucket is not split here and can stay above the limit until an
    // insert reaches it.
    auto& from = buckets_[b];
    auto& to = buckets_[b + 1];
    to.insert(to.begin(), from.end() - kMovedOnSplit, from.end());
    from.resize(from.size() - kMovedOnSplit);
    index_[b] = from.back().key;
    index_[b + 1] = to.back().key;
  }
}

int32_t IdMap::Get(int32_t key) const {
  const auto& bucket = buckets_[BucketFor(key)];
  auto it = std::lower_bound(bucket.begin(), bucket.end(), key, [](const Pair& p, int32_t k) { return p.key < k; });
  if (it != bucket.end() && it->key == key) return it->value;
  return -1;
}

std::vector<int32_t> IdListOrEmpty(const std::string& text) {
  std::vector<int32_t> ids;
  try {
    IdListSplit(text, ids);
  } catch (...) {
    // Ids read before the bad part are dropped too, so a damaged list is not half used.
    ids.clear();
  }
  return ids;
}

}  // namespace qen
