// The store's share against a bare TCP request/reply, side by side in one run over
// 127.0.0.1:
//   share: `qenstore share` serves a store file in its own process; this process connects
//   with ffnConnect and opens records (ffReadElBegin … ffReadElEnd, one read request) and
//   saves them (ffnFileOperation replacing the element: the announcement and one chunk,
//   two requests, the second one storing the bytes).
//   bare: a child process answers packets of the same sizes on a blocking socket with
//   TCP_NODELAY and nothing else, so the difference is what the share adds to the network.
// Every line prints the median and the mean of one operation for both and
// ratio=share/bare of the medians (the goal: within 2). QEN_BENCH_SMOKE=1 runs a few
// hundred operations; QEN_BENCH_DIR chooses the folder of the store file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vaultrin.h"
#include "bench_timing.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void Check(bool ok, const char* what) { qen::bench::CheckOrEnd("share_bench", ok, what); }

double Micros(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

struct Stats {
  double median = 0, mean = 0, p90 = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.p90 = v[v.size() * 9 / 10];
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / static_cast<double>(v.size());
  return s;
}

// ---- The bare request/reply ------------------------------------------------------

bool ReadFull(int fd, void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    const ssize_t k = ::recv(fd, b, n, 0);
    if (k <= 0) return false;
    b += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool WriteFull(int fd, const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  while (n > 0) {
    const ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    b += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The child: reads packets laid out as the share's (type, u32 length, payload) whose first
// payload word is the length of the reply's payload, and answers each with such a packet.
[[noreturn]] void EchoChild(int listen_fd) {
  const int fd = ::accept(listen_fd, nullptr, nullptr);
  if (fd < 0) ::_exit(1);
  NoDelay(fd);
  std::vector<uint8_t> in, out;
  for (;;) {
    uint8_t head[5];
    if (!ReadFull(fd, head, 5)) ::_exit(0);
    in.resize(Load32(head + 1));
    if (!ReadFull(fd, in.data(), in.size()) || in.size() < 4) ::_exit(0);
    const uint32_t reply = Load32(in.data());
    out.assign(5 + reply, 0);
    out[0] = 1;
    std::memcpy(out.data() + 1, &reply, 4);
    if (!WriteFull(fd, out.data(), out.size())) ::_exit(0);
  }
}

class Bare {
 public:
  // Forks before any thread exists.
  void Start() {
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    Check(l >= 0 && ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(l, 1) == 0 &&
              ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) == 0,
          "bare listen");
    pid_ = ::fork();
    Check(pid_ >= 0, "fork");
    if (pid_ == 0) EchoChild(l);
    ::close(l);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    Check(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bare connect");
    NoDelay(fd_);
  }
  // One request of request_size bytes in all, answered by reply_size bytes in all.
  void RoundTrip(size_t request_size, size_t reply_size) {
    request_size = std::max<size_t>(request_size, 9);
    req_.assign(request_size, 0);
    const uint32_t payload = static_cast<uint32_t>(request_size - 5);
    const uint32_t answer = static_cast<uint32_t>(std::max<size_t>(reply_size, 5) - 5);
    req_[0] = 4;
    std::memcpy(req_.data() + 1, &payload, 4);
    std::memcpy(req_.data() + 5, &answer, 4);
    Check(WriteFull(fd_, req_.data(), req_.size()), "bare send");
    rep_.resize(5 + answer);
    Check(ReadFull(fd_, rep_.data(), rep_.size()), "bare receive");
  }
  void Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::vector<uint8_t> req_, rep_;
};

// ---- The share ---------------------------------------------------------------------

int g_events[2] = {-1, -1};

void OnEvent(int32_t serial, int32_t length, void*) {
  const int32_t pair[2] = {serial, length};
  (void)!::write(g_events[1], pair, sizeof pair);
}

// Waits (bounded) for the event with the code and, when given, the data.
bool WaitEvent(int32_t code, const char* data) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end) {
    pollfd p{g_events[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int32_t pair[2];
    if (::read(g_events[0], pair, sizeof pair) != sizeof pair) return false;
    std::string text(static_cast<size_t>(std::max(pair[1], 0)), '\0');
    int32_t c = 0, client = 0, len = 0, missing = 0;
    ffnGetCallBackParams(&pair[0], &c, &client, text.data(), &len, &missing);
    if (c == code && (!data || text == data)) return true;
  }
  return false;
}

// `qenstore share FILE` in its own process; standard input's end stops it.
class ShareProcess {
 public:
  int32_t Start(const std::string& file, const char* password) {
    int in[2], out[2];
    Check(::pipe(in) == 0 && ::pipe(out) == 0, "pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string tool = QEN_STORE_TOOL;
    std::vector<std::string> args = {tool, "share", file, "--port", "0", "--password", password};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Check(posix_spawn(&pid_, tool.c_str(), &fa, nullptr, argv.data(), environ) == 0, "start qenstore share");
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    out_ = ::fdopen(out[0], "r");
    // Its events go to standard output, one line each; a thread of ours need not read
    // them while we measure: the pipe holds far more than the few lines of a run, and the
    // read requests' lines are drained after each phase.
    char line[256];
    int32_t port = -1;
    while (port < 0 && std::fgets(line, sizeof line, out_)) std::sscanf(line, "port %d", &port);
    Check(port >= 0, "qenstore share port");
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    return port;
  }
  // Takes what the share printed so far, so its output pipe never fills.
  void Drain() {
    char buf[65536];
    while (::read(::fileno(out_), buf, sizeof buf) > 0) {
    }
  }
  void Stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (out_) {
      ::fcntl(::fileno(out_), F_SETFL, 0);
      char buf[4096];
      while (::read(::fileno(out_), buf, sizeof buf) > 0) {
      }
      std::fclose(out_);
      out_ = nullptr;
    }
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::FILE* out_ = nullptr;
};

constexpr size_t kRecordBytes = 200;  // a record of a few fields, as stored
constexpr int kRecords = 1000;

std::vector<uint8_t> RecordBytes(int i) {
  std::vector<uint8_t> b(kRecordBytes);
  std::mt19937 rng(static_cast<uint32_t>(i));
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

void Report(const char* name, int n, const Stats& share, const Stats& bare) {
  std::printf("%-36s n=%-6d share: median=%8.1fus mean=%8.1fus p90=%8.1fus  bare: median=%6.1fus mean=%6.1fus  ratio=%.2f\n",
              name, n, share.median, share.mean, share.p90, bare.median, bare.mean,
              bare.median > 0 ? share.median / bare.median : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);  // accepts the usual flags; the phases are timed here
  const bool smoke = std::getenv("QEN_BENCH_SMOKE") && std::string(std::getenv("QEN_BENCH_SMOKE")) == "1";
  const int reads = smoke ? 300 : 20000;
  const int saves = smoke ? 100 : 5000;
  ::signal(SIGPIPE, SIG_IGN);

  Bare bare;
  bare.Start();  // before any thread of the library exists

  std::filesystem::path dir = std::getenv("QEN_BENCH_DIR") ? std::getenv("QEN_BENCH_DIR")
                                                           : std::filesystem::temp_directory_path().string();
  dir /= "qen_share_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "shared.qst").string();
  const std::string upload = (dir / "record.bin").string();
  std::vector<int32_t> ids(kRecords);
  Check(ffCreate(file.c_str()) == 1, "ffCreate");
  const int32_t len = static_cast<int32_t>(kRecordBytes);
  for (int i = 0; i < kRecords; ++i) {
    const auto bytes = RecordBytes(i);
    ffCreateElBegin();
    ffOutArr(bytes.data(), &len);
    Check(ffCreateElEnd(&ids[static_cast<size_t>(i)]) == 1, "create");
  }
  ffClose();
  // The share never replaces the database's own head elements (ids 1 to 3).
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return id <= 3; }), ids.end());
  {
    const auto bytes = RecordBytes(-1);
    std::ofstream(upload, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kRecordBytes);
  }

  Check(::pipe2(g_events, O_CLOEXEC) == 0, "pipe");
  ffnSetCallBack(&OnEvent, nullptr);
  ShareProcess share;
  const char* password = "bench-password";
  int32_t port = share.Start(file, password);
  int32_t result = 1;
  ffnConnect("127.0.0.1", nullptr, password, nullptr, &port, &result);
  Check(result == 0, "ffnConnect");
  Check(WaitEvent(204, "lev1"), "access level");

  std::mt19937 rng(3);
  std::vector<uint8_t> got(4096);
  std::vector<double> share_open, bare_open, share_save, bare_save;
  // Open: one read request of 9 bytes; its answer is the header, the sub-type, the byte
  // sum and the stored element.
  const size_t open_request = 5 + 4, open_reply = 5 + 1 + 4 + kRecordBytes;
  for (int i = 0; i < reads; ++i) {
    int32_t id = ids[rng() % ids.size()];
    auto t0 = Clock::now();
    int32_t ok = 0;
    ffReadElBegin(&id, &ok);
    const int32_t n = ffInBytesLeft();
    if (ok) ffInArr(got.data(), &n);
    ffReadElEnd();
    auto t1 = Clock::now();
    Check(ok == 1 && n == static_cast<int32_t>(kRecordBytes), "read through the share");
    bare.RoundTrip(open_request, open_reply);
    auto t2 = Clock::now();
    share_open.push_back(Micros(t0, t1));
    bare_open.push_back(Micros(t1, t2));
    if (i % 1000 == 999) share.Drain();
  }
  share.Drain();
  // Save: the announcement (12 payload bytes, a value reply) and one chunk holding the
  // record (12 + its bytes, a value reply).
  const size_t value_reply = 5 + 1 + 4;
  const int32_t replace = 2;
  for (int i = 0; i < saves; ++i) {
    const int32_t id = ids[rng() % ids.size()];
    auto t0 = Clock::now();
    int32_t r = -1;
    for (int calls = 0; calls < 4 && r < 0; ++calls) ffnFileOperation(&replace, upload.c_str(), &id, &r);
    auto t1 = Clock::now();
    Check(r == id, "save through the share");
    bare.RoundTrip(5 + 12, value_reply);
    bare.RoundTrip(5 + 12 + kRecordBytes, value_reply);
    auto t2 = Clock::now();
    share_save.push_back(Micros(t0, t1));
    bare_save.push_back(Micros(t1, t2));
    if (i % 500 == 499) share.Drain();
  }
  std::printf("share over 127.0.0.1 (qenstore share in its own process) against a bare request/reply of the same sizes\n");
  Report("open a record (one read request)", reads, Summarise(share_open), Summarise(bare_open));
  Report("save a record (two requests)", saves, Summarise(share_save), Summarise(bare_save));

  ffnDisConnect(&result);
  WaitEvent(202, nullptr);
  share.Stop();
  bare.Stop();
  std::filesystem::remove_all(dir);
  return 0;
}
