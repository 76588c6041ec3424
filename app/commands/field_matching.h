// Field matching between two forms: before a command carries record values from one form
// (the source) into another (the target), the user decides which target field takes
// each source field, in the list picker's mode "formtoform". The outcome stays in the
// match state until the next matching; the caller tests ListPickerCancel() first.
#pragma once

#include <cstdint>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

struct FieldMatchState {
  UserForm source;
  UserForm target;
  // By position in the source form's element list: the id of the matched target
  // element, 0 for none. Sized to the source form's elements, however many.
  std::vector<int32_t> table;
  bool sameForm = false;
};
FieldMatchState& FieldMatch();

// With sameForm every source field starts matched to the element at its own position of
// the target form; otherwise every field starts unmatched.
void PickFormToFormFields(const UserForm& source, const UserForm& target, bool sameForm);

}  // namespace qen
