/*
 * Checks the editing of a Windows executable's resources, the icon replacement built on it, and
 * the writing of version resources. Most tests follow one path: MakeStub makes a small executable
 * in memory, a CResourceEditor opens it and takes changes through PutResource, Build writes the
 * result, and a second editor or direct reads at known offsets verify it. Damaged input goes
 * through OpenError, which compares the constructor's message. The version tests need no
 * executable, as VersionInfoBuilder writes into a buffer that CheckBlocks then walks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "distribution.h"
#include "grow_buf.h"
#include "resource_editor.h"
#include "streams.h"
#include "test_support.h"
#include "version_info.h"

using namespace pakstow;
using namespace pakstow_test;

namespace {

// Starts from the default options and lets the caller change the ones that matter, so a case can
// be written inside a table.
StubOptions Options(const std::function<void(StubOptions&)>& set) {
  StubOptions o;
  set(o);
  return o;
}

// Calls BuildExecutable twice. The first call has no buffer and returns the size needed; the
// second gets a buffer of exactly that size and must return 0 for success, with size still equal
// to the full length.
Bytes Build(CResourceEditor& editor) {
  uint32_t size = 0;
  size = editor.BuildExecutable(nullptr, size);
  Bytes out(size);
  EXPECT_EQ(editor.BuildExecutable(out.data(), size), 0u);
  EXPECT_EQ(size, out.size());
  return out;
}

// A stub whose resources are icons 1 to 5 and icon group 0, all in language 1033.
Bytes StubWithIcons() {
  const Bytes plain = MakeStub();
  CResourceEditor editor(plain.data(), plain.size());
  for (uint32_t id = 1; id <= 5; ++id) {
    // Content and length both depend on the id, so icon 2 is 22 bytes made with seed 2. Tests
    // recreate it with Pattern(22, 2) and would notice two icons being swapped.
    const Bytes icon = Pattern(20 + id, id);
    editor.PutResource(3u, id, 1033, icon.data(), static_cast<uint32_t>(icon.size()));
  }
  // Has the length of a group with five entries, 6 + 14 * 5 = 76 bytes, but arbitrary content.
  // That is enough where the group is merely stored or replaced.
  const Bytes group = Pattern(6 + 14 * 5, 77);
  editor.PutResource(14u, 0u, 1033, group.data(), static_cast<uint32_t>(group.size()));
  return Build(editor);
}

// The constructor does the checking, so creating the editor is the whole attempt. An executable
// that opens gives "(opened)", which equals none of the expected messages.
std::string OpenError(const Bytes& exe) {
  try {
    CResourceEditor editor(exe.data(), exe.size());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(ResourceEditor, WritesATreeThatReadsBackTheSame) {
  const Bytes exe = StubWithIcons();
  // The root table at the section start: no named types, two numbered ones, 3 then 14.
  EXPECT_EQ(Get16(exe, kResourceRaw + 12), 0);
  // A table has a 16-byte head with the count of names at 12 and of numbers at 14. Entries of 8
  // bytes follow, here at 16 and 24, each with its id first and an offset second.
  EXPECT_EQ(Get16(exe, kResourceRaw + 14), 2);
  EXPECT_EQ(Get32(exe, kResourceRaw + 16), 3u);
  EXPECT_EQ(Get32(exe, kResourceRaw + 24), 14u);
  // The top bit of the offset marks a sub-table; without it the offset leads to a data entry.
  EXPECT_EQ(Get32(exe, kResourceRaw + 20) & 0x80000000u, 0x80000000u);

  CResourceEditor editor(exe.data(), exe.size());
  for (uint32_t id = 1; id <= 5; ++id) {
    Bytes copy;
    ASSERT_TRUE(editor.CopyResource(3u, id, 1033, copy));
    EXPECT_EQ(copy, Pattern(20 + id, id));
  }
  Bytes copy;
  // The type, the id and the language must all match: icon 6 does not exist, and icon 1 exists in
  // 1033 but not in 1031.
  EXPECT_FALSE(editor.CopyResource(3u, 6u, 1033, copy));
  EXPECT_FALSE(editor.CopyResource(3u, 1u, 1031, copy));
  // Building without changes gives the same bytes again.
  EXPECT_EQ(Build(editor), exe);
}

// Each executable has one fault and is otherwise a valid stub, so the message can be traced to the
// field that was changed.
TEST(ResourceEditor, RefusesWhatItCannotRead) {
  Bytes no_mz = MakeStub();
  no_mz[0] = 'X';
  Bytes no_pe = MakeStub();
  no_pe[0x40] = 'X';
  Bytes far_pe = MakeStub();
  // An offset so near the 32-bit limit that adding to it wraps: 0xfffffff0 + 0x18 would give 8,
  // which lies inside the file. A bounds check done after such an addition would let it pass.
  Put32(far_pe, 0x3c, 0xfffffff0u);
  Bytes plus = MakeStub();
  Put16(plus, kOptionalHeader, 0x20b);
  Bytes bad_raw = MakeStub();
  // The file position in the second section header, which is .rsrc. 0x100000 is far beyond the end
  // of the stub.
  Put32(bad_raw, kSectionTable + 40 + 20, 0x100000);
  Bytes zero_raw = MakeStub();
  Put32(zero_raw, kSectionTable + 40 + 20, 0);
  // The single byte 'M' is too short to hold the header. The address 0x5000 lies behind the stub's
  // last section, so no section is found for the resource directory.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Bytes{'M'}, "PE file contains invalid DOS header"},
      {no_mz, "PE file contains invalid DOS header"},
      {no_pe, "PE file missing NT signature"},
      {far_pe, "PE file missing NT signature"},
      {plus, "PE file has no 32-bit optional header"},
      {MakeStub(Options([](StubOptions& o) { o.checksum = 0x1234; })), "CResourceEditor doesn't yet support check sum"},
      {MakeStub(Options([](StubOptions& o) { o.resource_rva_override = 0x5000; })), "PE file doesn't contain any resource section"},
      {bad_raw, "Invalid section pointer"},
      {zero_raw, "Invalid resource section pointer"},
  };
  for (const auto& [exe, expected] : cases) EXPECT_EQ(OpenError(exe), expected) << expected;
}

TEST(ResourceEditor, DamagedTreesAreRefused) {
  // root: one numbered entry pointing at a sub-table.
  Bytes tree(64, 0);
  // Sets the count of numbered entries to 1; that entry starts at 16 with id 3 and has its offset
  // at 20.
  Put16(tree, 14, 1);
  Put32(tree, 16, 3);
  // Each case changes what its name says. Offset 0 with the top bit set leads back to the root,
  // which would be followed without end. 0xffff entries of 8 bytes cannot fit in 64 bytes, and a
  // data entry of 16 bytes at 60 has 4 bytes left.
  const std::vector<std::pair<std::string, std::function<void(Bytes&)>>> damage = {
      {"loops back to the root", [](Bytes& t) { Put32(t, 20, 0x80000000u); }},
      {"sub-table outside", [](Bytes& t) { Put32(t, 20, 0x80000000u | 0x7000); }},
      {"too many entries", [](Bytes& t) { Put16(t, 14, 0xffff); }},
      {"name outside", [](Bytes& t) { Put32(t, 16, 0x80000000u | 0x7000); }},
      {"data entry outside", [](Bytes& t) { Put32(t, 20, 60); }},
      {"data outside the section", [](Bytes& t) {
         // The data entry at 24 is readable and its address lies inside the section, 40 bytes in.
         // The length of 0x10000 is what takes it past the end.
         Put32(t, 20, 24);
         Put32(t, 24, kResourceRva + 40);
         Put32(t, 28, 0x10000);
       }},
  };
  for (const auto& [name, change] : damage) {
    // A fresh copy, so that the damage of one case does not carry over to the next.
    Bytes t = tree;
    change(t);
    EXPECT_EQ(OpenError(MakeStub(Options([&t](StubOptions& o) { o.resource_section = t; }))), "Invalid resource directory") << name;
  }
}

TEST(ResourceEditor, DeletingRemovesEmptyTables) {
  const Bytes exe = StubWithIcons();
  CResourceEditor editor(exe.data(), exe.size());
  // PutResource without data deletes and returns whether there was something to delete. The loop
  // removes icons 1 to 5 and ends when the call for 6 returns false.
  uint32_t deleted = 0;
  while (editor.PutResource(3u, deleted + 1, 1033, nullptr, 0)) ++deleted;
  EXPECT_EQ(deleted, 5u);
  // Type 3 has disappeared from the root together with its last icon, leaving the group's type 14.
  ASSERT_EQ(editor.root().entries.size(), 1u);
  EXPECT_EQ(editor.root().entries[0].name.id, 14);
  EXPECT_FALSE(editor.PutResource(3u, 1u, 1033, nullptr, 0));
}

TEST(ResourceEditor, NewTypesTakeTheirSortedPlaces) {
  const Bytes exe = StubWithIcons();
  CResourceEditor editor(exe.data(), exe.size());
  const uint8_t v[3] = {1, 2, 3};
  // Added in an order that is not the final one. In a resource table names come before numbers,
  // and each part is sorted, so the result must be "#4", "ABC", 3, 14, 16.
  editor.PutResource(16u, 1u, 1033, v, 3);
  editor.PutResource("ABC", 1u, 1033, v, 3);
  editor.PutResource("#4", 1u, 1033, v, 3);  // a "#" name not found is added as a name
  const Bytes built = Build(editor);
  CResourceEditor again(built.data(), built.size());
  const auto& root = again.root();
  ASSERT_EQ(root.entries.size(), 5u);
  EXPECT_EQ(root.named_count(), 2);
  EXPECT_EQ(root.entries[0].name.text, u"#4");
  EXPECT_EQ(root.entries[1].name.text, u"ABC");
  EXPECT_EQ(root.entries[2].name.id, 3);
  EXPECT_EQ(root.entries[3].name.id, 14);
  EXPECT_EQ(root.entries[4].name.id, 16);
  // The table made for a new type starts with cleared fields.
  EXPECT_EQ(root.entries[4].directory->characteristics, 0u);
  // The name "ABC": a count of 3, three UTF-16 units and a zero unit.
  const uint32_t name_at = Get32(built, kResourceRaw + 16 + 8) & 0x7fffffffu;
  EXPECT_EQ(Get16(built, kResourceRaw + name_at), 3);
  EXPECT_EQ(Get16(built, kResourceRaw + name_at + 2), 'A');
  EXPECT_EQ(Get16(built, kResourceRaw + name_at + 6), 'C');
  EXPECT_EQ(Get16(built, kResourceRaw + name_at + 8), 0);
  Bytes copy;
  EXPECT_TRUE(again.CopyResource("ABC", 1u, 1033, copy));
  EXPECT_EQ(copy, Bytes(v, v + 3));
}

TEST(ResourceEditor, BuildMovesLaterSectionsAndSizes) {
  const Bytes exe = MakeStub();
  CResourceEditor editor(exe.data(), exe.size());
  // A buffer that is too small: the call returns the size needed and leaves both the size variable
  // and the buffer as they were, which the 0xee filling shows.
  uint32_t size = 10;
  Bytes small(10, 0xee);
  const Bytes big_data = Pattern(9000, 1);
  editor.PutResource(10u, 1u, 1033, big_data.data(), static_cast<uint32_t>(big_data.size()));
  const uint32_t needed = editor.BuildExecutable(small.data(), size);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(small, Bytes(10, 0xee));
  const Bytes built = Build(editor);
  EXPECT_EQ(built.size(), needed);
  // Three tables (type, id, language) with one entry each take 3 * 24 = 72 bytes, the data entry
  // 16 and the data 9000, 9088 in total.
  const uint32_t tree = 16 + 8 + 16 + 8 + 16 + 8 + 16 + 9000;
  // In the file sections are rounded to 0x200, in memory to 0x1000: 9088 becomes 9216 (0x2400) and
  // 12288 (0x3000).
  const uint32_t raw = (tree + 0x1ff) / 0x200 * 0x200, virt = (tree + 0xfff) / 0x1000 * 0x1000;
  EXPECT_EQ(Get32(built, kSectionTable + 40 + 16), raw);
  EXPECT_EQ(Get32(built, kSectionTable + 40 + 8), virt);
  EXPECT_EQ(Get32(built, kOptionalHeader + 96 + 20), virt);
  // .reloc follows: its file position and address move, with its directory and BaseOfData.
  const uint32_t shift = virt - 0x1000;
  // The section had one page and now has three, so shift is 0x2000 and .reloc goes from 0x3000 to
  // 0x5000. The header, the relocation directory and BaseOfData must agree on the new address.
  EXPECT_EQ(Get32(built, kSectionTable + 80 + 20), kResourceRaw + raw);
  EXPECT_EQ(Get32(built, kSectionTable + 80 + 12), 0x3000 + shift);
  EXPECT_EQ(Get32(built, kOptionalHeader + 96 + 40), 0x3000 + shift);
  EXPECT_EQ(Get32(built, kOptionalHeader + 24), 0x3000 + shift);
  EXPECT_EQ(Get32(built, kOptionalHeader + 16), 0x1000u);  // entry point before .rsrc stays
  // One page for the headers, one for .text, three for .rsrc and one for .reloc, 0x6000 together.
  EXPECT_EQ(Get32(built, kOptionalHeader + 56), 0x1000 + 0x1000 + virt + 0x1000);
  EXPECT_EQ(built[kResourceRaw + raw], 0xab);  // .reloc's bytes came along
  Bytes copy;
  CResourceEditor again(built.data(), built.size());
  EXPECT_TRUE(again.CopyResource(10u, 1u, 1033, copy));
  EXPECT_EQ(copy, big_data);
}

// With no section behind .rsrc nothing has to move, so the bytes in front of it must stay as they
// were except for three known places.
TEST(ResourceEditor, LastSectionChangesOnlyItsOwnFields) {
  const Bytes exe = MakeStub(Options([](StubOptions& o) { o.section_after_resources = false; }));
  CResourceEditor editor(exe.data(), exe.size());
  const Bytes data = Pattern(5000, 3);
  editor.PutResource(10u, 1u, 1033, data.data(), static_cast<uint32_t>(data.size()));
  const Bytes built = Build(editor);
  std::vector<size_t> changed;
  // Stops at kResourceRaw, since the section's own content is expected to differ.
  for (size_t i = 0; i < kResourceRaw; ++i)
    if (exe[i] != built[i]) changed.push_back(i);
  for (size_t at : changed) {
    // Allowed are the 40-byte header of .rsrc, the 8-byte resource directory entry and the 4-byte
    // image size.
    const bool own_header = at >= kSectionTable + 40 && at < kSectionTable + 80;
    const bool directory = at >= kOptionalHeader + 96 + 16 && at < kOptionalHeader + 96 + 24;
    const bool image_size = at >= kOptionalHeader + 56 && at < kOptionalHeader + 60;
    EXPECT_TRUE(own_header || directory || image_size) << at;
  }
}

TEST(ResourceEditor, ExtendingASectionMovesTheLaterOnes) {
  const Bytes exe = StubWithIcons();
  CResourceEditor editor(exe.data(), exe.size());
  // An unknown section name is reported by false and changes nothing that the next call depends
  // on.
  EXPECT_FALSE(editor.ExtendSectionVirtualSize(".none", 1));
  ASSERT_TRUE(editor.ExtendSectionVirtualSize(".text", 0x1800));
  const Bytes built = Build(editor);
  // The new size is rounded up to whole pages, giving 0x2000. Before, .text filled one page, so
  // .rsrc moves from 0x2000 to 0x3000, in its header as well as in the resource directory.
  EXPECT_EQ(Get32(built, kSectionTable + 8), 0x2000u);
  EXPECT_EQ(Get32(built, kSectionTable + 36) & (1u << 25), 0u);
  EXPECT_EQ(Get32(built, kSectionTable + 40 + 12), 0x3000u);
  EXPECT_EQ(Get32(built, kOptionalHeader + 96 + 16), 0x3000u);
  // Data addresses of the rebuilt tree follow the section's new address.
  CResourceEditor again(built.data(), built.size());
  Bytes copy;
  // Data entries hold addresses within the image, not offsets in the section. Left at their old
  // values they would no longer lead to the icon's bytes.
  EXPECT_TRUE(again.CopyResource(3u, 2u, 1033, copy));
  EXPECT_EQ(copy, Pattern(22, 2));
}

// Reading back with the same class would miss a mistake that reader and writer share, so objdump
// parses the result as well.
TEST(ResourceEditor, AnOutsideReaderAgreesWithTheRebuiltTree) {
  // Fails, and does not skip, when objdump is absent or was built without support for this format.
  ASSERT_EQ(std::system("objdump --help 2>/dev/null | grep -q pei-i386"), 0) << "scripts/install-deps.sh installs binutils, whose objdump reads PE files";
  const Bytes exe = StubWithIcons();
  CResourceEditor editor(exe.data(), exe.size());
  const uint8_t version[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  editor.PutResource(16u, 1u, 1033, version, sizeof version);
  editor.PutResource("ABC", 2u, 1031, version, 3);
  TempDir dir;
  WriteFile(dir / "setup.exe", Build(editor));
  // Error output goes into the dump too, so the search for "corrupt" below also covers messages
  // printed there.
  ASSERT_EQ(std::system(("objdump -p " + (dir / "setup.exe") + " > " + (dir / "dump.txt") + " 2>&1").c_str()), 0);
  const Bytes dump_bytes = ReadFile(dir / "dump.txt");
  const std::string dump(dump_bytes.begin(), dump_bytes.end());
  // The root now holds "ABC" and the numbers 3, 14 and 16.
  EXPECT_NE(dump.find("Type Table: Char: 0, Time: 00000000, Ver: 0/0, Num Names: 1, IDs: 3"), std::string::npos) << dump;
  // The first sub-table follows the root directly: 16 + 4 * 8 = 48, which is 0x30, plus the top
  // bit that marks a table.
  EXPECT_NE(dump.find(" len 3]: ABC, Value: 0x80000030"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Entry: ID: 0x000010"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Size: 0x000008, Codepage: 0"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("corrupt"), std::string::npos) << dump;
}

// Puts an icon file of two images over a stub with five icons, so replacing must also remove what
// is left over.
TEST(IconReplacement, ReplacesSingleIconsAndTheGroup) {
  const Bytes exe = StubWithIcons();
  CResourceEditor editor(exe.data(), exe.size());
  GrowBuf icon_bytes;
  const Bytes icon = MakeIcon(2);
  icon_bytes.Add(icon.data(), static_cast<int32_t>(icon.size()));
  MemoryStream stream(icon_bytes);
  ASSERT_TRUE(ReplaceIcon(stream, 0, editor));
  Bytes copy, group;
  EXPECT_TRUE(editor.CopyResource(3u, 1u, 1033, copy));
  // MakeIcon gives image i 40 + 10 * i bytes with seed 100 + i, so the two images can be recreated
  // here.
  EXPECT_EQ(copy, Pattern(40, 100));
  EXPECT_TRUE(editor.CopyResource(3u, 2u, 1033, copy));
  EXPECT_EQ(copy, Pattern(50, 101));
  // An old icon beyond the new count must not stay behind.
  EXPECT_FALSE(editor.CopyResource(3u, 3u, 1033, copy));
  ASSERT_TRUE(editor.CopyResource(14u, 0u, 1033, group));
  // The group resource uses 14 bytes per image where the icon file has 16: a two-byte icon id at
  // 12 takes the place of the four-byte file offset.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(Get16(group, 4), 2);
  EXPECT_EQ(Get16(group, 6 + 12), 1);
  EXPECT_EQ(Get16(group, 6 + 14 + 12), 2);
  EXPECT_EQ(Get32(group, 6 + 14 + 8), 50u);

  // The two header fields are judged together: a wrong first field passes if the type is 1, and
  // another type passes if the first field is 0. With both off the file is refused.
  struct Header {
    uint16_t reserved, type;
    bool accepted;
  };
  for (const Header& h : {Header{7, 1, true}, Header{0, 2, true}, Header{1, 2, false}}) {
    Bytes file = MakeIcon(1);
    Put16(file, 0, h.reserved);
    Put16(file, 2, h.type);
    GrowBuf b;
    b.Add(file.data(), static_cast<int32_t>(file.size()));
    MemoryStream s(b);
    // A new editor for each header, so an accepted icon does not affect the next case.
    CResourceEditor e(exe.data(), exe.size());
    EXPECT_EQ(ReplaceIcon(s, 0, e), h.accepted) << h.reserved << "/" << h.type;
  }
  Bytes lying = MakeIcon(1);
  Put32(lying, 6 + 8, 100000);  // more image bytes than the file has
  GrowBuf b;
  b.Add(lying.data(), static_cast<int32_t>(lying.size()));
  MemoryStream s(b);
  EXPECT_FALSE(ReplaceIcon(s, 0, editor));
}

// Walks version blocks, checking every length against the bytes and every start's alignment.
void CheckBlocks(const Bytes& b, size_t start, size_t end, std::vector<std::u16string>& keys) {
  size_t at = start;
  while (at < end) {
    ASSERT_EQ(at % 4, 0u);
    const uint16_t length = Get16(b, at), value_length = Get16(b, at + 2), type = Get16(b, at + 4);
    ASSERT_LE(at + length, end);
    std::u16string key;
    size_t k = at + 6;
    while (Get16(b, k) != 0) {
      key.push_back(static_cast<char16_t>(Get16(b, k)));
      k += 2;
    }
    keys.push_back(key);
    // Skips the zero unit and rounds up to 4. For "FileVersion" the 11 units end at 28, the zero
    // unit at 30, and the value starts at 32.
    k = (k + 2 + 3) / 4 * 4;
    // For type 1 the value length counts UTF-16 units, otherwise bytes.
    const size_t value_bytes = type == 1 ? 2u * value_length : value_length;
    if (value_length > 0 && type == 1) {
      EXPECT_EQ(Get16(b, k + value_bytes - 2), 0);  // the value ends with its zero unit
    }
    const size_t children = (k + value_bytes + 3) / 4 * 4;
    if (children < at + length) CheckBlocks(b, children, at + length, keys);
    // A block's length leaves out the padding after it, so the next start has to be rounded up.
    at = (at + length + 3) / 4 * 4;
  }
}

TEST(VersionInfo, WritesSortedStringsAndTranslation) {
  VersionInfoBuilder v;
  EXPECT_EQ(v.SetString(1033, 1252, "ProductName", "Lodge"), 0);
  EXPECT_EQ(v.SetString(1033, 1252, "InternalName", ""), 0);
  EXPECT_EQ(v.SetString(1033, 1252, "FileVersion", "70000.1.2.3"), 0);
  EXPECT_EQ(v.SetString(1033, 1252, "CompanyName", "Quen"), 0);
  // Names are compared without regard to case. The second call returns 1 for a name already set
  // and the first value stays, as GetString shows below.
  EXPECT_EQ(v.SetString(1033, 1252, "companyname", "Other"), 1);
  // The numeric form of 70000.1.2.3 has 16 bits for each part. 70000 is 0x11170, of which 0x1170
  // is kept, while the string keeps the full number.
  v.SetFileVersion(0x11700001, 0x00020003);
  GrowBuf out;
  v.WriteVersionResource(out, 0);
  const Bytes b(out.Data(), out.Data() + out.Size());
  // The outermost length covers the whole resource, and 52 is the size of its fixed part.
  EXPECT_EQ(Get16(b, 0), b.size());
  EXPECT_EQ(Get16(b, 2), 52);
  std::vector<std::u16string> keys;
  CheckBlocks(b, 0, b.size(), keys);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"VS_VERSION_INFO", u"StringFileInfo", u"040904e4", u"CompanyName",
                                               u"FileVersion", u"InternalName", u"ProductName", u"VarFileInfo",
                                               u"Translation"}));
  // Language in the low half and code page in the high half: 0x0409 is 1033 and 0x04E4 is 1252,
  // the same pair that the key "040904e4" spells.
  EXPECT_EQ(Get32(b, b.size() - 4), 0x04E40409u);
  // The 15-unit key ends at 36 and its zero unit at 38, so the fixed part starts at 40 and the
  // high half of the file version is 8 bytes further on.
  EXPECT_EQ(Get32(b, 40), 0xFEEF04BDu);
  EXPECT_EQ(Get32(b, 48), 0x11700001u);
  EXPECT_EQ(*v.GetString(1033, 1252, "COMPANYNAME"), "Quen");
  // The empty InternalName is a String block whose value is one zero unit.
  const Bytes internal = {'I', 0, 'n', 0, 't', 0};
  // Finds the key by its first three letters. The key starts 6 bytes into the block and the value
  // length 2 bytes into it, hence the 4 bytes back.
  const auto it = std::search(b.begin(), b.end(), internal.begin(), internal.end());
  ASSERT_NE(it, b.end());
  EXPECT_EQ(Get16(b, static_cast<size_t>(it - b.begin()) - 4), 1);
}

TEST(VersionInfo, TextsBeyondTheSixteenBitLengthsAreRefused) {
  VersionInfoBuilder v;
  v.SetString(1033, 1252, "CompanyName", std::string(32000, 'q'));
  GrowBuf out;
  v.WriteVersionResource(out, 0);  // still fits: 64,000 bytes of text
  EXPECT_LT(out.Size(), 0x10000);
  // Another 1000 characters add 2000 bytes in UTF-16, and 66,000 is more than a 16-bit length can
  // hold.
  v.SetString(1033, 1252, "ProductName", std::string(1000, 'p'));
  try {
    v.WriteVersionResource(out, 0);
    FAIL() << "a resource of " << out.Size() << " bytes was written";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The version texts are too long for a version resource");
  }
}

}  // namespace
