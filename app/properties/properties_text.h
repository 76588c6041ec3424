// Texts of the open database are bytes in the current code page; the windows show QString.
#pragma once

#include <QString>

#include <string>

#include "platform/codepage/codepage.h"

namespace qen::properties_text {

using platform::codepage::Q;
using platform::codepage::B;

}  // namespace qen::properties_text
