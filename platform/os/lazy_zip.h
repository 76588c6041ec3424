// The zip library is loaded on the first call of one of its functions (see lazy_zip.cpp);
// code calls them as usual, through <zip.h>. Only the calls that read an archive are there.
#pragma once

namespace platform::zip {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::zip
