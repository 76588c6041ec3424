// A child process runs a known workload of creates (one at a time and many at once),
// rewrites (longer, shorter, same length) and removals on the store and is killed at a
// random moment, many times over the same file; every other trial with the layout table read
// when needed. After each kill the file opens (repairing what the interrupted change left),
// passes the check, every change the child acknowledged is there, and the element of the
// change in flight holds its old value or its new one.
//
// QEN_KILL_TRIALS sets the number of kills (default 60, two seconds); a long run is
// a manual option, e.g. QEN_KILL_TRIALS=2000.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::Update;
using Model = std::map<uint32_t, std::vector<uint8_t>>;

struct Ack {
  uint32_t step;
  uint32_t id;
};

enum class Kind { kCreate, kCreateMany, kUpdate, kAppend, kDelete };

struct Step {
  Kind kind;
  uint32_t id;  // update, delete
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> many;  // create many: stored with consecutive ids
  size_t added = 0;                         // append: the last `added` bytes are new
};

// Step i of trial t, the same in the child and in the parent's replay.
Step MakeStep(const Model& m, uint32_t trial, uint32_t i) {
  std::mt19937 rng(trial * 7919u + i);
  Step s;
  const uint32_t r = rng() % 10;
  if (m.size() < 20 || r < 3) {
    s.kind = Kind::kCreate;
  } else if (r < 8) {
    s.kind = Kind::kUpdate;
  } else {
    s.kind = Kind::kDelete;
  }
  if (s.kind != Kind::kCreate) {
    auto it = m.begin();
    std::advance(it, static_cast<long>(rng() % m.size()));
    s.id = it->first;
  }
  if (s.kind != Kind::kDelete) {
    size_t n = rng() % 1500;
    const bool same = s.kind == Kind::kUpdate && rng() % 3 == 0;
    if (same) n = m.at(s.id).size();  // same length
    s.bytes = Bytes(n, trial * 131u + i);
    if (same && n > 0 && rng() % 2 == 0) {
      // A few bytes changed (a record given another folder): mostly written in place.
      s.bytes = m.at(s.id);
      const size_t at = rng() % n, k = std::min<size_t>(n - at, 1 + rng() % 8);
      for (size_t j = at; j < at + k; ++j) s.bytes[j] = static_cast<uint8_t>(s.bytes[j] ^ (0x5A + j));
    }
  }
  // Bytes added at the end, mostly into the room an earlier addition left.
  if (s.kind == Kind::kUpdate && rng() % 3 == 0) {
    s.kind = Kind::kAppend;
    s.added = rng() % 300;
    s.bytes = m.at(s.id);
    const auto more = Bytes(s.added, trial * 977u + i);
    s.bytes.insert(s.bytes.end(), more.begin(), more.end());
  }
  if (s.kind == Kind::kCreate && rng() % 3 == 0) {
    s.kind = Kind::kCreateMany;
    const size_t count = 2 + rng() % 60;
    for (size_t k = 0; k < count; ++k) s.many.push_back(Bytes(rng() % 1500, trial * 131u + i * 61u + static_cast<uint32_t>(k)));
  }
  return s;
}

void Apply(Model* m, const Step& s, uint32_t id) {
  if (s.kind == Kind::kDelete) {
    m->erase(s.id);
  } else if (s.kind == Kind::kCreateMany) {
    for (size_t k = 0; k < s.many.size(); ++k) (*m)[id + static_cast<uint32_t>(k)] = s.many[k];
  } else {
    (*m)[id] = s.bytes;
  }
}

[[noreturn]] void RunChild(const std::string& path, Model m, uint32_t trial, int ack_fd) {
  if (trial % 2 == 0) vaultrin::testing::SetEagerSlots(1);
  if (ffOpen(path.c_str()) != 1) _exit(2);
  for (uint32_t i = 0;; ++i) {
    const Step s = MakeStep(m, trial, i);
    uint32_t id = s.id;
    bool ok = false;
    if (s.kind == Kind::kCreate) {
      id = Put(s.bytes);
      ok = id != 0;
    } else if (s.kind == Kind::kCreateMany) {
      const auto ids = storetest::PutMany(s.many, -1, &ok);
      id = ids[0];
    } else if (s.kind == Kind::kUpdate) {
      ok = Update(id, s.bytes);
    } else if (s.kind == Kind::kAppend) {
      const int32_t x = static_cast<int32_t>(id), n = static_cast<int32_t>(s.added);
      ok = ffAppendEl(&x, s.bytes.data() + (s.bytes.size() - s.added), &n) == 1;
    } else {
      const int32_t x = static_cast<int32_t>(id);
      ok = ffDeleteEl(&x) == 1;
    }
    if (!ok) _exit(3);
    Apply(&m, s, id);
    const Ack a{i, id};
    if (write(ack_fd, &a, sizeof a) != sizeof a) _exit(4);
  }
}

class KillTest : public StoreFixture {};

TEST_F(KillTest, AcknowledgedChangesSurviveKillsAtRandomMoments) {
  const char* env = std::getenv("QEN_KILL_TRIALS");
  const uint32_t trials = env ? static_cast<uint32_t>(std::atoi(env)) : 60u;
  Model model;
  for (uint32_t i = 0; i < 30; ++i) {
    auto b = Bytes(100 + 37 * i, i);
    model[Put(b)] = b;
  }
  ffClose();
  std::mt19937 rng(12345);
  uint32_t interrupted_repairs = 0;
  for (uint32_t trial = 1; trial <= trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunChild(path_, model, trial, fds[1]);
    }
    close(fds[1]);
    usleep(200 + rng() % 20000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);

    // Replay the acknowledged steps; the next one was in flight.
    Ack a{};
    uint32_t acked = 0;
    for (;;) {
      const ssize_t n = read(fds[0], &a, sizeof a);
      if (n != static_cast<ssize_t>(sizeof a)) break;
      ASSERT_EQ(a.step, acked);
      Apply(&model, MakeStep(model, trial, acked), a.id);
      ++acked;
    }
    close(fds[0]);
    const Step flight = MakeStep(model, trial, acked);

    const size_t boxes = msgs_->boxes.size();
    vaultrin::testing::SetEagerSlots(trial % 2 == 0 ? 1 : 0);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    if (msgs_->boxes.size() > boxes) ++interrupted_repairs;
    const auto problems = storetest::Problems();
    ASSERT_TRUE(problems.empty()) << problems.front();
    if (flight.kind != Kind::kCreate && flight.kind != Kind::kCreateMany) {
      // Old, new, or (for a removal) gone; never a mix.
      std::vector<uint8_t> got;
      const bool read = Get(flight.id, &got);
      if (flight.kind == Kind::kDelete && !read) {
        model.erase(flight.id);
      } else {
        ASSERT_TRUE(read) << "id " << flight.id;
        const auto& old = model.at(flight.id);
        ASSERT_TRUE(got == old || ((flight.kind == Kind::kUpdate || flight.kind == Kind::kAppend) && got == flight.bytes)) << "id " << flight.id;
        model[flight.id] = got;
      }
    }
    for (const auto& [id, bytes] : model) {
      std::vector<uint8_t> got;
      ASSERT_TRUE(Get(id, &got)) << "id " << id;
      ASSERT_EQ(got, bytes) << "id " << id;
    }
    // A create in flight may have been stored without its acknowledgement: each element is
    // kept whole or not at all.
    if (flight.kind == Kind::kCreate || flight.kind == Kind::kCreateMany) {
      for (uint32_t id = 1; id < storetest::NextId(); ++id) {
        std::vector<uint8_t> got;
        const vaultrin::LayoutSlot slot = storetest::Slot(id);
        if (model.count(id) || slot.empty() || slot.previous != 0) continue;
        ASSERT_TRUE(Get(id, &got));
        if (flight.kind == Kind::kCreate) {
          ASSERT_EQ(got, flight.bytes) << "id " << id;
        } else {
          ASSERT_NE(std::find(flight.many.begin(), flight.many.end(), got), flight.many.end()) << "id " << id;
        }
        model[id] = got;
      }
    }
    ffClose();
  }
  RecordProperty("repairs", static_cast<int>(interrupted_repairs));
}

}  // namespace
