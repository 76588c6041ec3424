// A child process runs a known workload of creates (one at a time and many at once),
// rewrites (longer, shorter, same length; lists closed up in the size of their piece), entries
// of lists marked in place and removals (one
// at a time and several spread over the file in one batch) on the store, and user operations of
// several changes (new elements and a list that names them, a few bytes rewritten, removals; or
// one new element filed in a list whose first four bytes count its entries; or removals and a
// list closed up without them or with their entries marked in place) between
// ffBeginChanges and ffEndChanges, closing and opening the file again now and then, and is
// killed at a random moment (mostly once it has opened the file), many times over the same
// file; every other trial with the layout table read when needed, each sync setting in turn
// (off and normal, half of the time, with a small redo log).
// After each kill the file opens (repairing what the interrupted change left), passes the
// check, every change or operation the child acknowledged (an operation only once
// ffEndChanges returned) is there, and each element of the change or operation in flight
// holds its old value or its new one (a list being marked: each entry as it was or marked); a
// list already naming new elements finds them whole.
//
// QEN_KILL_TRIALS sets the number of kills (default 60, a few seconds); a long run is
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

constexpr size_t kMostMade = 4;  // new elements of one operation
constexpr uint32_t kOpened = UINT32_MAX;  // the child's first message: the file is open
constexpr size_t kMostKept = 400;         // elements: a bounded file keeps each check short

struct Ack {
  uint32_t step;
  uint32_t id;
  uint32_t made[kMostMade];  // an operation's new elements
};

enum class Kind { kCreate, kCreateMany, kUpdate, kAppend, kDelete, kDeleteMany, kOperation, kMark, kCloseUp };

struct Step {
  Kind kind;
  uint32_t id = 0;  // update, delete; an operation's list
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> many;  // create many: stored with consecutive ids; an operation's new elements
  size_t added = 0;                         // append: the last `added` bytes are new
  // An operation: its list gets the new elements' ids at its end (added, or rewritten whole),
  // then a few bytes of other elements change, then others are removed.
  bool list_added = false;
  // Filed: one new element, its id added past the list's count (its first four bytes), then
  // the count rewritten in place (as a folder files a record).
  bool filed = false;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tweaks;
  std::vector<uint32_t> removals;  // an operation's; delete many: in one batch
  bool free_order = false;          // delete many: in the store's order
  // Mark: entries (4 bytes each, from position 0) marked as removed in place, as they hold.
  std::vector<int32_t> entries, values;
  // Closed up: the removals in one batch, then the list written whole without some of its
  // bytes, keeping its place (records deleted and their folder's list written at once); or,
  // with entries, those entries of the list marked in place instead (shorter: the list then).
  bool closed_up = false;
  std::vector<uint8_t> shorter;
};

// A few bytes changed (a record given another folder): mostly written in place.
std::vector<uint8_t> Tweaked(std::vector<uint8_t> bytes, std::mt19937& rng) {
  const size_t n = bytes.size();
  if (n == 0) return Bytes(1 + rng() % 40, rng());
  const size_t at = rng() % n, k = std::min<size_t>(n - at, 1 + rng() % 8);
  for (size_t j = at; j < at + k; ++j) bytes[j] = static_cast<uint8_t>(bytes[j] ^ (0x5A + j));
  return bytes;
}

// The ids of new elements as a list names them.
// The count a filing writes over the first four bytes of a list (whatever they held).
uint32_t FiledCount(const std::vector<uint8_t>& list) { return vaultrin::LoadU32(list.data()) + 1; }

std::vector<uint8_t> Names(const uint32_t* ids, size_t n) {
  std::vector<uint8_t> names(4 * n);
  for (size_t k = 0; k < n; ++k) vaultrin::StoreU32(names.data() + 4 * k, ids[k]);
  return names;
}

Step MakeOperation(const Model& m, uint32_t trial, uint32_t i, std::mt19937& rng) {
  Step s;
  s.kind = Kind::kOperation;
  std::vector<uint32_t> ids;
  for (const auto& [id, bytes] : m) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), rng);
  const uint32_t way = rng() % 4;
  // Filings go to the lowest id's list, which keeps the room one leaves for the next.
  if (way == 2) std::iter_swap(ids.begin(), std::min_element(ids.begin(), ids.end()));
  s.id = ids[0];
  if (way == 3 && m.at(s.id).size() >= 16) {
    s.closed_up = true;
    s.shorter = m.at(s.id);
    // Half of the time the entries of those that go are marked where they lie instead (as
    // the records of a long folder and their entries in its list go together).
    if (rng() % 2 == 0) {
      const int32_t n = static_cast<int32_t>(s.shorter.size() / 4);
      for (int32_t k = static_cast<int32_t>(rng() % 3); k < n; k += 1 + static_cast<int32_t>(rng() % 40)) {
        if (s.shorter[4 * static_cast<size_t>(k) + 3] & 0x80) continue;
        s.entries.push_back(k);
        s.values.push_back(static_cast<int32_t>(vaultrin::LoadU32(s.shorter.data() + 4 * static_cast<size_t>(k))));
      }
      for (int32_t k : s.entries) s.shorter[4 * static_cast<size_t>(k) + 3] |= 0x80;
    }
    const size_t cut = 1 + rng() % (s.shorter.size() / 8), at = rng() % (s.shorter.size() - cut);
    if (s.entries.empty())
      s.shorter.erase(s.shorter.begin() + static_cast<long>(at), s.shorter.begin() + static_cast<long>(at + cut));
    for (size_t k = 1, n = 1 + rng() % 8; k <= n; ++k) s.removals.push_back(ids[k]);
    return s;
  }
  s.list_added = way == 0;
  s.filed = way == 2 && m.at(s.id).size() >= 4;
  const size_t made = s.filed ? 1 : 1 + rng() % kMostMade, tweaks = 1 + rng() % 3, removals = rng() % 3;
  for (size_t k = 0; k < made; ++k) s.many.push_back(Bytes(rng() % 600, trial * 131u + i * 61u + static_cast<uint32_t>(k)));
  for (size_t k = 1; k <= tweaks; ++k) s.tweaks.emplace_back(ids[k], Tweaked(m.at(ids[k]), rng));
  for (size_t k = 1 + tweaks; k <= tweaks + removals; ++k) s.removals.push_back(ids[k]);
  return s;
}

// Step i of trial t, the same in the child and in the parent's replay.
Step MakeStep(const Model& m, uint32_t trial, uint32_t i) {
  std::mt19937 rng(trial * 7919u + i);
  if (m.size() >= 20 && rng() % 6 == 0) return MakeOperation(m, trial, i, rng);
  Step s;
  const uint32_t r = rng() % 10;
  if (m.size() < 20 || (r < 3 && m.size() < kMostKept)) {
    s.kind = Kind::kCreate;
  } else if (r >= 3 && r < 8) {
    s.kind = Kind::kUpdate;
  } else {
    s.kind = Kind::kDelete;
  }
  if (s.kind != Kind::kCreate) {
    auto it = m.begin();
    std::advance(it, static_cast<long>(rng() % m.size()));
    s.id = it->first;
  }
  // Several elements spread over the file removed in one batch (a selection of records).
  if (s.kind == Kind::kDelete && rng() % 2 == 0) {
    s.kind = Kind::kDeleteMany;
    s.free_order = rng() % 2 == 0;
    std::vector<uint32_t> ids;
    for (const auto& [id, bytes] : m) ids.push_back(id);
    std::shuffle(ids.begin(), ids.end(), rng);
    ids.resize(std::min<size_t>(ids.size() - 10, 2 + rng() % 12));
    if (s.free_order && rng() % 2 == 0) {
      // Neighbours instead: elements made one after another lie side by side, and in the
      // store's order the piece below them may take all their holes in at once.
      std::vector<uint32_t> in_order;
      for (const auto& [id, bytes] : m) in_order.push_back(id);
      const size_t at = rng() % (in_order.size() - ids.size() + 1);
      ids.assign(in_order.begin() + static_cast<long>(at), in_order.begin() + static_cast<long>(at + ids.size()));
    }
    s.removals = ids;
    s.id = ids[0];
  }
  if (s.kind != Kind::kDelete && s.kind != Kind::kDeleteMany) {
    size_t n = rng() % 1500;
    const bool same = s.kind == Kind::kUpdate && rng() % 3 == 0;
    if (same) n = m.at(s.id).size();  // same length
    s.bytes = Bytes(n, trial * 131u + i);
    if (same && n > 0 && rng() % 2 == 0) s.bytes = Tweaked(m.at(s.id), rng);
  }
  // Bytes added at the end, mostly into the room an earlier addition left.
  if (s.kind == Kind::kUpdate && rng() % 3 == 0) {
    s.kind = Kind::kAppend;
    s.added = rng() % 300;
    s.bytes = m.at(s.id);
    const auto more = Bytes(s.added, trial * 977u + i);
    s.bytes.insert(s.bytes.end(), more.begin(), more.end());
  }
  // Entries of a list marked as removed in place: a few spread over the element, some side
  // by side; bytes that are all marks (high bit set) give none.
  if (s.kind == Kind::kUpdate && rng() % 4 == 0 && m.at(s.id).size() >= 8) {
    const std::vector<uint8_t>& now = m.at(s.id);
    const int32_t n = static_cast<int32_t>(now.size() / 4);
    for (int32_t k = static_cast<int32_t>(rng() % 3); k < n; k += 1 + static_cast<int32_t>(rng() % 40)) {
      if (now[4 * static_cast<size_t>(k) + 3] & 0x80) continue;
      s.entries.push_back(k);
      s.values.push_back(static_cast<int32_t>(vaultrin::LoadU32(now.data() + 4 * static_cast<size_t>(k))));
    }
    if (!s.entries.empty()) {
      s.kind = Kind::kMark;
      s.bytes = now;
      for (int32_t k : s.entries) s.bytes[4 * static_cast<size_t>(k) + 3] |= 0x80;
    }
  }
  // A list closed up: a few entries taken out, in a piece of its old size (as a folder's list
  // that lost records is written whole).
  if (s.kind == Kind::kUpdate && rng() % 4 == 0 && m.at(s.id).size() >= 64) {
    const std::vector<uint8_t>& now = m.at(s.id);
    s.kind = Kind::kCloseUp;
    s.bytes.clear();
    const size_t step = 2 + rng() % 12;
    for (size_t k = 0; k + 4 <= now.size(); k += 4)
      if ((k / 4) % step != 0) s.bytes.insert(s.bytes.end(), now.begin() + static_cast<std::ptrdiff_t>(k), now.begin() + static_cast<std::ptrdiff_t>(k + 4));
  }
  if (s.kind == Kind::kCreate && rng() % 3 == 0) {
    s.kind = Kind::kCreateMany;
    const size_t count = 2 + rng() % 60;
    for (size_t k = 0; k < count; ++k) s.many.push_back(Bytes(rng() % 1500, trial * 131u + i * 61u + static_cast<uint32_t>(k)));
  }
  return s;
}

void Apply(Model* m, const Step& s, const Ack& a) {
  if (s.kind == Kind::kDelete) {
    m->erase(s.id);
  } else if (s.kind == Kind::kDeleteMany) {
    for (uint32_t id : s.removals) m->erase(id);
  } else if (s.kind == Kind::kCreateMany) {
    for (size_t k = 0; k < s.many.size(); ++k) (*m)[a.id + static_cast<uint32_t>(k)] = s.many[k];
  } else if (s.kind == Kind::kOperation) {
    const auto names = Names(a.made, s.many.size());
    std::vector<uint8_t>& list = m->at(s.id);
    if (s.closed_up) list = s.shorter;
    if (s.filed) vaultrin::StoreU32(list.data(), FiledCount(list));
    list.insert(list.end(), names.begin(), names.end());
    for (size_t k = 0; k < s.many.size(); ++k) (*m)[a.made[k]] = s.many[k];
    for (const auto& [id, bytes] : s.tweaks) (*m)[id] = bytes;
    for (uint32_t id : s.removals) m->erase(id);
  } else {
    (*m)[a.id] = s.bytes;
  }
}

// One user operation; reported done only once ffEndChanges returned.
bool RunOperation(const Model& m, const Step& s, Ack* a) {
  ffBeginChanges();
  bool ok = true;
  if (s.closed_up) {
    const std::vector<int32_t> ids(s.removals.begin(), s.removals.end());
    int32_t n = static_cast<int32_t>(ids.size());
    std::vector<int32_t> results(ids.size(), 0);
    // Half of them with the list given in two parts, as a folder's list is written.
    const int32_t list = static_cast<int32_t>(s.id), length = static_cast<int32_t>(m.at(s.id).size()), zero = 0;
    const int32_t marks = static_cast<int32_t>(s.entries.size());
    ok = ffDeleteEls(ids.data(), &n, results.data()) == 1 &&
         (!s.entries.empty() ? ffMarkEntries(&list, &length, &zero, &marks, s.entries.data(), s.values.data()) == 1
          : ids.size() % 2 == 0 ? storetest::UpdateInParts(s.id, s.shorter, 8)
                                : Update(s.id, s.shorter, true));
    return ffEndChanges() == 1 && ok;
  }
  for (size_t k = 0; k < s.many.size() && ok; ++k) ok = (a->made[k] = Put(s.many[k])) != 0;
  const auto names = Names(a->made, s.many.size());
  const int32_t list = static_cast<int32_t>(s.id), n = static_cast<int32_t>(names.size());
  if (ok && s.filed) {
    const std::vector<uint8_t>& old = m.at(s.id);
    const int32_t expected = static_cast<int32_t>(old.size()), at = 0, four = 4;
    uint8_t count[4];
    vaultrin::StoreU32(count, FiledCount(old));
    // Refused when the count does not lie in one sector of the list's piece: the list is then
    // written whole, as the program does.
    if (ffAppendElPatched(&list, &expected, names.data(), &n, &at, count, old.data(), &four) != 1) {
      std::vector<uint8_t> whole = old;
      vaultrin::StoreU32(whole.data(), FiledCount(old));
      whole.insert(whole.end(), names.begin(), names.end());
      ok = Update(s.id, whole);
    }
  } else if (ok && s.list_added) {
    ok = ffAppendEl(&list, names.data(), &n) == 1;
  } else if (ok) {
    std::vector<uint8_t> whole = m.at(s.id);
    whole.insert(whole.end(), names.begin(), names.end());
    ok = Update(s.id, whole);
  }
  for (const auto& [id, bytes] : s.tweaks) ok = ok && Update(id, bytes);
  for (uint32_t id : s.removals) {
    const int32_t x = static_cast<int32_t>(id);
    ok = ok && ffDeleteEl(&x) == 1;
  }
  return ffEndChanges() == 1 && ok;
}

[[noreturn]] void RunChild(const std::string& path, Model m, uint32_t trial, int ack_fd) {
  if (trial % 2 == 0) vaultrin::testing::SetEagerSlots(1);
  // An operation's changes wait for its end only when the device is flushed.
  const int32_t sync = static_cast<int32_t>(trial % 3);
  ffSetSyncMode(&sync);
  // Without flushing at each commit, half of the trials with a small redo log: checkpoints
  // often, and the larger changes leave the log for the file half way.
  if (sync != 2 && trial % 4 >= 2) vaultrin::testing::SetRedoLimits(16384, 4096);
  if (ffOpen(path.c_str()) != 1) _exit(2);
  const Ack opened{kOpened, 0, {}};
  if (write(ack_fd, &opened, sizeof opened) != sizeof opened) _exit(4);
  for (uint32_t i = 0;; ++i) {
    // Now and then the file is closed and opened again: a kill while it closes (the unused
    // tail cut, the mark cleared, flushed or not as the setting asks) leaves it as whole as
    // a kill in a change.
    if (i % 5 == 4) {
      ffClose();
      if (ffOpen(path.c_str()) != 1) _exit(2);
    }
    const Step s = MakeStep(m, trial, i);
    Ack a{i, s.id, {}};
    uint32_t& id = a.id;
    bool ok = false;
    if (s.kind == Kind::kOperation) {
      ok = RunOperation(m, s, &a);
    } else if (s.kind == Kind::kCreate) {
      id = Put(s.bytes);
      ok = id != 0;
    } else if (s.kind == Kind::kCreateMany) {
      const auto ids = storetest::PutMany(s.many, -1, &ok);
      id = ids[0];
    } else if (s.kind == Kind::kUpdate) {
      ok = Update(id, s.bytes);
    } else if (s.kind == Kind::kCloseUp) {
      ok = Update(id, s.bytes, true);
    } else if (s.kind == Kind::kAppend) {
      const int32_t x = static_cast<int32_t>(id), n = static_cast<int32_t>(s.added);
      ok = ffAppendEl(&x, s.bytes.data() + (s.bytes.size() - s.added), &n) == 1;
    } else if (s.kind == Kind::kMark) {
      const int32_t x = static_cast<int32_t>(id), length = static_cast<int32_t>(s.bytes.size()), zero = 0;
      const int32_t n = static_cast<int32_t>(s.entries.size());
      ok = ffMarkEntries(&x, &length, &zero, &n, s.entries.data(), s.values.data()) == 1;
    } else if (s.kind == Kind::kDeleteMany) {
      const std::vector<int32_t> ids(s.removals.begin(), s.removals.end());
      int32_t n = static_cast<int32_t>(ids.size());
      std::vector<int32_t> results(ids.size(), 0);
      ok = (s.free_order ? ffDeleteElsFreeOrder(ids.data(), &n, results.data(), nullptr)
                         : ffDeleteEls(ids.data(), &n, results.data())) == 1;
    } else {
      const int32_t x = static_cast<int32_t>(id);
      ok = ffDeleteEl(&x) == 1;
    }
    if (!ok) _exit(3);
    Apply(&m, s, a);
    if (write(ack_fd, &a, sizeof a) != sizeof a) _exit(4);
  }
}

class KillTest : public StoreFixture {};

// Each element of an interrupted operation is old or new (a removed one old or gone); once its
// list names the new elements they are there whole. Whole (the file flushed at the operation's
// end, through the redo log): a list closed up is new exactly when its removals are gone. The
// model takes what the file holds.
void CheckOperationInFlight(const Step& s, Model* model, bool whole) {
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(s.id, &got)) << "list " << s.id;
  const std::vector<uint8_t>& old = model->at(s.id);
  if (s.closed_up) {
    if (!s.entries.empty() && !whole) {
      // Each entry as it was or marked, whatever the others are.
      ASSERT_EQ(got.size(), old.size()) << "list " << s.id;
      for (size_t b = 0; b < got.size(); ++b)
        ASSERT_TRUE(got[b] == old[b] || got[b] == s.shorter[b]) << "list " << s.id << " byte " << b;
    } else {
      ASSERT_TRUE(got == old || got == s.shorter) << "list " << s.id;
    }
    const bool closed = got == s.shorter;
    (*model)[s.id] = got;
    for (uint32_t id : s.removals) {
      std::vector<uint8_t> there;
      const bool read = Get(id, &there);
      if (read) {
        ASSERT_EQ(there, model->at(id)) << "id " << id;
      }
      if (whole) {
        ASSERT_EQ(read, !closed) << "id " << id << ": the list and the removals went apart";
      }
      if (!read) model->erase(id);
    }
    return;
  }
  if (got != old) {
    ASSERT_EQ(got.size(), old.size() + 4 * s.many.size()) << "list " << s.id;
    // A filing's count is old (the ids past it) or new, never before the ids are there.
    const size_t count = s.filed ? 4 : 0;
    if (s.filed) {
      const uint32_t held = vaultrin::LoadU32(got.data());
      ASSERT_TRUE(held == vaultrin::LoadU32(old.data()) || held == FiledCount(old)) << "list " << s.id;
    }
    ASSERT_TRUE(std::equal(old.begin() + count, old.end(), got.begin() + count)) << "list " << s.id;
    for (size_t k = 0; k < s.many.size(); ++k) {
      const uint32_t id = vaultrin::LoadU32(got.data() + old.size() + 4 * k);
      std::vector<uint8_t> made;
      ASSERT_TRUE(Get(id, &made)) << "the list names " << id;
      ASSERT_EQ(made, s.many[k]) << "id " << id;
      (*model)[id] = made;
    }
  }
  (*model)[s.id] = got;
  for (const auto& [id, bytes] : s.tweaks) {
    ASSERT_TRUE(Get(id, &got)) << "id " << id;
    ASSERT_TRUE(got == model->at(id) || got == bytes) << "id " << id;
    (*model)[id] = got;
  }
  for (uint32_t id : s.removals) {
    if (!Get(id, &got)) {
      model->erase(id);
    } else {
      ASSERT_EQ(got, model->at(id)) << "id " << id;
    }
  }
}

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
  uint32_t interrupted_repairs = 0, operations_done = 0, operations_cut = 0, batches_cut = 0;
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
    // Mostly among the changes; every fourth time at any moment from the start, the opening's
    // repair of the last kill included.
    Ack a{};
    if (trial % 4 != 0) {
      ASSERT_EQ(read(fds[0], &a, sizeof a), static_cast<ssize_t>(sizeof a)) << "the child did not open the file";
      ASSERT_EQ(a.step, kOpened);
    }
    // A flushed change takes longer: the kill waits longer too.
    usleep(200 + rng() % (trial % 3 == 0 ? 20000 : 40000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);

    // Replay the acknowledged steps; the next one was in flight.
    uint32_t acked = 0;
    for (;;) {
      const ssize_t n = read(fds[0], &a, sizeof a);
      if (n != static_cast<ssize_t>(sizeof a)) break;
      if (a.step == kOpened) continue;
      ASSERT_EQ(a.step, acked);
      const Step done = MakeStep(model, trial, acked);
      if (done.kind == Kind::kOperation) ++operations_done;
      Apply(&model, done, a);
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
    if (flight.kind == Kind::kOperation) {
      ++operations_cut;
      CheckOperationInFlight(flight, &model, trial % 3 == 2);
      if (HasFatalFailure()) return;
    } else if (flight.kind == Kind::kDeleteMany) {
      ++batches_cut;
      // Each one old or gone, whatever the others are.
      for (uint32_t id : flight.removals) {
        std::vector<uint8_t> got;
        if (!Get(id, &got)) {
          model.erase(id);
        } else {
          ASSERT_EQ(got, model.at(id)) << "id " << id;
        }
      }
    } else if (flight.kind != Kind::kCreate && flight.kind != Kind::kCreateMany) {
      // Old, new, or (for a removal) gone; never a mix.
      std::vector<uint8_t> got;
      const bool read = Get(flight.id, &got);
      if (flight.kind == Kind::kDelete && !read) {
        model.erase(flight.id);
      } else {
        ASSERT_TRUE(read) << "id " << flight.id;
        const auto& old = model.at(flight.id);
        if (flight.kind == Kind::kMark) {
          // Each entry as it was or marked, whatever the others are.
          ASSERT_EQ(got.size(), old.size()) << "id " << flight.id;
          for (size_t b = 0; b < got.size(); ++b)
            ASSERT_TRUE(got[b] == old[b] || got[b] == flight.bytes[b]) << "id " << flight.id << " byte " << b;
        } else {
          ASSERT_TRUE(got == old || ((flight.kind == Kind::kUpdate || flight.kind == Kind::kAppend || flight.kind == Kind::kCloseUp) &&
                                      got == flight.bytes))
              << "id " << flight.id;
        }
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
    if (flight.kind == Kind::kCreate || flight.kind == Kind::kCreateMany || flight.kind == Kind::kOperation) {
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
  RecordProperty("operations_done", static_cast<int>(operations_done));
  RecordProperty("operations_cut", static_cast<int>(operations_cut));
  RecordProperty("batches_cut", static_cast<int>(batches_cut));
}

}  // namespace
