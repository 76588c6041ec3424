// Property strings: the open-ended named settings of every object, kept as one text
// name 0x07 value 0x07 name 0x07 value … with no separator at either end.
//
// Names compare exactly (case-sensitive) and only at name positions; a value that looks
// like a name is never taken for one. ParGet walks the text at each call (it keeps no copy
// of an earlier text). ParFound is program-wide, so only the user-interface thread may call
// these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qen {

constexpr char kPropSep = '\x07';

// True when the most recent ParGet found its name.
extern bool ParFound;

// The value stored under the name; "" when absent (ParFound false).
std::string ParGet(std::string_view text, std::string_view name);
// The value read with ccTextToNumber, 0 outside the 32-bit range, rounded half to even.
int32_t ParGetNum(std::string_view text, std::string_view name);
// Replaces the name's value or appends the pair. A name or value holding 0x07 is refused:
// the text stays as it is, a message box says so, and the result is false.
bool ParSet(std::string& text, std::string_view name, std::string_view value);
// Same as ParSet with the value written with NumberTextPoint.
bool ParSetNum(std::string& text, std::string_view name, double value);

// Sets ParFound false (tests).
void ParResetCache();

}  // namespace qen
