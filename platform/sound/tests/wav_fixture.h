// Writes a small PCM wave file for the sound tests: a short tone, mono, 16 bits.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>

namespace platform::sound::test {

// Builds the whole wave file in memory, header fields low byte first, then samples of a 440 Hz
// sine, and writes it in one go. The defaults give 960 samples, so 1920 data bytes, a RIFF size
// field of 1956 and a file of 1964 bytes. It returns false when the file cannot be opened or the
// write comes up short.
inline bool WriteToneWav(const QString& path, int milliseconds = 120, int rate = 8000) {
  const int samples = rate * milliseconds / 1000;
  QByteArray data;
  auto put32 = [&data](uint32_t v) {
    for (int i = 0; i < 4; ++i) data.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&data](uint16_t v) {
    data.append(static_cast<char>(v & 0xff));
    data.append(static_cast<char>(v >> 8));
  };
  data.append("RIFF");
  put32(static_cast<uint32_t>(36 + samples * 2));
  data.append("WAVEfmt ");
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * 2));
  put16(2);
  put16(16);
  data.append("data");
  put32(static_cast<uint32_t>(samples * 2));
  for (int i = 0; i < samples; ++i) {
    const double v = std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate) * 3000.0;
    put16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace platform::sound::test
