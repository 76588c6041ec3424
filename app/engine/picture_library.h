// The open database's picture library: pictures stored as BMP file elements under a
// name and a key, at most kMaxLibraryPictures of them.
#pragma once

#include <string>

namespace qen {

inline constexpr int kMaxLibraryPictures = 256;

// Stores the picture file (any format Qt reads, converted to BMP) and appends it to the
// library. An empty key becomes a generated one ending in "pp"; an empty name "Pic " and
// the count before the add. A full library is said with a message; a disk that may not
// grow says so itself; a file that is no readable picture adds nothing, silently.
// True when the picture was added.
bool AddLibraryPicture(const std::string& file, const std::string& key, const std::string& name);

// Opening: a database whose picture library is empty gets the program's default picture
// "simple.jpg" of the installation folder Quenmain/.
void AddDefaultPictureIfEmpty();

}  // namespace qen
