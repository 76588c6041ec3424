// Wildcard matching over parsed segments.
#include "app/core/wildcard.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace qen {

namespace wildcard_detail {

struct Segment {
  bool wild = false;
  std::string_view literal;
  int64_t min = 0;  // number of "?"
  int64_t max = 0;  // min, or kMaxStarRun with a "*"
};

bool IsWild(char c) { return c == '?' || c == '*'; }

// False when the pattern needs more segments than the table holds.
bool Parse(std::string_view pattern, std::vector<Segment>& segs) {
  size_t i = 0;
  while (i < pattern.size()) {
    if (static_cast<int>(segs.size()) == kMaxWildcardSegments) return false;
    Segment s;
    s.wild = IsWild(pattern[i]);
    size_t start = i;
    bool star = false;
    while (i < pattern.size() && IsWild(pattern[i]) == s.wild) {
      if (pattern[i] == '?') ++s.min;
      if (pattern[i] == '*') star = true;
      ++i;
    }
    if (s.wild) s.max = star ? kMaxStarRun : s.min;
    else s.literal = pattern.substr(start, i - start);
    segs.push_back(s);
  }
  return true;
}

class Matcher {
 public:
  Matcher(std::string_view text, const std::vector<Segment>& segs) : text_(text), segs_(segs) {}

  // Positions count from 1 as in the segment rules. Failed (segment, position) pairs are
  // remembered: the answer depends on nothing else, and retrying them would make masks
  // with many stars take exponential time.
  bool Match(size_t s, int64_t p) {
    uint64_t key = (static_cast<uint64_t>(s) << 40) | static_cast<uint64_t>(p);
    if (failed_.count(key)) return false;
    bool ok = MatchOnce(s, p);
    if (!ok) failed_.insert(key);
    return ok;
  }

 private:
  bool MatchOnce(size_t s, int64_t p) {
    const int64_t len = static_cast<int64_t>(text_.size());
    const Segment& seg = segs_[s];
    const bool last = s + 1 == segs_.size();
    if (!seg.wild) {
      const int64_t l = static_cast<int64_t>(seg.literal.size());
      if (p < 1 || p + l - 1 > len || text_.substr(static_cast<size_t>(p - 1), static_cast<size_t>(l)) != seg.literal)
        return false;
      if (last) return p + l - 1 == len;
      return Match(s + 1, p + l);
    }
    if (last) {
      int64_t rest = len - p + 1;
      return rest >= seg.min && rest <= seg.max;
    }
    std::string_view next = segs_[s + 1].literal;
    for (size_t from = static_cast<size_t>(p - 1);;) {
      size_t hit = text_.find(next, from);
      if (hit == std::string_view::npos) return false;
      int64_t r = static_cast<int64_t>(hit) + 1;
      if (r > p + seg.max) return false;
      if (r >= p + seg.min && Match(s + 1, r)) return true;
      from = hit + 1;
    }
  }

  std::string_view text_;
  const std::vector<Segment>& segs_;
  std::unordered_set<uint64_t> failed_;
};

}  // namespace wildcard_detail

bool MatchWildcard(std::string_view text, std::string_view pattern) {
  if (text == pattern) return true;
  if (pattern.empty()) return false;
  std::vector<wildcard_detail::Segment> segs;
  if (!wildcard_detail::Parse(pattern, segs)) return false;
  if (text.empty()) return segs.size() == 1 && segs[0].wild && segs[0].min == 0;
  wildcard_detail::Matcher m(text, segs);
  return m.Match(0, 1);
}

}  // namespace qen
