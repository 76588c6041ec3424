// Paths held as database texts.
//
// A script's parameter or a variable's value is a text of the database's code page; the
// file system names its files in its own letters (UTF-8). A path crosses between the two
// here, and only here.
#pragma once

#include <string>
#include <string_view>

namespace qen {

// A path written as a database text as the file system names it, and a file system name
// as a database text. A path keeps its letters beyond ASCII both ways ("Gäste.txt"); a
// letter that the code page cannot hold becomes "?" on the way back.
std::string FileSystemPath(std::string_view text);
std::string PathAsText(std::string_view path);

// A path kept in a stored value (where an attachment or picture was added from): this
// program keeps the file system's letters there, while a copy on another system kept the
// database's code page. A stored path that is not UTF-8 is taken as the latter and given
// in the file system's letters; any other comes back as it is.
std::string StoredPath(std::string_view stored);

}  // namespace qen
