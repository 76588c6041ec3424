// A headless bulk generator: a new database with many records of a few fields, made
// through the engine's own calls (for benchmarks and the sample database).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qendb {

// Text to standard output or standard error through C's streams: iostreams would cost the
// tool the C++ locale's start-up (0.7 MB and a few dozen page faults) for a few lines.
void Print(std::string_view text);
void PrintError(std::string_view text);

struct GenerateOptions {
  int64_t records = 0;
  int32_t folders = 1;  // folders under the top folder; the records are spread over them in blocks
  int32_t fields = 3;   // fields of the first form: field 1 text, field 2 a number, the rest text
  // Other shapes of record (the benches' guests): each field's name and text type ("ttype":
  // 0 text, 3 date, 5 number), and the value of field f of record i. Empty: as above, with
  // GeneratedValue.
  std::vector<std::string> fieldNames;
  std::vector<int> fieldTypes;
  std::function<std::string(int64_t record, int32_t field)> value;
};

struct GenerateResult {
  std::vector<int32_t> folderIds;
  int32_t formId = 0;
  std::vector<int32_t> fieldIds;  // field i of GeneratedValue is fieldIds[i]
  int32_t firstRecordId = 0, lastRecordId = 0;
};

// The value of field `field` (0-based) of record number `record` (0-based); the same for
// every run, so another program can be given the same rows. Field 1 (index 1) holds a
// whole number; the others short words of mixed case, with repeats.
std::string GeneratedValue(int64_t record, int32_t field);

// Creates the database (refusing an existing file), fills it and closes it. False with a
// line on stderr when something could not be written.
// Opens the database through the program's road; false (with a line on stderr) when it
// did not open.
bool OpenDatabase(const std::string& path, bool quiet = false);

bool GenerateDatabase(const std::string& path, const GenerateOptions& options, GenerateResult* result);

// The command line: args = {"generate", FILE, options...}. Exit code 0, 1 failed, 2 bad
// arguments.
int RunGenerate(const std::vector<std::string>& args);

}  // namespace qendb
