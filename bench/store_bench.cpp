// The element store against SQLite (one table of blobs keyed by rowid, WAL, every statement
// its own transaction, as every store call is complete on return), on one workload in one
// process:
//   create N elements of 1 KB; read all in random order (after a warm-up pass); rewrite
//   10 % with the same length; rewrite 10 % 30 % longer; remove 10 %.
// Three runs side by side: the store's sync mode off / normal / full against SQLite's
// synchronous=OFF / NORMAL / FULL (normal: the file stays whole after a power cut; full: each
// change is also on the device before it returns). Prints each phase's time and the ratio
// store / SQLite. QEN_BENCH_SMOKE=1 runs 500 elements (100 with syncing);
// QEN_BENCH_SYNC_N sets the elements of the syncing runs (default 3,000); QEN_BENCH_DIR
// chooses the folder for the files (default: the temp folder; syncing is measured on its
// device).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "vaultrin.h"
#include "bench_timing.h"

namespace {

using Clock = std::chrono::steady_clock;

using qen::bench::Seconds;

void Check(bool ok, const char* what) { qen::bench::CheckOrEnd("store_bench", ok, what); }

struct Workload {
  int n;
  std::vector<uint8_t> payload;    // 1 KB
  std::vector<uint8_t> longer;     // 1.3 KB
  std::vector<int> read_order;     // a permutation of 0 .. n-1
  std::vector<int> same_len;       // 10 %
  std::vector<int> grow;           // 10 %, distinct from same_len
  std::vector<int> remove;         // 10 %, distinct from both
};

Workload MakeWorkload(int n) {
  Workload w;
  w.n = n;
  std::mt19937 rng(7);
  w.payload.resize(1024);
  for (auto& b : w.payload) b = static_cast<uint8_t>(rng());
  w.longer.resize(1331);
  for (auto& b : w.longer) b = static_cast<uint8_t>(rng());
  w.read_order.resize(static_cast<size_t>(n));
  std::iota(w.read_order.begin(), w.read_order.end(), 0);
  std::shuffle(w.read_order.begin(), w.read_order.end(), rng);
  std::vector<int> pick = w.read_order;
  std::shuffle(pick.begin(), pick.end(), rng);
  const size_t tenth = static_cast<size_t>(n) / 10;
  w.same_len.assign(pick.begin(), pick.begin() + tenth);
  w.grow.assign(pick.begin() + tenth, pick.begin() + 2 * tenth);
  w.remove.assign(pick.begin() + 2 * tenth, pick.begin() + 3 * tenth);
  return w;
}

struct Times {
  double create, read, same, grow, remove;
};

Times RunStore(const Workload& w, const std::string& path, int32_t sync_mode) {
  Times t{};
  ffSetSyncMode(&sync_mode);
  Check(ffCreate(path.c_str()) == 1, "ffCreate");
  std::vector<int32_t> ids(static_cast<size_t>(w.n));
  const int32_t len = static_cast<int32_t>(w.payload.size());
  const int32_t longer = static_cast<int32_t>(w.longer.size());
  t.create = Seconds([&] {
    for (int i = 0; i < w.n; ++i) {
      ffCreateElBegin();
      ffOutArr(w.payload.data(), &len);
      Check(ffCreateElEnd(&ids[static_cast<size_t>(i)]) == 1, "create");
    }
  });
  std::vector<uint8_t> out(2048);
  auto read_all = [&] {
    for (int i : w.read_order) {
      int32_t ok = 0;
      ffReadElBegin(&ids[static_cast<size_t>(i)], &ok);
      const int32_t n = ffInBytesLeft();
      ffInArr(out.data(), &n);
      ffReadElEnd();
      benchmark::DoNotOptimize(out.data());
    }
  };
  read_all();  // warm-up
  t.read = Seconds(read_all);
  t.same = Seconds([&] {
    for (int i : w.same_len) {
      ffUpdateElBegin();
      ffOutArr(w.payload.data(), &len);
      Check(ffUpdateElEnd(&ids[static_cast<size_t>(i)]) == 1, "update");
    }
  });
  t.grow = Seconds([&] {
    for (int i : w.grow) {
      ffUpdateElBegin();
      ffOutArr(w.longer.data(), &longer);
      Check(ffUpdateElEnd(&ids[static_cast<size_t>(i)]) == 1, "update");
    }
  });
  t.remove = Seconds([&] {
    for (int i : w.remove) Check(ffDeleteEl(&ids[static_cast<size_t>(i)]) == 1, "delete");
  });
  ffClose();
  return t;
}

Times RunSqlite(const Workload& w, const std::string& path, const char* synchronous) {
  Times t{};
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + synchronous +
                            "; PRAGMA cache_size=-262144; CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB);";
  Check(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "sqlite setup");
  sqlite3_stmt *ins, *sel, *upd, *del;
  sqlite3_prepare_v2(db, "INSERT INTO t(id, data) VALUES(?1, ?2)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT data FROM t WHERE id = ?1", -1, &sel, nullptr);
  sqlite3_prepare_v2(db, "UPDATE t SET data = ?2 WHERE id = ?1", -1, &upd, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM t WHERE id = ?1", -1, &del, nullptr);
  auto write = [&](sqlite3_stmt* st, int id, const std::vector<uint8_t>* bytes) {
    sqlite3_bind_int64(st, 1, id + 1);
    if (bytes) sqlite3_bind_blob(st, 2, bytes->data(), static_cast<int>(bytes->size()), SQLITE_STATIC);
    Check(sqlite3_step(st) == SQLITE_DONE, "sqlite write");
    sqlite3_reset(st);
  };
  t.create = Seconds([&] {
    for (int i = 0; i < w.n; ++i) write(ins, i, &w.payload);
  });
  std::vector<uint8_t> out(2048);
  auto read_all = [&] {
    for (int i : w.read_order) {
      sqlite3_bind_int64(sel, 1, i + 1);
      Check(sqlite3_step(sel) == SQLITE_ROW, "sqlite read");
      const int n = sqlite3_column_bytes(sel, 0);
      std::copy_n(static_cast<const uint8_t*>(sqlite3_column_blob(sel, 0)), n, out.data());
      sqlite3_reset(sel);
      benchmark::DoNotOptimize(out.data());
    }
  };
  read_all();
  t.read = Seconds(read_all);
  t.same = Seconds([&] {
    for (int i : w.same_len) write(upd, i, &w.payload);
  });
  t.grow = Seconds([&] {
    for (int i : w.grow) write(upd, i, &w.longer);
  });
  t.remove = Seconds([&] {
    for (int i : w.remove) write(del, i, nullptr);
  });
  for (auto* st : {ins, sel, upd, del}) sqlite3_finalize(st);
  sqlite3_close(db);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);  // accepts the usual flags; the phases are timed here
  const bool smoke = std::getenv("QEN_BENCH_SMOKE") && std::string(std::getenv("QEN_BENCH_SMOKE")) == "1";
  const int n = smoke ? 500 : 100'000;
  const int n_sync = smoke ? 100 : std::getenv("QEN_BENCH_SYNC_N") ? std::atoi(std::getenv("QEN_BENCH_SYNC_N")) : 3'000;
  std::filesystem::path dir = std::getenv("QEN_BENCH_DIR") ? std::getenv("QEN_BENCH_DIR")
                                                           : std::filesystem::temp_directory_path().string();
  dir /= "qen_store_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  struct Mode {
    const char* name;
    int32_t store;
    const char* sqlite;
    int n;
  } modes[] = {{"off", 0, "OFF", n}, {"normal", 1, "NORMAL", n_sync}, {"full", 2, "FULL", n_sync}};
  for (const Mode& m : modes) {
    const Workload w = MakeWorkload(m.n);
    const Times s = RunStore(w, (dir / "bench.qen").string(), m.store);
    const Times q = RunSqlite(w, (dir / "bench.sqlite").string(), m.sqlite);
    std::filesystem::remove(dir / "bench.qen");
    for (const char* f : {"bench.sqlite", "bench.sqlite-wal", "bench.sqlite-shm"}) std::filesystem::remove(dir / f);

    std::printf("\nsync %s (store) / synchronous=%s (SQLite): %d elements of 1 KB; 10 %% = %zu\n", m.name, m.sqlite,
                m.n, w.same_len.size());
    std::printf("%-28s %12s %12s %14s\n", "operation", "store ms", "sqlite ms", "store/sqlite");
    auto row = [](const char* name, double a, double b) {
      std::printf("%-28s %12.2f %12.2f %14.2f\n", name, a * 1e3, b * 1e3, b > 0 ? a / b : 0.0);
    };
    row("create", s.create, q.create);
    row("read all, random (warm)", s.read, q.read);
    row("update 10 %, same length", s.same, q.same);
    row("update 10 %, +30 %", s.grow, q.grow);
    row("delete 10 %", s.remove, q.remove);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
