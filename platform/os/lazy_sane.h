// The scanner library (SANE) is loaded on the first call of one of its functions (see
// lazy_sane.cpp); code calls them as usual, through <sane/sane.h>.
#pragma once

namespace platform::sane {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::sane
