// Arbitrary text decoded as a value stream, then read back value by value.
#include "valuestream/include/cordash.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t n = static_cast<int32_t>(size), result = 0;
  LoadStreamFromSS(reinterpret_cast<const char*>(data), &n, &result);
  int32_t total = 0;
  GetStreamSize(&total);
  char buf[64];
  for (int i = 0; i < 16; ++i) {
    int16_t a;
    int32_t b, len, cap = sizeof buf;
    InStream2(&a);
    InStream4(&b);
    InStreamSN(buf, &cap, &len);
  }
  return 0;
}
