// The spelling library is loaded on the first call of one of its functions (see lazy_hunspell.cpp);
// code calls them as usual, through <hunspell.h>. Only the calls the spelling checker makes are there.
#pragma once

namespace platform::hunspell {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::hunspell
