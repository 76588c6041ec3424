// Two processes over the network share: "qenstore share" serves a store file on
// 127.0.0.1, "qenstore connect" reads from it and uploads to it. The sharing process is
// stopped by closing its standard input or by SIGTERM; every wait is bounded.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "store_test_util.h"

namespace net_tool_test {

constexpr auto kBound = std::chrono::seconds(30);

using Result = storetest::ToolResult;

// The sharing process: its standard input is our pipe, its standard output is read by
// lines.
class SharingProcess {
 public:
  SharingProcess(const std::string& file, const std::string& password) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(QENSTORE_EXE, QENSTORE_EXE, "share", file.c_str(), "--port", "0", "--password", password.c_str(),
              "--bind", "127.0.0.1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~SharingProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }
  // The next output line (without its line end), or "" when none came in time.
  std::string Line() {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      const size_t nl = buffered_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return line;
      }
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) break;
      buffered_.append(buf, static_cast<size_t>(n));
    }
    return "";
  }
  // Reads lines until one starts with prefix.
  bool LineStarting(const std::string& prefix) {
    for (int i = 0; i < 100; ++i) {
      const std::string l = Line();
      if (l.empty()) return false;
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  void CloseInput() {
    ::close(stdin_);
    stdin_ = -1;
  }
  void Terminate() { ::kill(pid_, SIGTERM); }
  // The exit code, or -1 when it did not end in time (then it is killed).
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + kBound;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(20'000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  bool reaped_ = false;
  std::string buffered_;
};

class NetToolTest : public ::testing::Test {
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

TEST_F(NetToolTest, ConnectReadsAndUploadsThroughAShareInAnotherProcess) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  for (const char* body : {"head", "forms", "three", "shared bytes"}) ASSERT_EQ(Run("put " + file_, body).code, 0);

  SharingProcess share(file_, "s3cret");
  const std::string first = share.Line();
  ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
  const std::string port = first.substr(5);
  ASSERT_TRUE(share.LineStarting("event 100 0"));
  const std::string to = "connect 127.0.0.1 " + port + " --password s3cret ";

  const auto got = Run(to + "rget 4");
  EXPECT_EQ(got.code, 0) << got.err;
  EXPECT_EQ(got.out, "shared bytes");
  EXPECT_TRUE(share.LineStarting("event 302 1 R4"));

  EXPECT_EQ(Run(to + "info").out, "level lev1\n");

  const auto upload_path = dir_ / "up.bin";
  const auto bytes = storetest::Bytes(23456, 5);
  storetest::WriteFile(upload_path, bytes);
  const auto up = Run(to + "upload " + upload_path.string());
  EXPECT_EQ(up.code, 0) << up.err;
  EXPECT_EQ(up.out, "5\n");
  EXPECT_TRUE(share.LineStarting("event 401 3 5"));

  const auto wrong = Run("connect 127.0.0.1 " + port + " --password guess rget 4");
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_TRUE(share.LineStarting("event 105 4 Wrong password"));

  share.CloseInput();
  EXPECT_EQ(share.Wait(), 0);
  // The upload is in the file: the type word of stored files, then the bytes.
  const auto local = Run("get " + file_ + " 5");
  ASSERT_EQ(local.out.size(), bytes.size() + 4);
  EXPECT_EQ(local.out.substr(0, 4), std::string("\x01\x00\x00\x50", 4));
  EXPECT_EQ(local.out.substr(4), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Run("check " + file_).code, 0);
}

TEST_F(NetToolTest, ShareEndsOnSigtermAndConnectFailsAfterwards) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  SharingProcess share(file_, "pw");
  const std::string first = share.Line();
  ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
  share.Terminate();
  EXPECT_EQ(share.Wait(), 0);
  const auto after = Run("connect 127.0.0.1 " + first.substr(5) + " --password pw info");
  EXPECT_EQ(after.code, 1);
  EXPECT_NE(after.err.find("cannot connect"), std::string::npos) << after.err;
}

}  // namespace net_tool_test

namespace net_tool_test {

// Sharing without a password is refused before the file is even opened.
TEST_F(NetToolTest, ShareNeedsAPassword) {
  ASSERT_EQ(Run("create " + file_).code, 0);
  for (const std::string& args : {"share " + file_ + " --port 0", "share " + file_ + " --port 0 --password ''"}) {
    SCOPED_TRACE(args);
    const auto r = Run(args, "");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--password is required"), std::string::npos) << r.err;
  }
}

}  // namespace net_tool_test
