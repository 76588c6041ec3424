// Fuzz target: arbitrary bytes as a store file. The library must open it or refuse it,
// and then read, check, change and copy it without crashing or touching memory outside
// its buffers, whatever the layout table says.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vaultrin.h"

namespace {

int32_t Quiet(int32_t style, const char*, const char*) { return (style & 0xF) == 4 ? 7 : 1; }

const std::string& Dir() {
  static const std::string dir = [] {
    std::string t = "/tmp/qen_fuzz_storeXXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    return t;
  }();
  return dir;
}

void Progress(int32_t*, int32_t*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ffSetMessageCallback(&Quiet);
  const std::string path = Dir() + "/in.qen";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  if (!ffOpen(path.c_str())) return 0;

  int32_t slots = 0, next = 0, n = 0;
  ffProGetSlotN(&slots);
  ffProGetElN(&next);
  ffProGetKnownEmptyN(&n);
  std::vector<uint8_t> out;
  const int32_t limit = slots < 2048 ? slots : 2048;
  for (int32_t id = 0; id < limit; ++id) {
    int32_t ok = 0, v = 0, type = 0;
    ffReadElBegin(&id, &ok);
    if (ok) {
      const int32_t left = ffInBytesLeft();
      ffIn4(&v);
      int32_t len = v;  // read as a string length, as element readers do
      if (len >= 0 && len <= ffInBytesLeft()) {
        std::vector<char> text(static_cast<size_t>(len) + 1);
        xffInS(text.data(), &len);
      }
      out.resize(static_cast<size_t>(left) + 8);
      ffInArr(out.data(), &left);  // past the end: zeros, never outside the buffer
      ffReadElEnd();
    }
    ffProGetElType(&id, &type);
    int32_t s, k, p, x, a;
    ffProGetLayoutEl(&id, &s, &k, &p, &x, &a);
  }
  // A sort and a query walk over every element at once, whatever the slots say: the
  // read-ahead groups pieces by the addresses the table gives.
  if (limit > 0) {
    std::vector<int32_t> ids(static_cast<size_t>(limit)), order(static_cast<size_t>(limit));
    for (int32_t id = 0; id < limit; ++id) ids[static_cast<size_t>(id)] = limit - 1 - id;
    int32_t flags = 0;
    ffSortRecs("7;1;10;2;0;", ids.data(), &limit, order.data(), &flags);
    std::vector<bool> seen(static_cast<size_t>(limit));
    for (int32_t k : order) {
      if (k < 0 || k >= limit || seen[static_cast<size_t>(k)]) std::abort();  // always a permutation
      seen[static_cast<size_t>(k)] = true;
    }
    std::string folders;
    for (int32_t id = 1; id < limit && id <= 16; ++id) folders += std::to_string(id) + " ";
    const std::string query = folders + std::string("\x05\x07\x06", 3) + "7" + std::string("\x05\x07\x06", 3) + "0" +
                              std::string("\x05\x07\x06", 3);
    constexpr int32_t kCap = 64;
    int32_t found[kCap + 1] = {}, places[kCap + 1] = {}, count = 0;
    found[kCap] = places[kCap] = 0x5A5A5A5A;
    const int32_t cap = kCap, distinct = 0;
    ffQuery(query.c_str(), found, &count, &distinct, "0;0;0", places, &cap, &flags);
    if (count < 0 || count > kCap || found[kCap] != 0x5A5A5A5A || places[kCap] != 0x5A5A5A5A) std::abort();
  }
  ffCheckWholeFile();
  char report[4096];
  const int32_t cap = sizeof report;
  int32_t problems = 0;
  ffCheckStore(report, &cap, &problems);

  // A few changes; on a damaged table they must be refused, not followed.
  const uint8_t payload[300] = {1, 2, 3};
  int32_t len = static_cast<int32_t>(size % 300);
  int32_t id = 0;
  if (ffCreateElBegin()) {
    ffOutArr(payload, &len);
    ffCreateElEnd(&id);
  } else {
    ffCreateElEnd(&id);
  }
  for (int32_t target : {1, 2, 3, id}) {
    int32_t plen = (target * 37 + static_cast<int32_t>(size)) % 300;
    if (ffUpdateElBegin()) {
      ffOutArr(payload, &plen);
      ffUpdateElEnd(&target);
    } else {
      ffUpdateElEnd(&target);
    }
  }
  int32_t victim = 2, clone = 0;
  ffCloneEl(&victim, &clone);
  ffDeleteEl(&victim);
  ffCheckStore(report, &cap, &problems);
  int32_t result = 0;
  const std::string copy = Dir() + "/copy.qen";
  ffProDefragment2(copy.c_str(), &Progress, &result);
  ffClose();
  return 0;
}
