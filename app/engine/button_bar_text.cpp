/*
 * Turns a user button bar into one text and back. Writing puts down the version, the button count
 * and then seven fields per button, each followed by Chr(5). Reading splits at that character and
 * takes six fields per button for version 1, which carries no props. Numbers read from the text
 * become 0 when they do not fit 16 bits, and the count is cut to the buttons really present. The
 * shown flag is not part of the text.
 */
#include "app/engine/button_bar_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace button_bar_text_detail {

constexpr char kSep = 5;

// The range is tested before rounding, so the later casts to int16_t lose nothing: "70000" gives
// 0.
int Whole(const std::string& text) {
  const double v = ccTextToNumber(text);
  if (!std::isfinite(v) || v > 32767 || v < -32768) return 0;
  return static_cast<int>(std::nearbyint(v));  // halves to the even neighbour
}

// A final separator adds no empty field, but two in a row do: "a", Chr(5), Chr(5) gives "a" and
// "".
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(kSep, at);
    if (end == std::string::npos) {
      fields.push_back(text.substr(at));
      break;
    }
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

BarButton DefaultButton() {
  UserButton b;
  Eng().neInitDefaultUserButton(b);
  BarButton out;
  out.caption = b.caption;
  out.action = b.action;
  return out;
}

}  // namespace button_bar_text_detail

std::string SerializeButtonBar(const UserButtonBar& bar) {
  using namespace button_bar_text_detail;
  const int count = std::clamp<int>(bar.count, 0, kBarSlots);
  std::string out = "2";
  out += kSep;
  out += std::to_string(count);
  out += kSep;
  for (int i = 0; i < count; ++i) {
    const BarButton& b = bar.buttons[static_cast<size_t>(i)];
    // Action and props go as Base64, so a Chr(5) inside them cannot end their field early.
    for (const std::string& field : {Base64Encode(b.action), b.caption, std::to_string(b.hotKey), b.iconKey, b.tip,
                                     std::to_string(b.type), Base64Encode(b.props)}) {
      out += field;
      out += kSep;
    }
  }
  return out;
}

UserButtonBar ParseButtonBar(const std::string& text) {
  using namespace button_bar_text_detail;
  UserButtonBar bar;
  if (text.empty()) {
    bar.count = 1;
    bar.buttons[0] = DefaultButton();
    return bar;
  }
  const std::vector<std::string> f = Fields(text);
  if (f.size() < 2) return bar;
  const int version = Whole(f[0]);
  if (version != 1 && version != 2) return bar;
  const int width = version == 1 ? 6 : 7;
  // Only the slots the text really holds, and never more than the bar has.
  const int present = static_cast<int>((f.size() - 2) / static_cast<size_t>(width));
  // Sixteen fields of version 2 hold (16 - 2) / 7 = 2 buttons, so a stated count of 5 becomes 2.
  const int count = std::clamp(Whole(f[1]), 0, std::min(present, kBarSlots));
  for (int i = 0; i < count; ++i) {
    const size_t b = 2 + static_cast<size_t>(width) * static_cast<size_t>(i);
    BarButton& button = bar.buttons[static_cast<size_t>(i)];
    button.action = Base64Decode(f[b]);
    button.caption = f[b + 1];
    button.hotKey = static_cast<int16_t>(Whole(f[b + 2]));
    button.iconKey = f[b + 3];
    button.tip = f[b + 4];
    button.type = static_cast<int16_t>(Whole(f[b + 5]));
    if (version == 2) button.props = Base64Decode(f[b + 6]);
  }
  bar.count = static_cast<int16_t>(count);
  return bar;
}

}  // namespace qen
