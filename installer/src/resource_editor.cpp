/*
 * Turns the resource section of a PE32 image into a tree of ResourceDirectory tables and writes
 * that tree back as a new section. The constructor copies the image and runs Open, which checks
 * the headers, finds the section and lets TreeReader fill root_. PutResource and CopyResource then
 * work on root_ alone, so an edit reaches the executable bytes only when BuildExecutable gets a
 * large enough buffer. BuildExecutable sizes the section with TreeSizeOf and fills it with
 * WriteTree, so those two must agree on the layout.
 */
#include "resource_editor.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace pakstow {

std::u16string WidenAnsi(const std::string& text) {
  // Bytes 0x80..0x9F of Windows-1252; the rest map to the same code point.
  static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t{c});
  return out;
}

uint16_t ResourceDirectory::named_count() const {
  return static_cast<uint16_t>(std::count_if(entries.begin(), entries.end(),
                                             [](const ResourceEntry& e) { return e.name.is_text; }));
}
uint16_t ResourceDirectory::id_count() const {
  return static_cast<uint16_t>(entries.size() - named_count());
}

namespace resource_editor {

constexpr uint32_t kDataDirectories = 96;  // inside the PE32 optional header
constexpr uint32_t kSectionHeader = 40;

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void Put16(uint8_t* b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Rounds up to a multiple of a: 0x1234 with 0x200 gives 0x1400. Zero means no alignment and avoids
// a division by zero.
uint32_t Align(uint32_t x, uint32_t a) { return a == 0 ? x : (x + a - 1) / a * a; }

[[noreturn]] void Damaged() { throw std::runtime_error("Invalid resource directory"); }

// Named entries: ASCII letters folded, then by code unit as a tie-break.
int CompareNames(const std::u16string& a, const std::u16string& b) {
  const auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Reached when the names differ at most in case: "ABC" goes before "abc". Only identical names
  // give 0, so names that differ just in case stay separate entries.
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Index of the entry for the key, or −1.
int FindEntry(const ResourceDirectory& dir, const ResourceKey& key) {
  bool numbered = !key.is_text;
  uint16_t id = key.id;
  // A text such as "#24" stands for the number 24 and is matched against numbered entries; reading
  // stops at the first character that is not a digit.
  if (key.is_text && !key.text.empty() && key.text[0] == u'#') {
    numbered = true;
    uint32_t v = 0;
    for (size_t i = 1; i < key.text.size() && key.text[i] >= u'0' && key.text[i] <= u'9'; ++i)
      v = v * 10 + static_cast<uint32_t>(key.text[i] - u'0');
    id = static_cast<uint16_t>(v);
  }
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const ResourceKey& n = dir.entries[i].name;
    if (numbered ? (!n.is_text && n.id == id) : (n.is_text && n.text == key.text)) return static_cast<int>(i);
  }
  return -1;
}

// Inserts at the sorted place; false (and nothing inserted) when the key is there.
ResourceEntry* Insert(ResourceDirectory& dir, ResourceEntry entry) {
  auto& list = dir.entries;
  auto at = list.begin();
  // The named part of the list is walked first, and the walk ends at the first larger name or the
  // first numbered entry, which keeps names ahead of ids.
  if (entry.name.is_text) {
    while (at != list.end() && at->name.is_text) {
      const int c = CompareNames(at->name.text, entry.name.text);
      if (c == 0 && at->name.text == entry.name.text) return nullptr;
      if (c > 0) break;
      ++at;
    }
  } else {
    while (at != list.end() && at->name.is_text) ++at;
    while (at != list.end() && at->name.id <= entry.name.id) {
      if (at->name.id == entry.name.id) return nullptr;
      ++at;
    }
  }
  // The pointer refers to an element of the vector, so it holds only until the next insertion into
  // or removal from the same table.
  return &*list.insert(at, std::move(entry));
}

// Reads the tree recursively from the section's raw bytes. Table, name and data-entry links are
// offsets from the section's start, while a leaf's data address is an RVA, from which rva_ is
// subtracted. The range given by start and size must lie inside exe, as offsets are checked only
// against size.
class TreeReader {
 public:
  TreeReader(const std::vector<uint8_t>& exe, uint32_t start, uint32_t size, uint32_t rva)
      : exe_(exe), start_(start), size_(size), rva_(rva) {}

  void Table(uint32_t offset, int depth, ResourceDirectory& dir) {
    // Types, names, languages: three levels of tables, so cycles cannot recurse forever.
    if (depth > 2 || offset > size_ || size_ - offset < 16) Damaged();
    const uint32_t at = start_ + offset;
    dir.characteristics = Get32(exe_, at);
    dir.time_date_stamp = Get32(exe_, at + 4);
    dir.version = Get32(exe_, at + 8);
    const uint32_t count = uint32_t{Get16(exe_, at + 12)} + Get16(exe_, at + 14);
    if (uint64_t{count} * 8 > size_ - offset - 16) Damaged();
    // The total runs over the whole tree. An entry takes 8 bytes, so a 4096-byte section can hold
    // at most 512 of them; a higher total means that tables overlap or are visited more than once.
    entries_read_ += count;
    if (entries_read_ > size_ / 8) Damaged();  // tables shared between parents
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t e = at + 16 + 8 * i;
      const uint32_t first = Get32(exe_, e), second = Get32(exe_, e + 4);
      ResourceEntry entry;
      if (first & 0x80000000u) {
        const uint32_t name_at = first & 0x7fffffffu;
        if (name_at > size_ || size_ - name_at < 2) Damaged();
        const uint32_t length = Get16(exe_, start_ + name_at);
        if (size_ - name_at - 2 < 2 * length) Damaged();
        entry.name.is_text = true;
        for (uint32_t k = 0; k < length; ++k)
          entry.name.text.push_back(static_cast<char16_t>(Get16(exe_, start_ + name_at + 2 + 2 * k)));
      } else {
        entry.name.id = static_cast<uint16_t>(first);
      }
      // The top bit of the second word tells a sub-table from a data entry, so exactly one of
      // directory and data gets set. TreeSizeOf and WriteTree depend on that when they dereference
      // data.
      if (second & 0x80000000u) {
        entry.directory = std::make_unique<ResourceDirectory>();
        Table(second & 0x7fffffffu, depth + 1, *entry.directory);
      } else {
        if (second > size_ || size_ - second < 16) Damaged();
        const uint32_t address = Get32(exe_, start_ + second), length = Get32(exe_, start_ + second + 4);
        // The comparisons run in this order so that the unsigned subtractions cannot wrap. With
        // rva_ 0x5000 and size_ 0x1000, address 0x5F00 leaves room for 0x100 bytes.
        if (address < rva_ || address - rva_ > size_ || size_ - (address - rva_) < length) Damaged();
        data_read_ += length;
        if (data_read_ > size_) Damaged();
        entry.data = std::make_unique<ResourceData>();
        const auto from = exe_.begin() + start_ + (address - rva_);
        entry.data->bytes.assign(from, from + length);
        entry.data->code_page = Get32(exe_, start_ + second + 8);
      }
      // Entries are put in sorted order whatever their order in the file; when a key occurs twice,
      // the first one stays and the later one is dropped.
      Insert(dir, std::move(entry));
    }
  }

 private:
  const std::vector<uint8_t>& exe_;
  uint32_t start_, size_, rva_;
  uint64_t entries_read_ = 0, data_read_ = 0;
};

// One type, one name id and one language holding 5 bytes need three tables of 24 bytes, a data
// entry of 16 and 8 bytes of padded data, 96 in all.
uint32_t TreeSizeOf(const ResourceDirectory& dir) {
  uint32_t size = 16;
  for (const ResourceEntry& e : dir.entries) {
    size += 8;
    // WriteTree uses 2 * length + 4 bytes for a name: the count, the characters and a zero. This
    // counts 2 more, so the result is an upper bound for trees with names.
    if (e.name.is_text) size += 2 * static_cast<uint32_t>(e.name.text.size()) + 6;
    if (e.directory)
      size += TreeSizeOf(*e.directory);
    else
      size += 16 + Align(static_cast<uint32_t>(e.data->bytes.size()), 8);
  }
  return size;
}

// Writes the tree at out (zeroed, at least TreeSizeOf bytes); offsets from out.
void WriteTree(const ResourceDirectory& root, uint8_t* out, uint32_t rva) {
  std::vector<const ResourceDirectory*> tables{&root};
  for (size_t i = 0; i < tables.size(); ++i)
    for (const ResourceEntry& e : tables[i]->entries)
      if (e.directory) tables.push_back(e.directory.get());
  // Table positions are fixed before anything is written, as parents link to tables that come
  // later. The order in the section is tables, data entries, names, data.
  std::vector<uint32_t> table_at(tables.size());
  uint32_t pos = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    table_at[i] = pos;
    pos += 16 + 8 * static_cast<uint32_t>(tables[i]->entries.size());
  }
  struct Slot {
    const ResourceEntry* entry;
    uint32_t at;  // position of the entry's 8 bytes
  };
  std::vector<Slot> data_slots, name_slots;
  // Starts at 1 because no entry links to the root. This walk meets the sub-tables in the same
  // order as the loop that collected them, so the counter picks the matching position; the two
  // walks must stay in step.
  size_t next_table = 1;
  std::vector<std::pair<uint32_t, uint32_t>> sub_links;  // entry position, table position
  for (size_t i = 0; i < tables.size(); ++i) {
    const ResourceDirectory& t = *tables[i];
    const uint32_t at = table_at[i];
    Put32(out, at, t.characteristics);
    Put32(out, at + 4, t.time_date_stamp);
    Put32(out, at + 8, t.version);
    Put16(out, at + 12, t.named_count());
    Put16(out, at + 14, t.id_count());
    for (size_t k = 0; k < t.entries.size(); ++k) {
      const ResourceEntry& e = t.entries[k];
      const uint32_t ea = at + 16 + 8 * static_cast<uint32_t>(k);
      if (e.name.is_text)
        name_slots.push_back({&e, ea});
      else
        Put32(out, ea, e.name.id);
      if (e.directory)
        sub_links.push_back({ea, table_at[next_table++]});
      else
        data_slots.push_back({&e, ea});
    }
  }
  for (const auto& [ea, ta] : sub_links) Put32(out, ea + 4, 0x80000000u | ta);
  std::vector<uint32_t> data_entry_at;
  // The first field of the data entry, the address, stays open here because the data comes after
  // the names, whose length is not yet added to pos.
  for (const Slot& s : data_slots) {
    data_entry_at.push_back(pos);
    Put32(out, s.at + 4, pos);
    Put32(out, pos + 4, static_cast<uint32_t>(s.entry->data->bytes.size()));
    Put32(out, pos + 8, s.entry->data->code_page);
    pos += 16;
  }
  for (const Slot& s : name_slots) {
    Put32(out, s.at, 0x80000000u | pos);
    const std::u16string& name = s.entry->name.text;
    Put16(out, pos, static_cast<uint16_t>(name.size()));
    pos += 2;
    for (char16_t c : name) {
      Put16(out, pos, c);
      pos += 2;
    }
    pos += 2;
  }
  for (size_t i = 0; i < data_slots.size(); ++i) {
    const auto& bytes = data_slots[i].entry->data->bytes;
    // Unlike the other links, this is an address in the loaded image, hence the added rva.
    Put32(out, data_entry_at[i], rva + pos);
    if (!bytes.empty()) std::memcpy(out + pos, bytes.data(), bytes.size());
    pos += Align(static_cast<uint32_t>(bytes.size()), 8);
  }
}

}  // namespace resource_editor

using namespace resource_editor;

CResourceEditor::CResourceEditor(const uint8_t* exe, size_t size) : exe_(exe, exe + size) { Open(); }

CResourceEditor::~CResourceEditor() = default;

void CResourceEditor::Open() {
  const auto& b = exe_;
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') throw std::runtime_error("PE file contains invalid DOS header");
  nt_headers_ = Get32(b, 0x3c);
  if (nt_headers_ > b.size() || b.size() - nt_headers_ < 24 || std::memcmp(&b[nt_headers_], "PE\0\0", 4) != 0)
    throw std::runtime_error("PE file missing NT signature");
  const uint32_t optional = nt_headers_ + 24;
  const uint32_t optional_size = Get16(b, nt_headers_ + 20);
  section_count_ = Get16(b, nt_headers_ + 6);
  // The PE32 form only, with its data directory up to the resource entry.
  if (optional_size < kDataDirectories + 24 || b.size() - optional < optional_size ||
      Get16(b, optional) != 0x10b)
    throw std::runtime_error("PE file has no 32-bit optional header");
  // BuildExecutable does not recompute a checksum, so a file that carries one would end up with a
  // stale value; only zero is accepted.
  if (Get32(b, optional + 64) != 0) throw std::runtime_error("CResourceEditor doesn't yet support check sum");
  if (Get32(b, optional + 92) < 3 || Get32(b, optional + 32) == 0 || Get32(b, optional + 36) == 0)
    throw std::runtime_error("PE file doesn't contain any resource section");
  resource_rva_ = Get32(b, optional + kDataDirectories + 16);
  sections_ = optional + optional_size;
  if (uint64_t{sections_} + uint64_t{section_count_} * kSectionHeader > b.size())
    throw std::runtime_error("Invalid section pointer");
  for (uint32_t i = 0; i < section_count_; ++i) {
    const uint32_t s = sections_ + i * kSectionHeader;
    const uint32_t raw = Get32(b, s + 20);
    // The resource directory must start exactly at a section's virtual address; a tree that begins
    // further inside a section is not found.
    if (Get32(b, s + 12) == resource_rva_) {
      resource_section_ = static_cast<int>(i);
      if (raw == 0) throw std::runtime_error("Invalid resource section pointer");
    }
    if (raw > b.size()) throw std::runtime_error("Invalid section pointer");
  }
  if (resource_section_ < 0) throw std::runtime_error("PE file doesn't contain any resource section");
  const uint32_t s = sections_ + static_cast<uint32_t>(resource_section_) * kSectionHeader;
  const uint32_t raw = Get32(b, s + 20), raw_size = Get32(b, s + 16);
  // The rebuilt section replaces these bytes; the headers in front of them must not overlap.
  if (raw_size > b.size() - raw || raw < sections_ + uint32_t{section_count_} * kSectionHeader)
    throw std::runtime_error("Invalid resource section pointer");
  root_ = std::make_unique<ResourceDirectory>();
  TreeReader(b, raw, raw_size, resource_rva_).Table(0, 0, *root_);
}

bool CResourceEditor::PutResource(const ResourceKey& type, const ResourceKey& name, uint16_t language,
                                  const uint8_t* data, uint32_t size) {
  const ResourceKey lang(uint32_t{language});
  if (data == nullptr) {
    const int ti = FindEntry(*root_, type);
    if (ti < 0) return false;
    ResourceDirectory* types = root_->entries[size_t(ti)].directory.get();
    if (types == nullptr) return false;
    const int ni = FindEntry(*types, name);
    if (ni < 0) return false;
    ResourceDirectory* names = types->entries[size_t(ni)].directory.get();
    if (names == nullptr) return false;
    const int li = FindEntry(*names, lang);
    if (li < 0) return false;
    names->entries.erase(names->entries.begin() + li);
    // The removal goes from the bottom up: language, then name, then type. Once the name entry is
    // erased, the table that names points to is gone, so only types may be used after this line.
    if (names->entries.empty()) types->entries.erase(types->entries.begin() + ni);
    if (types->entries.empty()) root_->entries.erase(root_->entries.begin() + ti);
    return true;
  }
  // Finds or creates the table for one key. The returned pointer survives later growth of the
  // parent's list, because the vector moves the unique_ptr and not the directory it owns.
  const auto table = [](ResourceDirectory& dir, const ResourceKey& key) -> ResourceDirectory* {
    const int i = FindEntry(dir, key);
    if (i >= 0) {
      ResourceEntry& e = dir.entries[size_t(i)];
      if (!e.directory) {  // a leaf where a table belongs: replace it
        e.data.reset();
        e.directory = std::make_unique<ResourceDirectory>();
      }
      return e.directory.get();
    }
    ResourceEntry e;
    e.name = key;
    e.directory = std::make_unique<ResourceDirectory>();
    return Insert(dir, std::move(e))->directory.get();
  };
  ResourceDirectory* names = table(*table(*root_, type), name);
  const int li = FindEntry(*names, lang);
  if (li >= 0 && names->entries[size_t(li)].data) {
    // The existing code page stays, while a new leaf below starts with code page 0. Non-null data
    // with size 0 stores an empty resource and does not delete.
    names->entries[size_t(li)].data->bytes.assign(data, data + size);
    return true;
  }
  if (li >= 0) names->entries.erase(names->entries.begin() + li);
  ResourceEntry e;
  e.name = lang;
  e.data = std::make_unique<ResourceData>();
  e.data->bytes.assign(data, data + size);
  Insert(*names, std::move(e));
  return true;
}

bool CResourceEditor::CopyResource(const ResourceKey& type, const ResourceKey& name, uint16_t language,
                                   std::vector<uint8_t>& out) const {
  out.clear();
  const ResourceDirectory* dir = root_.get();
  for (const ResourceKey& key : {type, name}) {
    const int i = FindEntry(*dir, key);
    if (i < 0 || !dir->entries[size_t(i)].directory) return false;
    dir = dir->entries[size_t(i)].directory.get();
  }
  const int i = FindEntry(*dir, ResourceKey(uint32_t{language}));
  if (i < 0 || !dir->entries[size_t(i)].data) return false;
  out = dir->entries[size_t(i)].data->bytes;
  return true;
}

uint32_t CResourceEditor::TreeSize() const { return TreeSizeOf(*root_); }

uint32_t CResourceEditor::BuildExecutable(uint8_t* out, uint32_t& size) {
  const uint32_t optional = nt_headers_ + 24;
  const uint32_t sa = Get32(exe_, optional + 32), fa = Get32(exe_, optional + 36);
  const uint32_t rs = sections_ + static_cast<uint32_t>(resource_section_) * kSectionHeader;
  const uint32_t raw_at = Get32(exe_, rs + 20), old_raw = Get32(exe_, rs + 16);
  const uint32_t old_virtual = Get32(exe_, rs + 8), resource_va = Get32(exe_, rs + 12);
  const uint32_t tree = TreeSize();
  const uint32_t new_raw = Align(tree, fa);
  const uint64_t needed64 = uint64_t{exe_.size()} - old_raw + new_raw;
  if (needed64 > UINT32_MAX) throw std::runtime_error("Executable too big");
  const uint32_t needed = static_cast<uint32_t>(needed64);
  if (out == nullptr || size < needed) return needed;

  // The image is built aside because exe_ is still the source for the tail below. WriteTree and
  // the section padding rely on the zero fill.
  std::vector<uint8_t> image(needed, 0);
  std::memcpy(image.data(), exe_.data(), raw_at);
  uint8_t* o = image.data();
  const uint32_t new_virtual = Align(tree, sa);
  // These sizes must be patched before the sum below, which reads the virtual sizes back from the
  // image.
  Put32(o, rs + 16, new_raw);
  Put32(o, rs + 8, new_virtual);
  Put32(o, optional + kDataDirectories + 16 + 4, new_virtual);

  uint32_t image_size = Align(Get32(image, optional + 60), sa);
  for (uint32_t i = 0; i < section_count_; ++i) image_size += Align(Get32(image, sections_ + i * kSectionHeader + 8), sa);
  Put32(o, optional + 56, image_size);

  // The section may shrink: old 0x2000 and new 0x1000 give 0xFFFFF000, and adding that in 32 bits
  // moves 0x9000 to 0x8000.
  const uint32_t shift = Align(new_virtual, sa) - Align(old_virtual, sa);
  for (uint32_t field : {16u, 20u, 24u}) {
    const uint32_t v = Get32(image, optional + field);
    if (v > resource_va) Put32(o, optional + field, v + shift);
  }
  const uint32_t directories = std::min<uint32_t>(Get32(image, optional + 92), (Get16(exe_, nt_headers_ + 20) - kDataDirectories) / 8);
  for (uint32_t i = static_cast<uint32_t>(resource_section_) + 1; i < section_count_; ++i) {
    const uint32_t s = sections_ + i * kSectionHeader;
    const uint32_t raw = Get32(image, s + 20);
    if (raw != 0) Put32(o, s + 20, raw + new_raw - old_raw);
    const uint32_t old_va = Get32(image, s + 12);
    for (uint32_t d = 0; d < directories; ++d)
      if (Get32(image, optional + kDataDirectories + 8 * d) == old_va)
        Put32(o, optional + kDataDirectories + 8 * d, old_va + shift);
    Put32(o, s + 12, old_va + shift);
  }
  WriteTree(*root_, o + raw_at, resource_rva_);
  const size_t after = size_t{raw_at} + old_raw;
  if (after < exe_.size()) std::memcpy(o + raw_at + new_raw, exe_.data() + after, exe_.size() - after);

  // The caller's buffer and exe_ change only after the steps that can throw, so a failure leaves
  // both as they were.
  std::memcpy(out, image.data(), needed);
  size = needed;
  exe_ = std::move(image);
  return 0;
}

// Grows the first section with this name in place and lays out the virtual addresses of the
// sections after it again; raw data and file size stay the same. The image size field is
// recomputed only by BuildExecutable, so that has to run afterwards.
bool CResourceEditor::ExtendSectionVirtualSize(const std::string& section_name, uint32_t added) {
  const uint32_t optional = nt_headers_ + 24;
  const uint32_t sa = Get32(exe_, optional + 32);
  for (uint32_t i = 0; i < section_count_; ++i) {
    const uint32_t s = sections_ + i * kSectionHeader;
    char name[9] = {};
    std::memcpy(name, &exe_[s], 8);
    if (section_name != name) continue;
    uint8_t* o = exe_.data();
    Put32(o, s + 8, Align(Get32(exe_, s + 8) + added, sa));
    Put32(o, s + 36, Get32(exe_, s + 36) & ~(1u << 25));
    for (uint32_t k = i + 1; k < section_count_; ++k) {
      const uint32_t prev = sections_ + (k - 1) * kSectionHeader, cur = sections_ + k * kSectionHeader;
      // Uses the address just written for the previous section, so the loop must run upward. A
      // previous section at 0x3000 with size 0x2000 puts this one at 0x5000.
      const uint32_t va = Align(Get32(exe_, prev + 12) + Get32(exe_, prev + 8), sa);
      Put32(o, cur + 12, va);
      if (static_cast<int>(k) == resource_section_) {
        Put32(o, optional + kDataDirectories + 16, va);
        // WriteTree bases the data addresses on this value in the next build, so it must follow
        // the header.
        resource_rva_ = va;
      }
    }
    return true;
  }
  return false;
}

}  // namespace pakstow
