// Fuzz target: the store's parsers of outside bytes other than the store file. The first
// byte picks one:
//   0  query text and sort text (split at the first byte 0x00)
//   1  folder element bytes, then the record walk over the same bytes
//   2  a whole query: folder element, record element and query text (each after a
//      16-bit little-endian length), then the sort text; the elements are stored in a
//      real store and the query and sort run through ffQuery and ffSortRecs
//   3  a backup file read back into a store
//   4  a BMP file: size and decoding
// None may crash, read outside its buffers or write past the caller's arrays.
#include "store_query.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture/bmp_reader.h"
#include "query_text.h"
#include "store_records.h"
#include "store_sort.h"
#include "vaultrin.h"

namespace {

int32_t Quiet(int32_t style, const char*, const char*) { return (style & 0xF) == 4 ? 7 : 1; }

const std::string& Dir() {
  static const std::string dir = [] {
    std::string t = "/tmp/qen_fuzz_queryXXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    return t;
  }();
  return dir;
}

std::vector<std::string_view> Split(std::string_view s, size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const size_t z = s.find('\0');
    if (z == std::string_view::npos) break;
    out.push_back(s.substr(0, z));
    s.remove_prefix(z + 1);
  }
  out.push_back(s);
  while (out.size() < parts) out.push_back({});
  return out;
}

bool WriteFile(const std::string& path, const void* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (n) std::fwrite(data, 1, n, f);
  std::fclose(f);
  return true;
}

uint32_t PutElement(std::string_view bytes) {
  if (!ffCreateElBegin()) {
    int32_t id = 0;
    ffCreateElEnd(&id);
    return 0;
  }
  const int32_t n = static_cast<int32_t>(bytes.size());
  ffOutArr(bytes.data(), &n);
  int32_t id = 0;
  ffCreateElEnd(&id);
  return static_cast<uint32_t>(id);
}

bool FreshStore() {
  ffClose();
  return ffCreate((Dir() + "/q.qen").c_str()) == 1;
}

// Parts each after a 16-bit length, the last part without one.
std::vector<std::string_view> TakeParts(std::string_view s, size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts && s.size() >= 2) {
    const size_t n = std::min<size_t>(static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8, s.size() - 2);
    out.push_back(s.substr(2, n));
    s.remove_prefix(2 + n);
  }
  out.push_back(s);
  while (out.size() < parts) out.push_back({});
  return out;
}

void RunQuery(std::string_view rest) {
  const std::vector<std::string_view> parts = TakeParts(rest, 4);
  if (!FreshStore()) return;
  const uint32_t folder = PutElement(parts[0]);
  const uint32_t record = PutElement(parts[1]);
  // The folder list names the fuzzed folder and the record too (a record is no folder).
  const std::string text = std::to_string(folder) + " " + std::to_string(record) + " " + std::string(parts[2]);
  const std::string sort(parts[3]);
  constexpr int32_t kCap = 8;
  int32_t ids[kCap + 2] = {}, order[kCap + 2] = {}, count = 0, flags = 0;
  ids[kCap] = ids[kCap + 1] = order[kCap] = order[kCap + 1] = 0x5A5A5A5A;
  const int32_t cap = kCap, distinct = parts[1].size() > 20 ? static_cast<uint8_t>(parts[1][20]) : 0;
  ffQuery(text.c_str(), ids, &count, &distinct, sort.c_str(), order, &cap, &flags);
  if (count < 0 || count > kCap || ids[kCap] != 0x5A5A5A5A || order[kCap] != 0x5A5A5A5A) std::abort();
  const int32_t sort_ids[3] = {static_cast<int32_t>(record), static_cast<int32_t>(folder),
                               static_cast<int32_t>(record)};
  const int32_t n = 3;
  int32_t sort_order[3] = {};
  ffSortRecs(sort.c_str(), sort_ids, &n, sort_order, &flags);
  bool seen[3] = {};
  for (int32_t k : sort_order) {
    if (k < 0 || k > 2 || seen[k]) std::abort();  // always a permutation
    seen[k] = true;
  }
}

void ReadBackup(std::string_view rest) {
  const std::string path = Dir() + "/b.bak";
  if (!WriteFile(path, rest.data(), rest.size()) || !FreshStore()) return;
  int32_t r = 1;
  bfOpenRead(path.c_str(), &r);
  if (r != 0) return;
  for (int i = 0; i < 16; ++i) {
    if (i % 2 == 0) {
      bfStartHeadR();
      int32_t v4 = 0;
      int16_t v2 = 0;
      for (int k = 0; k < 4; ++k) {
        bfRead4(&v4);
        bfRead2(&v2);
      }
      bfStopHeadR();
    } else {
      int32_t new_id = 0, old_id = 0;
      bfReadEl(&new_id, &old_id);
    }
  }
  bfClose();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ffSetMessageCallback(&Quiet);
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(rest.data());
  switch (data[0] % 5) {
    case 0: {
      const std::vector<std::string_view> parts = Split(rest, 2);
      vaultrin::ParsedQuery q;
      vaultrin::ParseQueryText(parts[0], &q, nullptr);
      std::vector<vaultrin::SortKey> keys;
      vaultrin::ParseSortText(parts[1], &keys);
      vaultrin::ReadNumber(parts[1]);
      break;
    }
    case 1: {
      std::vector<int32_t> ids;
      vaultrin::FolderRecordIds(bytes, rest.size(), &ids);
      // A large folder's head is read from its first part: any part that holds the head
      // gives what the whole gives.
      size_t at = 0, records = 0;
      const vaultrin::FolderWalk whole = vaultrin::FolderHead(bytes, rest.size(), &at, &records);
      for (size_t have = 0; have < rest.size(); have += 1 + have / 4) {
        size_t part_at = 0, part_records = 0;
        const vaultrin::FolderWalk part = vaultrin::FolderHead(bytes, have, &part_at, &part_records);
        if (part == vaultrin::FolderWalk::kOk && (whole != part || part_at != at || part_records != records)) std::abort();
      }
      const vaultrin::RecordView rec(bytes, rest.size());
      for (int32_t f : {0, 1, 2, 10, 20, -1, 0x7FFFFFFF}) (void)rec.FieldText(f);
      break;
    }
    case 2:
      RunQuery(rest);
      break;
    case 3:
      ReadBackup(rest);
      break;
    case 4: {
      int32_t w = 0, h = 0;
      platform::picture::ReadBmpSize(bytes, rest.size(), &w, &h, nullptr);
      platform::picture::BmpPixels px;
      std::string why;
      if (platform::picture::DecodeBmp(bytes, rest.size(), &px, &why) &&
          px.argb.size() != static_cast<size_t>(px.width) * static_cast<size_t>(px.height))
        std::abort();
      break;
    }
  }
  return 0;
}
