// Property strings.
#include "app/core/property_string.h"

#include <algorithm>
#include <vector>

#include "app/core/messages.h"
#include "app/core/text_helpers.h"

namespace qen {

bool ParFound = false;

namespace propstr_detail {

// The value under the name at a name position; npos-free walk over the separators.
bool Find(std::string_view text, std::string_view name, std::string_view& value) {
  size_t p = 0;
  for (;;) {
    size_t nameEnd = text.find(kPropSep, p);
    if (nameEnd == std::string_view::npos) return false;  // a last part without value is never a name
    size_t valueEnd = text.find(kPropSep, nameEnd + 1);
    if (text.substr(p, nameEnd - p) == name) {
      value = text.substr(nameEnd + 1, valueEnd == std::string_view::npos ? std::string_view::npos
                                                                          : valueEnd - nameEnd - 1);
      return true;
    }
    if (valueEnd == std::string_view::npos) return false;
    p = valueEnd + 1;
  }
}

}  // namespace propstr_detail

// No cache: a record's defaults ask a different name of a different text at each call, so a
// cache of the last text missed every time and copied the whole text for nothing; and a
// cache keyed on where the text lies would answer for a text freed and replaced there. The
// walk costs about what comparing a cached copy did.
std::string ParGet(std::string_view text, std::string_view name) {
  std::string_view value;
  ParFound = !name.empty() && propstr_detail::Find(text, name, value);
  return ParFound ? std::string(value) : std::string();
}

int32_t ParGetNum(std::string_view text, std::string_view name) {
  return RoundToInt32(ccLongOrZero(ccTextToNumber(ParGet(text, name))));
}

bool ParSet(std::string& text, std::string_view name, std::string_view value) {
  if (name.find(kPropSep) != std::string_view::npos || value.find(kPropSep) != std::string_view::npos) {
    std::string msg = "12ParSet error - chr(7) in string: ";
    msg.append(name).append(" ").append(value);
    ShowMessageBox(std::string_view(msg), kMbOk);
    return false;
  }
  // Walk the name positions; only a name followed by a value can be replaced.
  for (size_t p = 0; !text.empty();) {
    const size_t nameEnd = text.find(kPropSep, p);
    if (nameEnd == std::string::npos) break;
    const size_t valueEnd = text.find(kPropSep, nameEnd + 1);
    if (std::string_view(text).substr(p, nameEnd - p) == name) {
      const size_t len = valueEnd == std::string::npos ? std::string::npos : valueEnd - nameEnd - 1;
      text.replace(nameEnd + 1, len, value);
      return true;
    }
    if (valueEnd == std::string::npos) break;
    p = valueEnd + 1;
  }
  // The pair appended in one go, into room made once: texts are built pair by pair (a
  // record's values, an object's settings), and growing by each piece reallocated the text
  // again and again on the way.
  const size_t need = text.size() + (text.empty() ? 0 : 1) + name.size() + 1 + value.size();
  if (need > text.capacity()) text.reserve(std::max(need, std::max<size_t>(2 * text.capacity(), 64)));
  if (!text.empty()) text += kPropSep;
  text.append(name);
  text += kPropSep;
  text.append(value);
  return true;
}

bool ParSetNum(std::string& text, std::string_view name, double value) {
  return ParSet(text, name, NumberTextPoint(value));
}

void ParResetCache() { ParFound = false; }

}  // namespace qen
