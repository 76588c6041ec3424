/*
 * Collects a fixed block of version numbers and named texts per language, then writes them as the
 * nested blocks of a version resource. Texts go into one sorted list per language, reached through
 * a table whose names are the language ids in hex. Writing opens a block with BeginBlock, appends
 * its contents and closes it with EndBlock, which patches in the length, so inner blocks must be
 * closed before their outer one. Padding is counted from the start of the buffer, which therefore
 * has to be the start of the resource.
 */
#include "version_info.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "resource_editor.h"

namespace pakstow {

namespace version_info {

// A size of 30 gets two zero bytes, a size of 32 none.
void Pad4(GrowBuf& out) {
  static const uint8_t zeros[4] = {};
  const int32_t extra = (4 - out.Size() % 4) % 4;
  out.Add(zeros, extra);
}

void Add16(GrowBuf& out, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  out.Add(b, 2);
}

void AddWide(GrowBuf& out, const std::u16string& text) {
  for (char16_t c : text) Add16(out, c);
  Add16(out, 0);
}

// Writes a block header with wLength 0 and returns the block's start, for patching.
int32_t BeginBlock(GrowBuf& out, uint16_t value_length, uint16_t type, const std::string& key) {
  // This padding lies before start, so it counts towards the parent's length and not this block's.
  Pad4(out);
  const int32_t start = out.Size();
  Add16(out, 0);
  Add16(out, value_length);
  Add16(out, type);
  AddWide(out, WidenAnsi(key));
  Pad4(out);
  return start;
}

void EndBlock(GrowBuf& out, int32_t start) {
  const int32_t length = out.Size() - start;
  // Every block states its length in 16 bits; a longer one would be read back as garbage.
  if (length > 0xFFFF) throw std::runtime_error("The version texts are too long for a version resource");
  // The length is patched through the offset, because the storage may have moved while the
  // contents were added.
  out.Data()[start] = static_cast<uint8_t>(length);
  out.Data()[start + 1] = static_cast<uint8_t>(length >> 8);
}

}  // namespace version_info

VersionInfoBuilder::VersionInfoBuilder() {
  // Signature of the fixed file information.
  fixed_[0] = 0xFEEF04BD;
  fixed_[8] = 4;  // dwFileOS
  fixed_[9] = 1;  // dwFileType
}

VersionInfoBuilder::~VersionInfoBuilder() = default;

void VersionInfoBuilder::SetFileVersion(uint32_t ms, uint32_t ls) {
  fixed_[2] = ms;
  fixed_[3] = ls;
}

void VersionInfoBuilder::SetProductVersion(uint32_t ms, uint32_t ls) {
  fixed_[4] = ms;
  fixed_[5] = ls;
}

void VersionInfoBuilder::SetFileFlags(uint32_t mask, uint32_t flags) {
  fixed_[6] = mask;
  fixed_[7] = flags;
}

int VersionInfoBuilder::SetString(uint16_t language, uint32_t code_page, const std::string& key,
                                  const std::string& value) {
  char name[16];
  std::snprintf(name, sizeof name, "%04x", language);
  const int at = tables_.AddName(name, false, true);
  auto& item = tables_.At(at);
  // The code page is taken with the first text of a language; later calls find the table and
  // ignore theirs.
  if (item.object == nullptr) {
    // The list has its own heap object, so the pointer in the table stays good when lists_ grows.
    lists_.push_back(std::make_unique<SortedKeyValueList>());
    item.object = lists_.back().get();
    item.id = language;
    item.value = code_page;
  }
  return static_cast<SortedKeyValueList*>(item.object)->Set(key, value);
}

// The code page takes no part in the look-up.
std::optional<std::string> VersionInfoBuilder::GetString(uint16_t language, uint32_t, const std::string& key) const {
  char name[16];
  std::snprintf(name, sizeof name, "%04x", language);
  const int at = tables_.Find(name, false);
  if (at < 0) return std::nullopt;
  return static_cast<const SortedKeyValueList*>(tables_.At(at).object)->Get(key);
}

int VersionInfoBuilder::LanguageCount() const { return tables_.Count(); }
// Indexes follow the sorted hex names, so adding a language can shift them.
uint16_t VersionInfoBuilder::LanguageAt(int index) const { return tables_.At(index).id; }
uint32_t VersionInfoBuilder::CodePageAt(int index) const { return tables_.At(index).value; }

const uint8_t* VersionInfoBuilder::WriteVersionResource(GrowBuf& out, int index) const {
  using namespace version_info;
  out.Resize(0);
  const auto& table = tables_.At(index);
  const auto& list = *static_cast<const SortedKeyValueList*>(table.object);

  const int32_t root = BeginBlock(out, 52, 0, "VS_VERSION_INFO");
  // Low half first gives little-endian words; the 13 words are the 52 bytes stated in the header.
  for (uint32_t word : fixed_) {
    Add16(out, static_cast<uint16_t>(word));
    Add16(out, static_cast<uint16_t>(word >> 16));
  }
  if (list.Count() > 0) {
    const int32_t file_info = BeginBlock(out, 0, 0, "StringFileInfo");
    GrowBuf strings;
    char key[16];
    std::snprintf(key, sizeof key, "%04x%04x", table.id, table.value & 0xffff);
    const int32_t string_table = BeginBlock(strings, 0, 0, key);
    for (int i = 0; i < list.Count(); ++i) {
      const std::u16string value = WidenAnsi(list.ValueAt(i).value_or(""));
      // Text lengths count UTF-16 units with the terminator, not bytes: "1.0" gives 4.
      const int32_t s = BeginBlock(strings, static_cast<uint16_t>(value.size() + 1), 1, *list.KeyAt(i));
      AddWide(strings, value);
      EndBlock(strings, s);
    }
    EndBlock(strings, string_table);
    // The table was built from offset 0; file_info's header already ends on a multiple of 4.
    out.Add(strings.Data(), strings.Size());
    EndBlock(out, file_info);
  }
  if (tables_.Count() > 0) {
    const int32_t var_info = BeginBlock(out, 0, 0, "VarFileInfo");
    // This value is binary, so its length is in bytes, 4 per language.
    const int32_t var = BeginBlock(out, static_cast<uint16_t>(4 * tables_.Count()), 0, "Translation");
    const auto add = [&out](const SortedNameTable::Item& t) {
      Add16(out, t.id);
      Add16(out, static_cast<uint16_t>(t.value));
    };
    // The table written here leads the list; the other languages are listed without their texts.
    add(table);
    for (int i = 0; i < tables_.Count(); ++i)
      if (i != index) add(tables_.At(i));
    EndBlock(out, var);
    EndBlock(out, var_info);
  }
  EndBlock(out, root);
  return out.Data();
}

}  // namespace pakstow
