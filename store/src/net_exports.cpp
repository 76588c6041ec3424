// Exports of the network share: sharing, connecting, user data, access levels, file
// operations, the event queue and the address list.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "net_events.h"
#include "net_socket.h"
#include "scramble.h"
#include "share_client.h"
#include "share_server.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin::net_exports_detail {

std::mutex g_settings_m;
// Guarded by g_settings_m and read only when ffnShare starts a share, so a change does not touch
// one that is running.
std::string g_bind_address;

// Must pass before the port is narrowed to uint16_t, where 65536 would turn into 0. Port 0 itself
// is accepted.
bool PortOk(const int32_t* port) { return port != nullptr && *port >= 0 && *port <= 0xffff; }

void SetResult(int32_t* result, int32_t v) {
  if (result) *result = v;
}

}  // namespace vaultrin::net_exports_detail

using namespace vaultrin;
using namespace vaultrin::net;
using namespace vaultrin::net_exports_detail;

extern "C" {

VAULTRIN_EXPORT void ffnSetCallBack(ffnEventCallback cb, void* context) { Events().SetCallback(cb, context); }

VAULTRIN_EXPORT void ffnSetRightsCheck(ffnRightsCallback check, void* context) { SetRightsCheck(check, context); }

VAULTRIN_EXPORT void ffnSetReadCheck(ffnReadCheckCallback check, void* context) { SetReadCheck(check, context); }

VAULTRIN_EXPORT void ffnSetServedElement(const int32_t* id, const void* bytes, const int32_t* length) {
  if (id == nullptr || length == nullptr) return;
  // A negative length or null bytes passes a null element for this id. Length 0 with a non-null
  // pointer is different: it serves an empty element.
  if (*length < 0 || bytes == nullptr) return SetServedElement(static_cast<uint32_t>(*id), nullptr);
  const auto* b = static_cast<const uint8_t*>(bytes);
  // Served as elements are stored and sent: scrambled.
  auto served = std::make_shared<std::vector<uint8_t>>(b, b + *length);
  // Only the copy is scrambled; the caller's buffer stays as it was.
  ScrambleElementData(served->data(), served->size());
  SetServedElement(static_cast<uint32_t>(*id), std::move(served));
}

// Takes the event out of the queue, so a second call with the same serial reports it missing, even
// if the first passed no data buffer. There is no capacity parameter: data must have room for the
// length the callback announced.
VAULTRIN_EXPORT void ffnGetCallBackParams(const int32_t* serial, int32_t* code, int32_t* client, void* data,
                                          int32_t* length, int32_t* missing) {
  StoreNetEvent e;
  if (serial == nullptr || *serial < 0 || !Events().Take(static_cast<uint32_t>(*serial), &e)) {
    // Only the missing flag is written here; code, client, length and data keep the caller's
    // values.
    if (missing) *missing = 1;
    return;
  }
  if (code) *code = static_cast<int32_t>(e.code);
  if (client) *client = static_cast<int32_t>(e.client);
  if (length) *length = static_cast<int32_t>(e.data.size());
  if (data && !e.data.empty()) std::memcpy(data, e.data.data(), e.data.size());
  if (missing) *missing = 0;
}

VAULTRIN_EXPORT void ffnSetShareAddress(const char* address) {
  std::lock_guard<std::mutex> lk(g_settings_m);
  g_bind_address = address ? address : "";
}

VAULTRIN_EXPORT void ffnShare(const char* password, const int32_t* /*passwordLength*/, const int32_t* port,
                              int32_t* result) {
  // Failure is reported first and replaced by 0 only after Start succeeds, so every early return
  // already carries the right result. The reason goes into last_error.
  SetResult(result, 1);
  StoreState& st = State();
  if (!PortOk(port)) {
    st.last_error = "The port must lie between 0 and 65535.";
    return;
  }
  std::string bind;
  {
    std::lock_guard<std::mutex> lk(g_settings_m);
    // Copied so that the settings lock is not held while the server starts.
    bind = g_bind_address;
  }
  std::string error;
  if (!Server().Start(password ? password : "", static_cast<uint16_t>(*port), bind, &error)) {
    st.last_error = error;
    return;
  }
  SetResult(result, 0);
}

VAULTRIN_EXPORT void ffnDisShare(int32_t* result) { SetResult(result, Server().RequestStop() ? 0 : 1); }

VAULTRIN_EXPORT int32_t ffnGetSharePort(int32_t* port) {
  const uint16_t p = Server().port_value();
  // The port is written whether or not a share is running; the return value tells which is the
  // case.
  if (port) *port = p;
  return Server().sharing() ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffnGetMode(void) {
  // Bit 0 stands for a connected client and bit 1 for a running share, so a program doing both
  // gets 3.
  return (Client().connected() ? 1 : 0) | (Server().sharing() ? 2 : 0);
}

VAULTRIN_EXPORT void ffnToClient(const int32_t* client, const void* bytes, const int32_t* length, int32_t* result) {
  SetResult(result, 1);
  // A null pointer is accepted only with length 0, which sends an empty packet. Client numbers
  // start at 1, and checking the sign first keeps the casts below from turning a negative value
  // into a huge one.
  if (client == nullptr || *client <= 0 || length == nullptr || *length < 0 || (*length > 0 && bytes == nullptr))
    return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // EncodePacket copies the bytes into a new packet, so the caller may reuse its buffer once this
  // returns.
  if (Server().SendTo(static_cast<uint32_t>(*client), EncodePacket(kPacketUserData, p, static_cast<size_t>(*length))))
    SetResult(result, 0);
}

VAULTRIN_EXPORT void ffnSetAccessLevel(const int32_t* client, const int32_t* level, int32_t* result) {
  SetResult(result, 1);
  if (client == nullptr || level == nullptr || *client <= 0) return;
  // The level is passed on unchecked here; only the server's answer decides between 0 and 1.
  if (Server().SetAccessLevel(static_cast<uint32_t>(*client), *level)) SetResult(result, 0);
}

VAULTRIN_EXPORT void ffnDropClient(const int32_t* client, int32_t* result) {
  SetResult(result, 1);
  if (client == nullptr || *client <= 0) return;
  if (Server().Drop(static_cast<uint32_t>(*client))) SetResult(result, 0);
}

VAULTRIN_EXPORT void ffnConnect(const char* host, const int32_t* /*hostLength*/, const char* password,
                                const int32_t* /*passwordLength*/, const int32_t* port, int32_t* result) {
  SetResult(result, 1);
  StoreState& st = State();
  if (!PortOk(port)) {
    st.last_error = "The port must lie between 0 and 65535.";
    return;
  }
  std::string error;
  // Null strings become empty ones before the call, and the port is already known to fit 16 bits.
  if (!Client().Connect(host ? host : "", password ? password : "", static_cast<uint16_t>(*port), &error)) {
    st.last_error = error;
    return;
  }
  SetResult(result, 0);
}

VAULTRIN_EXPORT void ffnShutdown(void) {
  // Each side is asked to stop before it is joined; a Join placed first could wait for work that
  // nobody has told to end.
  Server().RequestStop();
  Server().Join();
  Client().Disconnect();
  Client().Join();
}

VAULTRIN_EXPORT void ffnDisConnect(int32_t* result) { SetResult(result, Client().Disconnect() ? 0 : 1); }

VAULTRIN_EXPORT void ffnToServer(const void* bytes, const int32_t* length, int32_t* result) {
  SetResult(result, 1);
  if (length == nullptr || *length < 0 || (*length > 0 && bytes == nullptr)) return;
  if (Client().SendUserData(static_cast<const uint8_t*>(bytes), static_cast<size_t>(*length))) SetResult(result, 0);
}

VAULTRIN_EXPORT void ffnFileOperation(const int32_t* operation, const char* path, const int32_t* id,
                                      int32_t* result) {
  // An unknown operation returns without writing result, so the caller should set it beforehand.
  // For 1, 2 and 3 it receives whatever FileOperation returns, not just 0 or 1.
  if (operation == nullptr || (*operation != 1 && *operation != 2 && *operation != 3)) return;
  SetResult(result, Client().FileOperation(*operation, path ? path : "", id ? *id : 0));
}

// Copies at most capacity bytes, adds no terminator and returns the full length. With a list of 20
// characters and capacity 16, 16 bytes are copied and 20 is returned, which tells the caller that
// the text was cut.
VAULTRIN_EXPORT int32_t ffGetComputerIPs(char* text, const int32_t* capacity) {
  const std::string list = LocalAddressList();
  if (text != nullptr && capacity != nullptr && *capacity > 0)
    std::memcpy(text, list.data(), std::min(list.size(), static_cast<size_t>(*capacity)));
  return static_cast<int32_t>(list.size());
}

// Unlike ffGetComputerIPs, this terminates the text. The returned length leaves out the
// terminator, so a reason of 20 characters needs a capacity of 21; a call with null text just asks
// for the length.
VAULTRIN_EXPORT int32_t ffnGetReadFailure(char* text, const int32_t* capacity) {
  const std::string why = LastReadTransferFailure();
  if (text == nullptr || capacity == nullptr || *capacity <= 0) return static_cast<int32_t>(why.size());
  // One byte is kept back for the terminator; capacity 1 therefore yields an empty string.
  const size_t n = std::min(why.size(), static_cast<size_t>(*capacity - 1));
  std::memcpy(text, why.data(), n);
  text[n] = '\0';
  return static_cast<int32_t>(why.size());
}

}  // extern "C"
