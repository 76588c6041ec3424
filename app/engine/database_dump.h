// Readable text dumps of the open database's head and forms, one field per line, in a
// fixed order: for comparing databases and for the qendb tool. Password fields are never
// printed, only whether they are empty, hashed or still plain.
#pragma once

#include <string>

namespace qen {

class Engine;

std::string DumpHead(const Engine& engine);
std::string DumpForms(const Engine& engine);

}  // namespace qen
