/*
 * Wraps the store's exports, which pass integers and lengths by pointer, in functions that take
 * and return vectors and plain ids. Writing follows a begin, output, end sequence and reading a
 * begin, input, end sequence on the store that is currently open, so a store must be open before
 * these wrappers are used. Message boxes go through a callback to the one registered Messages
 * object, held in a global pointer. The remaining helpers handle plain files and run a program
 * through the shell.
 */
#include "store_test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "vaultrin.h"

namespace storetest {

namespace util_detail {
Messages* g_messages = nullptr;

int32_t Record(int32_t style, const char* text, const char* title) {
  // With no recorder registered the box is answered 1 and not kept.
  if (!g_messages) return 1;
  g_messages->boxes.push_back({style, text, title});
  if (!g_messages->answers.empty()) {
    // Queued answers are used up in order, one for each box, whatever buttons the box has.
    int32_t a = g_messages->answers.front();
    g_messages->answers.erase(g_messages->answers.begin());
    return a;
  }
  // The low four bits of the style choose the buttons: 4 is Yes/No, answered 7 (No), and others
  // get 1 (OK). Style 0x24 gives 0x24 & 0xF = 4, so 7.
  return (style & 0xF) == 4 ? 7 : 1;
}
}  // namespace util_detail

std::filesystem::path MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qenstoreXXXXXX").string();
  // mkdtemp replaces the six X characters in place, so afterwards tmpl holds the name of the
  // folder it made.
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

Messages::Messages() {
  // The pointer is set before the callback is registered and cleared after it is removed, so
  // Record finds a live object. A second Messages object would take over from the first.
  util_detail::g_messages = this;
  ffSetMessageCallback(&util_detail::Record);
}

Messages::~Messages() {
  ffSetMessageCallback(nullptr);
  util_detail::g_messages = nullptr;
}

bool Messages::Saw(const std::string& part) const { return Count(part) > 0; }

// Counts boxes, not occurrences, and searches only the text; a title has to be checked through
// boxes.
size_t Messages::Count(const std::string& part) const {
  size_t n = 0;
  for (const auto& b : boxes)
    if (b.text.find(part) != std::string::npos) ++n;
  return n;
}

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

uint32_t Put(const std::vector<uint8_t>& bytes) {
  if (!ffCreateElBegin()) {
    int32_t id;
    // The end call is made even after a failed begin; its id is ignored and 0 is returned.
    ffCreateElEnd(&id);
    return 0;
  }
  int32_t n = static_cast<int32_t>(bytes.size());
  ffOutArr(bytes.data(), &n);
  int32_t id = 0;
  ffCreateElEnd(&id);
  return static_cast<uint32_t>(id);
}

// Lays the elements end to end and passes their lengths beside them: elements of 3 and 5 bytes
// become 8 bytes with lengths {3, 5}.
std::vector<uint32_t> PutMany(const std::vector<std::vector<uint8_t>>& elements, int32_t stamp, bool* all) {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> lengths;
  for (const auto& e : elements) {
    bytes.insert(bytes.end(), e.begin(), e.end());
    lengths.push_back(static_cast<int32_t>(e.size()));
  }
  const int32_t count = static_cast<int32_t>(elements.size());
  // Starts at -1, so an id the call did not fill in comes back as 0xFFFFFFFF and differs from the
  // 0 of an element not stored.
  std::vector<int32_t> ids(elements.size(), -1);
  const bool ok = ffCreateEls(bytes.data(), lengths.data(), &count, &stamp, ids.data()) == 1;
  if (all) *all = ok;
  return std::vector<uint32_t>(ids.begin(), ids.end());
}

bool Update(uint32_t id, const std::vector<uint8_t>& bytes, bool keep_size) {
  int32_t i = static_cast<int32_t>(id);
  if (!ffUpdateElBegin()) {
    ffUpdateElEnd(&i);
    return false;
  }
  int32_t n = static_cast<int32_t>(bytes.size());
  ffOutArr(bytes.data(), &n);
  return (keep_size ? ffUpdateElEndKeepingSize(&i) : ffUpdateElEnd(&i)) == 1;
}

bool UpdateInParts(uint32_t id, const std::vector<uint8_t>& bytes, size_t head) {
  int32_t i = static_cast<int32_t>(id);
  // Clamped so that the rest is never negative: a head of 10 for a 4-byte value gives parts of 4
  // and 0 bytes.
  head = std::min(head, bytes.size());
  if (!ffUpdateElBegin()) {
    ffUpdateElEnd(&i);
    return false;
  }
  const int32_t first = static_cast<int32_t>(head), rest = static_cast<int32_t>(bytes.size() - head);
  ffOutArr(bytes.data(), &first);
  return ffUpdateElEndKeepingSizeWith(&i, bytes.data() + head, &rest) == 1;
}

bool Get(uint32_t id, std::vector<uint8_t>* bytes) {
  int32_t i = static_cast<int32_t>(id), ok = 0;
  ffReadElBegin(&i, &ok);
  // Cleared before the result is looked at, so a failed read leaves the vector empty and not with
  // old content.
  bytes->clear();
  if (!ok) return false;
  // Asked before anything is taken from the element, so what is left is its whole length.
  int32_t n = ffInBytesLeft();
  bytes->resize(static_cast<size_t>(n));
  ffInArr(bytes->data(), &n);
  ffReadElEnd();
  return true;
}

std::vector<std::string> Problems() {
  std::vector<char> buf(1 << 16);
  int32_t cap = static_cast<int32_t>(buf.size()), n = 0;
  ffCheckStore(buf.data(), &cap, &n);
  std::vector<std::string> out;
  std::string all(buf.data());
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    // "a\nb" gives "a", then for the last line nl is npos and substr stops at the end of the text,
    // giving "b".
    out.push_back(all.substr(start, nl - start));
    start = nl == std::string::npos ? all.size() : nl + 1;
  }
  return out;
}

uint64_t FileSize() {
  uint32_t s = 0;
  ffProGetFileSize(&s);
  return s;
}

vaultrin::LayoutSlot Slot(uint32_t id) {
  int32_t i = static_cast<int32_t>(id), size, slack, prev, next, addr;
  // The export gives prev before next and the address last, while LayoutSlot is filled address
  // first and next before prev.
  ffProGetLayoutEl(&i, &size, &slack, &prev, &next, &addr);
  return vaultrin::LayoutSlot{static_cast<uint32_t>(addr), static_cast<uint32_t>(size), static_cast<uint32_t>(slack),
                              static_cast<uint32_t>(next), static_cast<uint32_t>(prev)};
}

uint32_t NextId() {
  int32_t n = 0;
  ffProGetElN(&n);
  return static_cast<uint32_t>(n);
}

uint32_t SlotCount() {
  int32_t n = 0;
  ffProGetSlotN(&n);
  return static_cast<uint32_t>(n);
}

uint32_t KnownEmpty() {
  int32_t n = 0;
  ffProGetKnownEmptyN(&n);
  return static_cast<uint32_t>(n);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The files in, out and err in dir are overwritten by each run. args is not quoted, so the shell
// splits it into words.
ToolResult RunTool(const std::string& exe, const std::filesystem::path& dir, const std::string& args,
                   const std::string& input) {
  const auto in = dir / "in", out = dir / "out", err = dir / "err";
  WriteFile(in, std::vector<uint8_t>(input.begin(), input.end()));
  const std::string cmd = "timeout 60 '" + exe + "' " + args + " < '" + in.string() + "' > '" + out.string() +
                          "' 2> '" + err.string() + "'";
  const int status = std::system(cmd.c_str());
  auto text = [](const std::filesystem::path& p) {
    auto b = ReadFile(p);
    return std::string(b.begin(), b.end());
  };
  // A run ended by timeout still exits normally, with timeout's own code 124, so a hang shows as
  // 124 and not as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
}

}  // namespace storetest
