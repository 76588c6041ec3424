// The transfer library (libcurl) is loaded on the first call of one of its functions (see
// lazy_curl.cpp); code calls them as usual, through <curl/curl.h>.
#pragma once

namespace platform::curl {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::curl
