/*
 * Checks the installer's message patterns, progress reporting and data streams by comparing exact
 * results, exact error texts and exception types. The bzip2 tests go through Pack and Unpack,
 * which chain a GrowBuf, a MemoryStream and an IBzip2Stream so that the work stays in memory; one
 * test also trades files with the bzip2 program. The progress callback keeps its record in the
 * statics of Calls, which outlive a test and have to be reset before use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "errors.h"
#include "grow_buf.h"
#include "progress.h"
#include "streams.h"
#include "test_support.h"
#include "utilities.h"

using namespace pakstow;
using namespace pakstow_test;

namespace {

struct FillCase {
  std::string pattern;
  std::vector<std::string> values;
  std::string expected;
};

TEST(MessagePattern, ValuesTakeThePlacesLeftmostFirst) {
  const std::vector<FillCase> cases = {
      {"a %% b %%", {"1", "2"}, "a 1 b 2"},
      {"a %% b %%", {"1"}, "a 1 b %%"},
      {"a %% b", {"1", "2"}, "a 1 b"},
      {"x %% y", {"<%%>", "2"}, "x <2> y"},
      {"none", {"1"}, "none"},
  };
  for (const auto& c : cases) {
    std::string text = c.pattern;
    // FillOne fills the leftmost %% still in the text, so a value that itself holds %% opens a
    // place for the next one: "x %% y" becomes "x <%%> y" and then "x <2> y". Surplus values
    // change nothing, and surplus places stay as %%.
    for (const auto& v : c.values) text = FillOne(text, v);
    EXPECT_EQ(text, c.expected) << c.pattern;
  }
  EXPECT_EQ(Fill("%%/%%", int32_t{-5}, uint32_t{4000000000u}), "-5/4000000000");
}

TEST(MessagePattern, LocatedFormNamesTheSourceAndLine) {
  try {
    PAKSTOW_RAISE(build_error, "Base distr file %% does not exists!!!", "x.exe");
    FAIL();
  } catch (const build_error& e) {
    const std::string m = e.what();
    // rfind with start 0 can match only at the beginning, so this tests a prefix and leaves out
    // the line number, which moves with edits above. Moving this file means changing the path
    // here.
    EXPECT_EQ(m.rfind("Base distr file x.exe does not exists!!! \nFile: installer/tests/errors_streams_test.cpp\nLine: ", 0), 0u)
        << m;
  }
  EXPECT_THROW(NumberText(nullptr, 1), std::invalid_argument);
}

// Record gets no context argument, so its log and the percentage at which it cancels live in
// function statics. The initial -1 matches no percentage and so cancels nothing.
struct Calls {
  static std::vector<int32_t>& seen() {
    static std::vector<int32_t> v;
    return v;
  }
  static int32_t& cancel_at() {
    static int32_t c = -1;
    return c;
  }
  static void Record(int32_t percent, int32_t* cancel) {
    seen().push_back(percent);
    if (percent == cancel_at()) *cancel = 1;
  }
};

TEST(Progress, PercentagesStayInRangeForLargeCounts) {
  // 4000000000 * 100 does not fit in 32 bits, so the product needs a wider type; the quotient
  // 93.13 is cut to 93. A total of 0 counts as finished instead of dividing by zero.
  EXPECT_EQ(Percentage(4000000000u, 4294967295u), 93);
  EXPECT_EQ(Percentage(4294967295u, 4294967295u), 100);
  EXPECT_EQ(Percentage(50000000u, 100000000u), 50);
  EXPECT_EQ(Percentage(7, 0), 100);
}

TEST(Progress, RepeatedPercentageSkipsTheCallbackButStillChecksCancel) {
  Calls::seen().clear();
  Calls::cancel_at() = 10;
  ProgressListener listener(&Calls::Record);
  listener.ReportStart();
  listener.ReportProgress(5, 100);
  listener.ReportProgress(5, 100);
  EXPECT_EQ(Calls::seen(), (std::vector<int32_t>{0, 5}));
  EXPECT_THROW(listener.ReportProgress(10, 100), stop_exception);
  // The cancel word stays set: the same percentage again is not reported, yet stops.
  EXPECT_THROW(listener.ReportProgress(10, 100), stop_exception);
  EXPECT_EQ(Calls::seen(), (std::vector<int32_t>{0, 5, 10}));
  // Finishing still reports 200 and does not throw, although the cancel word is set.
  listener.ReportFinish();
  EXPECT_EQ(Calls::seen().back(), 200);
  EXPECT_STREQ(stop_exception().what(), "operation stopped by user");
  ProgressListener quiet(nullptr);
  quiet.ReportStart();
  quiet.ReportProgress(1, 2);
  quiet.ReportFinish();
}

Bytes Pack(const Bytes& in) {
  GrowBuf out;
  MemoryStream sink(out);
  IBzip2Stream packer(&sink, 1, 9);
  packer.Write(in.data(), in.size());
  // The result is copied while packer is still alive, so the tail of the stream has to be in out
  // when Flush returns; anything written by a destructor would come too late.
  packer.Flush();
  return Bytes(out.Data(), out.Data() + out.Size());
}

Bytes Unpack(const Bytes& packed) {
  GrowBuf in;
  in.Add(packed.data(), static_cast<int32_t>(packed.size()));
  MemoryStream source(in);
  IBzip2Stream unpacker(&source, 0, 9);
  GrowBuf out;
  MemoryStream sink(out);
  CopyStream(sink, unpacker, -1);
  return Bytes(out.Data(), out.Data() + out.Size());
}

TEST(Bzip2Stream, RoundTripsData) {
  for (const Bytes& data : {Pattern(3 * 1024 * 1024 + 17, 1), Bytes(1 << 20, 0), Bytes{'a'}}) {
    EXPECT_EQ(Unpack(Pack(data)), data) << data.size();
  }
}

TEST(Bzip2Stream, EmptyInputGivesACompleteStream) {
  const Bytes packed = Pack({});
  // Even without data a bzip2 stream has a 4-byte header, a 6-byte end mark and a 4-byte checksum,
  // 14 bytes together.
  EXPECT_EQ(packed.size(), 14u);
  EXPECT_EQ(packed[0], 'B');
  EXPECT_EQ(packed[1], 'Z');
  EXPECT_TRUE(Unpack(packed).empty());
}

TEST(Bzip2Stream, ConcatenatedStreamsReadAsOne) {
  Bytes a = Pack(Pattern(5000, 2)), b = Pack(Pattern(7000, 3));
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  Bytes expected = Pattern(5000, 2), tail = Pattern(7000, 3);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(Unpack(both), expected);
}

TEST(Bzip2Stream, DamagedInputIsReported) {
  Bytes packed = Pack(Pattern(20000, 4));
  Bytes junk = packed;
  // Because streams may follow one another, bytes after the end mark are taken for the header of a
  // next stream. That fails with -5, the bzip2 library's code for a wrong signature.
  junk.insert(junk.end(), {'j', 'u', 'n', 'k', 'j', 'u', 'n', 'k'});
  try {
    Unpack(junk);
    FAIL();
  } catch (const stream_error& e) {
    EXPECT_STREQ(e.what(), "Error in bzip2 at Bzip2Decompressor::Decompress(). Result code: -5");
  }
  Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  EXPECT_THROW(Unpack(cut), stream_error);
  Bytes flipped = packed;
  flipped[packed.size() / 2] ^= 0x55;
  EXPECT_THROW(Unpack(flipped), stream_error);
}

class CountingObserver : public StreamObserver {
 public:
  void OnRead(IDataStream&, size_t n) override { reads.push_back(n); }
  void OnWrite(IDataStream&, size_t n) override { writes.push_back(n); }
  std::vector<size_t> reads, writes;
};

TEST(Bzip2Stream, ModesAndObserver) {
  GrowBuf buffer;
  MemoryStream sink(buffer);
  IBzip2Stream packer(&sink, 1, 9);
  CountingObserver observer;
  packer.SetObserver(&observer);
  const uint8_t byte = 1;
  packer.Write(&byte, 0);
  // An empty write is not announced. The one-byte write then shows up as 1, the plain size handed
  // in.
  EXPECT_TRUE(observer.writes.empty());
  packer.Write(&byte, 1);
  EXPECT_EQ(observer.writes, std::vector<size_t>{1});
  uint8_t out[4];
  try {
    packer.Read(out, 4);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Function IBzip2Stream::Read needs mode 0!!!");
  }
  EXPECT_THROW(IBzip2Stream(2, 9), std::invalid_argument);
  EXPECT_THROW(IBzip2Stream(nullptr, 0, 9), std::invalid_argument);
}

TEST(FileStream, SkipReadToTheEndAndOpenFailures) {
  TempDir dir;
  WriteFile(dir / "f", Bytes(10, 7));
  IFileStream f(dir / "f", 0);
  f.Seek(4);
  // 4 + 6 lands exactly on the end and is allowed; 4 + 7 would pass it and must be refused.
  f.SkipRead(6);
  EXPECT_EQ(f.Tell(), 10u);
  f.Seek(4);
  try {
    f.SkipRead(7);
    FAIL();
  } catch (const stream_error& e) {
    EXPECT_STREQ(e.what(), "I can't SkipRead 7 bytes! Stream length is 10, position is 4!");
  }
  try {
    IFileStream missing(dir / "missing", 0);
    FAIL();
  } catch (const stream_error& e) {
    EXPECT_EQ(std::string(e.what()), "Can't open file " + (dir / "missing") + ";\nError: No such file or directory\n");
  }
  try {
    IFileStream missing(dir / "nowhere/Uninstall.exe", 1);
    FAIL();
  } catch (const stream_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can't install the software.", 0), 0u);
  }
  EXPECT_THROW(IFileStream(dir.path(), 0), stream_error);  // a folder is no file
  EXPECT_THROW(IFileStream(dir / "f", 3), std::invalid_argument);
  IFileStream closed;
  uint8_t b;
  EXPECT_THROW(closed.Read(&b, 1), std::runtime_error);
}

TEST(MemoryStreamTest, GrowsOnWriteAndRefusesSeekPastTheEnd) {
  GrowBuf buffer;
  MemoryStream m(buffer);
  const uint8_t data[3] = {1, 2, 3};
  m.Write(data, 3);
  m.Seek(1);
  // Overwrites positions 1 and 2 and appends position 3, so the size grows from 3 to 4.
  m.Write(data, 3);
  EXPECT_EQ(buffer.Size(), 4);
  EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + 4), (Bytes{1, 1, 2, 3}));
  try {
    // Seek refuses a position equal to the size, although the Write above has just left the stream
    // there.
    m.Seek(4);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bad position argument: 4. Must be between 0 and 4", 0), 0u);
  }
}

TEST(Bzip2Stream, AgreesWithTheBzip2Program) {
  // A round trip through our own code would miss a mistake made alike in both directions, so an
  // independent program reads our output and we read its output.
  ASSERT_EQ(std::system("command -v bzip2 >/dev/null 2>&1"), 0) << "scripts/install-deps.sh installs bzip2";
  TempDir dir;
  const Bytes data = Pattern(300000, 9);
  WriteFile(dir / "ours.bz2", Pack(data));
  ASSERT_EQ(std::system(("bzip2 -dc " + (dir / "ours.bz2") + " > " + (dir / "ours")).c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "ours"), data);
  WriteFile(dir / "theirs", data);
  ASSERT_EQ(std::system(("bzip2 -9 -k " + (dir / "theirs")).c_str()), 0);
  EXPECT_EQ(Unpack(ReadFile(dir / "theirs.bz2")), data);
}

}  // namespace
