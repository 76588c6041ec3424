// Fuzz target: arbitrary bytes as the redo log beside a store file. Opening the file for
// reading (the log read where it lies) and for changes (the log's units written in) must take
// the units in or leave the log alone, never crash nor touch memory outside its buffers; the
// file then reads, checks and takes a change as any other.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_store.h"
#include "redo_log.h"
#include "store_file.h"

namespace {

int32_t Quiet(int32_t style, const char*, const char*) { return (style & 0xF) == 4 ? 7 : 1; }

constexpr uint32_t kToken = 0x5EED0001;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// A small store file whose changes-open word names kToken, as a session cut short leaves it.
const std::vector<uint8_t>& Base(const std::string& path) {
  static const std::vector<uint8_t> base = [&] {
    std::vector<uint8_t> none;
    if (!ffCreate(path.c_str())) return none;
    for (int32_t k = 0; k < 6; ++k) {
      const std::vector<uint8_t> body(static_cast<size_t>(20 + 300 * k), static_cast<uint8_t>(k));
      qen::fuzz::WriteElement(7, body.data(), body.size());
    }
    ffClose();
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() > vaultrin::kTableOffset)
      vaultrin::StoreU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord, kToken);
    return bytes;
  }();
  return base;
}

// The input as a log: a header that names the file, then frames as the input gives them, each
// sealed with its check unless the input's first byte says otherwise for it.
std::vector<uint8_t> AsLog(const uint8_t* data, size_t size) {
  std::vector<uint8_t> log(data, data + size);
  if (log.size() < vaultrin::kRedoHeaderSize) return log;
  std::memcpy(log.data(), "QENREDO1", 8);
  vaultrin::StoreU32(log.data() + 8, 1);
  vaultrin::StoreU32(log.data() + 12, kToken);
  const uint64_t salt = vaultrin::LoadU32(log.data() + 16) | uint64_t{vaultrin::LoadU32(log.data() + 20)} << 32;
  const uint64_t check = vaultrin::redo_detail::HeaderCheck(log.data());
  vaultrin::StoreU32(log.data() + 24, static_cast<uint32_t>(check));
  vaultrin::StoreU32(log.data() + 28, static_cast<uint32_t>(check >> 32));
  const uint8_t unsealed = data[0];
  uint64_t chain = salt;
  size_t index = 0;
  for (size_t pos = vaultrin::kRedoHeaderSize; pos + vaultrin::kRedoFrameHead <= log.size(); ++index) {
    uint8_t* head = log.data() + pos;
    // Places and lengths within a small file, so that a run stays short.
    const uint32_t kind = 1 + vaultrin::LoadU32(head) % 3;
    vaultrin::StoreU32(head, kind);
    uint32_t n = kind == 1 ? vaultrin::LoadU32(head + 4) % 4096 : 0;
    if (pos + vaultrin::kRedoFrameHead + n > log.size()) n = static_cast<uint32_t>(log.size() - pos - vaultrin::kRedoFrameHead);
    vaultrin::StoreU32(head + 4, n);
    vaultrin::StoreU32(head + 8, vaultrin::LoadU32(head + 8) % 65536);
    vaultrin::StoreU32(head + 12, 0);
    const uint64_t c = vaultrin::redo_detail::FrameCheck(chain, head, head + vaultrin::kRedoFrameHead, n);
    if (index >= 8 || !(unsealed >> index & 1)) {
      vaultrin::StoreU32(head + 16, static_cast<uint32_t>(c));
      vaultrin::StoreU32(head + 20, static_cast<uint32_t>(c >> 32));
    }
    chain = c;
    pos += vaultrin::kRedoFrameHead + n;
  }
  return log;
}

void ReadEverything() {
  int32_t slots = 0;
  ffProGetSlotN(&slots);
  for (int32_t id = 0; id < slots && id < 512; ++id) {
    int32_t ok = 0;
    ffReadElBegin(&id, &ok);
    if (ok) ffReadElEnd();
  }
  char report[4096];
  const int32_t cap = sizeof report;
  int32_t problems = 0;
  ffCheckStore(report, &cap, &problems);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ffSetMessageCallback(&Quiet);
  const std::string path = qen::fuzz::StorePath("redo.qen");
  const std::vector<uint8_t>& base = Base(path);
  if (base.empty()) return 0;
  const std::vector<uint8_t> log = AsLog(data, size);
  if (!WriteBytes(path, base) || !WriteBytes(path + vaultrin::kRedoSuffix, log)) return 0;
  if (ffOpenReadOnly(path.c_str())) {
    ReadEverything();
    ffClose();
  }
  if (ffOpen(path.c_str())) {
    ReadEverything();
    const uint8_t payload[64] = {9, 8, 7};
    int32_t len = static_cast<int32_t>(size % 64), id = 0;
    if (ffCreateElBegin()) ffOutArr(payload, &len);
    ffCreateElEnd(&id);
    ffClose();
  }
  return 0;
}
