/*
 * Pins down the edge cases of the growing buffer, the sorted lists, the path and text operations
 * and the stream copy. The expectations are mostly literal values, so a changed rule shows up as a
 * changed table row. Chunks is an observer that records the size of each write, which makes the
 * chunking of CopyStream visible. The folder test works in a temporary directory; the Windows-only
 * operations are checked for their refusal.
 */
#include <gtest/gtest.h>

#include "grow_buf.h"
#include "streams.h"
#include "test_support.h"
#include "utilities.h"

using namespace pakstow;
using namespace pakstow_test;

namespace {

TEST(GrowBufTest, GrowthAndRelease) {
  GrowBuf b;
  const uint8_t x[4] = {1, 2, 3, 4};
  EXPECT_EQ(b.Add(x, 0), 0);
  // A negative count adds nothing, just like 0, and returns the unchanged end position.
  EXPECT_EQ(b.Add(x, -3), 0);
  EXPECT_EQ(b.Size(), 0);
  b.Resize(10);
  EXPECT_EQ(b.allocated(), 32788);
  EXPECT_EQ(b.Add(x, 4), 10);
  b.Resize(0);
  EXPECT_EQ(b.allocated(), 32788);  // not more than twice the step: kept
  // Once the buffer has grown this far, emptying it gives the storage back, and Data() becomes
  // null.
  b.Resize(40000);
  b.Resize(0);
  EXPECT_EQ(b.allocated(), 0);
  EXPECT_EQ(b.Data(), nullptr);
  GrowBuf z;
  z.set_zero_fill(true);
  z.Add(x, 4);
  z.Resize(2);
  // Growing again must not bring back the 3 and 4 that were cut off by the shrink to 2.
  z.Resize(6);
  EXPECT_EQ(Bytes(z.Data(), z.Data() + 6), (Bytes{1, 2, 0, 0, 0, 0}));
}

TEST(SortedLists, KeysIgnoreCaseAndKeepTheFirstValue) {
  SortedKeyValueList list;
  EXPECT_EQ(list.Set("ProductName", "p"), 0);
  EXPECT_EQ(list.Set("companyname", "c"), 0);
  EXPECT_EQ(list.Set("FileVersion", "f"), 0);
  EXPECT_EQ(list.Set("COMPANYNAME", "other"), 1);
  EXPECT_EQ(*list.Get("CompanyName"), "c");
  EXPECT_EQ(*list.KeyAt(0), "companyname");
  EXPECT_EQ(*list.KeyAt(1), "FileVersion");
  EXPECT_EQ(*list.KeyAt(2), "ProductName");
  EXPECT_FALSE(list.KeyAt(3).has_value());
  EXPECT_EQ(list.Find("fileversion", true), -1);
  EXPECT_EQ(list.Find("FileVersion", true, true), -1);
  // With the third argument set, the missing "b" yields the place where it would sort, before
  // "companyname".
  EXPECT_EQ(list.Find("b", false, true), 0);

  SortedNameTable table;
  const int a = table.AddName("0409", false, false);
  // "0407" sorts in front, so "0409" moves from index 0 to 1, which the look-up below shows.
  EXPECT_EQ(table.AddName("0407", false, false), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(table.AddName("0409", false, false), -1);
  EXPECT_EQ(table.AddName("0409", false, true), 1);
  EXPECT_EQ(table.NameAt(1), "0409");
}

TEST(TargetPaths, Check) {
  for (const char* ok : {"c:\\a", "C:\\Program Files\\X", "c:\\", "d:\\x\\y.txt\\"})
    EXPECT_TRUE(IsValidPath(ok)) << ok;
  // Refused are a digit as drive, a missing root, empty or blank parts, device names in any letter
  // case with or without extension, a leading dot, and forbidden or control characters.
  for (const char* bad : {"1:\\a", "c:", "c:\\a\\\\b", "c:\\con", "c:\\con.txt", "c:\\x\\lpt1\\y", "c:\\x\\ \\y",
                          "c:\\.git", "c:\\a:b", "c:\\a*b", "c:\\a/b", "/tmp/x", "c:\\a\x01", "c:\\COM9\\x"})
    EXPECT_FALSE(IsValidPath(bad)) << bad;
}

TEST(TextOperations, Table) {
  std::string text = "RegSvr, ,NoRegError";
  // The whole run ", ," goes with the token, so no empty token follows.
  EXPECT_EQ(TakeToken(text, " ,"), "RegSvr");
  EXPECT_EQ(text, "NoRegError");
  EXPECT_EQ(ReplaceCaseBlind("{APP}x", "{app}", "C:\\AppDir\\", true), "C:\\AppDir\\x");
  // Three backslashes become two, and the restarted search turns these into one.
  EXPECT_EQ(ReplaceCaseBlind("a\\\\\\b", "\\\\", "\\", true), "a\\b");
  EXPECT_EQ(ReplaceCaseBlind("{app}{app}", "{app}", "<{APP}>", true), "<{APP}><{APP}>");
  EXPECT_EQ(ReplaceCaseBlind("%% %%", "%%", "1", false), "1 %%");
  EXPECT_EQ(FileNamePart("x.dll"), "");
  EXPECT_EQ(FileNamePart("c:\\a\\x.dll"), "x.dll");
  EXPECT_EQ(FolderPart("c:\\a\\x.dll"), "c:\\a\\");
  EXPECT_EQ(FolderPart("c:\\x.dll"), "c:\\");
  EXPECT_EQ(FolderPart("c:\\"), "");
  EXPECT_EQ(CombinePath("c:\\a", "b"), "c:\\a\\b");
  // A name with its own drive replaces the folder.
  EXPECT_EQ(CombinePath("c:\\a", "d:\\b"), "d:\\b");
  EXPECT_EQ(TrimCopy(" \t x y \t"), "x y");
  EXPECT_EQ(host::FileNamePart("/a/b"), "b");
  EXPECT_EQ(host::FolderPart("/a/b"), "/a/");
  EXPECT_EQ(host::FolderPart("/a"), "/");
  EXPECT_EQ(host::FromScript("sub\\x.dll"), "sub/x.dll");
}

TEST(HostFolders, OutermostMissingAndChain) {
  TempDir dir;
  const std::string deep = dir / "one/two/three/";
  EXPECT_EQ(host::OutermostMissingFolder(deep), dir / "one/");
  EXPECT_THROW(host::OutermostMissingFolder("relative/x"), std::invalid_argument);
  host::CreateFolderChain(deep);
  EXPECT_TRUE(host::IsFolder(deep));
  // The last part counts as a folder even without a separator.
  EXPECT_EQ(host::OutermostMissingFolder(dir / "one/two/three/four"), dir / "one/two/three/four/");
}

class Chunks : public StreamObserver {
 public:
  void OnRead(IDataStream&, size_t) override {}
  void OnWrite(IDataStream&, size_t n) override { writes.push_back(n); }
  std::vector<size_t> writes;
};

TEST(CopyStreamTest, CopiesInChunks) {
  const Bytes data = Pattern(30000, 5);
  struct Case {
    int64_t count;
    std::vector<size_t> writes;
  };
  // 20000 is 8192 + 8192 + 3616; exactly 8192 bytes make one write, with no empty one after it.
  for (const Case& c : {Case{20000, {8192, 8192, 3616}}, Case{8192, {8192}}, Case{-1, {8192, 8192, 8192, 5424}}}) {
    GrowBuf in, out;
    in.Add(data.data(), static_cast<int32_t>(data.size()));
    MemoryStream source(in), sink(out);
    Chunks chunks;
    sink.SetObserver(&chunks);
    CopyStream(sink, source, c.count);
    EXPECT_EQ(chunks.writes, c.writes) << c.count;
  }
}

TEST(WindowsOnlyOperations, RefuseWithAPlainMessage) {
  try {
    RegisterFile("/x/a.txt", true);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Don't know how to register file: /x/a.txt.");
  }
  // Known program types, in either letter case, are refused too, since registering needs Windows.
  for (const char* f : {"/x/a.DLL", "/x/a.exe", "/x/a.ocx", "/x/a.ax", "/x/a.com"})
    EXPECT_THROW(RegisterFile(f, true), std::runtime_error) << f;
  EXPECT_THROW(SetRegistryText("HKLM", "k", "n", "t"), std::runtime_error);
  EXPECT_THROW(DeleteOnReboot("/x"), std::runtime_error);
}

}  // namespace
