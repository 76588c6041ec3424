// qenstore driven as a process: exit codes, output, and what it leaves in the file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "store_test_util.h"

namespace {

using Result = storetest::ToolResult;

class QenstoreToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = storetest::MakeTempDir();
    file_ = (dir_ / "s.qen").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Result Run(const std::string& args, const std::string& input = "") {
    return storetest::RunTool(QENSTORE_EXE, dir_, args, input);
  }

  std::filesystem::path dir_;
  std::string file_;
};

TEST_F(QenstoreToolTest, ElementLifeCycleAndInfo) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  EXPECT_EQ(std::filesystem::file_size(file_), 9393u);
  EXPECT_EQ(Run("info " + file_).out, "slots 256\nnext_id 1\nknown_empty 0\nfile_size 9393\nelements 0\nelements_in_pieces 0\n");

  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  auto put = Run("put " + file_, "hello");
  EXPECT_EQ(put.code, 0);
  EXPECT_EQ(put.out, "1\n");
  EXPECT_EQ(Run("put " + file_, big).out, "2\n");
  EXPECT_EQ(Run("put " + file_, "").out, "3\n");
  EXPECT_EQ(Run("get " + file_ + " 1").out, "hello");
  EXPECT_EQ(Run("get " + file_ + " 2").out, big);
  EXPECT_EQ(Run("get " + file_ + " 3").out, "");
  EXPECT_EQ(Run("update " + file_ + " 1", "hello, longer now").code, 0);
  EXPECT_EQ(Run("get " + file_ + " 1").out, "hello, longer now");
  EXPECT_EQ(Run("del " + file_ + " 2").code, 0);
  EXPECT_EQ(Run("check " + file_).code, 0);
  // Element 1 grew and is one piece again; the empty element took its old place, with room.
  // Only the removed element 2 is known empty: the id that named element 1's old place while
  // it was given up is the file's spare, kept for the next rewrite, not a new known-empty id.
  EXPECT_EQ(Run("info " + file_).out, "slots 256\nnext_id 5\nknown_empty 1\nfile_size 9431\nelements 2\nelements_in_pieces 0\n");

  const auto missing = Run("get " + file_ + " 2");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Trying to read empty element. The Element ID is 2."), std::string::npos);
  EXPECT_EQ(Run("del " + file_ + " 2").code, 1);

  const std::string d = (dir_ / "d.qen").string(), c = (dir_ / "c.qen").string();
  EXPECT_EQ(Run("defrag " + file_ + " " + d).code, 0);
  EXPECT_EQ(Run("copy " + file_ + " " + c).code, 0);
  EXPECT_EQ(storetest::ReadFile(c), storetest::ReadFile(file_));
  EXPECT_EQ(Run("get " + d + " 1").out, "hello, longer now");
  EXPECT_EQ(Run("info " + d).out.substr(0, 20), "slots 256\nnext_id 5\n");
  EXPECT_EQ(Run("check " + d).code, 0);

  // Copied or compacted onto itself, the file stays whole and the command fails, saying why.
  const std::vector<uint8_t> before = storetest::ReadFile(file_);
  for (const char* cmd : {"copy ", "defrag "}) {
    const Result self = Run(cmd + file_ + " " + file_);
    EXPECT_EQ(self.code, 1) << cmd;
    EXPECT_NE(self.err.find("over the open database file"), std::string::npos) << cmd << self.err;
    EXPECT_EQ(storetest::ReadFile(file_), before) << cmd;
  }
}

TEST_F(QenstoreToolTest, CheckListsProblems) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  Run("put " + file_, "abcdef");
  auto bytes = storetest::ReadFile(file_);
  bytes[bytes.size() - 4] = 7;  // the last trailing id
  storetest::WriteFile(file_, bytes);
  const auto r = Run("check " + file_);
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
}

// Output that cannot be written (a full device) fails the command with the reason on
// stderr: nothing printed goes missing without a word.
TEST_F(QenstoreToolTest, OutputThatCannotBeWrittenFailsTheCommand) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  ASSERT_EQ(Run("put " + file_, "hello").out, "1\n");
  const std::string damaged = (dir_ / "damaged.qen").string();
  ASSERT_EQ(Run("create " + damaged).code, 0);
  Run("put " + damaged, "abcdef");
  auto bytes = storetest::ReadFile(damaged);
  bytes[bytes.size() - 4] = 7;  // the last trailing id: check has a report to print
  storetest::WriteFile(damaged, bytes);
  const auto err = dir_ / "err";
  for (const std::string& args : std::vector<std::string>{"get " + file_ + " 1", "info " + file_, "check " + damaged,
                                                          "put " + file_}) {
    SCOPED_TRACE(args);
    const std::string cmd = "echo more | timeout 60 '" + std::string(QENSTORE_EXE) + "' " + args + " > /dev/full 2> '" +
                            err.string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const auto said = storetest::ReadFile(err);
    const std::string text(said.begin(), said.end());
    EXPECT_NE(text.find("could not be written"), std::string::npos) << text;
  }
  // The same commands into a file succeed.
  EXPECT_EQ(Run("info " + file_).code, 0);
  EXPECT_EQ(Run("get " + file_ + " 1").out, "hello");
}

TEST_F(QenstoreToolTest, BadArgumentsAndUnopenableFiles) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  for (const std::string& args : std::vector<std::string>{"", "info", "frobnicate " + file_, "get " + file_,
                                 "get " + file_ + " x1", "get " + file_ + " -3", "info " + file_ + " extra",
                                 "info " + (dir_ / "missing.qen").string(), "create " + (dir_ / "no/x.qen").string()}) {
    SCOPED_TRACE(args);
    const auto r = Run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  storetest::WriteFile(dir_ / "short.qen", std::vector<uint8_t>(50, 1));
  EXPECT_EQ(Run("info " + (dir_ / "short.qen").string()).code, 2);
}

// Records and a folder written in their stored layouts, searched and sorted from the shell.
TEST_F(QenstoreToolTest, QueryAndSortCommands) {
  auto u32 = [](std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto record = [&](uint32_t id, const std::string& text) {
    std::string b;
    u32(b, 0x30000003);
    u32(b, id);
    u32(b, 7);  // form
    u32(b, 3);
    b += std::string("\x01\x00", 2);  // one field
    u32(b, 10);
    u32(b, static_cast<uint32_t>(text.size()));
    return b + text;
  };
  ASSERT_EQ(Run("create " + file_).code, 0);
  ASSERT_EQ(Run("put " + file_, record(1, "b")).out, "1\n");
  ASSERT_EQ(Run("put " + file_, record(2, "A")).out, "2\n");
  ASSERT_EQ(Run("put " + file_, record(3, "c")).out, "3\n");
  std::string folder;
  u32(folder, 0x40000001);  // the older folder format: no property string
  u32(folder, 0);
  u32(folder, 0);  // colour, empty icon
  u32(folder, 9);
  u32(folder, 0);  // id, empty name
  u32(folder, 1);  // serial
  u32(folder, 3);  // records
  u32(folder, 0);  // sub-folders
  u32(folder, 3);
  u32(folder, 0);  // parent, sheet
  for (uint32_t id : {1u, 2u, 3u}) u32(folder, id);
  ASSERT_EQ(Run("put " + file_, folder).out, "4\n");

  EXPECT_EQ(Run("query " + file_ + " '4 |7|0|'").out, "1\n2\n3\n");
  EXPECT_EQ(Run("query " + file_ + " '4 |7|0|' '0;1;10;2;0;'").out, "2\n1\n3\n");
  EXPECT_EQ(Run("query " + file_ + " '4 |7|1|0|1|10||4|0|a|0|0|3|2|'").out, "2\n");
  EXPECT_EQ(Run("sort " + file_ + " '0;1;10;2;1;' 1 2 3").out, "3\n1\n2\n");
  const Result refused = Run("query " + file_ + " '4 |7|101|'");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "flags 8\n");
}

}  // namespace
