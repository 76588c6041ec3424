#include "share_session.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "messages.h"
#include "net_events.h"
#include "scramble.h"
#include "store_query.h"
#include "store_sort.h"
#include "store_state.h"

namespace vaultrin {
namespace share_session_detail {

constexpr uint32_t kFileTypeWord = 0x50000001;
constexpr uint32_t kOpNew = 1, kOpReplace = 2, kOpDelete = 3, kOpChunk = 10;
// The rights question for an upload that adds a stored file (ffnSetRightsCheck).
constexpr int32_t kNeedNewFile = 4;

// An event that tells the program of a request. It is posted once the answer is on its
// way (telling the program wakes its thread, which should not delay the client), or
// earlier when the request must wait for the database lock, so that the program hears
// of a request before it keeps it waiting.
class RequestEvent {
 public:
  RequestEvent(uint32_t code, uint32_t client, std::string text) : code_(code), client_(client), text_(std::move(text)) {}
  ~RequestEvent() { PostNow(); }
  void PostNow() {
    if (posted_) return;
    posted_ = true;
    net::Events().Post(code_, client_, text_);
  }

 private:
  uint32_t code_, client_;
  std::string text_;
  bool posted_ = false;
};

// The take of the database lock around one handler; released on every path.
class LockScope {
 public:
  LockScope() : taken_(State().lock.Take()) {}
  explicit LockScope(RequestEvent* event) {
    if (State().lock.TryTake()) {
      taken_ = true;
      return;
    }
    event->PostNow();
    taken_ = State().lock.Take();
  }
  ~LockScope() {
    if (taken_) State().lock.Release();
  }
  bool taken() const { return taken_; }

 private:
  bool taken_ = false;
};

std::string Text(const char* fmt, uint32_t v) { return Format(fmt, v); }

// Reads the counted fields of a request; every read is checked against the payload.
class PayloadReader {
 public:
  PayloadReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  uint32_t U32() {
    const uint8_t* b = Bytes(1, 4);
    return b ? LoadU32(b) : 0;
  }
  // count items of size bytes each; nullptr (and not ok) when they are not all there.
  const uint8_t* Bytes(uint64_t count, size_t size) {
    const uint64_t want = count * size;
    if (!ok_ || want > n_ - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* b = p_ + pos_;
    pos_ += static_cast<size_t>(want);
    return b;
  }
  // A u32 length, then that many bytes.
  std::string_view Text() {
    const uint32_t len = U32();
    const uint8_t* b = Bytes(len, 1);
    return b ? std::string_view(reinterpret_cast<const char*>(b), len) : std::string_view();
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace share_session_detail

namespace net {

using namespace share_session_detail;

namespace {
std::mutex g_rights_m;
RightsCheck g_rights = nullptr;
void* g_rights_context = nullptr;
ReadCheck g_read_check = nullptr;
void* g_read_check_context = nullptr;
}  // namespace

namespace {
std::mutex g_served_m;
std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> g_served;
}  // namespace

void SetServedElement(uint32_t id, std::shared_ptr<const std::vector<uint8_t>> bytes) {
  std::lock_guard<std::mutex> lk(g_served_m);
  if (bytes) g_served[id] = std::move(bytes);
  else g_served.erase(id);
}

std::shared_ptr<const std::vector<uint8_t>> ServedElement(uint32_t id) {
  std::lock_guard<std::mutex> lk(g_served_m);
  const auto it = g_served.find(id);
  return it == g_served.end() ? nullptr : it->second;
}

void SetRightsCheck(RightsCheck check, void* context) {
  std::lock_guard<std::mutex> lk(g_rights_m);
  g_rights = check;
  g_rights_context = context;
}

void SetReadCheck(ReadCheck check, void* context) {
  std::lock_guard<std::mutex> lk(g_rights_m);
  g_read_check = check;
  g_read_check_context = context;
}

std::vector<uint8_t> ClientMay(uint32_t client, int32_t need, const std::vector<int32_t>& ids) {
  RightsCheck check;
  void* context;
  {
    std::lock_guard<std::mutex> lk(g_rights_m);
    check = g_rights;
    context = g_rights_context;
  }
  if (check == nullptr || ids.empty()) return std::vector<uint8_t>(ids.size(), 1);
  // Refused unless the program says otherwise.
  std::vector<uint8_t> allowed(ids.size(), 0);
  check(static_cast<int32_t>(client), need, ids.data(), static_cast<int32_t>(ids.size()), allowed.data(), context);
  return allowed;
}

int32_t UploadTable::Announce(uint32_t client, uint32_t size, uint32_t target) {
  if (size == 0 || size > kMaxUploadSize) return 0;
  std::lock_guard<std::mutex> lk(m_);
  int mine = 0, free_place = -1;
  for (int d = 0; d < kPlaces; ++d) {
    if (places_[d].used && places_[d].client == client) ++mine;
    if (!places_[d].used && free_place < 0) free_place = d;
  }
  if (free_place < 0 || mine >= kPlacesPerClient) return 0;
  Place& p = places_[free_place];
  p.used = true;
  p.client = client;
  p.size = size;
  p.target = target;
  p.bytes.clear();
  return -free_place - 100;
}

UploadTable::Chunk UploadTable::Add(uint32_t client, int32_t handle, const uint8_t* data, size_t n,
                                    std::vector<uint8_t>* file, uint32_t* target) {
  std::lock_guard<std::mutex> lk(m_);
  const int64_t d = -int64_t{handle} - 100;
  if (d < 0 || d >= kPlaces) return Chunk::kRefused;
  Place& p = places_[static_cast<size_t>(d)];
  if (!p.used || p.client != client) return Chunk::kRefused;
  // Memory is taken as bytes arrive, never on the announcement alone.
  if (n > p.size - p.bytes.size() || held_ + n > kMaxHeldBytes) return Chunk::kRefused;
  p.bytes.insert(p.bytes.end(), data, data + n);
  held_ += n;
  if (p.bytes.size() < p.size) return Chunk::kMore;
  held_ -= p.bytes.size();
  file->swap(p.bytes);
  std::vector<uint8_t>().swap(p.bytes);
  *target = p.target;
  p.used = false;
  return Chunk::kComplete;
}

void UploadTable::DropClient(uint32_t client) {
  std::lock_guard<std::mutex> lk(m_);
  for (Place& p : places_) {
    if (!p.used || p.client != client) continue;
    held_ -= p.bytes.size();
    std::vector<uint8_t>().swap(p.bytes);
    p.used = false;
  }
}

int UploadTable::open() {
  std::lock_guard<std::mutex> lk(m_);
  int n = 0;
  for (const Place& p : places_) n += p.used ? 1 : 0;
  return n;
}

ServerSession::ServerSession(uint32_t client_id, const std::array<uint8_t, kPasswordSize>& masked_password,
                             UploadTable* uploads, SendFn send)
    : id_(client_id), password_(masked_password), uploads_(uploads), send_(std::move(send)) {
  // Before the password has passed only small packets are taken: a stranger cannot make
  // the server hold a large buffer.
  gatherer_.set_max_payload(kMaxLoginPayload);
}

ServerSession::~ServerSession() {
  if (uploads_) uploads_->DropClient(id_);
}

bool ServerSession::Receive(const uint8_t* data, size_t n) {
  if (closing_) return false;
  if (!large_packets_ && authenticated_ && admitted()) {
    large_packets_ = true;
    gatherer_.set_max_payload(kMaxPayload);
  }
  if (!gatherer_.Feed(data, n, this)) closing_ = true;
  return !closing_;
}

void ServerSession::Reply(uint8_t sub_type, const uint8_t* data, size_t n) {
  send_(EncodeReply(sub_type, data, n));
}

bool ServerSession::OnPacket(uint8_t type, const uint8_t* payload, size_t n) {
  NetEventQueue& events = Events();
  if (type == kPacketVersionCheck) {
    Reply(kReplyVersion, reinterpret_cast<const uint8_t*>(kVersionText.data()), kVersionText.size());
    events.Post(kEventData, id_, "Version check");
    return true;
  }
  if (type == kPacketPassword) {
    if (n != kPasswordSize || std::memcmp(payload, password_.data(), kPasswordSize) != 0) {
      events.Post(kEventWrongPassword, id_, "Wrong password");
      authenticated_ = false;
      closing_ = true;
      return false;  // nothing after a wrong password is looked at
    }
    authenticated_ = true;
    // Large packets (uploads) only once the program has logged the connection in: a
    // stranger who knows the share password cannot make the server hold megabytes.
    if (!admitted()) gatherer_.set_max_payload(kMaxPendingPayload);
    else {
      large_packets_ = true;
      gatherer_.set_max_payload(kMaxPayload);
    }
    events.Post(kEventPasswordOk, id_, "Password OK");
    send_(EncodePacket(kPacketAccessLevel, reinterpret_cast<const uint8_t*>("lev0"), 4));
    return true;
  }
  // Nothing else is acted on before the password has passed.
  if (!authenticated_) return true;
  switch (type) {
    case kPacketNone:
    case kPacketAccessLevel:  // sent by servers only
      return true;
    case kPacketReply:
      // No request of a server waits for a reply; texts and unknown sub-types are handed
      // to the program.
      if (n >= 1 && payload[0] != kReplyIgnored && payload[0] != kReplyData && payload[0] != kReplyLayout &&
          payload[0] != kReplyValue)
        events.Post(kEventData, id_, payload + 1, n - 1);
      return true;
    case kPacketUserData:
      events.Post(kEventData, id_, payload, n);
      return true;
    case kPacketRead:
      HandleRead(payload, n);
      return true;
    case kPacketLayout:
      HandleLayout(payload, n);
      return true;
    case kPacketType:
      HandleType(payload, n);
      return true;
    case kPacketFileOperation:
      HandleFileOperation(payload, n);
      return true;
    case kPacketQuery:
      HandleQuery(payload, n);
      return true;
    case kPacketSort:
      HandleSort(payload, n);
      return true;
    default:
      events.Post(kEventData, id_, "Unknown Packet");
      return true;
  }
}

// ffnReplyToReq: u32 byte sum of the stored bytes, then the stored bytes.
void ServerSession::HandleRead(const uint8_t* payload, size_t n) {
  const uint32_t id = n >= 4 ? LoadU32(payload) : 0;
  RequestEvent event(kEventReadRequest, id_, Text("R%x", id));
  if (n < 4 || !may_use_store()) return Reply(kReplyData);
  StoreState& st = State();
  // The element is read first when the program can tell from its bytes whether the
  // client may read it: the answer then needs no question of the program's thread.
  ReadCheck quick;
  void* quick_context;
  {
    std::lock_guard<std::mutex> lk(g_rights_m);
    quick = g_read_check;
    quick_context = g_read_check_context;
  }
  size_t len = 0;
  uint32_t changes = 0;
  bool found = false;
  // The element's bytes as read into scratch_, with their byte sum.
  auto serve_read = [&] {
    if (st.log.on()) st.log.Line(Format("ffnReplyToReq read before: ID:%u sz=%u", id, static_cast<uint32_t>(len)));
    std::vector<uint8_t> out;
    out.reserve(4 + len);
    AppendU32(&out, static_cast<uint32_t>(ByteSum(scratch_.data(), len)));
    out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<ptrdiff_t>(len));
    Reply(kReplyData, out.data(), out.size());
  };
  if (quick != nullptr && ServedElement(id) == nullptr) {
    {
      LockScope lock(&event);
      found = lock.taken() && st.file.is_open() && st.file.ReadEl(id, /*silent=*/true, &scratch_, &len);
      changes = st.file.changes();
    }
    if (found && len <= static_cast<size_t>(INT32_MAX)) {
      const size_t have = std::min(len, kReadCheckBytes);
      plain_.resize(have);
      ScrambleCopy(plain_.data(), scratch_.data(), have, 0);
      const int32_t may = quick(static_cast<int32_t>(id_), static_cast<int32_t>(id), plain_.data(),
                                static_cast<int32_t>(have), static_cast<int32_t>(len), changes, quick_context);
      if (may == 0) return Reply(kReplyData);
      if (may == 1) return serve_read();
    }
  }
  // A record the client's user may not see is not there for it.
  if (!ClientMay(id_, 1, {static_cast<int32_t>(id)})[0]) return Reply(kReplyData);
  // The bytes read before the question still are the element's while the file has not
  // changed since: not read again (which would wait for the lock the program's thread may
  // hold right after answering).
  if (found && st.file.is_open() && st.file.changes() == changes) return serve_read();
  DiagLog& log = st.log;
  if (log.on()) log.Line(Format("ffnReplyToReq 1: ID:%u", id));
  std::vector<uint8_t> out;
  if (const auto served = ServedElement(id)) {
    out.reserve(4 + served->size());
    AppendU32(&out, static_cast<uint32_t>(ByteSum(served->data(), served->size())));
    out.insert(out.end(), served->begin(), served->end());
    Reply(kReplyData, out.data(), out.size());
    return;
  }
  {
    LockScope lock(&event);
    if (log.on()) log.Line(Format("ffnReplyToReq 2: ID:%u", id));
    size_t len = 0;
    if (lock.taken() && st.file.is_open() && st.file.ReadEl(id, /*silent=*/true, &scratch_, &len)) {
      const int32_t sum = ByteSum(scratch_.data(), len);
      out.reserve(4 + len);
      AppendU32(&out, static_cast<uint32_t>(sum));
      out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<ptrdiff_t>(len));
      if (log.on()) log.Line(Format("ffnReplyToReq 2:sz=%u CheckSum=%i", static_cast<uint32_t>(len), sum));
    }
  }
  Reply(kReplyData, out.data(), out.size());
  if (log.on()) log.Line(Format("ffnReplyToReq 3: ID:%u", id));
}

void ServerSession::HandleLayout(const uint8_t* payload, size_t n) {
  const uint32_t id = n >= 4 ? LoadU32(payload) : 0;
  RequestEvent event(kEventLayoutRequest, id_, Text("ReqLayEl:%x", id));
  if (n < 4 || !may_use_store()) return Reply(kReplyLayout);
  // Where an element lies and how long it is tell of it: only of one the client may read.
  if (!ClientMay(id_, 1, {static_cast<int32_t>(id)})[0]) return Reply(kReplyLayout);
  StoreState& st = State();
  LayoutSlot s;
  {
    LockScope lock(&event);
    if (!lock.taken() || !st.file.is_open() || id >= st.file.slot_count()) return Reply(kReplyLayout);
    s = st.file.slot(id);
  }
  std::vector<uint8_t> out;
  for (uint32_t v : {s.address, s.size, s.slack, s.next, s.previous}) AppendU32(&out, v);
  Reply(kReplyLayout, out.data(), out.size());
}

void ServerSession::HandleType(const uint8_t* payload, size_t n) {
  const uint32_t id = n >= 4 ? LoadU32(payload) : 0;
  RequestEvent event(kEventTypeRequest, id_, Text("ReqType:%x", id));
  if (n < 4 || !may_use_store() || id > 0x7fffffffu) return Reply(kReplyValue);
  // An element the client may not read has no type for it either: a hidden record
  // answers as a missing id does.
  if (!ClientMay(id_, 1, {static_cast<int32_t>(id)})[0]) return Reply(kReplyValue);
  int32_t type = 0;
  {
    LockScope lock(&event);
    if (!lock.taken() || !State().file.is_open() || !ReadElementType(State(), id, &type))
      return Reply(kReplyValue);
  }
  uint8_t b[4];
  StoreU32(b, static_cast<uint32_t>(type));
  Reply(kReplyValue, b, 4);
}

void ServerSession::HandleFileOperation(const uint8_t* payload, size_t n) {
  if (n < 12) return send_(EncodeValueReply(0)), void();
  const uint32_t op = LoadU32(payload), value = LoadU32(payload + 4), length = LoadU32(payload + 8);
  if (op != kOpNew && op != kOpReplace && op != kOpDelete && op != kOpChunk) return;  // no reply
  if (!may_use_store()) return send_(EncodeValueReply(0)), void();
  switch (op) {
    case kOpNew:
    case kOpReplace: {
      if (op == kOpReplace &&
          (ProtectedElement(value) || !ClientMay(id_, 2, {static_cast<int32_t>(value)})[0]))
        return send_(EncodeValueReply(0)), void();
      if (op == kOpNew && !ClientMay(id_, kNeedNewFile, {0})[0]) return send_(EncodeValueReply(0)), void();
      const int32_t handle = uploads_->Announce(id_, length, op == kOpNew ? 0 : value);
      send_(EncodeValueReply(static_cast<uint32_t>(handle)));
      return;
    }
    case kOpDelete: {
      bool ok = false;
      if (!ProtectedElement(value) && ClientMay(id_, 3, {static_cast<int32_t>(value)})[0]) {
        LockScope lock;
        StoreState& st = State();
        ok = lock.taken() && st.file.is_open() && st.file.DeleteEl(value);
      }
      if (ok) Events().Post(kEventElementDeleted, id_, Format("%i", static_cast<int32_t>(value)));
      send_(EncodeValueReply(ok ? value : 0));
      return;
    }
    default: {  // a chunk: the length word must match the bytes that follow
      const int32_t handle = static_cast<int32_t>(value);
      if (length != n - 12) return send_(EncodeValueReply(0)), void();
      std::vector<uint8_t> file;
      uint32_t target = 0;
      switch (uploads_->Add(id_, handle, payload + 12, length, &file, &target)) {
        case UploadTable::Chunk::kMore:
          send_(EncodeValueReply(value));
          return;
        case UploadTable::Chunk::kRefused:
          send_(EncodeValueReply(0));
          return;
        case UploadTable::Chunk::kComplete:
          break;
      }
      // The element may have changed hands, or the user's level, while the bytes came: asked again.
      if (target != 0 && (ProtectedElement(target) || !ClientMay(id_, 2, {static_cast<int32_t>(target)})[0]))
        return send_(EncodeValueReply(0)), void();
      if (target == 0 && !ClientMay(id_, kNeedNewFile, {0})[0]) return send_(EncodeValueReply(0)), void();
      const uint32_t stored = StoreUpload(target, file);
      send_(EncodeValueReply(stored));
      if (stored != 0)
        Events().Post(target == 0 ? kEventUploadCreated : kEventUploadReplaced, id_,
                      Format("%i", static_cast<int32_t>(stored)));
      return;
    }
  }
}

// The uploaded file becomes a stored-file element: its type word, then the bytes.
uint32_t ServerSession::StoreUpload(uint32_t target, const std::vector<uint8_t>& file) {
  std::vector<uint8_t> el;
  el.reserve(4 + file.size());
  AppendU32(&el, kFileTypeWord);
  el.insert(el.end(), file.begin(), file.end());
  ScrambleElementData(el.data(), el.size());
  LockScope lock;
  StoreState& st = State();
  if (!lock.taken() || !st.file.is_open() || !st.file.CheckLayoutSpace()) return 0;
  if (target == 0) return st.file.CreateEl(el.data(), el.size());
  return st.file.UpdateEl(target, el.data(), el.size()) ? target : 0;
}

// Query payload: u32 a, the sort text (a bytes), u32 n, the query text (n bytes), u32
// distinct field id, 8 zero bytes. Reply: u32 count, the ids, the order positions.
void ServerSession::HandleQuery(const uint8_t* payload, size_t n) {
  if (!may_use_store()) return Reply(kReplyData);
  PayloadReader in(payload, n);
  const std::string_view sort = in.Text();
  const std::string_view query = in.Text();
  const uint32_t distinct = in.U32();
  if (!in.ok()) return Reply(kReplyData);
  QueryOutcome out;
  {
    LockScope lock;
    if (!lock.taken() || !State().file.is_open()) return Reply(kReplyData);
    out = RunStoreQuery(query, static_cast<int32_t>(distinct), sort, kServerQueryCapacity, /*silent=*/true);
  }
  // Records the client's user may not see are left out, and the order closes up.
  const std::vector<uint8_t> allowed = ClientMay(id_, 1, out.ids);
  if (std::find(allowed.begin(), allowed.end(), 0) != allowed.end()) {
    std::vector<int32_t> position(out.ids.size(), -1), ids, order;
    for (size_t k = 0; k < out.ids.size(); ++k)
      if (allowed[k]) {
        position[k] = static_cast<int32_t>(ids.size());
        ids.push_back(out.ids[k]);
      }
    for (size_t k = 0; k < out.ids.size(); ++k) {
      const int32_t at = k < out.order.size() ? out.order[k] : static_cast<int32_t>(k);
      if (at >= 0 && static_cast<size_t>(at) < position.size() && position[static_cast<size_t>(at)] >= 0)
        order.push_back(position[static_cast<size_t>(at)]);
    }
    out.ids = std::move(ids);
    out.order = std::move(order);
  }
  std::vector<uint8_t> reply;
  reply.reserve(4 + 8 * out.ids.size());
  AppendU32(&reply, static_cast<uint32_t>(out.ids.size()));
  for (int32_t id : out.ids) AppendU32(&reply, static_cast<uint32_t>(id));
  for (size_t k = 0; k < out.ids.size(); ++k)
    AppendU32(&reply, static_cast<uint32_t>(k < out.order.size() ? out.order[k] : static_cast<int32_t>(k)));
  Reply(kReplyData, reply.data(), reply.size());
}

// Sort payload: u32 a, the sort text, u32 c, c element ids, 8 zero bytes. Reply: u32 c,
// the order positions; an empty reply when the sort could not be done.
void ServerSession::HandleSort(const uint8_t* payload, size_t n) {
  if (!may_use_store()) return Reply(kReplyData);
  PayloadReader in(payload, n);
  const std::string_view sort = in.Text();
  const uint32_t count = in.U32();
  const uint8_t* idp = in.Bytes(count, 4);
  if (!in.ok()) return Reply(kReplyData);
  std::vector<int32_t> ids(count);
  for (uint32_t i = 0; i < count; ++i) ids[i] = static_cast<int32_t>(LoadU32(idp + 4 * size_t{i}));
  // An order by values the client's user may not see would tell them: not sorted.
  const std::vector<uint8_t> allowed = ClientMay(id_, 1, ids);
  if (std::find(allowed.begin(), allowed.end(), 0) != allowed.end()) return Reply(kReplyData);
  std::vector<int32_t> order;
  int32_t flags = 0;
  {
    LockScope lock;
    if (!lock.taken() || !State().file.is_open()) return Reply(kReplyData);
    order = SortStoreRecords(sort, ids.data(), ids.size(), &flags, /*silent=*/true);
  }
  if ((flags & kSortNotDone) || order.size() != ids.size()) return Reply(kReplyData);
  std::vector<uint8_t> reply;
  reply.reserve(4 + 4 * order.size());
  AppendU32(&reply, count);
  for (int32_t p : order) AppendU32(&reply, static_cast<uint32_t>(p));
  Reply(kReplyData, reply.data(), reply.size());
}

}  // namespace net
}  // namespace vaultrin
