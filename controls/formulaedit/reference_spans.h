// The bracketed references of a formula text: "[" name, optionally "^" and a format,
// "]". Only an innermost pair counts: an opening bracket whose first closing bracket
// comes before any other opening bracket. An opening bracket that is never closed, and
// a closing bracket without an opening one, belong to no reference.
#pragma once

#include <QStringView>

#include <utility>
#include <vector>

namespace qen::quillet {

struct ReferenceSpan {
  int open = 0;    // position of "["
  int caret = -1;  // position of the first "^" inside, -1 when none
  int close = 0;   // position of "]"
};

// The references lying wholly within [from, to) of the text (to -1: the end).
std::vector<ReferenceSpan> findReferences(QStringView text, int from = 0, int to = -1);

// The stretch [first, last) whose colouring a change of the text may have altered: the
// changed characters [changeStart, changeEnd) widened to the reference that now holds,
// or before the change held, either end of them. Outside it every reference is unchanged.
std::pair<int, int> affectedRange(QStringView text, int changeStart, int changeEnd);

}  // namespace qen::quillet
