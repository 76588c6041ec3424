// A connected copy's record open and save over loopback (the serving copy in its own
// process) against the same on a local file; and 20 connected copies, each in its own
// process, each changing 1,000 records of its own folder at the same time.
// And one record read through the share against a bare loopback round trip of its size.
// QEN_BENCH_SMOKE=1: 2 copies of 10 records.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands_window_hosts.h"
#include "commands/engine_commands.h"
#include "core/language_texts.h"
#include "core/settings.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "engine/field_changes.h"
#include "layout/layout_tables.h"
#include "network/net_module.h"
#include "network/net_wait.h"
#include "platform/dialogs/dialogs.h"
#include "scripts/action_text.h"
#include "sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace {

using namespace qen;

bool Smoke() { return std::getenv("QEN_BENCH_SMOKE") && std::string(std::getenv("QEN_BENCH_SMOKE")) == "1"; }

std::string ReadLine(QProcess& p, double seconds = 120) {
  net::WaitUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, seconds);
  return p.readLine().trimmed().toStdString();
}

// A serving copy; its first lines say where it listens and what it made.
struct Server {
  QProcess proc;
  int32_t port = 0;
  std::vector<int32_t> records, bench;
  Server(const QString& db, int benchFolders, int benchRecords, bool guests = false) {
    QStringList args = {"--program-folder", QEN_SOURCE_DIR};
    // The bench users have no password: the serving copy shares them knowingly.
    if (benchFolders > 0)
      args << "--bench" << QString::number(benchFolders) << QString::number(benchRecords) << "--share-without-passwords";
    if (guests) args << "--guests";
    args << "serve" << db;
    proc.setProgram(QEN_NET_PEER);
    proc.setArguments(args);
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start();
    const std::string p = ReadLine(proc);
    port = p.rfind("PORT ", 0) == 0 ? std::atoi(p.c_str() + 5) : 0;
    ReadLine(proc);
    std::istringstream r(ReadLine(proc).substr(7));
    for (int32_t v; r >> v;) records.push_back(v);
    if (benchFolders > 0) {
      std::istringstream b(ReadLine(proc).substr(6));
      for (int32_t v; b >> v;) bench.push_back(v);
    }
  }
  // A line to the serving copy's standard input, and its answer.
  std::string Ask(const std::string& line) {
    proc.write((line + "\n").c_str());
    return ReadLine(proc);
  }
  ~Server() {
    proc.write("quit\n");
    if (!proc.waitForFinished(30000)) proc.kill();
  }
};

void SetUpEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  SetProgramFolder(QStringLiteral(QEN_SOURCE_DIR) + "/");
  txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
  RegisterCommandsEngineHosts();
  RegisterCommandsWindowHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
}

// Open, take, change and save one record, as a record window does.
void OpenChangeSave(int32_t id, int n) {
  Engine& e = Eng();
  DbRecord r;
  e.neLoadYqRec(id, r, true);
  if (!BeginRecordChange(std::to_string(id))) return;
  e.neLoadYqRec(id, r, true);
  if (r.values.empty()) return;
  r.values[0] = "Value " + std::to_string(n);
  r.changed = true;
  e.neSaveYqRec(nullptr, r, r);
}

void BM_RecordOpenSave_Local(benchmark::State& state) {
  SetUpEngine();
  platform::dialogs::ScriptedAnswers quiet;
  QTemporaryDir dir;
  const QString db = dir.filePath("local.qen");
  std::vector<int32_t> records;
  { Server made(db, 0, 0); records = made.records; }  // the same database, made by the same code
  Engine& e = Eng();
  e.neLoadDB(db.toStdString(), true);
  int n = 0;
  for (auto _ : state) {
    ++n;
    OpenChangeSave(records[static_cast<size_t>(n % 3)], n);
  }
  e.neSaveAll();
  e.neCloseDB();
}
BENCHMARK(BM_RecordOpenSave_Local)->Unit(benchmark::kMicrosecond);

void BM_RecordOpenSave_Loopback(benchmark::State& state) {
  SetUpEngine();
  platform::dialogs::ScriptedAnswers quiet;
  QTemporaryDir dir;
  Server server(dir.filePath("shared.qen"), 0, 0);
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();
  net.NetPort = server.port;
  if (server.records.size() != 3 || !net.netConnect("User 1", "pw1")) {
    state.SkipWithError("no connection to the serving copy");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    ++n;
    OpenChangeSave(server.records[static_cast<size_t>(n % 3)], n);
  }
  net.netDisconnect();
}
BENCHMARK(BM_RecordOpenSave_Loopback)->Unit(benchmark::kMicrosecond);

// The bare loopback round trip: net_peer echo in its own process, a blocking socket with
// TCP_NODELAY on both ends and nothing else.
class BareEcho {
 public:
  BareEcho() {
    proc_.setProgram(QEN_NET_PEER);
    proc_.setArguments({"echo"});
    proc_.start();
    const std::string p = ReadLine(proc_, 30);
    const int port = p.rfind("PORT ", 0) == 0 ? std::atoi(p.c_str() + 5) : 0;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (port == 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    const int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~BareEcho() {
    if (fd_ >= 0) ::close(fd_);
    if (!proc_.waitForFinished(5000)) proc_.kill();
  }
  bool ok() const { return fd_ >= 0; }
  // One request of request_size bytes in all, answered by reply_size bytes in all.
  bool RoundTrip(size_t request_size, size_t reply_size) {
    request_size = std::max<size_t>(request_size, 9);
    std::vector<uint8_t> req(request_size, 0);
    const uint32_t payload = static_cast<uint32_t>(request_size - 5);
    const uint32_t answer = static_cast<uint32_t>(std::max<size_t>(reply_size, 5) - 5);
    req[0] = 4;
    std::memcpy(req.data() + 1, &payload, 4);
    std::memcpy(req.data() + 5, &answer, 4);
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return false;
    rep_.resize(5 + answer);
    for (size_t got = 0; got < rep_.size();) {
      const ssize_t k = ::recv(fd_, rep_.data() + got, rep_.size() - got, 0);
      if (k <= 0) return false;
      got += static_cast<size_t>(k);
    }
    return true;
  }

 private:
  QProcess proc_;
  int fd_ = -1;
  std::vector<uint8_t> rep_;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// One record read through the share by a logged-in copy (the store read a record window's
// open makes: one read request, the serving copy checking the user's rights over the
// record) against a bare loopback round trip of the same byte sizes, side by side in one
// run, on folders of 1,000 guests. The shapes, in this order:
// - first in its folder: a record of a folder the user's reads never went to since the
//   serving copy started, read alone (one in each of 20 folders);
// - alone after a change of rights: a record picked without its folder read first, right
//   after the serving copy's rights moved (as at any login or logout);
// - alone after a change in the file: the same, right after the serving copy wrote a
//   record of another folder;
// - grid: the folder read (21 times, each right after the rights moved: nothing kept for
//   it), then each of its records read once in the folder's order, as the grid shows them;
// - again: records read again in a shuffled order, nothing changed meanwhile.
// The goal: the share within 2x of the bare round trip.
void BM_RecordRead_ShareAgainstBareLoopback(benchmark::State& state) {
  SetUpEngine();
  platform::dialogs::ScriptedAnswers quiet;
  const int records = Smoke() ? 50 : 1000;
  const int others = Smoke() ? 3 : 20;
  const int alone = Smoke() ? 10 : 300;
  const int folders = Smoke() ? 2 : 21;
  const int again = Smoke() ? 200 : 20000;
  QTemporaryDir dir;
  Server server(dir.filePath("read.qen"), 1 + others, records, /*guests=*/true);
  BareEcho bare;
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();
  net.NetPort = server.port;
  if (static_cast<int>(server.bench.size()) != 1 + others || server.records.empty() || !bare.ok() ||
      !net.netConnect("Bench 1", "")) {
    state.SkipWithError("no connection to the serving copy");
    return;
  }
  // A folder's records as the serving copy's file lists them (not read through the share).
  auto listed = [&](int32_t folder) {
    std::istringstream line(server.Ask("folder " + std::to_string(folder)));
    std::string word;
    int32_t id = 0, count = 0;
    line >> word >> id >> count;
    std::vector<int32_t> ids;
    for (int32_t k = 0, v = 0; k < count && line >> v; ++k) ids.push_back(v);
    return ids;
  };
  const int32_t folderId = server.bench[0];
  const std::vector<int32_t> ids = listed(folderId);
  std::vector<int32_t> firsts;
  for (int k = 1; k <= others; ++k) {
    const std::vector<int32_t> theirs = listed(server.bench[static_cast<size_t>(k)]);
    if (!theirs.empty()) firsts.push_back(theirs[theirs.size() / 2]);
  }
  if (static_cast<int>(ids.size()) != records || static_cast<int>(firsts.size()) != others) {
    state.SkipWithError("the serving copy did not list the folders");
    return;
  }
  const std::string rightsMoved = "level 2";  // the bench users' group keeps its level
  const std::string fileChanged = "touch " + std::to_string(server.records[0]);
  std::vector<uint8_t> got(1 << 16);
  auto read = [&](int32_t id) {
    int32_t ok = 0;
    ffReadElBegin(&id, &ok);
    int32_t n = ffInBytesLeft();
    if (ok && n > 0 && n <= static_cast<int32_t>(got.size())) ffInArr(got.data(), &n);
    ffReadElEnd();
    return ok ? n : -1;
  };
  struct Shape {
    Shape(const char* n, const char* t) : name(n), title(t) {}
    const char* name;
    const char* title;
    std::vector<double> share, plain;
  };
  Shape first("first", "first in its folder:"), afterRights("alone", "alone, rights moved:"),
      afterChange("changed", "alone, file changed:"), grid("grid", "after its folder read:"),
      readAgain("again", "again:"), folderRead("folder", "");
  std::mt19937 rng(7);
  auto measure = [&](int32_t id, Shape& shape) {
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t n = read(id);
    const auto t1 = std::chrono::steady_clock::now();
    // The read request is 9 bytes; its answer the header, the sub-type, the byte sum and
    // the stored element.
    if (n < 0 || !bare.RoundTrip(9, 5 + 1 + 4 + static_cast<size_t>(n))) return false;
    const auto t2 = std::chrono::steady_clock::now();
    shape.share.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    shape.plain.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    return true;
  };
  bool failed = false;
  for (auto _ : state) {
    for (int32_t id : firsts) failed = failed || !measure(id, first);
    for (int k = 0; k < alone && !failed; ++k)
      failed = server.Ask(rightsMoved) != "OK" || !measure(ids[rng() % ids.size()], afterRights);
    for (int k = 0; k < alone && !failed; ++k)
      failed = server.Ask(fileChanged) != "OK" || !measure(ids[rng() % ids.size()], afterChange);
    for (int k = 0; k < folders && !failed; ++k)
      failed = server.Ask(rightsMoved) != "OK" || !measure(folderId, folderRead);
    for (size_t k = 0; k < ids.size() && !failed; ++k) failed = !measure(ids[k], grid);
    for (int k = 0; k < again && !failed; ++k) failed = !measure(ids[rng() % ids.size()], readAgain);
  }
  const std::string questions = server.Ask("questions");
  net.netDisconnect();
  if (failed) {
    state.SkipWithError("a read failed");
    return;
  }
  for (Shape* shape : {&first, &afterRights, &afterChange, &grid, &readAgain}) {
    const double s = Percentile(shape->share, 0.5), b = Percentile(shape->plain, 0.5);
    state.counters[std::string(shape->name) + "_share_p50_us"] = s;
    state.counters[std::string(shape->name) + "_bare_p50_us"] = b;
    state.counters[std::string(shape->name) + "_ratio"] = b > 0 ? s / b : 0;
    std::printf("one record read, %-22s share p50 %6.1f us p90 %6.1f us, bare loopback p50 %6.1f us: ratio %.2f\n",
                shape->title, s, Percentile(shape->share, 0.9), b, b > 0 ? s / b : 0);
  }
  std::printf("the folder read (%zu records, its answers dropped before): share p50 %.1f us, bare loopback p50 %.1f us\n",
              ids.size(), Percentile(folderRead.share, 0.5), Percentile(folderRead.plain, 0.5));
  std::printf("questions of rights the serving copy's window thread answered: %s\n", questions.c_str());
  std::fflush(stdout);
}
BENCHMARK(BM_RecordRead_ShareAgainstBareLoopback)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_TwentyCopiesChangingRecords(benchmark::State& state) {
  SetUpEngine();
  const int copies = Smoke() ? 2 : 20;
  const int perCopy = Smoke() ? 10 : 1000;
  QTemporaryDir dir;
  Server server(dir.filePath("many.qen"), copies, perCopy);
  if (static_cast<int>(server.bench.size()) != copies) {
    state.SkipWithError("the serving copy did not make its folders");
    return;
  }
  for (auto _ : state) {
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int k = 0; k < copies; ++k) {
      auto p = std::make_unique<QProcess>();
      p->setProgram(QEN_NET_PEER);
      p->setArguments({"--program-folder", QEN_SOURCE_DIR, "client", QString::number(server.port),
                       QStringLiteral("Bench %1").arg(k + 1), "", QString::number(server.bench[static_cast<size_t>(k)])});
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->start();
      clients.push_back(std::move(p));
    }
    int64_t slowest = 0, changed = 0;
    for (auto& p : clients) {
      std::istringstream line(ReadLine(*p, 600).substr(5));
      int64_t ms = 0, count = 0;
      line >> ms >> count;
      slowest = std::max(slowest, ms);
      changed += count;
      p->waitForFinished(30000);
    }
    state.counters["slowest_copy_ms"] = static_cast<double>(slowest);
    state.counters["records_changed"] = static_cast<double>(changed);
  }
}
BENCHMARK(BM_TwentyCopiesChangingRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
