// Edits the resources of a 32-bit Windows executable (PE32) held in memory: reads the
// resource tree out of the resource section, adds, replaces and deletes resources by
// type, name and language, and writes a new executable with the resource section rebuilt
// and the later sections and header sizes moved to match. Every offset read from the
// executable is checked against the bytes present; a malformed file is refused with a
// runtime_error, never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pakstow {

// Windows-1252 text to UTF-16, the code page of every text this library handles.
std::u16string WidenAnsi(const std::string& text);

// A type, name or language: a 16-bit id or a text.
struct ResourceKey {
  ResourceKey(uint32_t id_value) : id(static_cast<uint16_t>(id_value)) {}  // NOLINT
  ResourceKey(const char* name) : is_text(true), text(WidenAnsi(name)) {}  // NOLINT
  ResourceKey(const std::string& name) : is_text(true), text(WidenAnsi(name)) {}  // NOLINT
  bool is_text = false;
  uint16_t id = 0;
  std::u16string text;
};

struct ResourceDirectory;

struct ResourceData {
  std::vector<uint8_t> bytes;
  uint32_t code_page = 0;
};

struct ResourceEntry {
  ResourceKey name{0u};
  std::unique_ptr<ResourceDirectory> directory;  // set for a sub-table
  std::unique_ptr<ResourceData> data;            // set for a leaf
};

struct ResourceDirectory {
  uint32_t characteristics = 0, time_date_stamp = 0, version = 0;
  // Named entries first, sorted by name; then numbered ones, sorted by id.
  std::vector<ResourceEntry> entries;
  uint16_t named_count() const;
  uint16_t id_count() const;
};

class CResourceEditor {
 public:
  CResourceEditor(const uint8_t* exe, size_t size);
  ~CResourceEditor();

  // With data: replaces or adds. Without (null data): deletes the language entry and
  // tables left empty; false when there was nothing to delete.
  bool PutResource(const ResourceKey& type, const ResourceKey& name, uint16_t language, const uint8_t* data,
                   uint32_t size);
  // A copy of the resource's bytes; empty result and false when any level is missing.
  bool CopyResource(const ResourceKey& type, const ResourceKey& name, uint16_t language,
                    std::vector<uint8_t>& out) const;
  // Too small or no buffer: returns the needed size and writes nothing. Otherwise writes
  // the new executable, sets size to its length, makes it the editor's and returns 0.
  uint32_t BuildExecutable(uint8_t* out, uint32_t& size);
  bool ExtendSectionVirtualSize(const std::string& section_name, uint32_t added);

  const ResourceDirectory& root() const { return *root_; }
  const std::vector<uint8_t>& executable() const { return exe_; }
  uint32_t TreeSize() const;

 private:
  void Open();
  uint32_t nt_headers_ = 0;
  uint32_t sections_ = 0;  // offset of the section table
  uint16_t section_count_ = 0;
  int resource_section_ = -1;
  uint32_t resource_rva_ = 0;
  std::vector<uint8_t> exe_;
  std::unique_ptr<ResourceDirectory> root_;
};

}  // namespace pakstow
