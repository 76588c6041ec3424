/*
 * Tests a folder name in its converted bytes, the form the caller receives.
 */
#include "app/engine/folder_names.h"

#include <QString>
#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "platform/codepage/codepage.h"

namespace qen {

bool HasSeparatorCharacter(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char ch) {
    // Without the cast, a signed char 0xE9 would compare as -23 and be refused.
    const auto u = static_cast<unsigned char>(ch);
    return u < 32 || u == 127;
  });
}

std::optional<std::string> UsableFolderName(const QString& typed) {
  // A tab at either end is trimmed away; one inside refuses the name.
  std::string name = platform::codepage::B(typed.trimmed());
  if (name.empty() || HasSeparatorCharacter(name)) {
    ShowMessageBox(name.empty() ? txtGetBytes(2675, 0) : txtGetBytes(2675, 2), kMbWarning);
    return std::nullopt;
  }
  return name;
}

}  // namespace qen
