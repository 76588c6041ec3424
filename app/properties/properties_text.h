// Texts of the open database are bytes in the current code page; the windows show QString.
#pragma once

#include <QString>

#include <string>

#include "platform/codepage/codepage.h"

namespace qen::properties_text {

inline QString Q(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
inline std::string B(const QString& text) { return platform::codepage::Current().FromQString(text); }

}  // namespace qen::properties_text
