// Builds the bytes of a Windows version resource (VS_VERSION_INFO: the fixed file
// information, one StringTable of named texts per language, and the Translation list).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grow_buf.h"

namespace pakstow {

class VersionInfoBuilder {
 public:
  VersionInfoBuilder();
  ~VersionInfoBuilder();

  void SetFileVersion(uint32_t ms, uint32_t ls);
  void SetProductVersion(uint32_t ms, uint32_t ls);
  void SetFileFlags(uint32_t mask, uint32_t flags);
  // 0 stored; 1 when the key (any letter case) was there already and keeps its value.
  int SetString(uint16_t language, uint32_t code_page, const std::string& key, const std::string& value);
  std::optional<std::string> GetString(uint16_t language, uint32_t code_page, const std::string& key) const;
  int LanguageCount() const;
  uint16_t LanguageAt(int index) const;
  uint32_t CodePageAt(int index) const;
  // Empties out and writes the resource for the table at index; returns out's bytes.
  const uint8_t* WriteVersionResource(GrowBuf& out, int index) const;
  const uint32_t* fixed() const { return fixed_; }

 private:
  uint32_t fixed_[13] = {};
  SortedNameTable tables_;
  std::vector<std::unique_ptr<SortedKeyValueList>> lists_;  // owners of the tables' objects
};

}  // namespace pakstow
