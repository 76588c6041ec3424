// The element property keys of the property panel and their conversions.
#include "app/designer/el_prop_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/core/property_string.h"
#include "app/engine/engine_types.h"
#include "app/core/conversions/number_text.h"

namespace qen::designer {

namespace {

// Ties each stored property key to the element kinds it applies to and to the way its value is
// shown, and converts between stored strings and what the panel's controls hold. KeysOfKind picks
// the rows for one kind; ChoiceOfValue and TextOfValue turn a stored string into a list position,
// tick or text, and ValueOfChoice and ValueOfText turn it back, each choosing its rule by the
// row's KeyForm. IsCanonical tells whether a stored string already has the form expected for its
// KeyForm. The remaining functions work on combo lists and on a form's elements: a starter list
// for a dependent combo, the check for circular dependence, and the tab order. The two key tables
// are the only lasting data and are constant.
constexpr uint16_t K(int kind) { return KindBit(kind); }

// A 16-bit whole number of a value as the panel reads numbers (0 when none).
int Int16Of(const std::string& value) {
  const double d = ccTextToNumber(value);
  // Out of range gives 0, not the nearest limit: "40000" becomes 0. Testing before rounding also
  // keeps lround within 16 bits.
  if (!std::isfinite(d) || d < -32768.0 || d > 32767.0) return 0;
  return static_cast<int>(std::lround(d));
}

// The whole number a text starts with (optional sign, digits), 0 when it starts with none.
long long LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Either sign is consumed, but only a minus is remembered. Digits must follow directly, so
  // "-12abc" gives -12 while "- 5" gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long n = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // Once n has 15 digits, further ones are read but dropped, so a long run of digits cannot
    // overflow.
    if (n < 100000000000000LL) n = n * 10 + (text[i] - '0');
  }
  return any ? (negative ? -n : n) : 0;
}

// Accepts a whole number only as std::to_string would write it, so equal numbers have equal
// strings: "7" passes; "", "07", "+7" and "-" do not.
bool IsDecimal(const std::string& v, bool allowSign) {
  if (v.empty()) return false;
  size_t i = 0;
  if (allowSign && v[0] == '-') i = 1;
  if (i >= v.size() || (v[i] == '0' && v.size() > i + 1)) return false;
  // The leading-zero test above lets "-0" through because its zero is the last character.
  if (v == "-0") return false;
  for (; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return v.size() <= 12;
}

}  // namespace

// A key name alone does not identify a row: "fstyle" is an inverted tick on a check box but a
// plain tick on a list, and "liststr", "rel_root" and "action" recur too. Look rows up together
// with the kind. Rows can also share a control, as "visible_i" and "visible_groups" do.
const std::vector<ElPropKey>& ElementPropKeys() {
  static const std::vector<ElPropKey> keys = {
      // Every kind, in the order they are written.
      {"tip", kAllElementKinds, -1, KeyForm::Text, "LText1(0)"},
      {"onchange", kAllElementKinds, -1, KeyForm::Kept, "ocButt(0)"},
      {"onchange_updateother", kAllElementKinds, -1, KeyForm::Tick, "evUpdateOtherCheck"},
      {"onchange_use", kAllElementKinds, -1, KeyForm::Use, "ocCombo(0)"},
      {"onevent1", kAllElementKinds, -1, KeyForm::Kept, "ocButt(1)"},
      {"onevent_use1", kAllElementKinds, -1, KeyForm::Use, "ocCombo(1)"},
      {"onevent2", kAllElementKinds, -1, KeyForm::Kept, "ocButt(2)"},
      {"onevent_use2", kAllElementKinds, -1, KeyForm::Use, "ocCombo(2)"},
      {"onevent3", kAllElementKinds, -1, KeyForm::Kept, "ocButt(3)"},
      {"onevent_use3", kAllElementKinds, -1, KeyForm::Use, "ocCombo(3)"},
      {"visible_i", kAllElementKinds, -1, KeyForm::Position, "evCombo(0)"},
      {"visible_rule", kAllElementKinds, -1, KeyForm::Kept, "evButt(0)"},
      {"visible_groups", kAllElementKinds, -1, KeyForm::Groups, "evCombo(0)"},
      {"edit_i", kAllElementKinds, -1, KeyForm::Position, "evCombo(1)"},
      {"edit_rule", kAllElementKinds, -1, KeyForm::Kept, "evButt(1)"},
      {"edit_groups", kAllElementKinds, -1, KeyForm::Groups, "evCombo(1)"},
      // By kind.
      {"imsize", K(kElPicture), -1, KeyForm::Position, "ICombo2", "1"},
      {"imjpeg", K(kElPicture), -1, KeyForm::Kept, "ImFButt(0)"},
      {"imresize", K(kElPicture), -1, KeyForm::Kept, "ILab2(0)"},
      {"imresizeto", K(kElPicture), -1, KeyForm::Kept, "ILab2(1)"},
      {"mlinetext", K(kElLabel), -1, KeyForm::Text, "LText1(1)"},
      {"tformat", K(kElText), -1, KeyForm::Text, "TFormatText"},
      {"matheldisable", K(kElText), -1, KeyForm::Tick, "MathElDisableCheck(0)"},
      {"initdatetime", K(kElText), -1, KeyForm::Tick, "MathElDisableCheck(1)"},
      {"rel_root", K(kElButton), 3, KeyForm::IdText, "BButt(0)"},
      {"rel_rectype", K(kElButton), 3, KeyForm::IdText, "BButt(1)"},
      {"rel_recfield", K(kElButton), 3, KeyForm::IdText, "BButt(2)"},
      {"rel2_rel", K(kElButton), 4, KeyForm::Kept, "BButt(1)"},
      {"rel2_field", K(kElButton), 4, KeyForm::Kept, "BButt(2)"},
      {"rec_uid", K(kElButton), 5, KeyForm::Number, "BText(0)"},
      {"liststr", K(kElCombo), -1, KeyForm::ListText, "CText1"},
      {"canedit", K(kElCombo), -1, KeyForm::Tick, "CCheck1"},
      {"combo_sort", K(kElCombo), -1, KeyForm::Position, "cSortCombo"},
      {"fstyle", K(kElCheck), -1, KeyForm::InvTick, "FCheck1"},
      {"boxalign", K(kElCheck), -1, KeyForm::Tick, "FCheck2"},
      {"tlimit", K(kElMultiLine), -1, KeyForm::Limit, "MText1", "32767"},
      {"tspellcheck", K(kElMultiLine), -1, KeyForm::Position, "MTextSpellCombo"},
      {"liststr", K(kElList), -1, KeyForm::ListText, "PText1"},
      {"fstyle", K(kElList), -1, KeyForm::Tick, "PCheck1"},
      {"ico", K(kElActionButton), -1, KeyForm::Kept, "RBButt2(0)"},
      {"hide_caption", K(kElActionButton), -1, KeyForm::Tick, "RBHideCaptionCheck"},
      {"action", K(kElActionButton), -1, KeyForm::Kept, "RBButt2(2)"},
      {"rel_root", K(kElRelatedGrid), -1, KeyForm::IdText, "BButt(4)"},
      {"link_id", K(kElRelatedGrid), -1, KeyForm::IdText, "RelSetLab"},
      {"rel_oneway", K(kElRelatedGrid), -1, KeyForm::Tick, "OneWayCheck"},
      {"action", K(kElActionText), -1, KeyForm::Kept, "RBButt2(3)"},
      {"gr_shape", K(kElShape), -1, KeyForm::Position, "GrCombo(0)", "4"},
      {"gr_borderwidth", K(kElShape), -1, KeyForm::Position, "GrCombo(1)"},
      {"gr_borderstyle", K(kElShape), -1, KeyForm::Position, "GrCombo(2)", "1"},
      {"stim_pic", K(kElImage), -1, KeyForm::Kept, "StImButt(0)"},
  };
  return keys;
}

// The kind mask is 0 here, so these rows would never match a mask test; KeysOfKind returns them
// whole for a negative kind.
const std::vector<ElPropKey>& FormPropKeys() {
  static const std::vector<ElPropKey> keys = {
      {"onsel_use", 0, -1, KeyForm::Use, "ocCombo(0)"},
      {"onsel", 0, -1, KeyForm::Kept, "ocButt(0)"},
      {"onconfirm_use", 0, -1, KeyForm::Use, "ocCombo(1)"},
      {"onconfirm", 0, -1, KeyForm::Kept, "ocButt(1)"},
  };
  return keys;
}

// Keeps the table's order. A row with doing -1 fits whatever the button does; others need an exact
// match, so a button with doing 4 gets "rel2_rel" and "rel2_field" but not "rec_uid", which needs
// 5.
std::vector<ElPropKey> KeysOfKind(int kind, int doing) {
  std::vector<ElPropKey> out;
  if (kind < 0) return FormPropKeys();
  if (kind > 12) return out;
  for (const ElPropKey& k : ElementPropKeys())
    if ((k.kinds & KindBit(kind)) && (k.doing < 0 || k.doing == doing)) out.push_back(k);
  return out;
}

int ChoiceOfValue(KeyForm form, const std::string& value) {
  switch (form) {
    case KeyForm::Use: {
      // An action stored as -1 runs at run time; the list shows it as "yes".
      const int n = Int16Of(value);
      return n == -1 ? 1 : n;
    }
    case KeyForm::Tick:
    case KeyForm::Position: return Int16Of(value);
    // The tick shows the opposite of the stored number: 0 is ticked, anything else is not.
    case KeyForm::InvTick: return Int16Of(value) == 0 ? 1 : 0;
    default: return 0;
  }
}

// The way back is not exact for Use: a stored -1 is shown as choice 1 and returns as "1".
std::string ValueOfChoice(KeyForm form, int choice) {
  if (form == KeyForm::InvTick) return std::to_string(1 - (choice != 0 ? 1 : 0));
  if (form == KeyForm::Tick) return choice != 0 ? "1" : "0";
  return std::to_string(choice);
}

std::string TextOfValue(KeyForm form, const std::string& value) {
  switch (form) {
    case KeyForm::IdText:
    // Only the number in front is shown: "12 abc" becomes "12", and text without one becomes "0".
    case KeyForm::Number: return std::to_string(LeadingNumber(value));
    default: return value;
  }
}

std::string ValueOfText(KeyForm form, const std::string& text) {
  switch (form) {
    case KeyForm::ListText: return text.empty() ? "-" : text;
    case KeyForm::Limit: {
      const double d = ccTextToNumber(text);
      // Rounding and clamping happen while the value is still a double, so a huge entry cannot
      // overflow the cast: "40000" gives 32767, "0" gives 1.
      const double c = std::isfinite(d) ? std::clamp(std::round(d), 1.0, 32767.0) : 1.0;
      return std::to_string(static_cast<int>(c));
    }
    case KeyForm::Number: return std::to_string(LeadingNumber(text));
    default: return text;
  }
}

bool IsCanonical(KeyForm form, const std::string& value, int choices) {
  switch (form) {
    case KeyForm::Position:
    case KeyForm::Use:
      // With 3 choices "2" passes, while "3", "02" and "-1" fail; the other forms ignore the
      // count.
      return IsDecimal(value, false) && std::atoi(value.c_str()) < choices;
    case KeyForm::Tick:
    case KeyForm::InvTick: return value == "0" || value == "1";
    case KeyForm::ListText: return !value.empty();
    case KeyForm::Limit: {
      if (!IsDecimal(value, false)) return false;
      const long long n = std::atoll(value.c_str());
      return n >= 1 && n <= 32767;
    }
    case KeyForm::Number:
    case KeyForm::IdText: return IsDecimal(value, true);
    default: return value.find(kPropSep) == std::string::npos;
  }
}

std::string BasedOnList(const std::string& baseList) {
  std::string out;
  if (baseList.empty()) return out;
  size_t start = 0;
  int i = 0;
  for (;;) {
    const size_t end = baseList.find("\r\n", start);
    const std::string line = baseList.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Each base line becomes a heading with two numbered entries: "A" and "B" give ::A:: with Sub1
    // and Sub2, then ::B:: with Sub3 and Sub4.
    out += "::" + line + "::\r\nSub" + std::to_string(2 * i + 1) + "\r\nSub" + std::to_string(2 * i + 2) + "\r\n";
    ++i;
    // Tested after the append, so the last line counts without a closing break; a trailing break
    // adds one empty heading.
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

// Follows "base_on" upwards from the proposed base. If 9 is based on 7, proposing 9 as the base of
// 7 goes 9, 7 and returns true.
bool BasedOnCycle(const UserForm& form, int elementIndex, int32_t baseId) {
  if (elementIndex < 0 || elementIndex >= static_cast<int>(form.elements.size())) return false;
  const int32_t self = form.elements[static_cast<size_t>(elementIndex)].id;
  std::set<int32_t> seen;
  // The set of visited ids ends the walk when the stored chain loops without passing through this
  // element.
  for (int32_t cur = baseId; cur > 0 && seen.insert(cur).second;) {
    if (cur == self) return true;
    const auto it = std::find_if(form.elements.begin(), form.elements.end(),
                                 [cur](const FormElement& e) { return e.id == cur; });
    if (it == form.elements.end() || it->kind != kElCombo) return false;
    cur = ParGetNum(it->props, "base_on");
  }
  return false;
}

void AssignTabOrder(UserForm& form, int mode) {
  // Shapes and static images never take the focus: a place given to one of them would
  // later go to whichever element comes first in the list, wherever it stands.
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(form.elements.size()); ++i) {
    const int16_t kind = form.elements[static_cast<size_t>(i)].kind;
    if (kind != kElLabel && kind != kElShape && kind != kElImage) order.push_back(i);
  }
  auto key = [&form, mode](int i) {
    const FormElement& el = form.elements[static_cast<size_t>(i)];
    // Mode 0 orders by left, any other by top. The other coordinate weighs a thousandth: left 100,
    // top 2500 gives 102500 and follows left 102, top 0 with 102000. The product is 64-bit, since
    // large coordinates would overflow 32.
    return mode == 0 ? static_cast<long long>(el.left) * 1000 + el.top : static_cast<long long>(el.top) * 1000 + el.left;
  };
  // Stability leaves elements with equal keys in list order.
  std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
  // Places run from 0 without gaps over the whole form, whatever part an element lies on; skipped
  // kinds keep their properties untouched.
  for (size_t place = 0; place < order.size(); ++place)
    ParSet(form.elements[static_cast<size_t>(order[place])].props, "tabo", std::to_string(place));
}

}  // namespace qen::designer
