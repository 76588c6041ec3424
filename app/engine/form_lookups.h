// Read-only lookups over the forms of the open database: forms and elements by id,
// elements and the controls that show them, parts, element formulas, form signatures.
// A form index is the 0-based position of a form (its form lies in FormTable slot
// index + 1); an index outside the forms finds nothing.
#pragma once

#include <cstdint>
#include <string>

#include "app/engine/engine_types.h"

namespace qen::runforms {

int32_t frFindForm(int32_t formId);
// The id of the form the shown folder works with: the form of the record shown when it
// lies in the folder, else the form of the folder's table sheet; 0 when neither names a
// form (a folder with no record, shown through a sheet of every form).
int32_t ShownFolderFormId();
int16_t frFindEl(int32_t elementId, const UserForm& form);
// A copy of the element; a label with id 0 and nothing else when absent.
FormElement frGetEl(const UserForm& form, int32_t elementId);
// "???" when the form or the element is missing.
std::string frGetElName(int32_t elementId, int32_t formId);
// Kind and control index of the element; both -1 when absent.
void frGetElKindPos(int32_t elementId, const UserForm& form, int16_t& kind, int16_t& controlIndex);
int16_t frCountElsOfKind(int32_t formIndex, int16_t kind);
// Element index of the control (0 when none), control index of the element (0 when it
// is not of the kind).
int16_t frGetElByCtl(int32_t formIndex, int16_t kind, int16_t controlIndex);
int16_t frGetCtlByEl(int32_t formIndex, int16_t kind, int16_t elementIndex);
// Index of the part in the form's part list; 0 when absent.
int16_t frFindFormPart(int32_t formIndex, int32_t partId);
std::string frGetElFormula(const UserForm& form, int32_t elementId);
void frSetElFormula(UserForm& form, int32_t elementId, const std::string& text);
// "*" id kind name index for every element, e.g. "*122Name0*131Note1".
std::string frGetFormSignature(const UserForm& form);
// Line n (from 0) of a text whose lines end with CR LF; empty when there is none.
std::string frGetTextLine(const std::string& text, int32_t n);

}  // namespace qen::runforms
