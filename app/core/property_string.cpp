// Property strings.
#include "app/core/property_string.h"

#include <vector>

#include "app/core/messages.h"
#include "app/core/text_helpers.h"

namespace qen {

bool ParFound = false;

namespace propstr_detail {

struct Cache {
  bool valid = false;
  std::string text, name, value;
  bool found = false;
};
Cache g_cache;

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

std::string ParGet(std::string_view text, std::string_view name) {
  ParFound = false;
  if (propstr_detail::g_cache.valid && propstr_detail::g_cache.text == text && propstr_detail::g_cache.name == name) {
    ParFound = propstr_detail::g_cache.found;
    return propstr_detail::g_cache.value;
  }
  std::string_view value;
  bool found = !name.empty() && propstr_detail::Find(text, name, value);
  propstr_detail::g_cache.valid = true;
  propstr_detail::g_cache.text.assign(text);
  propstr_detail::g_cache.name.assign(name);
  propstr_detail::g_cache.value.assign(found ? value : std::string_view());
  propstr_detail::g_cache.found = found;
  ParFound = found;
  return propstr_detail::g_cache.value;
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
  if (text.empty()) {
    text.assign(name).append(1, kPropSep).append(value);
    return true;
  }
  // Walk the name positions; only a name followed by a value can be replaced.
  size_t p = 0;
  for (;;) {
    size_t nameEnd = text.find(kPropSep, p);
    if (nameEnd == std::string::npos) break;
    size_t valueEnd = text.find(kPropSep, nameEnd + 1);
    if (std::string_view(text).substr(p, nameEnd - p) == name) {
      size_t len = valueEnd == std::string::npos ? std::string::npos : valueEnd - nameEnd - 1;
      text.replace(nameEnd + 1, len, value);
      return true;
    }
    if (valueEnd == std::string::npos) break;
    p = valueEnd + 1;
  }
  text.append(1, kPropSep).append(name).append(1, kPropSep).append(value);
  return true;
}

bool ParSetNum(std::string& text, std::string_view name, double value) {
  return ParSet(text, name, NumberTextPoint(value));
}

void ParResetCache() {
  propstr_detail::g_cache = propstr_detail::Cache{};
  ParFound = false;
}

}  // namespace qen
