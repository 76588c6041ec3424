// Small file, reference and text questions the rest of the program asks the engine.
// No state of their own.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qen {

struct FormElement;
struct UserForm;

// The path as the file system names it from its root: a path kept relative would name
// another file once the program's working folder changed (as it does at close).
std::string AbsolutePath(const std::string& path);
// A message of the database's code page with a path (the file system's UTF-8) in its "[*]":
// each part read as what it is, so that a name like "Pension Müller.qen" shows as named.
QString FillPathPlaceholder(std::string_view text, const std::string& path);
bool neFileExists(const std::string& path);
bool neFolderExists(const std::string& path);
// The file exists and opens as asked; otherwise false, with language text 509 (sub 0
// missing, sub 1 open error) unless quiet.
bool neCheckFile(const std::string& path, bool quiet, bool testInput, bool testByteAccess);
// The file looks like plain text: 2 .. 100,000 bytes; of the first 10,000 at most 0.5 %
// control bytes; a blank or a line break, unless it is shorter than 101 bytes.
bool neIsTextFile(const std::string& path);
// The file's lines joined with CR LF; empty lines at the start are dropped.
std::string neReadTextFile(const std::string& path);
bool neElementHoldsValue(const FormElement& element, bool strict);
// The elements of the form, in list order: its element list keeps a spare slot past them,
// an element of no name and id 0 that no loop over the form's fields may meet.
std::span<const FormElement> ElementsInUse(const UserForm& form);
std::span<FormElement> ElementsInUse(UserForm& form);
// The id of the form's first value-holding element of that name (GetFieldIdByName: letter
// case aside, "[name]" or "|name|" as formulas write it); a label or button of the same
// name beside it never answers. −1 when there is none.
int32_t neFieldIdByName(const UserForm& form, std::string_view name);
std::string neMakeFormItemRef(int32_t formId, int32_t itemId);
bool neTextIsTrue(const std::string& text);
// The stored-file id that follows "*fileid:" in an old attachment reference (anything from
// "*modified:" on is ignored); 0 when there is none.
int32_t GetLegacyAttachmentFileId(const std::string& value);
// Writes "<form id>;<field id>" (+ "z" when descending) under the key when it has no value.
// descending: "1", "True" or "-1" count as set.
void neSetSortPropIfEmpty(std::string& props, const std::string& key, int32_t formId, int32_t fieldId,
                          const std::string& descending);
void neSetSortPropIfEmpty(std::string& props, const std::string& key, int32_t formId, int32_t fieldId,
                          bool descending);

}  // namespace qen
