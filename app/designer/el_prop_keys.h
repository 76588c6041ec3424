// The element property keys the designer's property panel shows and writes: which kinds
// carry each key, how its stored text becomes the state of a panel control and back, and
// in which order the panel writes them. Reading a key into its control and writing the
// control back are exact inverses for every value in the key's own form; a value outside
// it is kept as it stood rather than replaced by a guess.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {
struct UserForm;
}

namespace qen::designer {

// How a key's text and its control's state convert.
enum class KeyForm : uint8_t {
  Text,      // a text box's text, exactly as typed
  Kept,      // the text a button or label keeps beside its caption (its "Tag")
  Groups,    // the group list a rules choice keeps (its "Groups")
  Position,  // a choice box's list position as decimal text
  Use,       // an action's use choice: like Position, and a stored -1 means "on"
  Tick,      // a check box, "1" ticked, "0" not
  InvTick,   // a check box ticked when the stored value is "0"
  ListText,  // lines separated by CR LF; an empty box is stored as "-"
  Limit,     // a number 1 ... 32767 read from a text box
  Number,    // a number read from the start of a text box, written back as decimal text
  IdText,    // a kept id: the number the value starts with, as decimal text
};

constexpr uint16_t kAllElementKinds = 0x1FFF;
constexpr uint16_t KindBit(int kind) { return static_cast<uint16_t>(1u << kind); }

struct ElPropKey {
  const char* key;
  uint16_t kinds;      // element kinds (bit per kind) that carry it
  int16_t doing;       // buttons only: the "doing" value it belongs to (-1 any)
  KeyForm form;
  const char* control;  // object name of the panel control
  // What an absent key means at run time, shown and stored as such (null: the empty text).
  const char* absent = nullptr;
};

// Every key the panel writes for elements, in the order it writes them.
const std::vector<ElPropKey>& ElementPropKeys();
// The form's own keys, in the order they are written.
const std::vector<ElPropKey>& FormPropKeys();
// The keys an element of the kind (with its "doing", for buttons) carries in the panel.
std::vector<ElPropKey> KeysOfKind(int kind, int doing);

// The control state a stored value gives (texts as the control shows them, positions and
// ticks as numbers) and the value a control state gives back.
int ChoiceOfValue(KeyForm form, const std::string& value);
std::string ValueOfChoice(KeyForm form, int choice);
std::string ValueOfText(KeyForm form, const std::string& text);
std::string TextOfValue(KeyForm form, const std::string& value);
// Whether the value is in the key's own form (reads back byte for byte).
bool IsCanonical(KeyForm form, const std::string& value, int choices);

// The list a combo gets when it is based on another: one block per line of the base's
// list, the line between "::" and two placeholder choices numbered through the list.
std::string BasedOnList(const std::string& baseList);
// Whether basing the element on the element with baseId would close a circle: following
// "base_on" from baseId leads back to the element.
bool BasedOnCycle(const UserForm& form, int elementIndex, int32_t baseId);

// Numbers the form's elements anew by position, labels, shapes and static images left
// out: mode 0 column by column
// (left, then top), 1 row by row (top, then left); equal places keep list order.
void AssignTabOrder(UserForm& form, int mode);
// Making the order consistent is the run-time forms' SettleTabOrder, one order for the
// designer's list and the Tab key.

}  // namespace qen::designer
