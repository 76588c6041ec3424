/*
 * Sizes the parallel arrays of a pick, checks how many entries are usable and passes them to the
 * host's window. The cancel mark is one string shared by all picks, so a caller has to read it
 * before another pick can overwrite it.
 */
#include "app/commands/pick_lists.h"

#include <algorithm>
#include <cstdio>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"

namespace qen {

namespace pick_lists_detail {

std::string cancelMark;

}  // namespace pick_lists_detail

const std::string& ListPickerCancel() { return pick_lists_detail::cancelMark; }
void SetListPickerCancel(const std::string& mark) { pick_lists_detail::cancelMark = mark; }

void PickListResize(PickList& list, int32_t count, bool keep) {
  const size_t n = static_cast<size_t>(std::max<int32_t>(count, 0)) + 1;
  for (auto* v : {&list.texts, &list.keys, &list.icons}) {
    if (!keep) v->clear();
    v->resize(n);
  }
}

std::string PickOrderKey(int32_t index) {
  char buffer[16];
  // The zero padding makes text order equal number order: index 0 gives "0000020000" and index 12
  // gives "0000020012".
  std::snprintf(buffer, sizeof buffer, "%010d", index + 20000);
  return buffer;
}

std::string KeysToIdList(const std::string& keys) {
  std::string text = keys;
  ReplaceText(text, "ffff", "", false);
  ReplaceText(text, "\r\n", " ", false);
  return text;
}

std::string RunPickList(PickList& list, int32_t count, bool several, const std::string& currentKey,
                        const std::string& caption, const std::string& label) {
  // The count is cut to the shortest array, so a wrong count never reads past an end.
  const size_t n = std::min(static_cast<size_t>(std::max<int32_t>(count, 0)),
                            std::min({list.texts.size(), list.keys.size(), list.icons.size()}));
  if (n == 0) {
    // An empty list leaves the cancel mark as the previous pick set it, so callers test for an
    // empty list themselves.
    ShowMessageBox(FillPlaceholder(txtGetBytes(513, 0), caption), kMbWarning);
    return currentKey;
  }
  if (!CHosts().runPickList) {
    NoWindowFor("The list picker");
    SetListPickerCancel("1");
    return currentKey;
  }
  return CHosts().runPickList(list, n, several, currentKey, caption, label);
}

}  // namespace qen
