// Fuzz target of the core services' readers of outside bytes. The first byte picks the
// reader; the rest is its input.
//   0 language text file   1 tips file   2 options.ini   3 property string
//   4 Base64 decode         5 number reading and writing   6 wildcard mask and text
//   7 id list               8 date, time and sort-key texts
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/sort_keys.h"
#include "app/core/text_lookup.h"
#include "app/core/wildcard.h"
#include "app/core/conversions/number_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void PropertyStrings(std::string_view in) {
  std::string text(in);
  // Every name position read must be found again after setting it to what was read.
  std::string copy = text;
  size_t p = 0;
  int steps = 0;
  while (p < text.size() && steps++ < 64) {
    size_t sep = text.find(qen::kPropSep, p);
    if (sep == std::string::npos) break;
    std::string name = text.substr(p, sep - p);
    std::string value = qen::ParGet(text, name);
    if (!name.empty() && qen::ParFound) {
      qen::ParSet(copy, name, value);
      Check(qen::ParGet(copy, name) == value);
    }
    size_t next = text.find(qen::kPropSep, sep + 1);
    if (next == std::string::npos) break;
    p = next + 1;
  }
  qen::ParGetNum(text, "x");
  // A text with an odd number of parts is not repaired: what is appended lands at a value
  // position. Otherwise an appended or replaced pair must read back.
  const bool pairs = text.empty() || std::count(text.begin(), text.end(), qen::kPropSep) % 2 == 1;
  qen::ParSet(copy, "fuzz", "value");
  if (pairs) Check(qen::ParGet(copy, "fuzz") == "value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0: {
      qen::TextTable table;
      table.LoadBytes(in, data[0] & 0x10);
      for (int id : {-4000, -1, 0, 1, 12, 4000}) table.Get(id, 3);
      break;
    }
    case 1: {
      qen::TipTable tips;
      tips.LoadBytes(in);
      Check(tips.Tips.size() <= qen::TipTable::kMaxEntries && tips.StatusHints.size() <= qen::TipTable::kMaxEntries);
      break;
    }
    case 2: {
      qen::ProgramSettings s;
      qen::ParseOptions(in, s);
      // What was read writes back into a file that reads back the same.
      qen::ProgramSettings back;
      Check(qen::ParseOptions(qen::FormatOptions(s), back) == qen::kOptionsLineCount);
      Check(qen::FormatOptions(back) == qen::FormatOptions(s));
      break;
    }
    case 3: PropertyStrings(in); break;
    case 4: {
      std::string decoded = qen::Base64Decode(in);
      if (decoded.size() >= 4) Check(qen::Base64Decode(qen::Base64Encode(decoded)) == decoded);
      break;
    }
    case 5: {
      double v = qen::ccTextToNumber(in);
      std::string t = qen::NumberText(v);
      double back = qen::ccTextToNumber(t);
      // Beyond 1e300 the 15-digit text may round past the largest double.
      if (v < 1e300 && v > -1e300) Check(back == v || ((back - v) / v < 1e-14 && (v - back) / v < 1e-14));
      qen::ccIsNumberText(in, data[0] & 0x10);
      qen::ccIsNumberTextShort(in);
      break;
    }
    case 6: {
      size_t cut = in.find('\0');
      std::string_view mask = in.substr(0, cut);
      std::string_view text = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
      if (text.size() > 2000) text = text.substr(0, 2000);
      qen::MatchWildcard(text, mask);
      break;
    }
    case 7: {
      std::vector<int32_t> ids;
      try {
        qen::IdListSplit(in, ids);
      } catch (const qen::OverflowError&) {
      }
      std::string list(in);
      qen::IdListAdd(list, 7);
      Check(qen::IdListHas(list, 7));
      qen::IdListRemove(list, 7);
      break;
    }
    case 8: {
      std::string out;
      qen::NormalizeDateText(in, out);
      qen::NormalizeTimeText(in, out);
      for (int kind = 0; kind < 4; ++kind) qen::MakeSortKey(in, kind);
      break;
    }
  }
  return 0;
}
