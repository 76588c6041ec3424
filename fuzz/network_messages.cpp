// Fuzz target: messages between copies of the program. Input: byte 0 picks the role of
// this copy (bit 0 clear: serving, with copy 1 logged in as "User 1" and copy 2 not
// logged in; set: connected to a serving copy); bit 1 picks the sending copy (1 or 2).
// The rest is cut at line feeds into at most 16 messages, each dispatched as a received
// user-data event. The rest is also decoded whole as a record text and as packed record
// bytes. Nothing may crash, read outside its input or loop; a serving copy must never
// take more than its caps allow.
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/commands/engine_commands.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/record_operations.h"
#include "app/layout/layout_tables.h"
#include "app/network/net_module.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "fuzz/fuzz_network.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace {

bool OpenDatabase() {
  static bool done = false;
  static bool ok = false;
  if (done) return ok;
  done = true;
  if (!qen::fuzz::OpenNewNetworkDatabase("network_messages", "n.qen")) return false;
  qen::Engine& e = qen::Eng();
  std::string folder = "F";
  const int32_t f = qen::CreateFolder(qen::kTopFolderId, -1, 0, folder);
  for (int i = 0; i < 3 && f > 0; ++i) qen::CreateRecord(f, e.FormTable[1].id, 0, true, true, std::string(), false);
  ok = true;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  platform::dialogs::ScriptedAnswers quiet;
  if (!OpenDatabase()) return 0;
  qen::Engine& e = qen::Eng();
  qen::net::NetModule& net = qen::net::NetModule::Instance();
  const bool client = (data[0] & 1) != 0;
  const int32_t sender = (data[0] & 2) != 0 ? 2 : 1;
  e.NetMode = client ? 2 : 1;
  e.RecordLocks.clear();
  net.ClientTable.clear();
  net.PendingRequestTable.clear();
  for (auto& u : e.Users) u.loggedIn = false;
  if (!client) {
    qen::net::ClientEntry a;
    a.clientId = 1;
    a.userIndex = 1;
    qen::net::ClientEntry b;
    b.clientId = 2;
    net.ClientTable = {a, b};
  }
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t start = 0;
  for (int n = 0; n < 16 && start <= rest.size(); ++n) {
    size_t nl = rest.find('\n', start);
    if (nl == std::string::npos) nl = rest.size();
    net.Dispatch(300, client ? 0 : sender, rest.substr(start, nl - start));
    start = nl + 1;
  }
  if (!client && static_cast<int>(e.RecordLocks.size()) > qen::net::kMaxIdsPerRequest + 16) __builtin_trap();
  qen::DbRecord r;
  qen::TextToRecord(rest, r);
  qen::DataToRecord(data + 1, size - 1, r);
  e.NetMode = 0;
  return 0;
}
