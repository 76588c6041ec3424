// CSV files as external tables (one table per file, the first row naming the columns), in
// whatever encoding they come: UTF-8 with or without a byte-order mark, UTF-16 of either
// byte order with its mark, or a single-byte Windows code page. A file is read as what it
// is, the encoding taken is told, and rows added to a file keep its encoding, its mark and
// its line ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/importexport/table_external.h"

namespace qen {

// How the bytes of a text file are characters.
struct TextFileEncoding {
  enum Kind : uint8_t { kUtf8, kUtf16LE, kUtf16BE, kCodePage };
  Kind kind = kUtf8;
  bool bom = false;    // the file starts with a byte-order mark
  int codePage = 1252;  // kCodePage: which one
  // "UTF-8", "UTF-16 LE with a byte-order mark", "Windows-1250".
  std::string Name() const;
  bool operator==(const TextFileEncoding&) const = default;
};

// The encoding of a file from its first bytes (`whole`: they are the whole file). A mark
// decides; without one, text of NUL bytes at every other place is UTF-16; bytes that are
// UTF-8 throughout are UTF-8, and so are bytes of at least as many UTF-8 sequences as bytes that
// break it (a stray byte of another encoding in a UTF-8 file); any other is `codePage`.
TextFileEncoding DetectTextEncoding(std::string_view head, bool whole, int codePage);

bool IsValidUtf8(std::string_view s);

// The table of the CSV file with the settings of its "csv" connection text (see
// OpenExternalDatabase; "encoding=" names the file's encoding when it is no UTF and its
// code page is not the database's: "encoding=1250", "encoding=windows-1251").
std::unique_ptr<ExternalDatabase> OpenCsvTable(const std::string& path, const std::string& connect);

}  // namespace qen
