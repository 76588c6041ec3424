// The designer's editing model over the forms of the open database (no widgets): element
// limits and creation, the element clipboard, deleting elements, the form commands (new,
// clone, delete, move up and down), element icon keys and the picture and icon library.
// Forms are addressed by their index (0-based; the form lies in FormTable slot index + 1)
// and elements by their index in the form's list. While the designer works on a form its
// element list holds exactly elementCount entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen::designer {

constexpr int kMaxElementsOfKind = 10000;
constexpr int kMaxElementsOfForm = 32767;
constexpr int kMaxDesignerForms = 32;

UserForm* FormAt(int formIndex);
// Makes the form's element list exactly elementCount entries long (a list read from the
// file carries one spare slot).
void NormaliseElements(UserForm& form);
int CountElementsOfKind(const UserForm& form, int kind);
int FindElementIndex(const UserForm& form, int32_t elementId);

// Whether `adding` more elements of the kind fit the form: fewer than 10,000 of one kind
// and no more than 32,767 in all; otherwise false with the limit message unless silent.
bool CanAddElOfKind(int formIndex, int kind, bool silent, int adding = 1);

// The questions that creating some kinds asks; each empty answer (nullopt) abandons the
// creation. The defaults ask the user through the program's pickers.
struct CreationQuestions {
  std::function<std::optional<std::string>()> name;                       // the element's name
  std::function<std::optional<int32_t>(int32_t currentFormId)> targetForm;  // relation target form id
  std::function<std::optional<int32_t>(int32_t formId)> relationElement;    // a grid or record link of the form
  std::function<std::optional<int32_t>(int32_t formId)> fieldOfForm;        // an element of the target form
  std::function<std::optional<std::string>(const std::string& props)> gridColumns;  // the grid's sheet
  std::function<std::optional<std::string>()> picture;                    // library picture key
  std::function<std::optional<std::string>(int32_t formId)> action;       // action text
};
CreationQuestions& Questions();
CreationQuestions DefaultQuestions();

// Adds an element of the kind with its top-left corner at (x, y) (whole twips, not
// snapped) to the form, on the part with partId (0 on a form without parts). quiet skips
// every question and the default name. Returns the new element's index, -1 when refused
// or abandoned (the form's next element id has advanced all the same).
int CreateDesignEl(int formIndex, int16_t kind, double x, double y, bool quiet, int16_t subKind, int32_t partId);
// Moves an element that reaches past the form's right or bottom edge back in, as far as
// needed (never past the left or top edge); one larger than the form makes the form grow
// to hold it. Work mode shows the form at its size and would cut the element off. True
// when the element or the form changed.
bool KeepElementInsideForm(UserForm& form, FormElement& element);
// The element menu's add-label command: a label made quietly 1500 twips left of the
// element (at least at 0) at its top, named after it with ":"; its index or -1.
int AddLabelFor(int formIndex, int elementIndex, int32_t partId);
// The editor-bar key ("elma0" ...) as kind, sub-kind and whether questions are skipped;
// false for keys that create nothing.
struct ElementButton {
  int16_t kind = -1;
  int16_t subKind = -1;
  bool quiet = false;
};
bool ElementButtonOfKey(const std::string& key, ElementButton& out);

// The icon key that stands for an element in lists.
std::string GetElIconKey(const FormElement& element);

// Copies of the elements (by index, in list order).
std::vector<FormElement> CopyDesignEls(int formIndex, const std::vector<int>& elementIndexes);
// Adds copies of the clipboard's elements 200 twips right and down onto the part; a copied
// id already on the form is replaced by a fresh one. Stops at the first element over a
// limit. Returns the ids of the pasted elements.
std::vector<int32_t> PasteDesignEls(int formIndex, const std::vector<FormElement>& clipboard, int32_t partId);
// Deletes one element unless a rule forbids it (the form's only text field, an element a
// related-list button names) or the user declines (elements holding record values).
bool DeleteFormEl(int formIndex, int elementIndex);

// Form commands. Each returns the index of the form to show afterwards (-1: refused).
int CreateNewForm(const std::string& name);
int CloneForm(int formIndex);
int DeleteForm(int formIndex);
int MoveForm(int formIndex, int step);
// The forms still marked just created get their main field asked for.
void AskMainFieldForNewForms();

// The tab pages of a form (its parts), by position. Adding to a form without parts puts every
// element on the new part; deleting keeps at least one part, and its elements either go
// (deleteElements, with the checks of DeleteFormEl) or stay on every part. Moving swaps
// two parts (ids travel with them, so elements keep their parts).
int AddFormPart(int formIndex, const std::string& name);
bool DeleteFormPart(int formIndex, int part, bool deleteElements);
bool MoveFormPart(int formIndex, int part, int step);
bool RenameFormPart(int formIndex, int part, const std::string& name);
// A new id for an element typed by the user. Only a whole number above 0 that no other
// element of the form has is taken; the form's next element id never goes down, so ids
// under which records still keep values are not handed out again.
enum class IdChange { Changed, Unchanged, NotANumber, Taken, NoElement };
IdChange ChangeElementId(int formIndex, int elementIndex, const std::string& answer);
// What is wrong with an element's name for formulas: 0 nothing, 1 another element of the
// form has it (case-insensitive), 2 it holds "[", "]" or "|". Such names are kept.
int ElementNameProblem(const UserForm& form, int elementIndex, const std::string& name);

// Puts elements (by index) on one part (its position) or, with part -1, on every part;
// false, with nothing changed, when the part or an index does not exist.
bool PutElementsOnPart(int formIndex, const std::vector<int>& elementIndexes, int part);

}  // namespace qen::designer
