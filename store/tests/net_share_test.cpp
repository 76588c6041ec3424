// A share and a client in one process over 127.0.0.1: remote reads, layout slots, types,
// sorts, uploads, the events of both sides, wrong passwords, stopping with clients
// connected, and the database lock between the program's calls and clients' requests.
// Hand-made peers (a raw client socket, a fake server) reach what the library's own peer
// never sends. Every wait is bounded; no assertion depends on how long something took.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "messages.h"
#include "net_events.h"
#include "net_packet.h"
#include "net_socket.h"
#include "platform/os/clock.h"
#include "scramble.h"
#include "share_client.h"
#include "share_server.h"
#include "store_file.h"
#include "store_fixture.h"
#include "testing.h"

namespace net_share_test {

using namespace vaultrin::net;
using std::chrono::seconds;

constexpr auto kBound = seconds(30);  // the longest any wait here may take

struct Ev {
  int32_t serial, code, client;
  std::string data;
};

// The program's side of the event queue: the callback only notes the serial (as the
// program's forwarding to its UI thread does); the test thread fetches.
class EventLog {
 public:
  static void Callback(int32_t serial, int32_t length, void* context) {
    auto* self = static_cast<EventLog*>(context);
    std::lock_guard<std::mutex> lk(self->m_);
    self->announced_.push_back({serial, length});
    self->cv_.notify_all();
  }

  // The first event not yet taken that has the code and passes the test.
  std::optional<Ev> WaitFor(int32_t code, const std::function<bool(const Ev&)>& test = nullptr) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      FetchLocked();
      for (size_t i = 0; i < seen_.size(); ++i)
        if (!taken_[i] && seen_[i].code == code && (!test || test(seen_[i]))) {
          taken_[i] = true;
          return seen_[i];
        }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      cv_.wait_for(lk, std::chrono::milliseconds(50));
    }
  }
  std::vector<Ev> All() {
    std::lock_guard<std::mutex> lk(m_);
    FetchLocked();
    return seen_;
  }

 private:
  void FetchLocked() {
    for (const auto& [serial, length] : announced_) {
      std::string data(static_cast<size_t>(length), '\0');
      int32_t code = 0, client = 0, len = 0, missing = 0;
      ffnGetCallBackParams(&serial, &code, &client, data.data(), &len, &missing);
      EXPECT_EQ(missing, 0);
      EXPECT_EQ(len, length);
      seen_.push_back({serial, code, client, data});
      taken_.push_back(false);
    }
    announced_.clear();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<int32_t, int32_t>> announced_;
  std::vector<Ev> seen_;
  std::vector<bool> taken_;
};

std::function<bool(const Ev&)> DataIs(const std::string& s) {
  return [s](const Ev& e) { return e.data == s; };
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) AppendU32(&out, w);
  return out;
}

// Reads packets from a socket until `want` of them arrived, the peer closed, or the bound.
struct Received : PacketGatherer::Sink {
  bool OnPacket(uint8_t type, const uint8_t* p, size_t n) override {
    packets.push_back({type, std::vector<uint8_t>(p, p + n)});
    return true;
  }
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> packets;
  bool closed = false;
};

Received ReadPackets(int fd, size_t want) {
  Received r;
  PacketGatherer g;
  const auto end = std::chrono::steady_clock::now() + kBound;
  uint8_t buf[4096];
  while (r.packets.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      r.closed = true;
      break;
    }
    g.Feed(buf, static_cast<size_t>(n), &r);
  }
  return r;
}

// from: the loopback address to connect from (127.0.0.1 when 0).
int RawConnect(uint16_t port_value, uint32_t from = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(TcpPort(port_value));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::vector<uint8_t>& b) {
  ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
}

std::vector<uint8_t> PasswordPacket(const std::string& pw) {
  const auto m = MaskPassword(pw);
  return EncodePacket(kPacketPassword, m.data(), m.size());
}

class NetShareTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    Events().TakeAll();
    ffnSetCallBack(&EventLog::Callback, &log_);
    ffnSetShareAddress("127.0.0.1");
    for (uint32_t id = storetest::NextId(); id <= 3; id = storetest::NextId()) ASSERT_EQ(storetest::Put({1}), id);
  }
  void TearDown() override {
    int32_t r;
    ffnDisConnect(&r);
    ffnDisShare(&r);
    Client().Join();
    Server().Join();
    ffnSetCallBack(nullptr, nullptr);
    ffnSetRightsCheck(nullptr, nullptr);
    SetNetClock(nullptr);
    Events().TakeAll();
    StoreFixture::TearDown();
  }

  void Share(const char* password = "pw") {
    const int32_t zero = 0;
    int32_t r = -1;
    ffnShare(password, nullptr, &zero, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(ffnGetSharePort(&port_), 1);
    ASSERT_NE(port_, 0);
    ASSERT_TRUE(log_.WaitFor(kEventShareStarted));
  }
  // Connects the library's client; returns its client id on the server.
  int32_t Connect(const char* password = "pw") {
    int32_t r = -1;
    ffnConnect("127.0.0.1", nullptr, password, nullptr, &port_, &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(log_.WaitFor(kEventConnected, DataIs("Connected")));
    auto ok = log_.WaitFor(kEventPasswordOk, DataIs("Password OK"));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log_.WaitFor(kEventAccessLevel, DataIs("lev0")));
    return ok ? ok->client : 0;
  }
  void Grant(int32_t client, int32_t level) {
    int32_t r = -1;
    ffnSetAccessLevel(&client, &level, &r);
    ASSERT_EQ(r, 0);
    ASSERT_TRUE(log_.WaitFor(kEventAccessLevel, DataIs(level ? "lev1" : "lev0")));
  }

  // A replaced clock of the network waits that lives until the threads have ended.
  void UseNetClock(qen::os::Clock::Duration step_per_read) {
    clock_ = std::make_unique<qen::os::ManualClock>(step_per_read);
    SetNetClock(clock_.get());
  }

  EventLog log_;
  int32_t port_ = 0;
  std::unique_ptr<qen::os::ManualClock> clock_;
};

// A program whose readers all take the database lock checks a large layout table before its
// first change without keeping the parts no work needed. While the file is served, the
// share's threads read it too, and the table stays whole: sharing after such a check reads the
// rest of it, a check while served keeps all it reads, and once the share ends a check keeps
// only what it needs again.
TEST_F(NetShareTest, TheLayoutTableStaysWholeInMemoryWhileTheFileIsServed) {
  storetest::PutMany(std::vector<std::vector<uint8_t>>(3000, std::vector<uint8_t>(12, 7)));
  const size_t pages = (storetest::SlotCount() + vaultrin::SlotTable::kPageSlots - 1) / vaultrin::SlotTable::kPageSlots;
  ASSERT_GE(pages, 4u);
  vaultrin::testing::SetEagerSlots(1);
  const int32_t notKept = 0;
  ffKeepTableWhole(&notKept);
  const auto stopSharing = [] {
    int32_t r;
    ffnDisShare(&r);
    Server().Join();
  };
  Reopen();
  ASSERT_NE(storetest::Put({2}), 0u);  // after the check
  EXPECT_LT(vaultrin::testing::SlotPagesLoaded(), pages);
  Share();
  EXPECT_EQ(vaultrin::testing::SlotPagesLoaded(), pages);
  stopSharing();

  Reopen();
  Share();
  ASSERT_NE(storetest::Put({3}), 0u);
  EXPECT_EQ(vaultrin::testing::SlotPagesLoaded(), pages);
  stopSharing();

  Reopen();
  ASSERT_NE(storetest::Put({4}), 0u);
  EXPECT_LT(vaultrin::testing::SlotPagesLoaded(), pages);
  EXPECT_TRUE(storetest::Problems().empty());
}

TEST_F(NetShareTest, ClientReadsLayoutAndTypeFromTheServerOnceGranted) {
  const std::vector<uint8_t> body = {0x01, 0x00, 0x00, 0x50, 'd', 'a', 't', 'a'};
  const int32_t id = static_cast<int32_t>(storetest::Put(body));
  const auto slot = storetest::Slot(static_cast<uint32_t>(id));
  Share();
  const int32_t client = Connect();
  EXPECT_EQ(ffnGetMode(), 3);

  // Level 0: the server answers empty.
  int32_t ok = -1, type = -1;
  ffReadElBegin(&id, &ok);
  EXPECT_EQ(ok, 0);
  ASSERT_TRUE(log_.WaitFor(kEventReadRequest, DataIs("R" + std::to_string(id))));

  Grant(client, 1);
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  std::vector<uint8_t> got(static_cast<size_t>(ffInBytesLeft()));
  const int32_t n = static_cast<int32_t>(got.size());
  ffInArr(got.data(), &n);
  ffReadElEnd();
  EXPECT_EQ(got, body);
  auto ev = log_.WaitFor(kEventReadRequest);
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->client, client);

  std::vector<uint8_t> arr(16);
  const int32_t cap = 16;
  int32_t len = 0;
  EXPECT_EQ(ffReadElToArrN(&id, arr.data(), &cap, &len), 1);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::string(arr.begin(), arr.begin() + 4), "data");

  int32_t size, slack, prev, next, address;
  EXPECT_EQ(ffProGetLayoutEl(&id, &size, &slack, &prev, &next, &address), 1);
  EXPECT_EQ(static_cast<uint32_t>(address), slot.address);
  EXPECT_EQ(static_cast<uint32_t>(size), slot.size);
  ASSERT_TRUE(log_.WaitFor(kEventLayoutRequest));
  EXPECT_EQ(ffProGetElType(&id, &type), 1);
  EXPECT_EQ(type, 0x50000001);
  ASSERT_TRUE(log_.WaitFor(kEventTypeRequest));

  // A missing element is a failed read without a box.
  const int32_t missing = 200;
  ffReadElBegin(&missing, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(msgs_->boxes.empty());
}

// The calls over many elements ask a server for each element as the single calls do (the
// packets have no request for many), with the same answers.
TEST_F(NetShareTest, ManyTypesAndBytesAtOnceAreAskedOfTheServerOneByOne) {
  const int32_t a = static_cast<int32_t>(storetest::Put({0x01, 0x00, 0x00, 0x40, 'a', 'b'}));
  const int32_t two = static_cast<int32_t>(storetest::Put({0x03, 0x00, 0x00, 0x40}));
  vaultrin::testing::SetGrowthInPieces(true);  // a chain, as older builds grew elements
  ASSERT_TRUE(storetest::Update(static_cast<uint32_t>(two), std::vector<uint8_t>(700, 0x41)));
  vaultrin::testing::SetGrowthInPieces(false);
  const int32_t later = static_cast<int32_t>(storetest::Slot(static_cast<uint32_t>(two)).next);
  ASSERT_GT(later, 0);
  const int32_t removed = static_cast<int32_t>(storetest::Put({0x01, 0x00, 0x00, 0x40}));
  ASSERT_EQ(ffDeleteEl(&removed), 1);
  Share();
  Grant(Connect(), 1);
  const std::vector<int32_t> ids = {a, two, later, removed, 5000, -3, a};
  const int32_t n = static_cast<int32_t>(ids.size());
  std::vector<int32_t> types(ids.size(), 77), results(ids.size(), 77);
  ASSERT_EQ(ffProGetElTypes(ids.data(), &n, types.data(), results.data()), 1);
  std::vector<uint8_t> bytes(4096);
  std::vector<int32_t> lengths(ids.size(), 77), typesWithBytes(ids.size(), 77);
  const int32_t capacity = 4096;
  int32_t done = 0;
  ASSERT_EQ(ffReadElsToArr(ids.data(), &n, bytes.data(), &capacity, lengths.data(), typesWithBytes.data(), &done), 1);
  EXPECT_EQ(done, n);
  EXPECT_EQ(typesWithBytes, types);
  EXPECT_EQ(types, std::vector<int32_t>({0x40000001, 0x41414141, 0, 0, 0, 0, 0x40000001}));
  EXPECT_EQ(results, std::vector<int32_t>({1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(lengths, std::vector<int32_t>({2, 696, -1, -1, -1, -1, 2}));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "ab");
  EXPECT_EQ(bytes[2], 0x41);
  // Each came from the server.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(a));
  EXPECT_TRUE(log_.WaitFor(kEventTypeRequest, DataIs(std::string("ReqType:") + hex)));
  EXPECT_TRUE(log_.WaitFor(kEventReadRequest, DataIs("R" + std::to_string(two))));
}

// With the diagnostic log open, a remote read is traced on both sides (one log here, as
// both roles run in this process).
TEST_F(NetShareTest, RemoteReadIsTraced) {
  const int32_t id = static_cast<int32_t>(storetest::Put({1, 2, 3}));
  const std::string path = (dir_ / "trace.log").string();
  ASSERT_EQ(ffLogCreate(path.c_str()), 1);
  Share();
  Grant(Connect(), 1);
  int32_t ok = 0;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  ffReadElEnd();
  ffLogClose();
  const auto bytes = storetest::ReadFile(path);
  const std::string text(bytes.begin(), bytes.end());
  const std::string n = std::to_string(id);
  size_t at = 0;
  for (const std::string& line :
       std::vector<std::string>{"flnReadEl 0:id=" + n, "ffnReplyToReq 1: ID:" + n, "ffnReplyToReq 2: ID:" + n,
        "ffnReplyToReq 2:sz=3 CheckSum=",
        std::string("flnCheckMsg b FFNT_REP Recieved:Size=7"), std::string("SetE E"), "flnReadEl 2:id=" + n,
        "flnReadEl 3 Recieved:id=" + n + " Size=3 CheckSum="}) {
    const size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
}

// Records of one text field, sorted on the server once the client may.
TEST_F(NetShareTest, SortRunsOnTheServer) {
  auto record = [](const std::string& text) {
    std::vector<uint8_t> r(18, 0);
    r[16] = 1;
    AppendU32(&r, 5);  // field id
    AppendU32(&r, static_cast<uint32_t>(text.size()));
    r.insert(r.end(), text.begin(), text.end());
    return r;
  };
  std::vector<int32_t> ids;
  for (const char* t : {"pear", "apple", "fig"}) ids.push_back(static_cast<int32_t>(storetest::Put(record(t))));
  const int32_t count = 3;
  std::vector<int32_t> order(3, -1);
  int32_t flags = 0;
  ASSERT_EQ(ffSortRecs("0;1;5;0;0;", ids.data(), &count, order.data(), &flags), 1);
  const std::vector<int32_t> sorted = {1, 2, 0};
  EXPECT_EQ(order, sorted);

  Share();
  const int32_t client = Connect();
  EXPECT_EQ(ffSortRecs("0;1;5;0;0;", ids.data(), &count, order.data(), &flags), 0);  // refused at level 0
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2}));
  Grant(client, 1);
  order.assign(3, -1);
  EXPECT_EQ(ffSortRecs("0;1;5;0;0;", ids.data(), &count, order.data(), &flags), 1);
  EXPECT_EQ(order, sorted);
}

// A folder of three records, queried on the server: the same ids and order as locally,
// nothing at level 0, and never more ids than the caller's arrays hold.
TEST_F(NetShareTest, QueryRunsOnTheServer) {
  auto record = [](const std::string& text) {
    std::vector<uint8_t> r = Words({0x30000003, 0, 7, 3});
    r.push_back(1);
    r.push_back(0);
    AppendU32(&r, 10);
    AppendU32(&r, static_cast<uint32_t>(text.size()));
    r.insert(r.end(), text.begin(), text.end());
    return r;
  };
  std::vector<uint32_t> recs;
  for (const char* t : {"pear", "apple", "fig"}) recs.push_back(storetest::Put(record(t)));
  std::vector<uint8_t> folder = Words({0x40000001, 0xF0F0F0, 4});
  folder.insert(folder.end(), {'r', 'o', 'o', 't'});
  for (uint32_t w : {0u, 6u}) AppendU32(&folder, w);
  folder.insert(folder.end(), {'F', 'o', 'l', 'd', 'e', 'r'});
  for (uint32_t w : {17u, 3u, 0u, 3u, 0xfffffffeu, recs[0], recs[1], recs[2]}) AppendU32(&folder, w);
  const uint32_t folder_id = storetest::Put(folder);
  const std::string sep("\x05\x07\x06", 3);
  const std::string query = std::to_string(folder_id) + " " + sep + "7" + sep + "0" + sep;
  const char* sort = "0;1;10;0;0;";

  struct Answer {
    std::vector<int32_t> ids, order;
    int32_t flags;
  };
  auto run = [&](int32_t capacity) {
    Answer a{std::vector<int32_t>(4, -1), std::vector<int32_t>(4, -1), -1};
    int32_t count = -1;
    const int32_t distinct = 0;
    ffQuery(query.c_str(), a.ids.data(), &count, &distinct, sort, a.order.data(), &capacity, &a.flags);
    a.ids.resize(static_cast<size_t>(std::max(count, 0)));
    a.order.resize(a.ids.size());
    return a;
  };
  const Answer local = run(4);
  ASSERT_EQ(local.ids, (std::vector<int32_t>{static_cast<int32_t>(recs[0]), static_cast<int32_t>(recs[1]),
                                             static_cast<int32_t>(recs[2])}));
  ASSERT_EQ(local.order, (std::vector<int32_t>{1, 2, 0}));

  Share();
  const int32_t client = Connect();
  EXPECT_TRUE(run(4).ids.empty());  // level 0: the server refuses
  Grant(client, 1);
  const Answer remote = run(4);
  EXPECT_EQ(remote.ids, local.ids);
  EXPECT_EQ(remote.order, local.order);
  const Answer clamped = run(2);
  EXPECT_EQ(clamped.ids.size(), 2u);
  EXPECT_NE(clamped.flags & FF_QUERY_TRUNCATED, 0);

  // The program's rights test: a record the client's user may not see is neither read,
  // found, sorted nor deleted, and the order of the others closes up.
  static std::atomic<int32_t> hidden;
  static std::atomic<int32_t> asked_client;
  hidden = static_cast<int32_t>(recs[1]);
  ffnSetRightsCheck(
      [](int32_t who, int32_t, const int32_t* ids, int32_t n, uint8_t* allowed, void*) {
        asked_client = who;
        for (int32_t i = 0; i < n; ++i) allowed[i] = ids[i] == hidden.load() ? 0 : 1;
      },
      nullptr);
  const Answer filtered = run(4);
  EXPECT_EQ(asked_client.load(), client);
  EXPECT_EQ(filtered.ids, (std::vector<int32_t>{static_cast<int32_t>(recs[0]), static_cast<int32_t>(recs[2])}));
  EXPECT_EQ(filtered.order, (std::vector<int32_t>{1, 0}));  // fig, pear
  int32_t id = hidden, ok = -1;
  ffReadElBegin(&id, &ok);
  EXPECT_EQ(ok, 0);
  if (ok == 1) ffReadElEnd();
  id = static_cast<int32_t>(recs[0]);
  ffReadElBegin(&id, &ok);
  EXPECT_EQ(ok, 1);
  if (ok == 1) ffReadElEnd();
  std::vector<int32_t> ids = {static_cast<int32_t>(recs[0]), hidden.load()};
  std::vector<int32_t> order(2, -1);
  int32_t count = 2, flags = 0;
  EXPECT_EQ(ffSortRecs(sort, ids.data(), &count, order.data(), &flags), 0);  // not sorted by what it may not see
  id = hidden;
  int32_t op = 3, r = -1;
  ffnFileOperation(&op, "", &id, &r);
  EXPECT_EQ(r, 0);
  ffnSetRightsCheck(nullptr, nullptr);
  EXPECT_EQ(run(4).ids.size(), 3u);  // still there
}

TEST_F(NetShareTest, UploadReplaceAndDeleteThroughFileOperations) {
  const auto file = storetest::Bytes(25000, 9);
  const auto path = (dir_ / "up.bin").string();
  storetest::WriteFile(path, file);
  Share();
  Grant(Connect(), 1);

  std::vector<int32_t> results;
  int32_t op = 1, id = 0, r = -1;
  for (int i = 0; i < 10 && (results.empty() || r < 0); ++i) {
    ffnFileOperation(&op, path.c_str(), &id, &r);
    results.push_back(r);
  }
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(results.begin(), results.begin() + 3), (std::vector<int32_t>{-1, -2, -33}));
  const int32_t created = results[3];
  ASSERT_GT(created, 3);
  ASSERT_TRUE(log_.WaitFor(kEventUploadCreated, DataIs(std::to_string(created))));

  const auto small_path = (dir_ / "small.bin").string();
  storetest::WriteFile(small_path, {1, 2, 3});
  op = 2;
  id = created;
  ffnFileOperation(&op, small_path.c_str(), &id, &r);
  EXPECT_EQ(r, -1);
  ffnFileOperation(&op, small_path.c_str(), &id, &r);
  EXPECT_EQ(r, created);
  ASSERT_TRUE(log_.WaitFor(kEventUploadReplaced, DataIs(std::to_string(created))));

  // The head elements stay whatever a client asks.
  op = 3;
  id = 2;
  ffnFileOperation(&op, nullptr, &id, &r);
  EXPECT_EQ(r, 0);
  op = 2;
  ffnFileOperation(&op, small_path.c_str(), &id, &r);
  EXPECT_EQ(r, 0);

  std::vector<uint8_t> el;
  int32_t dr = -1;
  ffnDisConnect(&dr);
  ASSERT_TRUE(log_.WaitFor(kEventDisconnected));
  Client().Join();
  ASSERT_TRUE(storetest::Get(static_cast<uint32_t>(created), &el));
  EXPECT_EQ(el, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x50, 1, 2, 3}));
  ASSERT_TRUE(storetest::Get(2, &el));
  EXPECT_EQ(el, std::vector<uint8_t>{1});

  op = 3;
  id = created;
  Grant(Connect(), 1);
  ffnFileOperation(&op, nullptr, &id, &r);
  EXPECT_EQ(r, created);
  ASSERT_TRUE(log_.WaitFor(kEventElementDeleted, DataIs(std::to_string(created))));
}

// A wrong password closes the connection; a delete sent right after it (and one sent
// before any password) does nothing.
TEST_F(NetShareTest, WrongPasswordClosesTheConnection) {
  const uint32_t victim = storetest::Put({7, 7, 7});
  Share("right");
  const int fd = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(fd, 0);
  auto ev = log_.WaitFor(kEventClientConnected);
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->data.rfind("127.0.0.1:", 0), 0u) << ev->data;
  auto stream = EncodePacket(kPacketFileOperation, Words({3, victim, 0}));
  const auto wrong = PasswordPacket("wrong");
  stream.insert(stream.end(), wrong.begin(), wrong.end());
  const auto del = EncodePacket(kPacketFileOperation, Words({3, victim, 0}));
  stream.insert(stream.end(), del.begin(), del.end());
  SendAll(fd, stream);
  EXPECT_TRUE(log_.WaitFor(kEventWrongPassword, DataIs("Wrong password")));
  EXPECT_TRUE(log_.WaitFor(kEventClientClosed, [&](const Ev& e) { return e.client == ev->client; }));
  const auto got = ReadPackets(fd, 1);
  EXPECT_TRUE(got.closed);
  EXPECT_TRUE(got.packets.empty());
  ::close(fd);
  std::vector<uint8_t> el;
  EXPECT_TRUE(storetest::Get(victim, &el));
  for (const Ev& e : log_.All()) EXPECT_NE(e.code, static_cast<int32_t>(kEventElementDeleted));

  // The library's own client with a wrong password ends disconnected.
  int32_t r = -1;
  ffnConnect("127.0.0.1", nullptr, "wrong", nullptr, &port_, &r);
  ASSERT_EQ(r, 0);
  EXPECT_TRUE(log_.WaitFor(kEventDisconnected));
  Client().Join();
  EXPECT_EQ(ffnGetMode(), 2);
}

// A peer that connects and never logs in does not keep its place for long.
TEST_F(NetShareTest, ClientThatNeverLogsInIsClosed) {
  UseNetClock(seconds(10));  // every reading moves the clock on
  Share();
  const int fd = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(fd, 0);
  auto ev = log_.WaitFor(kEventClientConnected);
  ASSERT_TRUE(ev);
  EXPECT_TRUE(log_.WaitFor(kEventClientClosed, [&](const Ev& e) { return e.client == ev->client; }));
  EXPECT_TRUE(ReadPackets(fd, 1).closed);
  ::close(fd);
}

// The share password is not a login: until the program gives a connection an access
// level, messages do not keep it open and a packet bigger than a login closes it.
TEST_F(NetShareTest, PasswordAloneIsNoLoginUntilTheProgramAdmits) {
  UseNetClock(seconds(10));  // every reading moves the clock on
  Share();
  const int pinger = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(pinger, 0);
  SendAll(pinger, PasswordPacket("pw"));
  auto ok = log_.WaitFor(kEventPasswordOk);
  ASSERT_TRUE(ok);
  // The serving side may close the connection while the pings are still going out, so a
  // ping that finds it closed is no failure: what counts is that the connection ends.
  const std::string ping = "PING-";
  for (int i = 0; i < 5; ++i) {
    const auto packet = EncodePacket(kPacketUserData, reinterpret_cast<const uint8_t*>(ping.data()), ping.size());
    if (::send(pinger, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size())) break;
  }
  EXPECT_TRUE(log_.WaitFor(kEventClientClosed, [&](const Ev& e) { return e.client == ok->client; }));
  // The access level packet, then the end.
  EXPECT_TRUE(ReadPackets(pinger, 2).closed);
  ::close(pinger);
}

TEST_F(NetShareTest, PendingConnectionHoldsNoLargePacketButAnAdmittedOneMay) {
  Share();
  const int big = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(big, 0);
  SendAll(big, PasswordPacket("pw"));
  ASSERT_TRUE(log_.WaitFor(kEventPasswordOk));
  // 60 MB announced after the password: closed without a byte of it being kept.
  SendAll(big, {kPacketUserData, 0x00, 0x00, 0xC0, 0x03, 1, 2, 3});
  EXPECT_TRUE(ReadPackets(big, 2).closed);
  ::close(big);

  // A library client, once admitted, sends a user-data packet far above a login's size.
  const int32_t client = Connect();
  ASSERT_NE(client, 0);
  Grant(client, 1);
  const std::string text(100000, 'x');
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t r = -1;
  ffnToServer(text.data(), &length, &r);
  ASSERT_EQ(r, 0);
  EXPECT_TRUE(log_.WaitFor(kEventData, [&](const Ev& e) { return e.client == client && e.data.size() == text.size(); }));
  EXPECT_EQ(ffnGetMode(), 3);
}

// The program closes a connection it gave up on; its last answer still reaches it.
TEST_F(NetShareTest, DroppedClientGetsItsLastAnswerAndIsClosed) {
  Share();
  const int fd = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(fd, 0);
  SendAll(fd, PasswordPacket("pw"));
  auto ok = log_.WaitFor(kEventPasswordOk);
  ASSERT_TRUE(ok);
  int32_t id = ok->client, r = -1;
  const std::string last = "CCREerror";
  const int32_t length = static_cast<int32_t>(last.size());
  ffnToClient(&id, last.data(), &length, &r);
  ASSERT_EQ(r, 0);
  ffnDropClient(&id, &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(log_.WaitFor(kEventClientClosed, [&](const Ev& e) { return e.client == id; }));
  // "lev0" and the answer (in either order: the event may come before "lev0" is queued),
  // then the end.
  const auto got = ReadPackets(fd, 3);
  ASSERT_EQ(got.packets.size(), 2u);
  EXPECT_TRUE(std::any_of(got.packets.begin(), got.packets.end(), [&](const auto& p) {
    return p.first == kPacketUserData && std::string(p.second.begin(), p.second.end()) == last;
  }));
  EXPECT_TRUE(got.closed);
  ::close(fd);
  const int32_t unknown = 999;
  ffnDropClient(&unknown, &r);
  EXPECT_EQ(r, 1);
}

// A stranger who can reach the port cannot shut clients out: connections that never log
// in are bounded apart from the clients (the oldest goes when one more arrives), a length
// field beyond what a login needs closes the connection at once, and a client can still
// log in and be served.
TEST_F(NetShareTest, ConnectionsThatNeverLogInKeepNoClientOut) {
  const std::vector<uint8_t> body = {0x01, 0x00, 0x00, 0x50, 'o', 'k'};
  const int32_t id = static_cast<int32_t>(storetest::Put(body));
  Share();
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    const int fd = RawConnect(static_cast<uint16_t>(port_));
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // A header that announces 2 GB before any password.
  const int big = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(big, 0);
  SendAll(big, {kPacketUserData, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
  EXPECT_TRUE(ReadPackets(big, 1).closed);
  ::close(big);

  const int32_t client = Connect();
  ASSERT_NE(client, 0);
  Grant(client, 1);
  int32_t ok = -1;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  ffReadElEnd();

  // All but the newest few idle connections were closed by the server.
  size_t closed = 0;
  for (int fd : idle) {
    pollfd p{fd, POLLIN, 0};
    uint8_t b;
    if (::poll(&p, 1, 0) == 1 && ::recv(fd, &b, 1, MSG_DONTWAIT) == 0) ++closed;
    ::close(fd);
  }
  EXPECT_GE(closed, idle.size() - ShareServer::kMaxPendingPerAddress);
}

// The pending connection closed to make room comes from the address that holds the most:
// floods from one address, or from several that each hold many, never push out the
// connection of someone who is logging in from their own address.
TEST_F(NetShareTest, PendingFloodsPushOutTheirOwnConnectionsFirst) {
  Share();
  auto open = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    uint8_t b;
    return !(::poll(&p, 1, 0) == 1 && ::recv(fd, &b, 1, MSG_DONTWAIT) == 0);
  };
  struct Flood {
    int addresses;
    int each;
  } floods[] = {{1, 200}, {8, 12}, {40, 3}};
  for (const Flood& f : floods) {
    SCOPED_TRACE(std::to_string(f.addresses) + " addresses x " + std::to_string(f.each));
    const int owner = RawConnect(static_cast<uint16_t>(port_), 0x7F000002);  // 127.0.0.2
    ASSERT_GE(owner, 0);
    std::vector<int> flood;
    for (int k = 0; k < f.each; ++k)
      for (int a = 0; a < f.addresses; ++a) {
        const int fd = RawConnect(static_cast<uint16_t>(port_), 0x7F000100u + static_cast<uint32_t>(a));
        ASSERT_GE(fd, 0);
        flood.push_back(fd);
      }
    // The server has taken them all once a late connection is answered.
    const int32_t client = Connect();
    ASSERT_NE(client, 0);
    EXPECT_TRUE(open(owner));
    size_t closed = 0;
    for (int fd : flood) {
      closed += open(fd) ? 0 : 1;
      ::close(fd);
    }
    EXPECT_LE(flood.size() - closed,
              std::min<size_t>(ShareServer::kMaxPending, f.addresses * ShareServer::kMaxPendingPerAddress));
    ::close(owner);
    int32_t r;
    ffnDisConnect(&r);
    Client().Join();
  }
}

// A logged-in client that sends requests and never reads the answers is dropped once its
// answers pile up; the server thread never waits for it, so another client keeps being
// served meanwhile.
TEST_F(NetShareTest, ClientThatNeverReadsIsDroppedWithoutStallingOthers) {
  std::vector<uint8_t> body(256 * 1024, 0x5A);
  body[0] = 0x01;
  body[3] = 0x50;
  const uint32_t big_id = storetest::Put(body);
  const int32_t small = static_cast<int32_t>(storetest::Put({0x01, 0x00, 0x00, 0x50, 's'}));
  Share();
  const int greedy = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(greedy, 0);
  const int tiny = 4096;
  ::setsockopt(greedy, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
  SendAll(greedy, PasswordPacket("pw"));
  auto ok = log_.WaitFor(kEventPasswordOk);
  ASSERT_TRUE(ok);
  int32_t greedy_id = ok->client, level = 1, r = -1;
  ffnSetAccessLevel(&greedy_id, &level, &r);  // a raw peer: no event on its side
  ASSERT_EQ(r, 0);
  const int32_t client = Connect();
  Grant(client, 1);

  std::atomic<bool> stop{false};
  std::thread flood([&] {
    const auto req = EncodeIdRequest(kPacketRead, big_id);
    while (!stop.load()) {
      if (::send(greedy, req.data(), req.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    int32_t read_ok = -1;
    ffReadElBegin(&small, &read_ok);
    ffReadElEnd();
    ASSERT_EQ(read_ok, 1) << "read " << i;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, seconds(5)) << "read " << i;
  }
  EXPECT_TRUE(log_.WaitFor(kEventClientClosed, [&](const Ev& e) { return e.client == ok->client; }));
  stop = true;
  flood.join();
  ::close(greedy);
}

TEST_F(NetShareTest, StoppingTheShareClosesEveryClientFirst) {
  Share();
  Connect();
  const int fd = RawConnect(static_cast<uint16_t>(port_));
  ASSERT_GE(fd, 0);
  SendAll(fd, PasswordPacket("pw"));
  auto lev = ReadPackets(fd, 1);
  ASSERT_EQ(lev.packets.size(), 1u);
  EXPECT_EQ(lev.packets[0].first, kPacketAccessLevel);

  int32_t r = -1;
  ffnDisShare(&r);
  EXPECT_EQ(r, 0);
  // The raw client closes when it sees the server's end, as a peer does.
  EXPECT_TRUE(ReadPackets(fd, 1).closed);
  ::close(fd);
  ASSERT_TRUE(log_.WaitFor(kEventShareEnded, DataIs("Server closed.")));
  EXPECT_TRUE(log_.WaitFor(kEventDisconnected, DataIs("Disconnect")));
  Server().Join();
  Client().Join();
  EXPECT_EQ(ffnGetMode(), 0);

  const auto all = log_.All();
  int closed = 0;
  bool ended_last = false;
  for (const Ev& e : all) {
    if (e.code == static_cast<int32_t>(kEventClientClosed)) {
      EXPECT_FALSE(ended_last);
      ++closed;
    }
    if (e.code == static_cast<int32_t>(kEventShareEnded)) ended_last = true;
  }
  EXPECT_EQ(closed, 2);
  ffnDisShare(&r);
  EXPECT_EQ(r, 1);  // not sharing any more
}

TEST_F(NetShareTest, SecondShareOrConnectChangesNothing) {
  Share();
  int32_t r = -1;
  const int32_t other = 0;
  ffnShare("pw", nullptr, &other, &r);
  EXPECT_EQ(r, 1);
  Connect();
  ffnConnect("127.0.0.1", nullptr, "pw", nullptr, &port_, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(ffnGetMode(), 3);
  // Unknown clients and levels are refused.
  const int32_t nobody = 99, level = 1, bad_level = 2, one = 1;
  ffnSetAccessLevel(&nobody, &level, &r);
  EXPECT_EQ(r, 1);
  ffnSetAccessLevel(&one, &bad_level, &r);
  EXPECT_EQ(r, 1);
  // User data both ways.
  const int32_t three = 3;
  ffnToServer("abc", &three, &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(log_.WaitFor(kEventData, [](const Ev& e) { return e.client == 1 && e.data == "abc"; }));
  ffnToClient(&one, "xyz", &three, &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(log_.WaitFor(kEventData, [](const Ev& e) { return e.client == 0 && e.data == "xyz"; }));
  ffnToClient(&nobody, "xyz", &three, &r);
  EXPECT_EQ(r, 1);
}

// The program's thread holds the lock (a write between begin and end): a client's read
// waits on the server until the lock is released, and then gets the element.
TEST_F(NetShareTest, ClientRequestWaitsWhileTheProgramHoldsTheLock) {
  const uint32_t id = storetest::Put({0x10, 0x20, 0x30});
  Share();
  Grant(Connect(), 1);

  ASSERT_EQ(ffCreateElBegin(), 1);  // holds the lock
  std::atomic<bool> done{false};
  bool read_ok = false;
  std::vector<uint8_t> stored;
  std::thread requester([&] {
    read_ok = Client().ReadElement(id, &stored);
    done = true;
  });
  ASSERT_TRUE(log_.WaitFor(kEventReadRequest));  // the server has the request
  EXPECT_FALSE(done.load());  // and cannot answer while the lock is held
  const int32_t one = 1;
  const int32_t byte = 9;
  ffOutArr(&byte, &one);
  int32_t new_id = 0;
  ASSERT_EQ(ffCreateElEnd(&new_id), 1);
  requester.join();
  ASSERT_TRUE(read_ok);
  vaultrin::ScrambleElementData(stored.data(), stored.size());
  EXPECT_EQ(stored, (std::vector<uint8_t>{0x10, 0x20, 0x30}));
}

// A lock that is never released: the server's wait runs out, the question is answered No,
// the client's request fails; nothing hangs.
TEST_F(NetShareTest, LockWaitOnTheServerIsBounded) {
  const uint32_t id = storetest::Put({1, 2});
  Share();
  Grant(Connect(), 1);
  qen::os::ManualClock clock(seconds(1));
  vaultrin::testing::SetLockClock(&clock);
  ASSERT_EQ(ffCreateElBegin(), 1);
  std::vector<uint8_t> stored;
  bool read_ok = true;
  std::thread requester([&] { read_ok = Client().ReadElement(id, &stored); });
  requester.join();
  EXPECT_FALSE(read_ok);
  int32_t new_id = 0;
  ASSERT_EQ(ffCreateElEnd(&new_id), 1);
  vaultrin::testing::SetLockClock(nullptr);
  EXPECT_EQ(msgs_->Count("Database is blocked"), 1u);
}

// A server made by hand, to reach replies the library's server never gives.
class FakeServer {
 public:
  using Handler = std::function<void(int fd, uint8_t type, const std::vector<uint8_t>& payload)>;
  explicit FakeServer(Handler h) : handler_(std::move(h)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listen_, 1), 0);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_value = PortValue(ntohs(a.sin_port));
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int32_t port_value;
  std::atomic<int> requests{0};

 private:
  struct Sink : PacketGatherer::Sink {
    FakeServer* self;
    int fd;
    bool OnPacket(uint8_t type, const uint8_t* p, size_t n) override {
      if (type != kPacketPassword) ++self->requests;
      self->handler_(fd, type, std::vector<uint8_t>(p, p + n));
      return true;
    }
  };
  void Serve() {
    const auto end = std::chrono::steady_clock::now() + kBound;
    int fd = -1;
    PacketGatherer g;
    Sink sink;
    sink.self = this;
    uint8_t buf[4096];
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{fd < 0 ? listen_ : fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (fd < 0) {
        fd = sink.fd = ::accept(listen_, nullptr, nullptr);
        continue;
      }
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      g.Feed(buf, static_cast<size_t>(n), &sink);
    }
    if (fd >= 0) ::close(fd);
  }
  Handler handler_;
  int listen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void ConnectTo(EventLog& log, int32_t port_value) {
  int32_t r = -1;
  ffnConnect("127.0.0.1", nullptr, "pw", nullptr, &port_value, &r);
  ASSERT_EQ(r, 0);
  ASSERT_TRUE(log.WaitFor(kEventConnected));
}

// No reply: after the wait the question comes; Yes waits three more periods before it
// comes again; No gives up.
TEST_F(NetShareTest, UnansweredRequestAsksAndNoFails) {
  FakeServer silent([](int, uint8_t, const std::vector<uint8_t>&) {});
  UseNetClock(seconds(1));
  ConnectTo(log_, silent.port_value);
  msgs_->answers = {vaultrin::kAnswerYes, vaultrin::kAnswerNo};
  std::vector<uint8_t> stored;
  EXPECT_FALSE(Client().ReadElement(5, &stored));
  EXPECT_EQ(msgs_->Count("Server doesn't reply. Do you want to wait 30 seconds?"), 2u);
  for (const auto& b : msgs_->boxes) EXPECT_EQ(b.title, "TIMEOUT");
}

// A query the share leaves unanswered, or answers with fewer ids than it counts, searched
// nothing: it is no query that found nothing. The caller is told, and may search another
// way. A share's answer of no records stays a query that ran.
TEST_F(NetShareTest, AQueryTheShareDoesNotAnswerIsNoEmptyResult) {
  struct Case {
    const char* what;
    std::vector<uint32_t> answer;  // empty: no reply at all
    int32_t rc, flags;
  } cases[] = {
      {"no reply", {}, 0, FF_QUERY_NOT_ANSWERED},
      {"five counted, none given", {5}, 0, FF_QUERY_NOT_ANSWERED},
      {"nothing found", {0}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer server([&c](int fd, uint8_t type, const std::vector<uint8_t>&) {
      if (type != kPacketQuery || c.answer.empty()) return;
      const std::vector<uint8_t> data = Words({c.answer[0]});
      const auto reply = EncodeReply(kReplyData, data.data(), data.size());
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    UseNetClock(seconds(1));
    ConnectTo(log_, server.port_value);
    msgs_->answers = {vaultrin::kAnswerNo};
    const std::string sep("\x05\x07\x06", 3);
    const std::string query = "3 " + sep + "7" + sep + "0" + sep;
    std::vector<int32_t> ids(4, -1), order(4, -1);
    int32_t count = -1, flags = -1;
    const int32_t distinct = 0, capacity = 4;
    EXPECT_EQ(ffQuery(query.c_str(), ids.data(), &count, &distinct, "0;0;0", order.data(), &capacity, &flags), c.rc);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(flags, c.flags);
    int32_t r = -1;
    ffnDisConnect(&r);
    ASSERT_TRUE(log_.WaitFor(kEventDisconnected));
    Client().Join();
    SetNetClock(nullptr);
    msgs_->boxes.clear();
  }
}

// The answer to a request given up on arrives late: it is not taken for the answer to
// the next request.
TEST_F(NetShareTest, LateAnswerIsNotTakenForTheNextRequest) {
  std::vector<uint32_t> asked;
  FakeServer slow([&asked](int fd, uint8_t type, const std::vector<uint8_t>& payload) {
    if (type != kPacketRead) return;
    asked.push_back(vaultrin::LoadU32(payload.data()));
    if (asked.size() < 2) return;  // the first answer waits for the second request
    std::vector<uint8_t> s;
    for (uint32_t id : asked) {
      std::vector<uint8_t> data = Words({id * 3});
      data.insert(data.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id), static_cast<uint8_t>(id)});
      const auto reply = EncodeReply(kReplyData, data.data(), data.size());
      s.insert(s.end(), reply.begin(), reply.end());
    }
    ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
  });
  UseNetClock(seconds(1));
  ConnectTo(log_, slow.port_value);
  msgs_->answers = {vaultrin::kAnswerNo};
  std::vector<uint8_t> stored;
  EXPECT_FALSE(Client().ReadElement(5, &stored));
  // The second request is answered: a real clock, so that a slow machine is not taken
  // for a silent server.
  SetNetClock(nullptr);
  ASSERT_TRUE(Client().ReadElement(6, &stored));
  EXPECT_EQ(stored, (std::vector<uint8_t>{6, 6, 6}));
}

TEST_F(NetShareTest, RequestFailsAtOnceWhenTheServerGoes) {
  FakeServer closer([](int fd, uint8_t type, const std::vector<uint8_t>&) {
    if (type == kPacketRead) ::shutdown(fd, SHUT_RDWR);
  });
  ConnectTo(log_, closer.port_value);
  std::vector<uint8_t> stored;
  EXPECT_FALSE(Client().ReadElement(5, &stored));
  EXPECT_TRUE(log_.WaitFor(kEventDisconnected));
  EXPECT_TRUE(msgs_->boxes.empty());
  Client().Join();
  EXPECT_EQ(ffnGetMode(), 0);  // reads are local again
}

// A read that fails on the way says why, so that the program does not call the element
// damaged; one that the serving copy answered empty (it has no such element, or cannot
// read it) is a failure of the file there and gives no such reason.
TEST_F(NetShareTest, AReadFailedOnTheWaySaysWhyAndAnEmptyAnswerDoesNot) {
  auto reply = [](int fd, const std::vector<uint8_t>& data) {
    const auto r = EncodeReply(kReplyData, data.data(), data.size());
    ::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
  };
  std::vector<uint8_t> bad_sum = Words({12345});
  bad_sum.insert(bad_sum.end(), {1, 2, 3});
  const struct {
    const char* name;
    FakeServer::Handler serve;
    std::vector<int32_t> answers;  // to the boxes the read asks
    std::string why;
    bool times_out = false;  // only then the clock runs fast: a slow machine is no silent server
  } cases[] = {
      {"no answer", [](int, uint8_t, const std::vector<uint8_t>&) {}, {vaultrin::kAnswerNo},
       "The serving copy did not answer in time.", true},
      {"connection ends",
       [](int fd, uint8_t type, const std::vector<uint8_t>&) {
         if (type == kPacketRead) ::shutdown(fd, SHUT_RDWR);
       },
       {}, "The connection to the serving copy has ended."},
      {"damaged on the way",
       [&](int fd, uint8_t type, const std::vector<uint8_t>&) {
         if (type == kPacketRead) reply(fd, bad_sum);
       },
       {2 /* Cancel */}, "The element's bytes arrived damaged from the serving copy."},
      {"answered empty",
       [&](int fd, uint8_t type, const std::vector<uint8_t>&) {
         if (type == kPacketRead) reply(fd, {});
       },
       {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server(c.serve);
    if (c.times_out) UseNetClock(seconds(1));
    ConnectTo(log_, server.port_value);
    msgs_->answers = c.answers;
    bool ok = true;
    std::vector<uint8_t> plain;
    EXPECT_TRUE(ReadThroughShare(5, &ok, &plain));
    EXPECT_FALSE(ok);
    char why[256] = "x";
    const int32_t capacity = sizeof why;
    EXPECT_EQ(ffnGetReadFailure(why, &capacity), static_cast<int32_t>(c.why.size()));
    EXPECT_EQ(std::string(why), c.why);
    int32_t r;
    ffnDisConnect(&r);
    Client().Join();
    SetNetClock(nullptr);
  }
}

// A reply whose byte sum never matches: Cancel fails the read at once; OK asks again, a
// bounded number of times.
TEST_F(NetShareTest, WrongByteSumIsRetriedBoundedAndCancelFails) {
  FakeServer liar([](int fd, uint8_t type, const std::vector<uint8_t>&) {
    if (type != kPacketRead) return;
    std::vector<uint8_t> data = Words({12345});
    data.insert(data.end(), {1, 2, 3});
    const auto reply = EncodeReply(kReplyData, data.data(), data.size());
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  });
  ConnectTo(log_, liar.port_value);
  std::vector<uint8_t> stored;
  msgs_->answers = {vaultrin::kAnswerOk, 2 /* Cancel */};
  EXPECT_FALSE(Client().ReadElement(5, &stored));
  EXPECT_EQ(liar.requests.load(), 2);
  EXPECT_EQ(msgs_->Count("fln CHECK SUM WRONG. Id=5 Size=3"), 2u);

  msgs_->answers.clear();  // OK every time
  EXPECT_FALSE(Client().ReadElement(5, &stored));
  EXPECT_EQ(liar.requests.load(), 2 + 1 + ShareClient::kChecksumRetries);
}

// While a request waits, its own thread reads the answer: packets that come around it
// (before it, after it in the same bytes, and an answer cut into pieces) still become
// events, nothing is lost between the two readers, and the next request gets its own.
TEST_F(NetShareTest, PacketsAroundAnAnswerStillBecomeEvents) {
  FakeServer chatty([](int fd, uint8_t type, const std::vector<uint8_t>& payload) {
    if (type != kPacketRead) return;
    const uint32_t id = vaultrin::LoadU32(payload.data());
    std::vector<uint8_t> data = Words({id * 2});
    data.insert(data.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id)});
    std::vector<uint8_t> s;
    for (const auto& p : {EncodePacket(kPacketUserData, Words({0x100 + id})), EncodeReply(kReplyData, data.data(), data.size()),
                          EncodePacket(kPacketUserData, Words({0x200 + id}))})
      s.insert(s.end(), p.begin(), p.end());
    const size_t cut = 5 + 4 + 5 + 3;  // inside the answer's data
    ::send(fd, s.data(), cut, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::send(fd, s.data() + cut, s.size() - cut, MSG_NOSIGNAL);
  });
  ConnectTo(log_, chatty.port_value);
  std::vector<uint8_t> stored;
  for (uint32_t id : {5u, 7u}) {
    ASSERT_TRUE(Client().ReadElement(id, &stored));
    EXPECT_EQ(stored, (std::vector<uint8_t>{static_cast<uint8_t>(id), static_cast<uint8_t>(id)}));
    for (uint32_t word : {0x100 + id, 0x200 + id}) {
      const auto bytes = Words({word});
      EXPECT_TRUE(log_.WaitFor(kEventData, DataIs(std::string(bytes.begin(), bytes.end())))) << word;
    }
  }
}

// A server must not be able to read or change the client's own store: request packets
// from it are ignored, other packets become events.
TEST_F(NetShareTest, ClientServesNothing) {
  const uint32_t own = storetest::Put({4, 4});
  FakeServer nosy([&](int fd, uint8_t type, const std::vector<uint8_t>&) {
    if (type != kPacketPassword) return;
    std::vector<uint8_t> s;
    for (const auto& p : {EncodeIdRequest(kPacketRead, own), EncodePacket(kPacketFileOperation, Words({3, own, 0})),
                          EncodePacket(kPacketUserData, Words({0x21}))})
      s.insert(s.end(), p.begin(), p.end());
    ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
  });
  ConnectTo(log_, nosy.port_value);
  ASSERT_TRUE(log_.WaitFor(kEventData, DataIs(std::string("\x21\0\0\0", 4))));
  EXPECT_EQ(nosy.requests.load(), 0);  // the client never answered
  std::vector<uint8_t> el;
  int32_t r;
  ffnDisConnect(&r);
  ASSERT_TRUE(log_.WaitFor(kEventDisconnected));
  Client().Join();
  EXPECT_TRUE(storetest::Get(own, &el));
}

// The bytes of a test element: which element and which version it is, then a filler that
// depends on both, of a length that changes with each version (some longer than one
// receive, so that answers arrive cut into pieces).
std::vector<uint8_t> VersionedBody(uint32_t slot, uint32_t version) {
  std::vector<uint8_t> b = Words({slot, version});
  const size_t filler = 40 + (slot * 977u + version * 131u) % 5000u;
  for (size_t k = 0; k < filler; ++k) b.push_back(static_cast<uint8_t>(slot * 31u + version * 7u + k));
  return b;
}

// Many connections at once, each with its own client, read elements while the program
// changes them: every answer is the element asked for, whole, in one of its versions. Then
// every client closes its connection while its thread goes on asking: each request either
// gets the right bytes or fails and says why (closing or ended), never an unexplained
// failure that a caller would take for a damaged element.
TEST_F(NetShareTest, ManyConnectionsReadingWhileTheProgramWritesEachGetTheirOwnAnswers) {
  constexpr uint32_t kElements = 24;
  constexpr int kClients = 12, kReadsEach = 120;
  std::vector<uint32_t> ids;
  for (uint32_t k = 0; k < kElements; ++k) ids.push_back(storetest::Put(VersionedBody(k, 0)));
  for (uint32_t id : ids) ASSERT_NE(id, 0u);
  Share();
  std::vector<std::unique_ptr<ShareClient>> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(std::make_unique<ShareClient>());
    std::string error;
    ASSERT_TRUE(clients.back()->Connect("127.0.0.1", "pw", static_cast<uint16_t>(port_), &error)) << error;
    auto ok = log_.WaitFor(kEventPasswordOk);
    ASSERT_TRUE(ok);
    Grant(ok->client, 1);
  }

  std::atomic<uint32_t> newest[kElements] = {};
  std::atomic<int> readers_done{0};
  std::mutex faults_m;
  std::vector<std::string> faults;
  auto fault = [&](const std::string& f) {
    std::lock_guard<std::mutex> lk(faults_m);
    if (faults.size() < 20) faults.push_back(f);
  };
  // Checks one answer; false when it is not a whole version of the element asked for.
  auto check = [&](uint32_t slot, std::vector<uint8_t> stored, uint32_t oldest) {
    vaultrin::ScrambleElementData(stored.data(), stored.size());
    if (stored.size() < 8) return fault("short answer for element " + std::to_string(slot)), false;
    const uint32_t tag = vaultrin::LoadU32(stored.data()), version = vaultrin::LoadU32(stored.data() + 4);
    if (tag != slot) return fault("element " + std::to_string(slot) + " answered with " + std::to_string(tag)), false;
    if (version < oldest || stored != VersionedBody(slot, version))
      return fault("element " + std::to_string(slot) + " answered with bytes of no version it had"), false;
    return true;
  };
  std::vector<std::thread> readers;
  std::atomic<int> failed_without_reason{0}, failed_open{0};
  for (int c = 0; c < kClients; ++c) {
    readers.emplace_back([&, c] {
      ShareClient& client = *clients[static_cast<size_t>(c)];
      uint32_t pick = static_cast<uint32_t>(c) * 7u;
      for (int r = 0; r < kReadsEach; ++r) {
        pick = pick * 1103515245u + 12345u;
        const uint32_t slot = (pick >> 8) % kElements;
        const uint32_t oldest = newest[slot].load();
        std::vector<uint8_t> stored;
        if (!client.ReadElement(ids[slot], &stored)) {
          ++failed_open;
          fault("read " + std::to_string(r) + " of client " + std::to_string(c) + " failed: " + client.transfer_failure());
          continue;
        }
        check(slot, stored, oldest);
      }
      ++readers_done;
      // The connection closes while this thread still asks.
      client.Disconnect();
      for (int r = 0; r < 20; ++r) {
        const uint32_t slot = static_cast<uint32_t>(r) % kElements;
        std::vector<uint8_t> stored;
        if (client.ReadElement(ids[slot], &stored)) check(slot, stored, 0);
        else if (client.transfer_failure().empty()) ++failed_without_reason;
      }
    });
  }
  // The program changes the elements meanwhile, each change under the database lock.
  for (uint32_t v = 1; readers_done.load() < kClients; ++v) {
    const uint32_t slot = v % kElements;
    ASSERT_TRUE(storetest::Update(ids[slot], VersionedBody(slot, v)));
    newest[slot] = v;
  }
  for (auto& t : readers) t.join();
  for (auto& c : clients) c->Join();
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_EQ(failed_open.load(), 0);
  EXPECT_EQ(failed_without_reason.load(), 0);
}

TEST(NetEvents, FetchingTwiceReportsMissingAndOrderIsKept) {
  Events().TakeAll();
  Events().Post(300, 4, "one");
  Events().Post(301, 5, "two");
  const auto all = Events().TakeAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].serial, all[0].serial + 1);
  Events().Post(302, 6, "three");
  Events().Post(303, 7, "four");
  const int32_t first = static_cast<int32_t>(all[1].serial + 1), second = first + 1;
  char data[8] = {};
  int32_t code = 0, client = 0, len = 0, missing = -1;
  ffnGetCallBackParams(&second, &code, &client, data, &len, &missing);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(code, 303);
  EXPECT_EQ(client, 7);
  EXPECT_EQ(std::string(data, static_cast<size_t>(len)), "four");
  ffnGetCallBackParams(&second, &code, &client, data, &len, &missing);
  EXPECT_EQ(missing, 1);
  ffnGetCallBackParams(&first, &code, &client, data, &len, &missing);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(code, 302);
}

TEST(NetAddresses, ListHoldsNoLoopbackAndRespectsTheCapacity) {
  char text[256];
  const int32_t cap = sizeof text;
  const int32_t n = ffGetComputerIPs(text, &cap);
  ASSERT_GE(n, 0);
  const std::string list(text, static_cast<size_t>(std::min(n, cap)));
  EXPECT_EQ(list.find("127."), std::string::npos);
  char two[2] = {'#', '#'};
  const int32_t small = 1;
  EXPECT_EQ(ffGetComputerIPs(two, &small), n);
  EXPECT_EQ(two[1], '#');
}

}  // namespace net_share_test
