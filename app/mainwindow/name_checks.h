// Names given by users (folders, forms, users, groups, elements), the parser definition
// files read at start, and quiet file deletion.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qen {

// The name trimmed; an empty one gets a default; the characters ; , [ ] ^ # $ % become
// "_". A message says what was changed (none when nothing was).
std::string FixObjectName(const std::string& name);
// The name with a number 0 .. 99 appended that `taken` does not report as used (the
// next free number after a random start; a message tells the user).
std::string MakeDefaultName(const std::string& name, const std::function<bool(const std::string&)>& taken);

constexpr int kParserFileLimit = 129;  // keywords and field rows of one file
struct ParserFile {
  std::string name;
  int32_t number = 0;
  std::vector<std::string> keywords;
  std::vector<int16_t> keywordKinds;
  std::vector<std::string> starts, ends;
  std::vector<int32_t> fieldIds;
};
// Reads one parser definition text; false (and a log line) for a file that does not
// follow the form or holds more than 129 keywords or rows, which is then skipped.
bool ReadParserText(const std::string& text, ParserFile& parser, std::string& problem);
std::vector<ParserFile>& ParserFileTable();
// Reads every parsers/*.txt of the product folder, in name order.
void LoadParserFiles();

// Deletes exactly the named file (a name with "*" or "?" is a name, not a pattern); true
// when nothing went wrong (a missing file is no error).
bool KillFilesQuiet(const std::string& path);

}  // namespace qen
