/*
 * Checks the distribution format from both sides: one fixture builds setup files from a script
 * with the library and reads them back, while Block writes the layout by hand, so that damaged and
 * extreme files can be made. Opened joins a file with its reader, and ErrorOf turns a failure into
 * text for comparison. Where entries are walked, ReadHeader puts the reader on the first one, its
 * content is extracted, skipped or read, and ReadNextEntry moves on until positioned() is false.
 * The disk-space probe is global state, which the base fixture restores after its tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "distribution.h"
#include "errors.h"
#include "grow_buf.h"
#include "install_script.h"
#include "progress.h"
#include "resource_editor.h"
#include "streams.h"
#include "test_support.h"
#include "utilities.h"

using namespace pakstow;
using namespace pakstow_test;

namespace {

Bytes Bz(const Bytes& in) {
  GrowBuf out;
  MemoryStream sink(out);
  IBzip2Stream packer(&sink, 1, 9);
  packer.Write(in.data(), in.size());
  // The stream has to be finished here: the packer is destroyed after the return value is copied
  // from out, so bytes written by its destructor would come too late.
  packer.Flush();
  return Bytes(out.Data(), out.Data() + out.Size());
}

// Writes distributions byte by byte from the format's tables, independently of the builder.
struct Entry {
  std::string name, dest = "{app}\\", id;
  uint32_t flags = 0;
  uint64_t time = 0;
  Bytes content;
  // A value of 0 or more is written as the stored size in place of the true one, to make an entry
  // that lies about its length.
  int64_t stored_override = -1;
};

struct Block {
  uint8_t mode = 0;
  // The %% marks are filled in by the reader when it reports, the first with the needed bytes or
  // the file path, the second with the free bytes.
  std::string dir_install = "C:\\Lodge\\", no_space = "No space: %% / %%", busy = "File %% is busy...";
  // 0 aborts the extraction, 1 reports the busy file and goes on, 2 goes on silently.
  uint32_t busy_action = 0;
  std::vector<std::pair<std::string, std::string>> data = {{"title", "Lodge"}};
  std::vector<Entry> entries;
  int64_t value_count = -1;  // the count written, when not the number of pairs
  Bytes after_values;        // bytes put between the values and the first entry

  // Numbers are little-endian: 0x01020304 is written as 04 03 02 01.
  static void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Strings carry their byte count in front and no terminator, so an empty one is four zero bytes.
  static void Str(Bytes& b, const std::string& s) {
    U32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  static void G(Bytes& b, const Guid& g) { b.insert(b.end(), g.begin(), g.end()); }

  // The result is the stub, the 16-byte start signature, the mode byte, the data block, the stub's
  // length in 4 bytes and the 16-byte end signature. A reader starts from the end: the length
  // found 20 bytes before it leads to the start signature.
  Bytes Make(const Bytes& stub = Bytes(100, 0x90)) const {
    Bytes d;
    U32(d, 0);
    Str(d, dir_install);
    Str(d, "{app}run.exe");
    Str(d, "crc");
    Str(d, busy);
    Str(d, "wait");
    Str(d, no_space);
    Str(d, "folder %%");
    U32(d, busy_action);
    U32(d, 500);
    Str(d, "Lodge");
    U32(d, 0);
    d.push_back(1);
    Str(d, "");
    // A forced count changes the number alone; the pairs written stay those of data.
    U32(d, value_count >= 0 ? static_cast<uint32_t>(value_count) : static_cast<uint32_t>(data.size()));
    for (const auto& [k, v] : data) {
      Str(d, k);
      Str(d, v);
    }
    d.insert(d.end(), after_values.begin(), after_values.end());
    for (const Entry& e : entries) {
      // In mode 0 each content is a bzip2 stream of its own between plain fields. In mode 1 it
      // stays plain here, because the whole block is packed once further down.
      const Bytes content = mode == 0 ? Bz(e.content) : e.content;
      G(d, kFileSignature);
      Str(d, e.name);
      Str(d, e.dest);
      Str(d, e.id);
      U32(d, e.flags);
      // The 64-bit time is split into two words, low half first.
      U32(d, static_cast<uint32_t>(e.time));
      U32(d, static_cast<uint32_t>(e.time >> 32));
      U32(d, static_cast<uint32_t>(e.content.size()));
      U32(d, e.stored_override >= 0 ? static_cast<uint32_t>(e.stored_override) : static_cast<uint32_t>(content.size()));
      d.insert(d.end(), content.begin(), content.end());
    }
    // This signature stands where the next entry's file signature would be, which is how the
    // reader tells the end of the entries.
    G(d, kDataEndSignature);
    Bytes b = stub;
    G(b, kStartSignature);
    b.push_back(mode);
    if (mode == 0) {
      b.insert(b.end(), d.begin(), d.end());
    } else {
      const Bytes packed = Bz(d);
      b.insert(b.end(), packed.begin(), packed.end());
    }
    // The stub's length doubles as the offset of the start signature, as the signature follows the
    // stub directly.
    U32(b, static_cast<uint32_t>(stub.size()));
    G(b, kEndSignature);
    return b;
  }
};

struct Opened {
  explicit Opened(const std::string& path) : file(path, 0), reader(file) {}
  // Must be declared before reader: members are initialised in this order, and the reader is built
  // on the open file and destroyed before it.
  IFileStream file;
  DistributionReader reader;
};

std::string ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    const std::string m = e.what();
    // Cuts off the appended file detail. Without that mark find gives npos, and substr then keeps
    // the whole message.
    return m.substr(0, m.find(" \nFile: "));
  }
  return "(none)";
}

uint64_t FileTimeOf(const std::string& path) {
  uint64_t t = 0;
  host::LastWriteTime(path, t);
  return t;
}

class DistributionTest : public ::testing::Test {
 protected:
  // The probe outlives a test, so it is reset here, where it also happens after a failed
  // assertion.
  void TearDown() override { host::SetFreeDiskSpaceProbe(nullptr); }
  TempDir dir;
};

// ---- built by the library from a script ----

class BuiltDistribution : public DistributionTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "src/data");
    WriteFile(dir / "src/stub.exe", MakeStub());
    WriteFile(dir / "src/icon.ico", MakeIcon(2));
    WriteFile(dir / "src/remove.ico", MakeIcon(1));
    // An odd size, 5 bytes past 3 MiB, so that copying in even-sized chunks must end with a
    // partial one.
    WriteFile(dir / "src/big.bin", Pattern(3 * 1024 * 1024 + 5, 11));
    WriteFile(dir / "src/empty.txt", {});
    WriteFile(dir / "src/data/one.dat", Pattern(1000, 12));
    WriteFile(dir / "src/data/two.dat", Bytes(200000, 'x'));
  }

  // The version is a parameter so that a test can pass a malformed one. Keys in the data section
  // are unsorted and in mixed letter case on purpose, since the reader is expected to return them
  // sorted and in lower case.
  std::string Script(const std::string& version = "1.2.3.4") {
    return "[general]\n"
           "dir_source = " + dir.path() + "/src\n"
           "dir_install = {pf}\\Lodge\n"
           "file_run = {app}\\lodge.exe\n"
           "file_base = stub.exe\nfile_icon = icon.ico\nuninstall_icon = remove.ico\n"
           "file_name = " + dir.path() + "/setup.exe\n"
           "attr_file_version = " + version + "\nattr_company = Quen\nattr_product_name = \"Lodge Desk\"\n"
           "uninstall_name = Lodge\ncreate_uninstall = yes\nerror_file_is_busy = no_actions\n"
           "[files]\n"
           "Source = big.bin; Dest = {app}; Id = main\n"
           "Source = empty.txt; Dest = {app}\\doc; Id = DOC; Flags = AlwaysRewrite\n"
           "Source = data\\*.dat; Dest = {app}\\data; Id = data; Flags = \"RegSvr NoRegError\"\n"
           "[data]\ntxt_soft_title = \"Lodge Desk\"\nTxt_Install_Ask = \"Install?\"\nabc = 1\nab = 2\n"
           "[texts]\nno_space = \"Need %% more, %%\"\n";
  }

  // Parses the script into fresh settings on each call, so that one build leaves nothing behind
  // for the next; a null listener builds without progress reports.
  void Build(const std::string& script, ProgressListener* listener = nullptr) {
    ScriptSettings s;
    ParseInstallScript(script, s);
    DistributionBuilder builder(s);
    builder.SetListener(listener);
    builder.Build();
  }
};

TEST_F(BuiltDistribution, ReadsBackByteIdentically) {
  Build(Script());
  const Bytes file = ReadFile(dir / "setup.exe");
  // 36 is the two 16-byte signatures plus the 4-byte offset, the least that surrounds the data.
  ASSERT_GT(file.size(), 36u);
  const uint32_t start = Get32(file, file.size() - 20);
  EXPECT_TRUE(std::equal(kEndSignature.begin(), kEndSignature.end(), file.end() - 16));
  EXPECT_TRUE(std::equal(kStartSignature.begin(), kStartSignature.end(), file.begin() + start));
  EXPECT_EQ(file[start + 16], 0);  // each file packed on its own

  // The setup program in front carries the new icon group and a version resource.
  CResourceEditor program(file.data(), start);
  Bytes group, version;
  ASSERT_TRUE(program.CopyResource(14u, 0u, 1033, group));
  // The image count is at byte 4 of an icon group; 2 shows that icon.ico took the place of the
  // stub's own icon.
  EXPECT_EQ(Get16(group, 4), 2);
  ASSERT_TRUE(program.CopyResource(16u, 1u, 1033, version));
  // The root header is 6 bytes plus the 32 of its name, padded from 38 to 40. The file version is
  // the third word after that, at 48, and its upper half holds 1.2.
  EXPECT_EQ(Get32(version, 48), 0x00010002u);
  // The build writes to a file of this name first; none may remain after success.
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe.part"));

  Opened d(dir / "setup.exe");
  ASSERT_TRUE(d.reader.ReadHeader());
  // The sum of the unpacked sizes; empty.txt adds nothing.
  EXPECT_EQ(d.reader.total_size(), 3u * 1024 * 1024 + 5 + 1000 + 200000);
  EXPECT_EQ(d.reader.dir_install(), "C:\\Program Files\\Lodge\\");
  EXPECT_EQ(d.reader.file_run(), "C:\\Program Files\\Lodge\\lodge.exe");
  // The script replaces this text, while the crc text below was not set and comes from the
  // defaults.
  EXPECT_EQ(d.reader.text_no_space(), "Need %% more, %%");
  EXPECT_EQ(d.reader.text_crc_error(), "Crc error in distributive!!!");
  EXPECT_EQ(d.reader.error_file_is_busy(), 2u);
  EXPECT_EQ(d.reader.create_uninstall(), 1);
  EXPECT_EQ(d.reader.uninstall_icon_name(), "remove.ico");
  EXPECT_EQ(d.reader.uninstall_icon(), MakeIcon(1));
  const std::vector<std::pair<std::string, std::string>> data = {
      {"ab", "2"}, {"abc", "1"}, {"txt_install_ask", "Install?"}, {"txt_soft_title", "Lodge Desk"}};
  EXPECT_EQ(d.reader.data(), data);
  EXPECT_EQ(d.reader.GetData("TXT_SOFT_TITLE"), "Lodge Desk");
  EXPECT_EQ(ErrorOf([&] { d.reader.GetData("none"); }), "Resource 'none' is not found!");

  struct Expected {
    std::string name, dest, id;
    uint32_t flags;
    std::string source;
  };
  // Entries keep the order of the script, and the pattern data\*.dat expands to two entries that
  // share destination, id and flags.
  const std::vector<Expected> expected = {
      {"big.bin", "C:\\Program Files\\Lodge\\", "main", 0, "big.bin"},
      {"empty.txt", "C:\\Program Files\\Lodge\\doc\\", "DOC", AlwaysRewrite, "empty.txt"},
      {"one.dat", "C:\\Program Files\\Lodge\\data\\", "data", RegSvr | NoRegError, "data/one.dat"},
      {"two.dat", "C:\\Program Files\\Lodge\\data\\", "data", RegSvr | NoRegError, "data/two.dat"},
  };
  std::filesystem::create_directories(dir / "out");
  for (const Expected& e : expected) {
    ASSERT_TRUE(d.reader.positioned()) << e.name;
    const FileRecord& r = d.reader.entry();
    EXPECT_EQ(r.file_name, e.name);
    EXPECT_EQ(r.dest_dir, e.dest);
    EXPECT_EQ(r.id, e.id);
    EXPECT_EQ(r.flags, e.flags);
    // The entry carries the source file's own write time, which the newer-file rule compares
    // later.
    EXPECT_EQ(r.write_time, FileTimeOf(dir / ("src/" + e.source)));
    if (e.name == "empty.txt") {
      EXPECT_EQ(r.stored_size, 14u);  // an empty bzip2 stream
    }
    EXPECT_EQ(d.reader.Extract(dir / "out/", true), dir / ("out/" + e.name));
    d.reader.AfterExtract();  // registration refused, and NoRegError keeps it quiet
    EXPECT_EQ(ReadFile(dir / ("out/" + e.name)), ReadFile(dir / ("src/" + e.source))) << e.name;
    d.reader.ReadNextEntry();
  }
  EXPECT_FALSE(d.reader.positioned());
}

TEST_F(BuiltDistribution, WithoutFilesAndWithBadVersions) {
  Build("[general]\ndir_source = " + dir.path() + "/src\ndir_install = C:\\L\nfile_base = stub.exe\n"
        "file_icon = icon.ico\nfile_name = " + dir.path() + "/bare.exe\nattr_file_version = 70000.1.2.3.9\n");
  Opened d(dir / "bare.exe");
  // False means that no entry follows; the header itself was read without an error.
  EXPECT_FALSE(d.reader.ReadHeader());
  EXPECT_TRUE(d.reader.data().empty());
  const Bytes file = ReadFile(dir / "bare.exe");
  const uint32_t start = Get32(file, file.size() - 20);
  CResourceEditor program(file.data(), start);
  Bytes version;
  ASSERT_TRUE(program.CopyResource(16u, 1u, 1033, version));
  // Each part has 16 bits: 70000 - 65536 = 4464 goes into the upper half, 1 into the lower. The
  // fifth part of the version does not make the build fail.
  EXPECT_EQ(Get32(version, 48), 4464u << 16 | 1);
  // The text form in the resource is not reduced: it still starts with "70000." in UTF-16.
  const Bytes text = {'7', 0, '0', 0, '0', 0, '0', 0, '0', 0, '.', 0};
  EXPECT_NE(std::search(version.begin(), version.end(), text.begin(), text.end()), version.end());

  // Fewer than four parts are refused, and no target file appears.
  EXPECT_EQ(ErrorOf([&] { Build(Script("1.2.3")); }), "Error: invalid attr_file_version format, should be X.X.X.X\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
}

TEST_F(BuiltDistribution, FailedOrCancelledBuildKeepsAnEarlierFile) {
  WriteText(dir / "setup.exe", "an earlier distribution");
  struct Cancel {
    // Setting the flag asks the build to stop. Reports outside 50 to 100 are passed over, so the
    // stop comes in the middle of the work.
    static void At50(int32_t p, int32_t* c) {
      if (p >= 50 && p <= 100) *c = 1;
    }
  };
  ProgressListener listener(&Cancel::At50);
  EXPECT_THROW(Build(Script(), &listener), stop_exception);
  // The target must hold its old bytes exactly, which shows that the build does not touch it
  // before it has succeeded.
  EXPECT_EQ(ReadFile(dir / "setup.exe"), Bytes({'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'd', 'i', 's',
                                                't', 'r', 'i', 'b', 'u', 't', 'i', 'o', 'n'}));
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe.part"));
  WriteText(dir / "src/stub.exe", "not a program at all, but long enough for a DOS header check. ....");
  EXPECT_EQ(ErrorOf([&] { Build(Script()); }), "PE file contains invalid DOS header");
  // The stub is still the broken one from above, yet the name clash is reported, so this check
  // comes before the stub is parsed. The second general section overrides the settings of the
  // first.
  EXPECT_EQ(ErrorOf([&] {
              Build(Script() + "[general]\ndir_source = " + dir.path() + "/src\ndir_install = C:\\L\n"
                    "file_base = stub.exe\nfile_icon = icon.ico\nfile_name = " + dir.path() + "/src/big.bin\n"
                    "attr_file_version = 1.1.1.1\n");
            }),
            "The distribution file " + dir.path() + "/src/big.bin is also an input of the build");

  // The file written while building stands beside the target; an input of that name is
  // refused as well, and stays as it was.
  WriteFile(dir / "src/keep.part", Pattern(500, 3));
  // The target is src/keep, whose working name src/keep.part is the very file that the script
  // packs.
  EXPECT_EQ(ErrorOf([&] {
              Build("[general]\ndir_source = " + dir.path() + "/src\ndir_install = C:\\L\nfile_base = stub.exe\n"
                    "file_icon = icon.ico\nfile_name = " + dir.path() + "/src/keep\nattr_file_version = 1.1.1.1\n"
                    "[files]\nSource = keep.part; Dest = {app}\n");
            }),
            "The distribution file " + dir.path() + "/src/keep.part is also an input of the build");
  EXPECT_EQ(ReadFile(dir / "src/keep.part"), Pattern(500, 3));
}

TEST(UninstallFolders, InnerFoldersGoWithTheirOuterOne) {
  // The inner folder falls away because its outer one is listed, and the install folder is not
  // added a second time.
  EXPECT_EQ(ReduceCreatedFolders({"A\\", "A\\Data\\"}, "A\\"), std::vector<std::string>{"A\\"});
  // Folders that differ in letter case count as one, and the first spelling stays. The install
  // folder "A" gains its backslash and is added at the end.
  EXPECT_EQ(ReduceCreatedFolders({"B\\x\\", "b\\X\\", "C\\"}, "A"),
            (std::vector<std::string>{"B\\x\\", "C\\", "A\\"}));
}

// ---- hand-made distributions: damage and escape attempts ----

TEST_F(DistributionTest, DamagedFilesGiveClearErrors) {
  Block block;
  block.entries = {{.name = "a.txt", .id = "a", .content = Pattern(5000, 1)},
                   {.name = "b.txt", .id = "b", .content = Pattern(3000, 2)}};
  const Bytes good = block.Make();
  // Counted back from the end: 20 bytes for offset and end signature, then 16 for the data-end
  // signature. Flipping a byte there leaves a signature that is neither a file's nor the end's.
  const size_t stub = 100, data_end = good.size() - 20 - 16;  // the data-end signature
  struct Case {
    std::string name;
    std::function<void(Bytes&)> change;
    std::string expected;
  };
  // The offset 0xfffffff0 plus the 16 signature bytes wraps to 0 in 32 bits, so a bounds check
  // done in 32 bits would let it pass.
  const std::vector<Case> cases = {
      {"no end signature", [](Bytes& b) { b.back() ^= 1; }, "Bad distr! Can't find end signature!!!"},
      {"too short", [](Bytes& b) { b.resize(12); }, "Bad distr! Can't find end signature!!!"},
      {"start offset elsewhere", [](Bytes& b) { Put32(b, b.size() - 20, 3); }, "Bad distr! Can't find start signature!!!"},
      {"start offset past the end", [](Bytes& b) { Put32(b, b.size() - 20, 0xfffffff0u); },
       "Bad distr! Can't find start signature!!!"},
      {"huge string", [&](Bytes& b) { Put32(b, stub + 17 + 4, 0xfffffff0u); }, "Bad distr! Unexpected end of data!!!"},
      {"huge value count", [&](Bytes& b) {
         // the count sits after the 13 fixed header fields and the empty icon name
         size_t at = stub + 17 + 4;
         // Steps over the seven strings from the install folder to the folder text; at started
         // behind signature, mode byte and the first number.
         for (int i = 0; i < 7; ++i) at += 4 + Get32(b, at);
         // The busy action and the number after it, 4 bytes each.
         at += 8;
         at += 4 + Get32(b, at);
         // One number and one single byte.
         at += 4 + 1;
         at += 4 + Get32(b, at);
         Put32(b, at, 0x10000000u);
       }, "Bad distr! Unexpected end of data!!!"},
      {"entry signature damaged", [&](Bytes& b) { b[data_end] ^= 0xff; }, "Bad file signature!!!"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.change(bad);
    WriteFile(dir / "bad.exe", bad);
    Opened d(dir / "bad.exe");
    EXPECT_EQ(ErrorOf([&] {
                d.reader.ReadHeader();
                // The walk has to go through both entries, as the damaged data-end signature is
                // met only after the second.
                while (d.reader.positioned()) {
                  d.reader.SkipContent();
                  d.reader.ReadNextEntry();
                }
              }),
              c.expected)
        << c.name;
  }
}

TEST_F(DistributionTest, EveryTruncationAndBitFlipFailsCleanly) {
  Block block;
  block.entries = {{.name = "a.txt", .id = "a", .content = Pattern(300, 1)}};
  for (uint8_t mode : {0, 1}) {
    block.mode = mode;
    // A stub of 8 bytes keeps the file short, since each byte position costs two files and two
    // readings per mode.
    const Bytes good = block.Make(Bytes(8, 0));
    std::filesystem::create_directories(dir / "out");
    // The position serves twice: as the length to cut to, and as the place of the byte whose bit
    // is flipped.
    for (size_t cut = 0; cut < good.size(); ++cut) {
      for (int variant = 0; variant < 2; ++variant) {
        Bytes bad = good;
        if (variant == 0) {
          bad.resize(cut);
        } else {
          bad[cut] ^= 0x20;
        }
        WriteFile(dir / "bad.exe", bad);
        Opened d(dir / "bad.exe");
        // Failing is allowed but not required, because some flips hit bytes that do not matter,
        // such as those of the stub. Extraction that succeeds must agree with the size in the
        // entry.
        try {
          if (d.reader.ReadHeader()) {
            d.reader.Extract(dir / "out/", true);
            // a damaged file either fails or writes exactly what the entry says
            EXPECT_EQ(ReadFile(dir / ("out/" + d.reader.entry().file_name)).size(), d.reader.entry().file_size);
          }
        } catch (const std::exception&) {
        }
        // Emptied after each variant, so that a file left from an earlier round cannot satisfy the
        // size check.
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir / "out")) std::filesystem::remove_all(f, ec);
      }
    }
  }
}

TEST_F(DistributionTest, DamagedContentLeavesNoFileBehind) {
  Block block;
  block.entries = {{.name = "a.txt", .id = "a", .content = Pattern(50000, 1)}};
  Bytes bad = block.Make();
  // The byte is at 1317. Stub, start signature and mode take 117, the header and entry fields 212,
  // so it lies 988 bytes into the content.
  bad[100 + 17 + 200 + 1000] ^= 0x10;  // inside the packed content
  WriteFile(dir / "bad.exe", bad);
  std::filesystem::create_directories(dir / "out");
  Opened d(dir / "bad.exe");
  // The header still reads well, because packed content is not unpacked before Extract.
  ASSERT_TRUE(d.reader.ReadHeader());
  const std::string message = ErrorOf([&] { d.reader.Extract(dir / "out/", true); });
  // A search anchored at 0 tests for a prefix: the busy text comes first, the cause after it on
  // its own line.
  EXPECT_EQ(message.rfind("File " + (dir / "out/a.txt") + " is busy...\n", 0), 0u) << message;
  EXPECT_NE(message.find("bzip2"), std::string::npos) << message;
  // The output had been opened before the damage was met, so the failed extraction has to remove
  // it.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/a.txt"));

  Block lying;
  lying.entries = {{.name = "a.txt", .id = "a", .content = Pattern(10, 1), .stored_override = 0x7fffffff}};
  WriteFile(dir / "lying.exe", lying.Make());
  Opened l(dir / "lying.exe");
  // The claimed size is checked against the file as soon as the entry is read, before anything is
  // extracted.
  EXPECT_EQ(ErrorOf([&] { l.reader.ReadHeader(); }), "Bad distr! Data of file a.txt runs past the end!!!");
}

TEST_F(DistributionTest, EntryNamesCannotLeaveTheTargetFolder) {
  // The target is one level down, so that "../escape.txt" would land in out, where the check below
  // can find it.
  std::filesystem::create_directories(dir / "out/inner");
  for (const char* name : {"../escape.txt", "..", "/tmp/abs.txt", "a/b.txt", "a\\b.txt", "C:x.txt", "..\\x", "",
                           "x\ny"}) {
    Block block;
    block.entries = {{.name = name, .id = "e", .content = Bytes{'!'}}};
    WriteFile(dir / "evil.exe", block.Make());
    Opened d(dir / "evil.exe");
    // A bad name does not stop the header from being read; the refusal belongs to Extract.
    ASSERT_TRUE(d.reader.ReadHeader());
    EXPECT_NE(ErrorOf([&] { d.reader.Extract(dir / "out/inner/", true); }), "(none)") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out/escape.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out/inner"));

  // Without a target the entry's own destination would decide. The builder writes only
  // folders of the setup program's system there, so a folder of this system in that place
  // comes from a forged file and must not be written to either.
  struct NoTarget {
    std::string dir_install, dest, refused_folder;
  };
  // The expected folder shows how the destination was resolved: {app} is replaced by the install
  // folder, and a path without a closing backslash gets one, hence the "/\" endings.
  const std::vector<NoTarget> no_target = {
      {"C:\\Lodge\\", "{app}\\sub\\", "C:\\Lodge\\sub\\"},
      {"C:\\Lodge\\", dir / "elsewhere/", dir / "elsewhere/\\"},
      {dir / "inst/", "{app}", dir / "inst/\\"},
      {"C:\\Lodge\\", dir / "out/inner/../../up/", dir / "out/inner/../../up/\\"},
  };
  for (const NoTarget& c : no_target) {
    Block block;
    block.dir_install = c.dir_install;
    block.entries = {{.name = "x.txt", .dest = c.dest, .id = "e", .content = Bytes{'!'}}};
    WriteFile(dir / "plain.exe", block.Make());
    Opened d(dir / "plain.exe");
    ASSERT_TRUE(d.reader.ReadHeader());
    // The empty target makes Extract fall back on the entry's own destination.
    EXPECT_EQ(ErrorOf([&] { d.reader.Extract("", true); }), "Bad unpack directory: " + c.refused_folder) << c.dest;
    // A given target must be absolute as well; the message names its folder part.
    EXPECT_EQ(ErrorOf([&] { d.reader.Extract("relative/x.txt", true); }), "Bad unpack directory: relative/");
  }
  // The refusal must come before folders are created, not just before the file is written.
  for (const char* folder : {"elsewhere", "inst", "up"}) EXPECT_FALSE(std::filesystem::exists(dir / folder)) << folder;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out/inner"));
}

TEST_F(DistributionTest, TargetFormsAndTheNewerFileRule) {
  const uint64_t now = FileTimeFromUnix(2000000000, 0);
  Block block;
  // File times count 100 ns, so 10000000 less is one second older than the file on disk. An equal
  // time is written, an older one is skipped, and AlwaysRewrite wins even with a time of 1.
  block.entries = {{.name = "same.txt", .id = "a", .time = now, .content = Bytes{'n', 'e', 'w'}},
                   {.name = "older.txt", .id = "b", .time = now - 10000000, .content = Bytes{'n', 'e', 'w'}},
                   {.name = "forced.txt", .id = "c", .flags = AlwaysRewrite, .time = 1, .content = Bytes{'n'}},
                   {.name = "named.txt", .id = "d", .content = Bytes{'d'}}};
  WriteFile(dir / "d.exe", block.Make());
  std::filesystem::create_directories(dir / "out");
  for (const char* name : {"same.txt", "older.txt", "forced.txt"}) {
    const std::string path = dir / (std::string("out/") + name);
    WriteText(path, "old");
    // The second element is the write time; the files on disk thus get exactly the time stored as
    // now.
    const struct timespec times[2] = {{2000000000, 0}, {2000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  Opened d(dir / "d.exe");
  ASSERT_TRUE(d.reader.ReadHeader());
  // With false the newer-file rule applies.
  d.reader.Extract(dir.path() + "/out", false);  // an existing folder without a separator
  EXPECT_EQ(ReadFile(dir / "out/same.txt"), (Bytes{'n', 'e', 'w'}));
  d.reader.ReadNextEntry();
  d.reader.Extract(dir / "out/", false);
  EXPECT_EQ(ReadFile(dir / "out/older.txt"), (Bytes{'o', 'l', 'd'}));
  d.reader.ReadNextEntry();  // the skipped content left the reader on the next entry
  EXPECT_EQ(d.reader.entry().file_name, "forced.txt");
  d.reader.Extract(dir / "out/", false);
  EXPECT_EQ(ReadFile(dir / "out/forced.txt"), Bytes{'n'});
  d.reader.ReadNextEntry();
  // No such folder exists and no separator ends the path, so the last part is taken as the new
  // file name.
  EXPECT_EQ(d.reader.Extract(dir / "out/renamed.bin", true), dir / "out/renamed.bin");
  EXPECT_EQ(ReadFile(dir / "out/renamed.bin"), Bytes{'d'});
  EXPECT_FALSE(d.reader.ReadNextEntry());
}

TEST_F(DistributionTest, FreeSpaceLimit) {
  Block block;
  block.entries = {{.name = "a.txt", .id = "a", .content = Pattern(100, 1)}};
  WriteFile(dir / "d.exe", block.Make());
  std::filesystem::create_directories(dir / "out");
  // Static, because a lambda that serves as a plain function pointer cannot capture a local
  // variable.
  static uint64_t free_bytes = 0;
  host::SetFreeDiskSpaceProbe([](const std::string&) { return free_bytes; });
  Opened d(dir / "d.exe");
  ASSERT_TRUE(d.reader.ReadHeader());
  const uint32_t stored = d.reader.entry().stored_size;
  // Free space equal to the stored size is still refused; one byte more is enough.
  free_bytes = stored;
  // The first number is 1048576 although the entry has just 100 bytes, so the message does not
  // show the entry's own size.
  EXPECT_EQ(ErrorOf([&] { d.reader.Extract(dir / "out/", true); }),
            "No space: 1048576 / " + std::to_string(stored));
  free_bytes = stored + 1;
  EXPECT_EQ(ErrorOf([&] { d.reader.Extract(dir / "out/", true); }), "(none)");
}

// Keeps the messages that the reader reports without throwing, so that a reported busy file can be
// told from a silent one.
class Recorder : public ReaderListener {
 public:
  void ErrorText(const std::string& m) override { errors.push_back(m); }
  std::vector<std::string> errors;
};

TEST_F(DistributionTest, BusyTargetsFollowTheChosenAction) {
  for (uint32_t action : {0u, 1u, 2u}) {
    Block block;
    block.busy_action = action;
    block.entries = {{.name = "busy", .id = "a", .content = Pattern(100, 1)},
                     {.name = "next.txt", .id = "b", .content = Bytes{'k'}}};
    WriteFile(dir / "d.exe", block.Make());
    // The folder from the previous action has to go first, or next.txt from that round could hide
    // a failure.
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directories(dir / "out/busy");  // a folder where the file should go
    Opened d(dir / "d.exe");
    Recorder recorder;
    d.reader.SetListener(&recorder);
    ASSERT_TRUE(d.reader.ReadHeader());
    const std::string error = ErrorOf([&] { d.reader.Extract(dir / "out/", true); });
    if (action == 0) {
      // The dots that end the stored text are dropped and the abort line follows.
      EXPECT_EQ(error, "File " + (dir / "out/busy") + " is busy\nInstallation aborted.");
      continue;
    }
    EXPECT_EQ(error, "(none)");
    EXPECT_EQ(recorder.errors.size(), action == 1 ? 1u : 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out/busy"));
    // A busy target must leave the reader able to reach the next entry, so the unread content has
    // to be passed over.
    ASSERT_TRUE(d.reader.ReadNextEntry());
    d.reader.Extract(dir / "out/", true);
    EXPECT_EQ(ReadFile(dir / "out/next.txt"), Bytes{'k'});
  }
}

TEST_F(DistributionTest, FindEntryAndOnePackedStream) {
  Block block;
  block.mode = 1;
  block.entries = {{.name = "a.txt", .id = "one", .content = Pattern(70000, 1)},
                   {.name = "b.txt", .id = "Two", .flags = RegSvr, .content = Pattern(9000, 2)},
                   {.name = "c.txt", .id = "two", .content = {}}};
  WriteFile(dir / "d.exe", block.Make());
  std::filesystem::create_directories(dir / "out");
  Opened d(dir / "d.exe");
  ASSERT_TRUE(d.reader.ReadHeader());
  EXPECT_EQ(d.reader.pack_mode(), 1);
  // Ids are compared without regard to letter case, and the contents in between are passed over,
  // here the 70000 bytes of a.txt.
  ASSERT_TRUE(d.reader.FindEntry("TWO"));
  d.reader.Extract(dir / "out/", true);
  EXPECT_EQ(ReadFile(dir / "out/b.txt"), Pattern(9000, 2));
  // b.txt has RegSvr without NoRegError, so the refused registration is reported, as an error that
  // need not end the installation.
  EXPECT_THROW(d.reader.AfterExtract(), non_fatal_unpack_error);  // no registering here
  // The search includes the current entry, so without this step the next one would stop at "Two"
  // again.
  d.reader.ReadNextEntry();
  ASSERT_TRUE(d.reader.FindEntry("two"));
  // Starts with one byte to show that reading an empty content clears what was there.
  Bytes content{1};
  d.reader.ReadContent(content);
  EXPECT_TRUE(content.empty());
  d.reader.ReadNextEntry();
  // The search runs forward only: "one" lies behind, so it ends without an entry.
  EXPECT_FALSE(d.reader.FindEntry("one"));
  EXPECT_FALSE(d.reader.positioned());
}

}  // namespace

namespace {

TEST_F(DistributionTest, UninstallerCopiesTheProgramAndListsWhatWasInstalled) {
  // A folder of this system serves as install folder, so that the uninstaller can be written here.
  const std::string install = dir / "inst/";
  Block block;
  block.dir_install = install;
  block.data = {{"txt_already_installed", "Already there"}, {"txt_install_ask", "Install?"}, {"txt_soft_title", "Lodge"}};
  block.entries = {{.name = "a.txt", .id = "a", .content = Pattern(100, 1)},
                   {.name = "b.txt", .id = "b", .content = Pattern(50, 2)}};
  const Bytes stub(100, 0x90);
  WriteFile(dir / "setup.exe", block.Make(stub));
  Opened d(dir / "setup.exe");
  ASSERT_TRUE(d.reader.ReadHeader());
  // Without a function to ask, the answer counts as no, the same as a refusal.
  EXPECT_THROW(d.reader.CreateUninstaller(nullptr), stop_exception);
  EXPECT_THROW(d.reader.CreateUninstaller([](const std::string&, const std::string&) { return false; }),
               stop_exception);
  std::string asked;
  d.reader.CreateUninstaller([&](const std::string& text, const std::string& caption) {
    asked = caption + ": " + text;
    return true;
  });
  // The question comes from txt_install_ask and its caption from txt_soft_title.
  EXPECT_EQ(asked, "Lodge: Install?");
  while (d.reader.positioned()) {
    d.reader.Extract(install + "data/", true);
    // Called while the reader is still on the entry just extracted, before ReadNextEntry moves off
    // it.
    d.reader.AppendUninstallEntry();
    d.reader.ReadNextEntry();
  }
  // Set by hand here; the list has to be complete before FinishUninstaller runs.
  d.reader.created_folders() = {install, install + "data/"};
  d.reader.FinishUninstaller();

  // The uninstaller is the program in front of the distribution with the entries behind it.
  const Bytes uninstaller = ReadFile(install + "Uninstall.exe");
  ASSERT_GT(uninstaller.size(), stub.size());
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), uninstaller.begin()));
  IFileStream file(install + "Uninstall.exe", 0);
  DistributionReader back(file);
  // Locate has to find the signatures, so the uninstaller is laid out like a distribution.
  EXPECT_NO_THROW(back.Locate());

  Opened again(dir / "setup.exe");
  ASSERT_TRUE(again.reader.ReadHeader());
  // The uninstaller now exists, and that is noticed before the user would be asked, so the missing
  // function does not matter.
  EXPECT_EQ(ErrorOf([&] { again.reader.CreateUninstaller(nullptr); }), "Already there");
  EXPECT_EQ(ErrorOf([&] { again.reader.WriteUninstallEntry(); }), "The registry is not available on this system.");
}

}  // namespace

namespace {

// In a packed block the file's size says nothing about how much it unpacks to, so the reader needs
// fixed limits. One is for a single value and one for the values together.
TEST_F(DistributionTest, PackedBlockCannotClaimHugeValues) {
  Bytes d;
  Block::U32(d, 0);
  Block::U32(d, 100u << 20);  // the install folder's length
  // Just 5000 of the claimed 104857600 bytes are there; the length must be refused before memory
  // is set aside for it.
  d.insert(d.end(), 5000, 'z');
  Bytes file(8, 0);
  Block::G(file, kStartSignature);
  file.push_back(1);
  const Bytes packed = Bz(d);
  file.insert(file.end(), packed.begin(), packed.end());
  // The offset of the start signature, behind the 8 stub bytes.
  Block::U32(file, 8);
  Block::G(file, kEndSignature);
  WriteFile(dir / "bomb.exe", file);
  Opened o(dir / "bomb.exe");
  EXPECT_EQ(ErrorOf([&] { o.reader.ReadHeader(); }), "Bad distr! A value of 104857600 bytes is too large!!!");

  // Nor countless empty values: a few kilobytes of packed zeros would unpack to more pairs
  // than memory holds.
  Block many;
  many.mode = 1;
  many.value_count = 0xffffffffu;
  // Four zero bytes read as an empty string, so 16 MiB give 2097152 empty pairs. They have no
  // characters, so the limit is reached only because the pairs themselves are counted.
  many.after_values = Bytes(16u << 20, 0);
  WriteFile(dir / "many.exe", many.Make(Bytes(8, 0)));
  Opened m(dir / "many.exe");
  EXPECT_EQ(ErrorOf([&] { m.reader.ReadHeader(); }), "Bad distr! The data values take more than 67108864 bytes!!!");
  // The pairs gathered before the failure must not stay visible.
  EXPECT_TRUE(m.reader.data().empty());
}

}  // namespace
