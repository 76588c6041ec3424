/*
 * Joins a program to a store share over TCP and turns element reads, layout and type lookups,
 * uploads, queries and sorts into request packets whose answers are awaited in place. Request arms
 * the reply area, sends and waits; OnPacket, called by whichever thread feeds the gatherer, fills
 * that area or posts an event. Locks nest as request_m_, recv_m_, reply_m_, and reply_m_ is not
 * held across socket calls or message boxes. connected_ turns true only in Connect and false only
 * at the end of Run, which must be joined before the next connection starts.
 */
#include "share_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "messages.h"
#include "net_events.h"
#include "platform/os/clock.h"
#include "scramble.h"
#include "store_query.h"
#include "store_state.h"

namespace vaultrin::net {

// Declared ahead because Connect puts their addresses in its call table before their definitions
// appear.
QueryOutcome RemoteQuery(std::string_view query, int32_t distinct_field, std::string_view sort, size_t capacity);
bool RemoteSort(std::string_view sort, const int32_t* ids, size_t count, std::vector<int32_t>* order);

namespace share_client_detail {

constexpr int32_t kBoxOkCancel = 1;
constexpr int32_t kAnswerCancel = 2;

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) AppendU32(&out, w);
  return out;
}

// Connects with a bounded wait; the socket is blocking again afterwards.
int ConnectWithin(const sockaddr_in& a, std::chrono::milliseconds wait, std::string* error) {
  // Non-blocking from the start, so that connect returns at once with EINPROGRESS and poll can
  // bound the wait.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = "No network socket could be made.";
    return -1;
  }
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(wait.count()));
    while (r < 0 && errno == EINTR);
    // Stays ETIMEDOUT unless poll reports the socket ready; SO_ERROR then replaces it with the
    // real result, 0 meaning connected.
    int err = ETIMEDOUT;
    socklen_t len = sizeof err;
    if (r == 1) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    // Put back into errno because the message below is made from it, whichever way the connect
    // failed.
    errno = err;
    rc = err == 0 ? 0 : -1;
  }
  if (rc != 0) {
    *error = Format("The share cannot be reached: %s", std::strerror(errno));
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace share_client_detail

using namespace share_client_detail;

// The order matters: Disconnect makes Run finish, Join waits for it, and only then may the members
// that Run uses be destroyed. Join is needed even when Disconnect returns false, since a thread
// that ended by itself is still joinable and destroying it so would terminate the program.
ShareClient::~ShareClient() {
  Disconnect();
  Join();
  EndUpload();
}

bool ShareClient::Connect(const std::string& host, const std::string& password, uint16_t port_value,
                          std::string* error) {
  if (connected_.load()) {
    *error = "The program is connected to a share already.";
    return false;
  }
  // A connection that the server ended leaves a finished but joinable thread behind. Assigning a
  // new thread over it below would call std::terminate.
  Join();
  if (host.empty()) {
    *error = "No server was given.";
    return false;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(TcpPort(port_value));
  if (!ResolveIPv4(host, &a.sin_addr)) {
    *error = "The server's name is not known.";
    return false;
  }
  auto wake = std::make_unique<WakePipe>();
  if (!wake->ok()) {
    *error = "No network socket could be made.";
    return false;
  }
  // The last step that can fail. No member is changed before it succeeds, so a failed attempt
  // leaves nothing to undo.
  const int fd = ConnectWithin(a, kConnectTime, error);
  if (fd < 0) return false;
  TuneSocket(fd);
  password_ = MaskPassword(password);
  socket_ = std::make_shared<Socket>(fd);
  wake_ = std::move(wake);
  stream_ended_ = false;
  gatherer_.Reset();
  // Answers of the server may hold whole elements, which can be larger than uploads.
  gatherer_.set_max_payload(kMaxReplyPayload);
  {
    std::lock_guard<std::mutex> lk(reply_m_);
    gone_ = false;
    replied_ = false;
    waiting_sub_type_ = -1;
    // Answers still owed on an earlier connection cannot arrive on this one; a count left over
    // would swallow the first good replies.
    abandoned_ = 0;
  }
  // Paired with DropRef at the end of Run, so each started thread gives back exactly one
  // reference.
  State().lock.AddRef();
  // Cleared before connected_ is set: Disconnect acts only while connected_ is true, so a request
  // to disconnect that it accepts is not wiped out here.
  disconnect_ = false;
  connected_ = true;
  was_connected_ = true;
  // Static because only the table's address is handed over, and it must outlive this call.
  static const RemoteQueryCalls remote{&RemoteQuery, &RemoteSort};
  SetRemoteQueryCalls(&remote);
  thread_ = std::thread(&ShareClient::Run, this);
  return true;
}

// Only asks: it sets the flag and wakes the thread out of poll, then returns while Run is still
// closing. Join does the waiting.
bool ShareClient::Disconnect() {
  if (!connected_.load()) return false;
  disconnect_ = true;
  if (wake_) wake_->Wake();
  return true;
}

void ShareClient::Join() {
  if (thread_.joinable()) thread_.join();
}

// Body of the client thread. It sends the password first, then loops until the server closes, the
// stream breaks or the grace period after Disconnect runs out, and finally undoes what Connect set
// up.
void ShareClient::Run() {
  socket_->Send(EncodePacket(kPacketPassword, password_.data(), password_.size()));
  Events().Post(kEventConnected, 0, "Connected");
  std::vector<uint8_t> buf(kReceiveSize);
  bool shut = false;
  qen::os::Clock::TimePoint deadline{};
  for (;;) {
    pollfd fds[2] = {{wake_->fd(), POLLIN, 0}, {socket_->fd(), POLLIN, 0}};
    // The 200 ms limit lets the grace deadline be noticed even when the server sends nothing more.
    const int r = ::poll(fds, 2, 200);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && fds[0].revents) wake_->Drain();
    // shut makes this happen once; otherwise each turn would push the deadline forward and the
    // grace period would not end.
    if (disconnect_.load() && !shut) {
      shut = true;
      socket_->ShutdownSend();
      deadline = NetClock()->Now() + kDisconnectGrace;
    }
    if (r > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      // A waiting request may be reading (and may have taken these bytes already).
      std::lock_guard<std::mutex> rl(recv_m_);
      // MSG_DONTWAIT is essential: if a request has emptied the socket since poll, a blocking read
      // would hang here with recv_m_ held and lock out that request too.
      const ssize_t n = ::recv(socket_->fd(), buf.data(), buf.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0 || !gatherer_.Feed(buf.data(), static_cast<size_t>(n), this)) break;
    }
    if (stream_ended_.load()) break;
    if (shut && NetClock()->Now() >= deadline) break;
  }
  {
    std::lock_guard<std::mutex> rl(recv_m_);
    socket_->Close();
  }
  {
    std::lock_guard<std::mutex> lk(reply_m_);
    gone_ = true;  // a waiting request fails
  }
  SetRemoteQueryCalls(nullptr);  // queries and sorts run locally again
  Events().Post(kEventDisconnected, 0, "Disconnect");
  State().lock.DropRef();
  // Set last, so whoever sees connected() false can count on the socket being closed, gone_ set,
  // the query table removed and the lock reference dropped.
  connected_ = false;
}

// Runs with recv_m_ held, on the client thread or on a requesting one. Every path returns true, so
// no packet type, known or unknown, ends the connection.
bool ShareClient::OnPacket(uint8_t type, const uint8_t* payload, size_t n) {
  switch (type) {
    case kPacketReply: {
      if (n == 0) return true;
      const uint8_t sub = payload[0];
      if (sub == kReplyData || sub == kReplyLayout || sub == kReplyValue) {
        DiagLog& log = State().log;
        const int size = static_cast<int>(n - 1);
        // Summed only for the log, and before reply_m_ is taken, so that a large answer does not
        // hold up the waiting request.
        const int32_t sum = log.on() ? ByteSum(payload + 1, n - 1) : 0;
        std::lock_guard<std::mutex> lk(reply_m_);
        // With abandoned_ at 1, the next answer only lowers it to 0 and is dropped, whatever its
        // sub type; the one after that can fill reply_.
        if (abandoned_ > 0) {
          --abandoned_;
          return true;
        }
        // A reply that no request waits for is dropped.
        if (waiting_sub_type_ == sub && !replied_) {
          // Both tests count: a reply of another kind is not taken for the answer, and a second
          // one cannot overwrite an answer not yet collected.
          if (log.on()) log.Line(Format("flnCheckMsg b FFNT_REP Recieved:Size=%i CheckSum=%i", size, sum));
          reply_.assign(payload + 1, payload + n);
          if (log.on()) log.Line(Format("flnCheckMsg e FFNT_REP Recieved:Size=%i CheckSum=%i", size, sum));
          if (log.on()) log.Line("SetE B");
          replied_ = true;
          if (log.on()) log.Line("SetE E");
        }
        return true;
      }
      // Other replies become events without their leading sub type byte.
      if (sub != kReplyIgnored) Events().Post(kEventData, 0, payload + 1, n - 1);
      return true;
    }
    case kPacketVersionCheck:
      Events().Post(kEventData, 0, "Version check");
      return true;
    case kPacketUserData:
      Events().Post(kEventData, 0, payload, n);
      return true;
    case kPacketAccessLevel:
      Events().Post(kEventAccessLevel, 0, payload, n);
      return true;
    case kPacketNone:
    case kPacketRead:
    case kPacketPassword:
    case kPacketLayout:
    case kPacketType:
    case kPacketFileOperation:
    case kPacketQuery:
    case kPacketSort:
      return true;  // requests are for servers; a client serves nothing
    default:
      Events().Post(kEventData, 0, "Unknown Packet");
      return true;
  }
}

// No answer is awaited, so neither request_m_ nor the reply area is involved.
bool ShareClient::SendUserData(const uint8_t* p, size_t n) {
  if (!connected_.load() || !socket_) return false;
  return socket_->Send(EncodePacket(kPacketUserData, p, n));
}

std::string ShareClient::transfer_failure() {
  std::lock_guard<std::mutex> lk(reply_m_);
  return failure_;
}

// Takes reply_m_ itself, so callers must not hold it: the mutex is not recursive. The result is
// always false, which lets a caller record the reason and return in one statement.
bool ShareClient::Fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> lk(reply_m_);
    failure_ = why;
  }
  DiagLog& log = State().log;
  if (log.on()) log.Line("fln request failed: " + why);
  return false;
}

bool ShareClient::Request(uint8_t type, const std::vector<uint8_t>& payload, uint8_t reply_sub_type,
                          std::vector<uint8_t>* answer) {
  answer->clear();
  // Held until the answer is in or given up on, including the time a timeout question is open,
  // because there is only one reply area.
  std::lock_guard<std::mutex> rq(request_m_);
  {
    std::lock_guard<std::mutex> lk(reply_m_);
    failure_.clear();
  }
  if (!connected_.load() || !socket_) return Fail("The program is not connected to a serving copy.");
  // Once our side is closing the server ends the connection when it sees that, and answers
  // nothing more: a request sent now would fail later, or on a half-closed socket.
  if (disconnect_.load()) return Fail("The connection to the serving copy is being closed.");
  {
    std::lock_guard<std::mutex> lk(reply_m_);
    if (gone_) {
      // Written directly rather than through Fail, which would lock reply_m_ a second time and
      // deadlock.
      failure_ = "The connection to the serving copy has ended.";
      return false;
    }
    // Armed before sending: the client thread may receive the answer before Send has returned, and
    // would drop it if no sub type were waited for.
    waiting_sub_type_ = reply_sub_type;
    replied_ = false;
    reply_.clear();
  }
  const bool sent = socket_->Send(EncodePacket(type, payload));
  const bool ok = sent && WaitServerReply(answer);
  bool ended;
  {
    std::lock_guard<std::mutex> lk(reply_m_);
    ended = gone_;
    if (sent && !ok && !gone_) ++abandoned_;
    waiting_sub_type_ = -1;
    replied_ = false;
  }
  if (!sent) return Fail("The request could not be sent to the serving copy.");
  if (!ok)
    return Fail(ended ? "The connection to the serving copy has ended." : "The serving copy did not answer in time.");
  // An empty answer fails without a reason in failure_, which is how callers tell it from a broken
  // transfer.
  return !answer->empty();
}

void ShareClient::ReceiveForRequest(std::chrono::milliseconds slice) {
  std::lock_guard<std::mutex> rl(recv_m_);
  {
    // The client thread may have taken the answer before this thread got the lock.
    std::lock_guard<std::mutex> lk(reply_m_);
    if (replied_ || gone_) return;
  }
  const int fd = socket_->fd();
  if (fd < 0 || stream_ended_.load()) return;
  pollfd p{fd, POLLIN, 0};
  // The wait happens with recv_m_ held, so the slice also bounds how long the client thread is
  // kept from reading or closing the socket.
  const int r = ::poll(&p, 1, static_cast<int>(slice.count()));
  if (r <= 0) return;
  request_buf_.resize(kReceiveSize);
  // Everything that is there now, so that a long answer comes in one wait.
  for (;;) {
    const ssize_t n = ::recv(fd, request_buf_.data(), request_buf_.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0 || !gatherer_.Feed(request_buf_.data(), static_cast<size_t>(n), this)) {
      // Only marks the end and wakes the client thread; Run does the closing and clean-up. Setting
      // gone_ here lets the waiting request fail at its next check.
      stream_ended_ = true;
      {
        std::lock_guard<std::mutex> lk(reply_m_);
        gone_ = true;
      }
      if (wake_) wake_->Wake();
      return;
    }
    std::lock_guard<std::mutex> lk(reply_m_);
    // Stops once the answer is complete; bytes still in the socket are left for the next reader.
    if (replied_) return;
  }
}

bool ShareClient::WaitServerReply(std::vector<uint8_t>* answer) {
  qen::os::Clock* clock = NetClock();
  int silent = 0;
  for (;;) {
    const auto start = clock->Now();
    // Short slices so that a replaced clock is read often; the answer is taken as soon
    // as its bytes are here.
    for (;;) {
      {
        std::lock_guard<std::mutex> lk(reply_m_);
        if (replied_) {
          // Swapped rather than copied, since an answer can hold a whole large element.
          answer->swap(reply_);
          return true;
        }
        if (gone_) return false;
      }
      if (clock->Now() - start >= kReplyWait) break;
      ReceiveForRequest(std::chrono::milliseconds(20));
    }
    if (silent > 0) {
      --silent;
      continue;
    }
    // The client thread reads while the question is open.
    const int32_t a =
        ShowBox(kBoxYesNo + kIconQuestion, "Server doesn't reply. Do you want to wait 30 seconds?", "TIMEOUT");
    if (a != kAnswerYes) return false;
    // Yes at 10 seconds sets silent to 2. The next two periods end by lowering it to 1 and 0, the
    // third ends with 0 and asks again at 40 seconds, which gives the 30 seconds promised.
    silent = kSilentWaitsAfterYes - 1;
  }
}

// The answer is a 4-byte sum followed by the element's bytes. The sum covers the bytes as sent,
// still scrambled; ReadThroughShare unscrambles them. *stored is changed only on success.
bool ShareClient::ReadElement(uint32_t id, std::vector<uint8_t>* stored) {
  DiagLog& log = State().log;
  for (int attempt = 0;; ++attempt) {
    if (log.on()) log.Line(Format("flnReadEl 0:id=%u", id));
    std::vector<uint8_t> a;
    if (!Request(kPacketRead, Words({id}), kReplyData, &a) || a.size() < 4) return false;
    if (log.on()) log.Line(Format("flnReadEl 1:id=%u", id));
    const uint32_t sum = LoadU32(a.data());
    const int size = static_cast<int>(a.size() - 4);
    if (log.on()) log.Line(Format("flnReadEl 2:id=%u", id));
    if (static_cast<uint32_t>(ByteSum(a.data() + 4, a.size() - 4)) == sum) {
      stored->assign(a.begin() + 4, a.end());
      if (log.on()) {
        if (attempt > 0) log.Line(Format("fln CHECK SUM WRONG - FIXED. Id=%u Size=%i", id, size));
        log.Line(Format("flnReadEl 3 Recieved:id=%u Size=%i CheckSum=%i", id, size, static_cast<int32_t>(sum)));
      }
      return true;
    }
    // Bounded: a link that keeps damaging the answer ends in a failed read.
    const std::string damaged = "The element's bytes arrived damaged from the serving copy.";
    // With kChecksumRetries at 3, attempts 0 to 3 make at most four requests and three questions;
    // the fourth damaged answer fails without asking.
    if (attempt >= kChecksumRetries) return Fail(damaged);
    if (ShowBox(kBoxOkCancel + kIconWarning, Format("fln CHECK SUM WRONG. Id=%u Size=%i", id, size), "Err") ==
        kAnswerCancel)
      return Fail(damaged);
  }
}

// The answer is five 32-bit words, 20 bytes, in the order read below. On failure the slot is left
// at its defaults, not at its earlier contents.
bool ShareClient::ReadLayout(uint32_t id, LayoutSlot* slot) {
  *slot = LayoutSlot{};
  std::vector<uint8_t> a;
  if (!Request(kPacketLayout, Words({id}), kReplyLayout, &a) || a.size() < 20) return false;
  slot->address = LoadU32(a.data());
  slot->size = LoadU32(a.data() + 4);
  slot->slack = LoadU32(a.data() + 8);
  slot->next = LoadU32(a.data() + 12);
  slot->previous = LoadU32(a.data() + 16);
  return true;
}

bool ShareClient::ReadType(uint32_t id, int32_t* type) {
  std::vector<uint8_t> a;
  if (!Request(kPacketType, Words({id}), kReplyValue, &a) || a.size() < 4) return false;
  *type = static_cast<int32_t>(LoadU32(a.data()));
  return true;
}

// May be called with no upload open. Clearing the path makes the next FileOperation call start
// afresh.
void ShareClient::EndUpload() {
  if (upload_file_) std::fclose(upload_file_);
  upload_file_ = nullptr;
  upload_path_.clear();
}

// An upload advances one step per call, so the caller repeats the call with the same path. The
// opening call returns -1, each accepted chunk a value from -2 down to -96, the finished upload a
// positive result, and failure 0. A different path abandons the upload in progress. Op 3 is a
// single request with no upload state.
int32_t ShareClient::FileOperation(int32_t op, const std::string& path, int32_t id) {
  auto value_of = [](const std::vector<uint8_t>& a) { return static_cast<int32_t>(LoadU32(a.data())); };
  std::vector<uint8_t> a;
  if (op == 3) {
    if (!Request(kPacketFileOperation, Words({3, static_cast<uint32_t>(id), 0}), kReplyValue, &a) || a.size() < 4)
      return 0;
    return value_of(a);
  }
  if (op != 1 && op != 2) return 0;
  // The empty test is needed because upload_path_ is empty when no upload is open; an empty path
  // would otherwise match it and go on to read a null file.
  if (path.empty() || path != upload_path_) {
    EndUpload();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    off_t size = -1;
    if (::fseeko(f, 0, SEEK_END) == 0) size = ::ftello(f);
    if (size <= 0 || size > static_cast<off_t>(kMaxUploadSize) || ::fseeko(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      return 0;
    }
    // An answer below -99 accepts the upload and serves as its handle in the chunk messages. The
    // upload members are set only after that, so a refusal just closes the file.
    if (!Request(kPacketFileOperation,
                 Words({static_cast<uint32_t>(op), static_cast<uint32_t>(id), static_cast<uint32_t>(size)}),
                 kReplyValue, &a) ||
        a.size() < 4 || value_of(a) >= -99) {
      std::fclose(f);
      return 0;
    }
    upload_path_ = path;
    upload_file_ = f;
    upload_size_ = static_cast<uint32_t>(size);
    upload_handle_ = value_of(a);
    upload_index_ = 0;
    return -1;
  }
  const uint32_t last = upload_size_ / kUploadChunk;
  if (upload_index_ > last) {
    EndUpload();
    return 0;
  }
  // A file of 25,000 bytes gives last = 2 and chunks of 10,000, 10,000 and 5,000. One of 20,000
  // also gives last = 2, and its final chunk is empty, so the size test before fread is needed.
  const size_t len = upload_index_ == last ? upload_size_ - last * kUploadChunk : kUploadChunk;
  std::vector<uint8_t> payload = Words({10, static_cast<uint32_t>(upload_handle_), static_cast<uint32_t>(len)});
  // The three words before the data take 12 bytes.
  payload.resize(12 + len);
  if (len && std::fread(payload.data() + 12, 1, len, upload_file_) != len) {
    EndUpload();
    return 0;
  }
  if (!Request(kPacketFileOperation, payload, kReplyValue, &a) || a.size() < 4) {
    EndUpload();
    return 0;
  }
  const int32_t answer = value_of(a);
  if (answer < -99) {
    // For three chunks the accepted ones give -2, then -(95 / 3) - 2 = -33, then -65. The 2 keeps
    // progress apart from the opening call's -1.
    const int32_t progress = -static_cast<int32_t>(upload_index_ * 95 / (last + 1)) - 2;
    ++upload_index_;
    return progress;
  }
  EndUpload();
  return answer > 0 ? answer : 0;
}

// ffQuery and ffSortRecs while connected: packets 16 and 17.
QueryOutcome RemoteQuery(std::string_view query, int32_t distinct_field, std::string_view sort, size_t capacity) {
  // Both strings go out with their length in front, the sort before the query, then the distinct
  // field and eight zero bytes.
  std::vector<uint8_t> p;
  AppendU32(&p, static_cast<uint32_t>(sort.size()));
  p.insert(p.end(), sort.begin(), sort.end());
  AppendU32(&p, static_cast<uint32_t>(query.size()));
  p.insert(p.end(), query.begin(), query.end());
  AppendU32(&p, static_cast<uint32_t>(distinct_field));
  p.insert(p.end(), 8, 0);
  QueryOutcome out;
  std::vector<uint8_t> a;
  // No answer, or one that does not hold what it counts: no records, and said so.
  out.flags = kQueryNotAnswered;
  if (!Client().Request(kPacketQuery, p, kReplyData, &a) || a.size() < 4) return out;
  const uint64_t count = LoadU32(a.data());
  // Each record needs 8 bytes, an id and an order value. Dividing the size rather than multiplying
  // the count keeps a huge count from passing the test.
  if (count > (a.size() - 4) / 8) return out;
  out.flags = 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, capacity));
  if (n < count) out.flags |= kQueryTruncated;
  out.ids.resize(n);
  out.order.resize(n);
  for (size_t i = 0; i < n; ++i) {
    out.ids[i] = static_cast<int32_t>(LoadU32(a.data() + 4 + 4 * i));
    // The order list starts after all count ids, not after the n kept. With count 5 and capacity 2
    // it starts at byte 4 + 20 = 24.
    out.order[i] = static_cast<int32_t>(LoadU32(a.data() + 4 + 4 * count + 4 * i));
  }
  return out;
}

// Unlike a query, the answer must count exactly as many records as were sent. On failure *order is
// untouched.
bool RemoteSort(std::string_view sort, const int32_t* ids, size_t count, std::vector<int32_t>* order) {
  std::vector<uint8_t> p;
  AppendU32(&p, static_cast<uint32_t>(sort.size()));
  p.insert(p.end(), sort.begin(), sort.end());
  AppendU32(&p, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) AppendU32(&p, static_cast<uint32_t>(ids[i]));
  p.insert(p.end(), 8, 0);
  std::vector<uint8_t> a;
  if (!Client().Request(kPacketSort, p, kReplyData, &a) || a.size() < 4 || LoadU32(a.data()) != count ||
      (a.size() - 4) / 4 < count)
    return false;
  order->resize(count);
  for (size_t i = 0; i < count; ++i) (*order)[i] = static_cast<int32_t>(LoadU32(a.data() + 4 + 4 * i));
  return true;
}

namespace share_client_detail {
// Kept apart from the client's failure_, which the next request of any kind clears; this one
// changes only with element reads.
std::mutex g_read_failure_m;
std::string g_read_failure;

void SetReadFailure(std::string why) {
  std::lock_guard<std::mutex> lk(g_read_failure_m);
  g_read_failure = std::move(why);
}
}  // namespace share_client_detail

// The return value says whether the share handled the read, *ok whether it worked. A failed remote
// read therefore returns true with *plain empty.
bool ReadThroughShare(uint32_t id, bool* ok, std::vector<uint8_t>* plain) {
  *ok = false;
  plain->clear();
  ShareClient& client = Client();
  if (!client.connected()) {
    // A copy whose connection ended has no file of its own to read: the read that follows
    // fails for that reason, not because anything is damaged.
    SetReadFailure(client.was_connected() && !State().file.is_open() ? "The connection to the serving copy has ended."
                                                                      : std::string());
    return false;
  }
  if (client.ReadElement(id, plain)) {
    // An element starts at position 0, the default, so the whole buffer is unscrambled in place.
    ScrambleElementData(plain->data(), plain->size());
    *ok = true;
    SetReadFailure(std::string());
  } else {
    SetReadFailure(client.transfer_failure());
  }
  return true;
}

std::string LastReadTransferFailure() {
  std::lock_guard<std::mutex> lk(g_read_failure_m);
  return g_read_failure;
}

ShareClient& Client() {
  // Made after the queue and the store state, so it is destroyed (and its thread joined)
  // before them.
  Events();
  State();
  // Its destructor waits for the client thread, so program exit can take about the 5 second grace
  // period if the server does not close its side.
  static ShareClient client;
  return client;
}

}  // namespace vaultrin::net
