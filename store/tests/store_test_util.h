// Helpers shared by the store's tests: a temporary folder, a message recorder and small
// wrappers around the exports.
#ifndef VAULTRIN_TESTS_STORE_TEST_UTIL_H
#define VAULTRIN_TESTS_STORE_TEST_UTIL_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store_file.h"

namespace storetest {

std::filesystem::path MakeTempDir();

struct Box {
  int32_t style;
  std::string text;
  std::string title;
};

// Records every message box; answers with the queued answers, then OK (or No).
class Messages {
 public:
  Messages();   // registers itself
  ~Messages();  // unregisters
  std::vector<Box> boxes;
  std::vector<int32_t> answers;
  bool Saw(const std::string& text_part) const;
  size_t Count(const std::string& text_part) const;
};

std::vector<uint8_t> Bytes(size_t n, uint32_t seed);
uint32_t Put(const std::vector<uint8_t>& bytes);  // whole element; 0 on failure
// Many whole elements in one ffCreateEls call (stamp >= 0: each holds its own id there);
// the ids given, 0 for each one not stored. *all: the call's result.
std::vector<uint32_t> PutMany(const std::vector<std::vector<uint8_t>>& elements, int32_t stamp = -1,
                              bool* all = nullptr);
// keep_size: a value no longer than the element keeps its piece's size (as a folder's list
// that lost entries does).
bool Update(uint32_t id, const std::vector<uint8_t>& bytes, bool keep_size = false);
// As Update keeping the size, the value given in two parts: its first `head` bytes through
// the element's buffer, the rest from where they lie (ffUpdateElEndKeepingSizeWith).
bool UpdateInParts(uint32_t id, const std::vector<uint8_t>& bytes, size_t head);
bool Get(uint32_t id, std::vector<uint8_t>* bytes);  // the whole element
std::vector<std::string> Problems();
uint64_t FileSize();
vaultrin::LayoutSlot Slot(uint32_t id);
uint32_t NextId();
uint32_t SlotCount();
uint32_t KnownEmpty();
std::vector<uint8_t> ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

// Runs a program with its standard input from `input`, in `dir` for the files it needs;
// gives its exit code (-1 when it did not exit normally) and what it wrote. A run that
// hangs is ended after 60 seconds.
struct ToolResult {
  int code;
  std::string out;
  std::string err;
};
ToolResult RunTool(const std::string& exe, const std::filesystem::path& dir, const std::string& args,
                   const std::string& input);

}  // namespace storetest

#endif
