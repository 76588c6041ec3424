// The pickers built on the list picker: one object of the open database (a query, timer,
// form, table sheet, layout template or one of its elements, text-output template, a
// record of a given set), an entry of a short text list, users and groups, and the text
// mode of the list picker. Each gives its current value back when the user cancels or
// there is nothing to choose; ListPickerCancel() tells a cancel apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/entry_pickers.h"

namespace qen {

struct LayoutArea;

std::string AskTextInPicker(const std::string& text, const std::string& prompt);
int32_t PickQuery(int32_t currentId, const std::string& caption, const std::string& label, int32_t formId);
std::string PickCodedItem(const std::string& list, const std::string& current, const std::string& caption,
                          const std::string& label);
std::string PickRecordFromList(int32_t count, const std::vector<int32_t>& ids, const std::string& caption, bool one);
std::string PickTextTemplate(const std::string& currentRef, const std::string& caption, const std::string& label,
                             bool message);
// A value of a text-output style entry (first section, at most 11 values): its index.
int16_t PickTextOutStyle(int16_t styleIndex, int32_t currentValue, const std::string& caption);
// The file set page of the options dialog on a file list: the edited list, or the list
// given when cancelled.
std::string EditFileList(const std::string& fileList);
int32_t PickLayoutTemplate(int32_t currentId, const std::string& caption, const std::string& label);
std::string PickFromList(const std::string& list, const std::string& current, const std::string& caption,
                         const std::string& label, bool asIndex);
int32_t PickForm(int32_t currentId, const std::string& caption, const std::string& label);
int32_t PickTableSheet(int32_t formId, const std::string& caption, const std::string& label, bool quiet);
int32_t PickAreaElement(int32_t currentId, const LayoutArea& area, const std::string& caption, bool dataOnly);
// The sort dialog of the table sheets for a sort text (form id -1: the form now shown);
// gInputCancel "1" when the user left without sorting.
std::string PickSortOrder(const std::string& sortText, int32_t formId);

int32_t PickUser(int32_t currentUserId);
std::string PickGroups(const std::string& currentGroups);
// The access page of the options dialog for an object's property string; an owner entry
// "!o" = "1" is added first when there is none. True when confirmed.
bool EditAccessRights(std::string& props, const std::string& name, const std::string& title);

}  // namespace qen
