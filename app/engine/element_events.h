// Change and event actions of form elements: the form windows call RunElementOnChange
// after a value changed and RunElementOnEvent before their own default work for a click
// (1), right click (2) or double click (3); true from RunElementOnEvent means the element
// handles the event itself. The actions run through the action runner's host entry.
#pragma once

#include <cstdint>

namespace qen {

struct DbRecord;

void RunElementOnChange(void* window, DbRecord& record, int32_t elementId);
bool RunElementOnEvent(void* window, DbRecord& record, int32_t elementId, int eventNumber);

}  // namespace qen
