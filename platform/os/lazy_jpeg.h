// The JPEG library is loaded on the first call of one of its functions (see lazy_jpeg.cpp);
// code calls them as usual, through <jpeglib.h>. Only the calls that write a file are there.
#pragma once

namespace platform::jpeg {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::jpeg
