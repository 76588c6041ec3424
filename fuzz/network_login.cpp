// Fuzz target: the login exchange of a serving copy, and what a connecting copy reads of
// one. Input: byte 0 bit 0 hides the user list, bit 1 lets copies log in with the password
// itself, bit 2 also reads the first three lines as a connecting copy reads a serving
// copy's salt reply, challenge field and welcome (the key derivation that follows is
// bounded by the rounds a copy accepts). The rest is cut at line feeds into at most 24 lines; the first byte of a line picks
// the copy (1 to 4), the second what happens: '+' the copy connects (the rest is its
// address text), '-' it leaves, anything else is a message it sends (from the third byte
// on). The users are "Administrator" (logged in here), "User 1" with the password "pw1"
// stored as a hash, and "User 2" with the plain password "Pw2" of an older file.
//
// Nothing may crash; no copy may end up logged in without having sent that user's name
// and password; no user is logged in by two copies; the table stays within its cap.
#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/commands/engine_commands.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/layout/layout_tables.h"
#include "app/network/net_module.h"
#include "app/network/net_wait.h"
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
  if (!qen::fuzz::OpenNewNetworkDatabase("network_login", "l.qen")) return false;
  qen::Engine& e = qen::Eng();
  if (e.Users.size() < 3) return false;
  if (!e.SetUserPassword(1, "pw1")) return false;
  e.Users[2].password = "Pw2";
  ok = true;
  return ok;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  platform::dialogs::ScriptedAnswers quiet;
  if (!OpenDatabase()) return 0;
  qen::Engine& e = qen::Eng();
  qen::net::NetModule& net = qen::net::NetModule::Instance();
  e.NetMode = 1;
  e.RecordLocks.clear();
  net.ClientTable.clear();
  net.PendingRequestTable.clear();
  net.ForgetWrongLogins();
  for (size_t u = 0; u < e.Users.size(); ++u) e.Users[u].loggedIn = u == 0;
  qen::ParSet(e.HeadData.props, "login_hide_list", (data[0] & 1) ? "1" : "0");
  net.AllowClearLogin = (data[0] & 2) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // What each copy sent as name and password.
  std::map<int32_t, std::vector<std::pair<std::string, std::string>>> sent;
  size_t start = 0;
  for (int n = 0; n < 24 && start < rest.size(); ++n) {
    size_t nl = rest.find('\n', start);
    if (nl == std::string::npos) nl = rest.size();
    const std::string line = rest.substr(start, nl - start);
    start = nl + 1;
    if (line.size() < 2) continue;
    const int32_t copy = 1 + (static_cast<unsigned char>(line[0]) & 3);
    if (line[1] == '+') {
      net.Dispatch(101, copy, line.substr(2));
    } else if (line[1] == '-') {
      net.Dispatch(102, copy, "?");
    } else {
      const std::string message = line.substr(2);
      if (message.rfind("CINF", 0) == 0) {
        const std::vector<std::string> f = qen::net::SplitFields(message.substr(4));
        sent[copy].push_back({f.size() > 1 ? f[1] : std::string(), f.size() > 2 ? f[2] : std::string()});
      }
      net.Dispatch(300, copy, message);
    }
  }
  // Password checks on the worker end here (waits of the login guard are not awaited).
  qen::net::WaitUntil([&] {
    for (const auto& c : net.ClientTable)
      if (c.loginBusy) return false;
    return true;
  }, 0.2);
  static const char* const kPasswords[] = {"", "pw1", "pw2"};
  std::vector<int> holders(e.Users.size(), 0);
  if (static_cast<int>(net.ClientTable.size()) > qen::net::kMaxClients) __builtin_trap();
  for (const auto& c : net.ClientTable) {
    if (c.userIndex < 0) continue;
    if (c.userIndex < 1 || c.userIndex > 2) __builtin_trap();  // the serving user is taken
    if (++holders[static_cast<size_t>(c.userIndex)] > 1) __builtin_trap();
    bool proved = false;
    for (const auto& [name, password] : sent[c.clientId])
      proved = proved || (Lower(name) == Lower(e.Users[static_cast<size_t>(c.userIndex)].name) &&
                          Lower(password) == kPasswords[c.userIndex]);
    if (!proved) __builtin_trap();
  }
  if (data[0] & 4) {
    std::vector<std::string> lines;
    for (size_t at = 0; at <= rest.size() && lines.size() < 3;) {
      const size_t nl = std::min(rest.find('\n', at), rest.size());
      lines.push_back(rest.substr(at, nl - at));
      at = nl + 1;
    }
    lines.resize(3);
    std::string expected, why;
    const std::string answer = qen::net::NetModule::LoginAnswer("User 1", "pw1", lines[0], lines[1], &expected, &why);
    if (answer.empty() == why.empty()) __builtin_trap();  // an answer, or the reason for none
    // No proof of nothing: a welcome fits only the proof this copy expects.
    if (qen::net::NetModule::ServerProofFits(qen::net::SplitFields(lines[2]), std::string())) __builtin_trap();
    (void)qen::net::NetModule::ServerProofFits(qen::net::SplitFields(lines[2]), expected);
  }
  e.NetMode = 0;
  return 0;
}
