// File-mask matching with "?" (one character) and "*" (any run of up to 32,000
// characters). Case-sensitive. A pattern is cut into at most 129 alternating literal and
// wildcard segments; a pattern with more segments matches nothing.
#pragma once

#include <string_view>

namespace qen {

constexpr int kMaxWildcardSegments = 129;
constexpr int kMaxStarRun = 32000;

bool MatchWildcard(std::string_view text, std::string_view pattern);

}  // namespace qen
