// The server's handling of one client's packets, without sockets: login, what each
// access level allows, uploads and their limits, and the elements no client may change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_events.h"
#include "net_packet.h"
#include "scramble.h"
#include "share_session.h"
#include "store_state.h"
#include "store_fixture.h"

namespace net_session_test {

using namespace vaultrin::net;

// The payload leaves out the five header bytes, so payload[0] of a reply is its kind byte.
struct Packet {
  uint8_t type;
  std::vector<uint8_t> payload;
};

// The packets a session sends, cut back into packets.
class Wire : public PacketGatherer::Sink {
 public:
  // Returning true keeps the gatherer going, so one send holding several packets is recorded in
  // full.
  bool OnPacket(uint8_t type, const uint8_t* payload, size_t n) override {
    packets.push_back({type, std::vector<uint8_t>(payload, payload + n)});
    return true;
  }
  // The function keeps a pointer to this Wire, which must therefore outlive the session and stay
  // where it is. Replies pass through a real gatherer, so a reply with a wrong length word would
  // not show up as the packet a test expects.
  ServerSession::SendFn Fn() {
    return [this](const std::vector<uint8_t>& b) { return gatherer.Feed(b.data(), b.size(), this); };
  }
  // The u32 of the last value reply; -1 when the last packet is not one.
  int64_t LastValue() const {
    // A value reply is the kind byte plus a little-endian u32, five bytes. Only type and length
    // are tested, so a query's "none found" answer would also read as 0. The result is 64 bits
    // wide to keep -1 apart from every u32: handle -100 comes back as 4294967196, which is why
    // callers cast it to int32_t.
    if (packets.empty() || packets.back().type != kPacketReply || packets.back().payload.size() != 5) return -1;
    return vaultrin::LoadU32(packets.back().payload.data() + 1);
  }
  PacketGatherer gatherer;
  std::vector<Packet> packets;
};

// File operations start with such words: 1 opens an upload for a new element, 2 one that replaces
// an element, 3 deletes, 10 carries a chunk. For 1 to 3 the element id and the size follow, unused
// ones as 0.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) AppendU32(&out, w);
  return out;
}

// Chunk(-100, {1, 2}) is 14 bytes: the words 10, 0xffffff9c and 2, then the two data bytes. The
// length word has to match what follows it, so a mismatch must be built by hand with Words.
std::vector<uint8_t> Chunk(int32_t handle, const std::vector<uint8_t>& bytes) {
  auto p = Words({10, static_cast<uint32_t>(handle), static_cast<uint32_t>(bytes.size())});
  p.insert(p.end(), bytes.begin(), bytes.end());
  return p;
}

// Taking also empties the shared queue, which is how the fixture drops events a test should not
// see.
std::vector<StoreNetEvent> TakeEvents() { return Events().TakeAll(); }

// The text must match in full, but order, client and further events are ignored; a test that cares
// about those checks them itself.
bool HasEvent(const std::vector<StoreNetEvent>& events, uint32_t code, const std::string& text) {
  for (const auto& e : events)
    if (e.code == code && std::string(e.data.begin(), e.data.end()) == text) return true;
  return false;
}

class NetSessionTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The queue outlives a single test, so leftovers are dropped before the session exists.
    TakeEvents();
    session_ = std::make_unique<ServerSession>(7, MaskPassword("secret"), &uploads_, wire_.Fn());
  }
  void TearDown() override {
    // The session ends first, while the upload table and the store it works on are still there.
    session_.reset();
    TakeEvents();
    StoreFixture::TearDown();
  }
  // The result tells whether the connection goes on, not whether the request was granted: a
  // refused request is answered and still gives true.
  bool Send(uint8_t type, const std::vector<uint8_t>& payload) {
    const auto bytes = EncodePacket(type, payload);
    return session_->Receive(bytes.data(), bytes.size());
  }
  // The level is set after the password has passed, because a fresh login stands at level 0. The
  // login's own reply and event are dropped, so a test counts from zero. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void Login(int32_t level) {
    const auto pw = MaskPassword("secret");
    ASSERT_TRUE(Send(kPacketPassword, std::vector<uint8_t>(pw.begin(), pw.end())));
    ASSERT_TRUE(session_->authenticated());
    session_->access_level = level;
    wire_.packets.clear();
    TakeEvents();
  }
  // Elements 1 to 3 exist in a database and are never changed for a client.
  void PutHeadElements() {
    // The next id is read again after each Put. In an empty store this makes 1, 2 and 3, and
    // whatever a test stores afterwards gets an id a client may delete or replace.
    for (uint32_t id = storetest::NextId(); id <= 3; id = storetest::NextId()) ASSERT_EQ(storetest::Put({1}), id);
  }

  // Order matters: the session holds pointers to the table and the wire, and members are destroyed
  // in reverse order.
  UploadTable uploads_;
  Wire wire_;
  std::unique_ptr<ServerSession> session_;
};

TEST_F(NetSessionTest, RightPasswordIsAnsweredWithLevelZeroAndEvent) {
  const auto pw = MaskPassword("secret");
  ASSERT_TRUE(Send(kPacketPassword, std::vector<uint8_t>(pw.begin(), pw.end())));
  ASSERT_EQ(wire_.packets.size(), 1u);
  EXPECT_EQ(wire_.packets[0].type, kPacketAccessLevel);
  // The level travels as text, four bytes with no terminating zero.
  EXPECT_EQ(wire_.packets[0].payload, (std::vector<uint8_t>{'l', 'e', 'v', '0'}));
  EXPECT_EQ(session_->access_level.load(), 0);  // the program grants levels
  EXPECT_TRUE(HasEvent(TakeEvents(), kEventPasswordOk, "Password OK"));
}

// Before the password has passed, nothing but the version check and the password is acted
// on; a wrong password ends the connection and the bytes after it are not looked at.
TEST_F(NetSessionTest, NothingIsActedOnBeforeTheRightPassword) {
  const uint32_t id = storetest::Put({1, 2, 3, 4, 5, 6});
  const auto before = TakeEvents();
  // The id is that of an existing element, so the silence comes from the missing login and not
  // from a bad request. Ignored packets do not end the connection.
  for (uint8_t type : {kPacketRead, kPacketLayout, kPacketType, kPacketUserData, kPacketQuery, kPacketSort})
    EXPECT_TRUE(Send(type, Words({id})));
  EXPECT_TRUE(Send(kPacketFileOperation, Words({3, id, 0})));
  EXPECT_TRUE(Send(99, {}));
  // Not even the one-byte empty answer is sent, which a logged-in client at level 0 would get.
  EXPECT_TRUE(wire_.packets.empty());
  EXPECT_TRUE(TakeEvents().empty());

  // The version check is answered before any login, with the 14 bytes 01 09 00 00 00 03
  // "Ver:00.4".
  EXPECT_TRUE(Send(kPacketVersionCheck, {'?'}));
  ASSERT_EQ(wire_.packets.size(), 1u);
  const auto& v = wire_.packets[0];
  // The length 9 is the kind byte plus the eight characters of the version text.
  EXPECT_EQ(EncodePacket(v.type, v.payload),
            (std::vector<uint8_t>{0x01, 0x09, 0x00, 0x00, 0x00, 0x03, 'V', 'e', 'r', ':', '0', '0', '.', '4'}));

  // Wrong password, then a delete in the same receive.
  const auto wrong = MaskPassword("guess");
  auto stream = EncodePacket(kPacketPassword, std::vector<uint8_t>(wrong.begin(), wrong.end()));
  const auto del = EncodePacket(kPacketFileOperation, Words({3, id, 0}));
  stream.insert(stream.end(), del.begin(), del.end());
  EXPECT_FALSE(session_->Receive(stream.data(), stream.size()));
  EXPECT_TRUE(HasEvent(TakeEvents(), kEventWrongPassword, "Wrong password"));
  EXPECT_FALSE(session_->Receive(del.data(), del.size()));  // stays closed
  // The version reply is still the only packet: a wrong password is reported as an event and gets
  // no answer.
  EXPECT_EQ(wire_.packets.size(), 1u);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(storetest::Get(id, &bytes));
}

TEST_F(NetSessionTest, ShortOrLongPasswordPacketsAreWrong) {
  // The mask is 16 bytes, and "secret" fills six of them; the rest are zero. One zero more or one
  // fewer leaves every meaningful byte right, so only a check of the exact length refuses these
  // packets.
  const auto pw = MaskPassword("secret");
  std::vector<uint8_t> longer(pw.begin(), pw.end());
  longer.push_back(0);
  EXPECT_FALSE(Send(kPacketPassword, longer));
  // The first session is closed for good by the wrong password, so the second case needs a new
  // one.
  session_ = std::make_unique<ServerSession>(8, MaskPassword("secret"), &uploads_, wire_.Fn());
  EXPECT_FALSE(Send(kPacketPassword, std::vector<uint8_t>(pw.begin(), pw.begin() + 15)));
}

// Each request at level 0 and at level 1: level 0 gets empty answers and changes nothing.
TEST_F(NetSessionTest, AccessLevelGatesEveryRequest) {
  const std::vector<uint8_t> body = {0x01, 0x00, 0x00, 0x50, 9, 8, 7};  // a stored-file type word
  // Without these the element under test would get an id from 1 to 3, and the delete at level 1
  // would be refused.
  PutHeadElements();
  for (int32_t level : {0, 1}) {
    SCOPED_TRACE(level);
    session_ = std::make_unique<ServerSession>(7, MaskPassword("secret"), &uploads_, wire_.Fn());
    Login(level);
    // Stored anew in each round, since the round at level 1 deletes it.
    const uint32_t id = storetest::Put(body);
    const size_t full = level ? 1u : 0u;

    ASSERT_TRUE(Send(kPacketRead, Words({id})));
    ASSERT_EQ(wire_.packets.size(), 1u);
    // This refers into wire_.packets and holds only until the next reply is appended.
    const auto& read = wire_.packets.back().payload;
    EXPECT_EQ(read[0], kReplyData);
    EXPECT_EQ(read.size() > 1, full == 1);
    if (level) {
      // Byte 0 is the kind, bytes 1 to 4 the sum, and the data starts at 5: the seven-byte body
      // makes a payload of 12.
      std::vector<uint8_t> stored(read.begin() + 5, read.end());
      EXPECT_EQ(stored.size(), body.size());
      // The sum covers the scrambled bytes as sent, so it has to be compared before the next line
      // turns them back in place.
      EXPECT_EQ(static_cast<uint32_t>(vaultrin::ByteSum(stored.data(), stored.size())), vaultrin::LoadU32(&read[1]));
      vaultrin::ScrambleElementData(stored.data(), stored.size());
      EXPECT_EQ(stored, body);
    }

    ASSERT_TRUE(Send(kPacketLayout, Words({id})));
    const auto& layout = wire_.packets.back().payload;
    EXPECT_EQ(layout[0], kReplyLayout);
    // 21 is the kind byte plus five words, of which address and size come first.
    EXPECT_EQ(layout.size(), level ? 21u : 1u);
    if (level) {
      const auto slot = storetest::Slot(id);
      EXPECT_EQ(vaultrin::LoadU32(&layout[1]), slot.address);
      EXPECT_EQ(vaultrin::LoadU32(&layout[5]), slot.size);
    }

    ASSERT_TRUE(Send(kPacketType, Words({id})));
    EXPECT_EQ(wire_.packets.back().payload.size(), level ? 5u : 1u);
    if (level) {
      EXPECT_EQ(wire_.LastValue(), 0x50000001);
    }

    ASSERT_TRUE(Send(kPacketFileOperation, Words({1, 0, 10})));
    // LastValue is unsigned, so -100 is compared as its 32-bit pattern.
    EXPECT_EQ(wire_.LastValue(), level ? 0xffffff9c : 0);  // handle -100, or refused
    // Gives back the place the level 1 round has just opened.
    uploads_.DropClient(7);

    ASSERT_TRUE(Send(kPacketFileOperation, Words({3, id, 0})));
    EXPECT_EQ(wire_.LastValue(), level ? id : 0);
    std::vector<uint8_t> bytes;
    // The reply alone would not prove the delete; the element must be gone at level 1 and still
    // readable at level 0.
    EXPECT_EQ(storetest::Get(id, &bytes), level == 0);

    for (uint8_t type : {kPacketQuery, kPacketSort}) {
      ASSERT_TRUE(Send(type, Words({0, 0, 0, 0, 0})));
      // A refusal is one byte and a search without hits is five, so a client can tell the two
      // apart.
      const std::vector<uint8_t> refused = {kReplyData}, none_found = {kReplyData, 0, 0, 0, 0};
      EXPECT_EQ(wire_.packets.back().payload, level ? none_found : refused);
    }
  }
}

TEST_F(NetSessionTest, UploadInChunksBecomesAStoredFileElement) {
  PutHeadElements();
  Login(1);
  std::vector<uint8_t> file = storetest::Bytes(25000, 3);
  ASSERT_TRUE(Send(kPacketFileOperation, Words({1, 0, 25000})));
  // Handles are negative, which keeps them apart from element ids and from 0, the refusal.
  const int32_t handle = static_cast<int32_t>(wire_.LastValue());
  EXPECT_LE(handle, -100);
  for (size_t at : {size_t{0}, size_t{10000}}) {
    ASSERT_TRUE(Send(kPacketFileOperation,
                     Chunk(handle, std::vector<uint8_t>(file.begin() + at, file.begin() + at + 10000))));
    // A chunk that leaves the upload unfinished is answered with the handle; the one that
    // completes 10000 + 10000 + 5000 bytes is answered with the element's id.
    EXPECT_EQ(static_cast<int32_t>(wire_.LastValue()), handle);
  }
  ASSERT_TRUE(Send(kPacketFileOperation, Chunk(handle, std::vector<uint8_t>(file.begin() + 20000, file.end()))));
  const uint32_t id = static_cast<uint32_t>(wire_.LastValue());
  ASSERT_GT(id, 0u);
  EXPECT_TRUE(HasEvent(TakeEvents(), kEventUploadCreated, std::to_string(id)));
  std::vector<uint8_t> el;
  ASSERT_TRUE(storetest::Get(id, &el));
  // The server puts the four-byte type word in front; the announced size counts the file's bytes
  // only.
  ASSERT_EQ(el.size(), 25004u);
  EXPECT_EQ(vaultrin::LoadU32(el.data()), 0x50000001u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), el.begin() + 4));
  EXPECT_EQ(uploads_.open(), 0);

  // Replacing it, in one chunk.
  const std::vector<uint8_t> small = {5, 6, 7};
  // Operation 2 names the element to replace. It keeps its id, and its old 25004 bytes shrink to
  // 7.
  ASSERT_TRUE(Send(kPacketFileOperation, Words({2, id, 3})));
  ASSERT_TRUE(Send(kPacketFileOperation, Chunk(static_cast<int32_t>(wire_.LastValue()), small)));
  EXPECT_EQ(wire_.LastValue(), id);
  EXPECT_TRUE(HasEvent(TakeEvents(), kEventUploadReplaced, std::to_string(id)));
  ASSERT_TRUE(storetest::Get(id, &el));
  EXPECT_EQ(el, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x50, 5, 6, 7}));
}

// Requests that must be refused with 0 and change nothing.
TEST_F(NetSessionTest, RefusedFileOperations) {
  Login(1);
  ASSERT_EQ(storetest::Put({1}), 1u);
  ASSERT_EQ(storetest::Put({2}), 2u);
  ASSERT_EQ(storetest::Put({3}), 3u);
  // An element a client may delete, so the "short file operation" case can fail only for its
  // missing third word.
  const uint32_t other = storetest::Put({4});
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"delete head element", Words({3, 1, 0})},
      {"delete forms element", Words({3, 2, 0})},
      {"delete element 3", Words({3, 3, 0})},
      {"delete element 0", Words({3, 0, 0})},
      {"replace element 2", Words({2, 2, 10})},
      {"delete missing element", Words({3, 999, 0})},
      {"upload of size 0", Words({1, 0, 0})},
      {"upload above 64 MB", Words({1, 0, kMaxUploadSize + 1})},
      {"chunk of no upload", Chunk(-100, {1, 2})},
      {"chunk with a bad handle", Chunk(5, {1, 2})},
      {"chunk length word not matching", Words({10, 0xffffff9c, 100, 1, 2})},
      {"short file operation", Words({3, other})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a request left unanswered reads as -1 and cannot pass on the 0 of the case
    // before.
    wire_.packets.clear();
    ASSERT_TRUE(Send(kPacketFileOperation, c.payload));
    EXPECT_EQ(wire_.LastValue(), 0);
  }
  for (uint32_t id : {1u, 2u, 3u, other}) {
    std::vector<uint8_t> el;
    EXPECT_TRUE(storetest::Get(id, &el)) << id;
  }
  EXPECT_EQ(uploads_.open(), 0);
  // An unknown operation gets no reply.
  wire_.packets.clear();
  ASSERT_TRUE(Send(kPacketFileOperation, Words({4, other, 0})));
  EXPECT_TRUE(wire_.packets.empty());
}

TEST_F(NetSessionTest, ChunkBeyondTheAnnouncedSizeChangesNothing) {
  Login(1);
  ASSERT_TRUE(Send(kPacketFileOperation, Words({1, 0, 4})));
  const int32_t handle = static_cast<int32_t>(wire_.LastValue());
  // Five bytes against four announced: the chunk is refused whole. Had any of it been kept, the
  // two chunks of two bytes below would not add up to exactly 4.
  ASSERT_TRUE(Send(kPacketFileOperation, Chunk(handle, {1, 2, 3, 4, 5})));
  EXPECT_EQ(wire_.LastValue(), 0);
  ASSERT_TRUE(Send(kPacketFileOperation, Chunk(handle, {1, 2})));
  EXPECT_EQ(static_cast<int32_t>(wire_.LastValue()), handle);  // the upload is still open
  // Read before the last chunk, because completing the upload uses up this id.
  const uint32_t next = storetest::NextId();
  ASSERT_TRUE(Send(kPacketFileOperation, Chunk(handle, {3, 4})));
  EXPECT_EQ(wire_.LastValue(), next);
}

// A client holds at most a few upload places; another client cannot add to them; they
// are given back when the client leaves.
TEST_F(NetSessionTest, UploadPlacesAreBoundedPerClientAndFreedWhenItLeaves) {
  Login(1);
  std::vector<int32_t> handles;
  for (int i = 0; i < UploadTable::kPlacesPerClient; ++i) {
    ASSERT_TRUE(Send(kPacketFileOperation, Words({1, 0, 100})));
    handles.push_back(static_cast<int32_t>(wire_.LastValue()));
    EXPECT_LE(handles.back(), -100);
  }
  // One more than the limit is answered with 0 and leaves the count of open places as it was.
  ASSERT_TRUE(Send(kPacketFileOperation, Words({1, 0, 100})));
  EXPECT_EQ(wire_.LastValue(), 0);
  EXPECT_EQ(uploads_.open(), UploadTable::kPlacesPerClient);

  Wire other_wire;
  ServerSession other(8, MaskPassword("secret"), &uploads_, other_wire.Fn());
  const auto pw = MaskPassword("secret");
  auto login = EncodePacket(kPacketPassword, std::vector<uint8_t>(pw.begin(), pw.end()));
  ASSERT_TRUE(other.Receive(login.data(), login.size()));
  other.access_level = 1;
  // The chunk has the full announced size, so it would complete the first client's upload if the
  // handle alone were enough.
  const auto steal = EncodePacket(kPacketFileOperation, Chunk(handles[0], std::vector<uint8_t>(100, 1)));
  ASSERT_TRUE(other.Receive(steal.data(), steal.size()));
  EXPECT_EQ(other_wire.LastValue(), 0);

  session_.reset();  // the client leaves
  // Ending the session gives back its unfinished uploads, so no separate call is needed.
  EXPECT_EQ(uploads_.open(), 0);
}

TEST_F(NetSessionTest, UserDataVersionCheckAndUnknownPacketsBecomeEvents) {
  Login(0);
  ASSERT_TRUE(Send(kPacketUserData, {'h', 'i'}));
  ASSERT_TRUE(Send(kPacketVersionCheck, {'x'}));
  ASSERT_TRUE(Send(42, {1}));
  // The kind byte is cut off: the event's text is "ok", without the 9.
  ASSERT_TRUE(Send(kPacketReply, {9, 'o', 'k'}));
  ASSERT_TRUE(Send(kPacketReply, {kReplyData, 1, 2}));  // no request of a server waits for one
  const auto events = TakeEvents();
  EXPECT_TRUE(HasEvent(events, kEventData, "hi"));
  EXPECT_TRUE(HasEvent(events, kEventData, "Version check"));
  EXPECT_TRUE(HasEvent(events, kEventData, "Unknown Packet"));
  EXPECT_TRUE(HasEvent(events, kEventData, "ok"));
  // Five packets make four events, as the data reply leaves none.
  EXPECT_EQ(events.size(), 4u);
  for (const auto& e : events) EXPECT_EQ(e.client, 7u);
}

TEST_F(NetSessionTest, RequestEventsNameTheElementInHex) {
  Login(1);
  // The store is empty here: a request is reported even when its element does not exist. The ids
  // appear in lower-case hex without prefix or padding.
  ASSERT_TRUE(Send(kPacketRead, Words({0x1f})));
  ASSERT_TRUE(Send(kPacketLayout, Words({0x2aa})));  // beyond the layout table
  ASSERT_TRUE(Send(kPacketType, Words({0xff})));
  const auto events = TakeEvents();
  EXPECT_TRUE(HasEvent(events, kEventReadRequest, "R1f"));
  EXPECT_TRUE(HasEvent(events, kEventLayoutRequest, "ReqLayEl:2aa"));
  EXPECT_TRUE(HasEvent(events, kEventTypeRequest, "ReqType:ff"));
  // Unknown elements: empty answers, no box.
  EXPECT_EQ(wire_.packets.size(), 3u);
  // A missing element gets the same one-byte answer as a read refused for its level.
  for (const auto& p : wire_.packets) EXPECT_EQ(p.payload.size(), 1u);
  EXPECT_TRUE(msgs_->boxes.empty());
}

}  // namespace net_session_test
