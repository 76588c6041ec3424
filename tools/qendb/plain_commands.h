// The commands of qendb that need the engine alone (no pictures, scripts, layouts or
// sheets): qendb runs them on Qt Core; qendb-full runs them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qendb {

// Saves what changed (unless opened for looking) and closes; a failed save fails the code.
int Close(int code);

// Stored texts printed on one line in the terminal's character set: backslashes doubled,
// control bytes as \xHH.
void AppendPrintable(std::string& out, const std::string& text);
std::string Printable(const std::string& text);
bool ParseId(const std::string& text, int32_t& id);

// qendb open FILE; dump FILE head|forms; dump FILE folders|records [FOLDER]; delete FILE RECORD...;
// delete-folder FILE FOLDER; query FILE RULESETTEXT
int OpenOnly(const std::string& path);
int Dump(const std::string& path, const std::string& what);
int DumpTree(const std::string& path, const std::string& what, int32_t start);
int DeleteRecords(const std::string& path, const std::vector<int32_t>& ids);
int DeleteFolder(const std::string& path, int32_t folderId);

// What Query gives a program without the scripts and sheets for a rule set that needs them.
constexpr int kNeedsFullTool = -1;
// qendb query FILE QUERY: runs a query saved in the query window (QUERY its name, in any
// case, or its id) or a rule set given as its stored text (Chr(5) between the fields) over
// every folder and prints the records found in ascending order and the road
// the search took. With engineAlone, a rule set that needs more than the engine is not
// run: the database is closed as opened, nothing printed, and kNeedsFullTool returned.
int Query(const std::string& path, const std::string& text, bool engineAlone);

}  // namespace qendb
