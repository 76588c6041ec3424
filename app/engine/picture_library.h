// The open database's picture and icon libraries: pictures stored as BMP file elements
// under a name and a key, at most kMaxLibraryPictures of them; icons as small BMP pictures
// under their name.
#pragma once

#include <string>

namespace qen {

inline constexpr int kMaxLibraryPictures = 256;

// Stores the picture file (any format Qt reads, converted to BMP) and appends it to the
// library. An empty key becomes DefaultPictureKey(); an empty name "Pic " and
// the count before the add. A full library is said with a message; a disk that may not
// grow says so itself; a file that is no readable picture adds nothing, silently.
// True when the picture was added.
bool AddLibraryPicture(const std::string& file, const std::string& key, const std::string& name);

// Makes the picture file a 16 by 16 icon on magenta, which icon lists show as clear (the
// picture drawn unscaled at the top-left, so a larger one is cut to that square), and
// stores it in the icon library
// under the name (a name shorter than 2 characters gets a key of its own). The new icon's
// key; empty when the file is no readable picture or the store refused the icon (a full
// library, which the store says). Nothing checked beforehand, no message of its own.
std::string StoreIconPicture(const std::string& file, const std::string& name);

// The user's road into the icon library: the disk is checked first (empty key when it
// may not grow, said by the check); a file that cannot be made into an icon is said and
// gives "<ico>noico"; otherwise as StoreIconPicture, and the icon is made ready for the
// program's icon lists.
std::string AddLibraryIcon(const std::string& file, const std::string& name);

// A key no picture of the library has: "pp0", the seconds since midnight and a random
// number below 1000, both as single-precision numbers ("pp045296.13517.8213").
std::string DefaultPictureKey();

// Opening: a database whose picture library is empty gets the program's default picture
// "simple.jpg" of the installation folder Quenmain/.
void AddDefaultPictureIfEmpty();
// True when the opening would add that picture (the library is empty and the file is there).
bool DefaultPictureWanted();

}  // namespace qen
