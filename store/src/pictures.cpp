// Exports that hand out picture elements (file elements holding a BMP file) for drawing
// elsewhere, and the picture's stored size.
#include <cstring>
#include <vector>

#include "platform/picture/bmp_reader.h"
#include "share_client.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin::pictures_detail {

// Reads element id and hands its BMP bytes (all after the type word) to use, under the
// lock, since the element buffer is shared with the share server's thread. The layout
// table is given room first, as the other exports that read for the program do. A
// connected copy has no file of its own: its pictures come from the serving copy, which
// gives them only to a user who may read them.
template <typename Use>
bool WithPicture(const int32_t* id, Use use) {
  StoreState& st = State();
  if (id == nullptr || *id < 0) return false;
  std::vector<uint8_t> remote;
  bool remote_ok = false;
  if (net::ReadThroughShare(static_cast<uint32_t>(*id), &remote_ok, &remote))
    return remote_ok && remote.size() >= 4 && use(remote.data() + 4, remote.size() - 4);
  if (!st.file.is_open()) return false;
  if (!st.lock.Take()) return false;
  (void)st.file.CheckLayoutSpace();  // a read-only store still draws
  size_t len = 0;
  bool ok = ReadPlainElement(st, static_cast<uint32_t>(*id), false, &len) && len >= 4;
  if (ok) ok = use(st.buf.data() + 4, len - 4);
  st.lock.Release();
  return ok;
}

}  // namespace vaultrin::pictures_detail

using namespace vaultrin;
using namespace vaultrin::pictures_detail;

extern "C" {

VAULTRIN_EXPORT int32_t ffGetPicture(const int32_t* id, void* bytes, const int32_t* capacity, int32_t* length) {
  if (length == nullptr || capacity == nullptr) return 0;
  *length = 0;
  return WithPicture(id,
                     [&](const uint8_t* file, size_t n) {
                       if (n > 0x7FFFFFFF) return false;
                       *length = static_cast<int32_t>(n);
                       if (*capacity < 0 || static_cast<size_t>(*capacity) < n || (bytes == nullptr && n > 0))
                         return false;
                       if (n) std::memcpy(bytes, file, n);
                       return true;
                     })
             ? 1
             : 0;
}

VAULTRIN_EXPORT int32_t ffGetBMPSize(const int32_t* id, int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  return WithPicture(id, [&](const uint8_t* file,
                             size_t n) { return platform::picture::ReadBmpSize(file, n, width, height, nullptr); })
             ? 1
             : 0;
}

}  // extern "C"
