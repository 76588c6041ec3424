// The engine against SQLite as a user meets each operation: every line is a fresh process of
// its own that opens the database, does the one thing and closes it, timed from the open to
// the end of the close, on guests' records (guest_records.h), both programs at their default
// sync setting (SQLite in WAL mode, as its command-line tool leaves a database it made so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen::bench {

// A line run in this process, as the parent asked with argv = {program, "--user-line",
// ...}; the exit code.
int RunUserLineChild(int argc, char** argv);

// Every line at each size, in the folder dir; QEN_BENCH_REPEAT runs each that many times
// and prints the median.
void RunUserRoad(const std::vector<int64_t>& sizes, const std::string& dir);

}  // namespace qen::bench
