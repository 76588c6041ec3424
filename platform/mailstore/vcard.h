// A reader of vCard files (versions 2.1, 3 and 4) for the address book: only what the mail
// store needs of a card, its name, addresses, kind, members and id. Lines may be folded
// (a line break followed by a blank or a tab continues the line); values are unescaped
// ("\n", "\,", "\;", "\\"); property names and parameters are matched without regard to
// case, and a group prefix ("item1.EMAIL") is dropped. Values are UTF-8, as the files hold
// them; a value marked quoted-printable (vCard 2.1) is decoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::mailstore {

struct VCard {
  std::string uid;
  std::string fn;     // FN, or the parts of N when there is no FN
  std::string kind;   // lower case: "individual" (also when missing), "group", ...
  std::vector<std::string> emails;   // in file order, a PREF=1 address first
  std::vector<std::string> members;  // MEMBER values as written: "mailto:...", "urn:uuid:..."
};

// The cards between BEGIN:VCARD and END:VCARD in `bytes`, in file order. Damaged input never
// throws: a card without its END line ends at the end of the input, lines outside a card are
// passed over, and `problem` (when given) says what was wrong with the first damage found.
// Inputs past the size limit give no cards.
std::vector<VCard> ReadVCards(std::string_view bytes, std::string* problem = nullptr);

inline constexpr size_t kMaxVCardFileSize = 16u << 20;

}  // namespace platform::mailstore
