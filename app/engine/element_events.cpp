/*
 * Runs the action texts kept in a form element's property string when its value changes or a
 * numbered event reaches it. Both paths find the element by id, test its switch and hand the
 * action to the host with the record and window. After a change, elements based on a combo box are
 * shown again, once the action has run.
 */
#include "app/engine/element_events.h"

#include <cstdlib>
#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"

namespace qen {

namespace element_events_detail {

// The literal is split because A and C are hex digits and would otherwise join the \x08 escape.
bool IsActionText(const std::string& text) { return text.size() >= 6 && text.compare(0, 4, "\x08" "ACT") == 0; }

void RunFor(const std::string& action, DbRecord& record, void* window) {
  if (Hosts().runActionFor) Hosts().runActionFor(action, record, window);
}

}  // namespace element_events_detail

void RunElementOnChange(void* window, DbRecord& record, int32_t elementId) {
  using element_events_detail::IsActionText;
  const UserForm* form = FindUserForm(record.formId);
  if (form == nullptr) return;
  const FormElement* element = FindFormElement(*form, elementId);
  if (element == nullptr) return;
  const std::string props = element->props;
  if (ParGetNum(props, "onchange_use") == 1) {
    const std::string action = ParGet(props, "onchange");
    if (IsActionText(action)) element_events_detail::RunFor(action, record, window);
  }
  // Lists that depend on a combo box follow its new value, on the window showing it.
  if (element->kind != kElCombo || !Hosts().formWindowRecordId || Hosts().formWindowRecordId(window) != record.id)
    return;
  const UserForm* again = FindUserForm(record.formId);  // the action may have changed the forms
  if (again == nullptr) return;
  for (const FormElement& other : again->elements) {
    // Dependents name their combo box by id in base_on.
    if (ParGetNum(other.props, "base_on") == elementId && Hosts().showElementValue)
      Hosts().showElementValue(window, record, other.id);
  }
}

bool RunElementOnEvent(void* window, DbRecord& record, int32_t elementId, int eventNumber) {
  Engine& e = Eng();
  const int32_t formIndex = Hosts().formWindowFormIndex ? Hosts().formWindowFormIndex(window) : e.FindFormIndex(record.formId);
  if (formIndex < 0 || formIndex >= e.HeadData.formCount) return false;
  // The index counts from 0 but the table's forms from slot 1: index 0 reads slot 1.
  const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  const FormElement* element = FindFormElement(form, elementId);
  if (element == nullptr) return false;
  const std::string n = std::to_string(eventNumber);
  // Both 1 and -1 switch the event on; a missing element or other value returns false.
  if (std::abs(ParGetNum(element->props, "onevent_use" + n)) != 1) return false;
  const std::string action = ParGet(element->props, "onevent" + n);
  if (element_events_detail::IsActionText(action)) element_events_detail::RunFor(action, record, window);
  // True means the event is switched on, even when its text is no action and nothing ran.
  return true;
}

}  // namespace qen
