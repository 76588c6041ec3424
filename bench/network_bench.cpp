// A connected copy's record open and save over loopback (the serving copy in its own
// process) against the same on a local file; and 20 connected copies, each in its own
// process, each changing 1,000 records of its own folder at the same time.
// QEN_BENCH_SMOKE=1: 2 copies of 10 records.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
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
  Server(const QString& db, int benchFolders, int benchRecords) {
    QStringList args = {"--program-folder", QEN_SOURCE_DIR};
    // The bench users have no password: the serving copy shares them knowingly.
    if (benchFolders > 0)
      args << "--bench" << QString::number(benchFolders) << QString::number(benchRecords) << "--share-without-passwords";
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
