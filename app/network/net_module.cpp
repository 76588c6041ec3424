#include "network/net_module.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QMetaObject>
#include <QSettings>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/id_lists.h"
#include "core/language_texts.h"
#include "core/messages.h"
#include "core/property_string.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "engine/password_hash.h"
#include "platform/codepage/codepage.h"
#include "engine/queries.h"
#include "engine/record_operations.h"
#include "network/net_rights.h"
#include "network/net_wait.h"
#include "store/include/vaultrin.h"

namespace qen::net {

namespace net_module_detail {

void StoreEventCallback(int32_t serial, int32_t length, void* context) {
  // The store's network thread: hand the two numbers over and return at once.
  auto* module = static_cast<NetModule*>(context);
  QMetaObject::invokeMethod(
      module, [module, serial, length] { module->netOnCallback(serial, length); }, Qt::QueuedConnection);
}

std::string Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(); }

bool IsWholeNumber(const std::string& s) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace net_module_detail

using namespace net_module_detail;

std::vector<std::string> SplitFields(const std::string& payload) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t p = payload.find(kSep, start);
    out.push_back(payload.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

int32_t FieldNumber(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  int64_t v = 0;
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    v = v * 10 + (field[i] - '0');
    if (v > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

NetModule& NetModule::Instance() {
  static NetModule* module = new NetModule();
  return *module;
}

NetModule::NetModule() {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
  // Login passwords are checked here, two at a time at most, so that guesses neither
  // stall the window thread nor take every core.
  hashPool_ = new QThreadPool(this);
  hashPool_->setMaxThreadCount(2);
}

int16_t NetModule::Mode() const { return Eng().NetMode; }

// ---- Roles, client table, waits

int32_t NetModule::netAddPendingRequest(int32_t kind, const std::string& code, int32_t client, double timeoutMs) {
  // A wait that nobody collects any more must not make the table grow without end.
  if (static_cast<int>(PendingRequestTable.size()) >= kMaxPendingRequests)
    PendingRequestTable.erase(PendingRequestTable.begin());
  PendingRequest r;
  r.id = requestCounter_++;
  r.kind = kind;
  r.code = code;
  r.client = client;
  r.timeoutMs = timeoutMs;
  PendingRequestTable.push_back(r);
  return r.id;
}

int16_t NetModule::netWaitPendingRequest(int32_t requestId) {
  auto find = [&]() -> PendingRequest* {
    for (PendingRequest& r : PendingRequestTable)
      if (r.id == requestId) return &r;
    return nullptr;
  };
  PendingRequest* r = find();
  if (!r) return 0;
  const double seconds = r->timeoutMs / 1000.0;
  // The table may change during the wait (nested waits): look the entry up every round.
  WaitUntil(
      [&] {
        PendingRequest* p = find();
        return !p || p->done;
      },
      seconds);
  r = find();
  if (!r) return 0;
  int16_t result = 2;
  if (r->done) {
    LastReplyText = r->reply;
    result = 1;
  }
  PendingRequestTable.erase(PendingRequestTable.begin() + (r - PendingRequestTable.data()));
  return result;
}

int16_t NetModule::netFindClient(int32_t clientId) const {
  int16_t found = -1;
  for (size_t i = 0; i < ClientTable.size(); ++i)
    if (ClientTable[i].clientId == clientId) found = static_cast<int16_t>(i);
  return found;
}

void NetModule::netUpdateStatus() {
  const int16_t mode = Mode();
  if (mode == 0) {
    if (hooks.setStatusText) hooks.setStatusText(txtGetBytes(1850, 0));
    if (hooks.hideNetWindow) hooks.hideNetWindow();
  } else if (mode == 1) {
    // Where the copies connect to, shown for as long as the database is shared.
    const std::string where = ShareAddressText();
    if (hooks.setStatusText) hooks.setStatusText(txtGetBytes(1850, 1) + (where.empty() ? "" : " " + where));
  } else if (mode == 2) {
    // A copy that closed a connection still shows "neither shared nor connected": the next
    // connection says so itself, naming the serving copy it works on.
    if (hooks.setStatusText) hooks.setStatusText(txtGetBytes(1850, 1) + " " + ConnectedAddressText());
  }
  if (hooks.enableMenus) hooks.enableMenus();
  if (hooks.setCaption) hooks.setCaption();
}

bool NetModule::netCheckNotNetworked(bool silent) {
  if (Mode() == 0) return true;
  if (!silent) ShowMessageBox(txtGetBytes(1850, 2), kMbInformation);
  return false;
}

bool NetModule::netStop() {
  const int16_t mode = Mode();
  if (mode == 2) {
    netDisconnect();
    return true;
  }
  if (mode == 1) {
    if (!ClientTable.empty()) {
      const std::string q = FillPlaceholder(txtGetBytes(1850, 3), static_cast<double>(ClientTable.size()));
      if (ShowMessageBox(q, kMbYesNo | kMbQuestion) != kIdYes) return false;
    }
    netStopShare();
  }
  return true;
}

void NetModule::netInit() {
  PendingRequestTable.clear();
  ffnSetCallBack(&StoreEventCallback, this);
  ffnSetRightsCheck(&net_rights_detail::StoreRightsCallback, this);
  ffnSetReadCheck(&net_rights_detail::StoreReadCheck, this);
  if (!refreshLevels_)
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
      refreshLevels_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { RefreshReadLevels(); });
  Eng().RecordLocks.clear();
  RegisterEngineHosts();
  initialised_ = true;
}

void NetModule::netDone() {
  timer_.stop();
  ffnSetCallBack(nullptr, nullptr);
  ffnSetRightsCheck(nullptr, nullptr);
  ffnSetReadCheck(nullptr, nullptr);
  disconnect(refreshLevels_);
  refreshLevels_ = {};
  initialised_ = false;
}

void NetModule::RegisterEngineHosts() {
  EngineHosts& h = Hosts();
  h.netSendChange = [this](const std::string& notice, bool wait) { return netSendChange(notice, wait, false); };
  h.netRequestAction = [this](const std::string& action) { return netRequestAction(action); };
  h.netSaveRecord = [this](int32_t id, const std::string& text, std::string* why) {
    return netSaveRecord(id, text, why);
  };
  h.netToAllClients = [this](int32_t skip, const std::string& code, const std::string& data) {
    netToAllClients(skip, code, data);
  };
  h.netStop = [this] { return netStop(); };
  h.netHeadSaved = [this] { ServeHead(true); };
  h.netFileOperation = [](int16_t op, const std::string& path, int32_t id) {
    const int32_t operation = op;
    int32_t result = 0;
    ffnFileOperation(&operation, path.c_str(), &id, &result);
    return result;
  };
}

void NetModule::LoadShareSettings(const QString& iniPath) {
  QSettings settings(iniPath, QSettings::IniFormat);
  const QString value = settings.value(QStringLiteral("share_password")).toString();
  sharePassword_ = value.isEmpty() ? std::string(kDefaultSharePassword) : value.toStdString();
  shareAddress_ = settings.value(QStringLiteral("share_address")).toString().trimmed().toStdString();
  AllowClearLogin = settings.value(QStringLiteral("share_clear_login"), false).toBool();
}

void NetModule::StartTimer() {
  TickCount = 0;
  if (!timer_.isActive()) timer_.start();
}

void NetModule::TimerTick() {
  ++TickCount;
  if (Mode() == 1) ServerTick();
  else if (Mode() == 2) ClientTick();
  else timer_.stop();
}

void NetModule::SetProgress(int32_t value) {
  if (Hosts().setProgress) Hosts().setProgress(value, std::string());
}

// ---- Messages

int32_t NetModule::netToServer(const std::string& code, const std::string& data) {
  const std::string text = code + data;
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t result = 1;
  ffnToServer(text.data(), &length, &result);
  return result;
}

int32_t NetModule::netToClient(int32_t clientId, const std::string& code, const std::string& data) {
  const std::string text = code + data;
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t result = 1;
  ffnToClient(&clientId, text.data(), &length, &result);
  return result;
}

void NetModule::netToAllClients(int32_t exceptClient, const std::string& code, const std::string& data) {
  const std::vector<ClientEntry> clients = ClientTable;  // a send may run events
  // Notices carry record contents: only copies that logged in hear them.
  for (const ClientEntry& c : clients)
    if (c.clientId != exceptClient && c.userIndex >= 0) netToClient(c.clientId, code, data);
}

// ---- Store events

void NetModule::netOnCallback(int32_t serial, int32_t length) {
  std::string data(static_cast<size_t>(std::max(length, 1)), ' ');
  int32_t code = 0, client = 0, missing = 0;
  int32_t len = length;
  ffnGetCallBackParams(&serial, &code, &client, data.data(), &len, &missing);
  if (missing) return;
  data.resize(static_cast<size_t>(std::clamp(len, 0, std::max(length, 0))));
  Dispatch(code, client, data);
}

void NetModule::Dispatch(int32_t code, int32_t client, const std::string& data) {
  if (code == 0) return;
  const bool keepAlive = data.rfind("PING", 0) == 0;
  const bool server = Mode() == 1;
  // On a serving copy, a message of a copy that has not logged in completes nothing.
  const int16_t senderIndex = client > 0 ? netFindClient(client) : -1;
  const bool trusted = !server || code != 300 || (senderIndex >= 0 && ClientTable[senderIndex].userIndex >= 0);
  if (trusted) {
    for (PendingRequest& r : PendingRequestTable) {
      if (r.kind != code) continue;
      if (r.client != -1 && r.client != client) continue;
      if (!r.code.empty() && data.rfind(r.code, 0) != 0) continue;
      r.done = true;
      r.reply = data;
    }
  }
  if (client > 0 && senderIndex >= 0) ClientTable[senderIndex].silenceTicks = 0;

  switch (code) {
    case 100:
      ServerAddressText = data;
      if (hooks.setCaption) hooks.setCaption();
      if (server) netUpdateStatus();
      break;
    case 101:
      if (server) netAddClient(client, data.substr(0, data.find(':')));
      break;
    case 102:
      if (server) netRemoveClient(client);
      break;
    case 202:
      if (Mode() == 2) {
        timer_.stop();
        CloseLostDatabase();
        netUpdateStatus();
      }
      break;
    case 300:
      RouteMessage(client, data);
      break;
    case 402:
    case 403: {
      const int32_t id = FieldNumber(data);
      if (code == 403) ForgetDeletedRecord(id);
      Eng().neAfterFileElementChange(id, std::string());
      netToAllClients(client, "DBCH", std::string("file_changed") + kSep + std::to_string(id));
      break;
    }
    case 500:
      TraceLog(2, QStringLiteral("Net Error: ") + QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size())));
      break;
    default:
      break;
  }

  const int16_t i = client > 0 ? netFindClient(client) : -1;
  if (i >= 0 && !keepAlive) {
    ClientTable[i].lastMessageAt = Now();
    if (code < 301 || code > 303) {
      ++ClientTable[i].messageCount;
      if (hooks.updateClientsList) hooks.updateClientsList();
    }
  }
}

void NetModule::RouteMessage(int32_t client, const std::string& data) {
  if (data.size() < 4) return;
  const std::string code = data.substr(0, 4);
  const std::string payload = data.substr(4);
  const int16_t mode = Mode();
  if (mode == 1) {
    // Serving: only known copies are heard, and only CINF, CNAM and PING before login.
    const int16_t i = netFindClient(client);
    if (i < 0) return;
    const bool loggedIn = ClientTable[i].userIndex >= 0;
    if (code == "CINF") {
      HandleCinf(client, payload);
    } else if (code == "CNAM") {
      netToClient(client, "FAIL",
                  "You cannot connect, because you're using previous version of the software. Update it and try again.");
    } else if (!loggedIn) {
      return;
    } else if (code == "DBAC") {
      const size_t sep = payload.find(kSep);
      if (sep == std::string::npos) netServeAction(client, payload, 0);
      else netServeAction(client, payload.substr(sep + 1), FieldNumber(payload.substr(0, sep)));
    } else if (code == "DBCH") {
      netHandleChange(client, payload);
    }
    // PING: nothing beyond the bookkeeping; DONE, CCRE, ACTR, DRES go from server to client only.
    return;
  }
  if (client != 0) return;
  if (code == "CCRE") {
    CcreReply = payload;
  } else if (mode == 2 && !leaving_) {
    // Notices about the database only once it is open here.
    if (code == "DONE") netOnActionDone(payload);
    else if (code == "DBCH") netHandleChange(0, payload);
    else if (code == "PING") netToServer("PING", std::to_string(Eng().RecordNow.id > 0 ? Eng().RecordNow.id : -1));
  }
}

// ---- Serving

bool NetModule::netShare(int32_t port, const std::string& bindAddress) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.NetMode != 0) return false;
  if (!e.neCurrentUserIsFullRights(true)) return false;
  const std::vector<std::string> open = UsersWithoutPassword();
  if (!open.empty() && !ShareWithoutPasswords) {
    std::string names;
    for (const std::string& n : open) names += (names.empty() ? "\"" : ", \"") + n + "\"";
    const std::string question = "These users can log in without a password: " + names +
                                 ".\r\nAnyone who reaches this computer with a copy of the program can log in as "
                                 "them and read and change the records.\r\n\r\nShare the database anyway?";
    if (ShowMessageBox(question, kMbYesNo | kMbQuestion) != kIdYes) return false;
  }
  // The file's secret behind the login's stand-ins is made before the save, so that it is
  // kept with the file from the first share on.
  e.LoginStandInSecret();
  e.neSaveAll();
  PrepareLoginKeys();
  if (!initialised_) netInit();
  ShareBindAddress = bindAddress;
  ffnSetShareAddress(bindAddress.c_str());
  const int32_t length = static_cast<int32_t>(sharePassword_.size());
  int32_t result = 1;
  const int32_t storePort = StorePortValue(port);
  ServeHead(true);
  ffnShare(sharePassword_.c_str(), &length, &storePort, &result);
  if (result > 0) ServeHead(false);
  if (result <= 0) {
    e.NetMode = 1;
    for (ClientEntry& c : ClientTable) c.gone->store(true);
    ClientTable.clear();
    ForgetWrongLogins();
    // The addresses each user logged in from in earlier shares are known again.
    for (const DbUser& u : e.Users) {
      if (u.active != 1) continue;
      std::vector<std::string> addresses;
      const std::string kept = ParGet(u.props, kLoginFromKey);
      for (size_t at = 0; at < kept.size();) {
        const size_t comma = std::min(kept.find(',', at), kept.size());
        addresses.push_back(kept.substr(at, comma - at));
        at = comma + 1;
      }
      loginGuard_.SetKnownAddresses(u.name, addresses);
    }
    StartTimer();
    netUpdateStatus();
    return true;
  }
  ShowMessageBox(txtGetBytes(1858, 0) + std::to_string(result), kMbWarning);
  return false;
}

std::vector<std::string> NetModule::UsersWithoutPassword() const {
  const Engine& e = Eng();
  std::vector<std::string> names;
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u) {
    const DbUser& user = e.Users[static_cast<size_t>(u)];
    if (user.active == 1 && UserFree(u) && user.password.empty() && e.UserGroupLevel(u) > 0)
      names.push_back(user.name);
  }
  return names;
}

std::vector<std::string> NetModule::ShareAddresses() const {
  if (Mode() != 1) return {};
  if (!ShareBindAddress.empty() && ShareBindAddress != "0.0.0.0") return {ShareBindAddress};
  std::vector<std::string> addresses;
  size_t start = 0;
  while (start <= ServerAddressText.size()) {
    const size_t bar = std::min(ServerAddressText.find('|', start), ServerAddressText.size());
    const std::string a = TrimBlanks(ServerAddressText.substr(start, bar - start));
    if (!a.empty() && a != "Unknown") addresses.push_back(a);
    start = bar + 1;
  }
  if (addresses.empty()) addresses.push_back("0.0.0.0");
  return addresses;
}

std::string NetModule::ConnectedAddressText() const {
  return (NetHost.empty() ? std::string("127.0.0.1") : NetHost) + ":" + std::to_string(NetPort);
}

std::string NetModule::ShareAddressText() const {
  const std::vector<std::string> addresses = ShareAddresses();
  if (addresses.empty()) return std::string();
  const int32_t port = SharePort();
  return port > 0 ? addresses[0] + ":" + std::to_string(port) : addresses[0];
}

int32_t NetModule::SharePort() const {
  int32_t port = 0;
  if (ffnGetSharePort(&port) != 1) return 0;
  return StorePortValue(port);
}

void NetModule::netAddClient(int32_t clientId, const std::string& address) {
  if (netFindClient(clientId) >= 0) return;
  if (static_cast<int>(ClientTable.size()) >= kMaxClients) {
    LogMessage(QStringLiteral("Too many connected copies; copy %1 is not admitted").arg(clientId),
               QStringLiteral("Error"));
    return;
  }
  ClientEntry c;
  c.clientId = clientId;
  c.connectedAt = Now();
  c.address = address;
  c.serial = ++clientSerial_;
  ClientTable.push_back(c);
  if (hooks.setCaption) hooks.setCaption();
  if (hooks.updateClientsList) hooks.updateClientsList();
}

void NetModule::netRemoveClient(int32_t clientId) {
  const int16_t i = netFindClient(clientId);
  if (i < 0) return;
  netReleaseClientLocks(clientId);
  const int16_t i2 = netFindClient(clientId);
  if (i2 < 0) return;
  Engine& e = Eng();
  const int16_t user = ClientTable[i2].userIndex;
  // The serving copy's own user stays logged in here when a copy that worked as it leaves.
  if (user >= 0 && user < static_cast<int16_t>(e.Users.size()) && user != e.CurrentUserIndex)
    e.Users[static_cast<size_t>(user)].loggedIn = false;
  // The store connection loses its remote reads as well, and is closed.
  const int32_t level = 0;
  int32_t result = 0;
  ffnSetAccessLevel(&clientId, &level, &result);
  ffnDropClient(&clientId, &result);
  ClientTable[i2].gone->store(true);
  RightsChanged();
  ClientTable.erase(ClientTable.begin() + i2);
  if (hooks.setCaption) hooks.setCaption();
  if (hooks.updateClientsList) hooks.updateClientsList();
}

void NetModule::netReleaseClientLocks(int32_t clientId) {
  const int16_t user = ClientUser(clientId);
  if (user < 0) return;
  Engine& e = Eng();
  const int32_t holder = ClientLockHolder(clientId);
  for (int i = static_cast<int>(e.RecordLocks.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(e.RecordLocks.size())) continue;
    const RecordLock lock = e.RecordLocks[static_cast<size_t>(i)];
    if (lock.holder != holder) continue;
    netToAllClients(clientId, "DBCH", std::string("rec_free") + kSep + std::to_string(lock.recordId) + kSep + "False");
    e.neRemoveRecordLock(lock.recordId);
    if (lock.recordId == e.RecordNow.id && hooks.applyEditRights) hooks.applyEditRights();
  }
}

void NetModule::ServeHead(bool serve) {
  RightsChanged();  // users and groups may have changed with the head
  net_rights_detail::ForgetReadLevels();  // a share begins or ends
  fileOwners_ = {};
  const int32_t id = kHeadElementId;
  if (!serve) {
    const int32_t none = -1;
    ffnSetServedElement(&id, nullptr, &none);
    return;
  }
  const std::vector<uint8_t> bytes = Eng().HeadBytesForClients();
  const int32_t length = static_cast<int32_t>(bytes.size());
  ffnSetServedElement(&id, bytes.data(), &length);
}

void NetModule::netStopShare() {
  int32_t result = 0;
  ffnDisShare(&result);
  if (loginAddressesChanged_ && !Eng().NoDatabaseOpen) Eng().neSaveHead();
  loginAddressesChanged_ = false;
  ServeHead(false);
  if (result > 0) ShowMessageBox(txtGetBytes(1858, 1) + std::to_string(result), kMbWarning);
  WaitUntil([] { return false; }, 0.5);
  Engine& e = Eng();
  for (const ClientEntry& c : ClientTable)
    if (c.userIndex >= 0 && c.userIndex < static_cast<int16_t>(e.Users.size()) && c.userIndex != e.CurrentUserIndex)
      e.Users[static_cast<size_t>(c.userIndex)].loggedIn = false;
  for (ClientEntry& c : ClientTable) c.gone->store(true);
  ClientTable.clear();
  if (hooks.updateClientsList) hooks.updateClientsList();
  e.NetMode = 0;
  timer_.stop();
  netUpdateStatus();
}

void NetModule::ServerTick() {
  const std::vector<int32_t> ids = [&] {
    std::vector<int32_t> v;
    for (const ClientEntry& c : ClientTable) v.push_back(c.clientId);
    return v;
  }();
  for (int32_t id : ids) {
    const int16_t i = netFindClient(id);
    if (i < 0) continue;
    ClientEntry& c = ClientTable[i];
    ++c.silenceTicks;
    if (c.silenceTicks == 30) {
      netToClient(id, "PING", "-");
    } else if (c.silenceTicks == 60) {
      if (c.userIndex < 0) {  // never logged in: dropped without asking anybody
        netRemoveClient(id);
        continue;
      }
      const int answer = ShowMessageBox(FillPlaceholder(txtGetBytes(1860, 0), static_cast<double>(id)), kMbYesNo);
      const int16_t again = netFindClient(id);
      if (again < 0) continue;
      if (answer == kIdYes) netRemoveClient(id);
      else ClientTable[again].silenceTicks = 0;
    }
  }
}

int16_t NetModule::ClientUser(int32_t clientId) const {
  const int16_t i = netFindClient(clientId);
  return i < 0 ? -1 : ClientTable[i].userIndex;
}

bool NetModule::UserFree(int32_t userIndex) const {
  const Engine& e = Eng();
  if (userIndex < 0 || userIndex >= static_cast<int32_t>(e.Users.size())) return false;
  if (!e.Users[static_cast<size_t>(userIndex)].loggedIn) return true;
  // The user the serving copy works as may also work from one other copy (whoever shares a
  // database as its administrator logs in as it from another computer), but only with a
  // password: without one it opens this copy's database only.
  if (userIndex != e.CurrentUserIndex || e.Users[static_cast<size_t>(userIndex)].password.empty()) return false;
  return std::none_of(ClientTable.begin(), ClientTable.end(),
                      [userIndex](const ClientEntry& c) { return c.userIndex == userIndex; });
}

int32_t NetModule::ClientLockHolder(int32_t clientId) const {
  const int16_t user = ClientUser(clientId);
  if (user < 0) return -1;
  // A copy working as the serving copy's own user holds its records under a mark of its
  // own (below -1, no user's id), so that the two never take each other's records.
  if (user == Eng().CurrentUserIndex) return kOwnUserElsewhere - clientId;
  return UserIdOf(user);
}

int32_t NetModule::UserIdOf(int32_t userIndex) const {
  const Engine& e = Eng();
  if (userIndex < 0 || userIndex >= static_cast<int32_t>(e.Users.size())) return -1;
  return e.Users[static_cast<size_t>(userIndex)].id;
}

// ---- Connecting

bool NetModule::netConnect(const std::string& name, const std::string& password) {
  Engine& e = Eng();
  e.RecordLocks.clear();
  if (!e.NoDatabaseOpen) {
    if (hooks.saveAndCloseDatabase) {
      if (!hooks.saveAndCloseDatabase()) return false;
    } else {
      e.neSaveAll();
      if (!e.neCloseDB()) return false;
    }
  }
  if (!initialised_) netInit();
  const std::string host = NetHost.empty() ? std::string("127.0.0.1") : NetHost;
  auto fail = [&] {
    e.NetMode = 0;
    int32_t r = 0;
    ffnDisConnect(&r);
    WaitUntil([] { return ffnGetMode() & 1 ? false : true; }, 5);
    e.NoDatabaseOpen = true;
    return false;
  };
  // The store connection up to the first access level: 0 done, 1 the connection failed,
  // 2 the serving copy did not answer or refused the share password.
  auto connectStore = [&]() -> int {
    const int32_t request = netAddPendingRequest(204, "lev0", 0, 5000);
    const int32_t hostLength = static_cast<int32_t>(host.size());
    const int32_t pwLength = static_cast<int32_t>(sharePassword_.size());
    int32_t result = 1;
    const int32_t storePort = StorePortValue(NetPort);
    ffnConnect(host.c_str(), &hostLength, sharePassword_.c_str(), &pwLength, &storePort, &result);
    if (result > 0) {
      netWaitPendingRequest(request);  // removes the entry
      return 1;
    }
    // A serving copy that refuses the share password closes the connection at once
    // (event 202): no need to wait the time out.
    const int32_t refused = netAddPendingRequest(202, std::string(), 0, 5000);
    auto isDone = [this](int32_t id) {
      for (const PendingRequest& r : PendingRequestTable)
        if (r.id == id) return r.done;
      return false;
    };
    WaitUntil([&] { return isDone(request) || isDone(refused); }, 5);
    const bool wrongPassword = isDone(refused) && !isDone(request);
    for (int32_t id : {refused, wrongPassword ? request : -1})
      for (size_t i = 0; i < PendingRequestTable.size(); ++i)
        if (PendingRequestTable[i].id == id) PendingRequestTable.erase(PendingRequestTable.begin() + i--);
    return wrongPassword || netWaitPendingRequest(request) != 1 ? 2 : 0;
  };
  const int connected = connectStore();
  if (connected == 1) {
    ShowMessageBox(txtGetBytes(1858, 2), kMbWarning);
    return false;
  }
  if (connected == 2) {
    ShowMessageBox(txtGetBytes(1858, 3), kMbWarning);
    return fail();
  }
  // The login: the greeting brings a challenge; the salt of the name's stored hash comes
  // on request; the answer proves the password without sending it.
  CcreReply.clear();
  auto ask = [&](const std::string& text) -> std::optional<std::vector<std::string>> {
    const int32_t request = netAddPendingRequest(300, "CCRE", 0, 5000);
    netToServer("CINF", text);
    if (netWaitPendingRequest(request) != 1) return std::nullopt;
    return SplitFields(CcreReply);
  };
  const std::string greeting = std::string("basic") + kSep + kSep;
  std::optional<std::vector<std::string>> reply = ask(greeting);
  std::string loginName = name, loginPassword = password;
  std::string expectedServerProof;
  bool askUser = name.empty();
  while (true) {
    if (!reply) {
      ShowMessageBox(txtGetBytes(1858, 3), kMbWarning);
      return fail();
    }
    const std::vector<std::string> f = *reply;
    if (f[0] == "error") {
      ShowMessageBox(txtGetBytes(1861, 0) + "\r\n" + (f.size() > 1 ? f[1] : std::string()), kMbWarning);
      return fail();
    }
    if (f[0] == "welcome" && f.size() >= 4 && IsWholeNumber(f[1]) && IsWholeNumber(f[2]) && IsWholeNumber(f[3])) {
      // The serving copy proves that it holds the user's verifier: a copy that only
      // pretends to share the database cannot.
      if (!ServerProofFits(f, expectedServerProof)) {
        ShowMessageBox("The serving copy did not prove that it knows this user's password: it may not be the copy you "
                       "meant to reach. The connection was ended.",
                       kMbWarning);
        return fail();
      }
      e.CurrentUserIndex = FieldNumber(f[1]);
      MyClientId = FieldNumber(f[2]);
      ServerUserIndex = FieldNumber(f[3]);
      ServerAnswersSaves = f.size() > 5 && f[5] == "answers";
      if (!ServerAnswersSaves)
        LogMessage(QStringLiteral("The serving copy does not confirm saved records: a record this copy saves is "
                                  "not known to be written"),
                   QStringLiteral("Warning"));
      if (!netAfterConnect()) return fail();
      netHandleChange(-1, std::string("rec_change_begin") + kSep + (f.size() > 4 ? f[4] : std::string()));
      return true;
    }
    if (f[0] != "login_info") {
      ShowMessageBox(txtGetBytes(1858, 3), kMbWarning);
      return fail();
    }
    ParSet(e.HeadData.props, "login_greeting", f.size() > 1 ? f[1] : std::string());
    ParSet(e.HeadData.props, "login_hide_list", "0");
    const std::string names = f.size() > 2 ? f[2] : std::string();
    if (!names.empty()) {
      e.Users.clear();
      size_t pos = 0;
      while (pos < names.size() && e.Users.size() < 10000) {
        size_t end = names.find("\r\n", pos);
        if (end == std::string::npos) end = names.size();
        if (end > pos) {
          DbUser u;
          u.name = names.substr(pos, end - pos);
          u.active = 1;
          e.Users.push_back(u);
        }
        pos = end + 2;
      }
      e.userCount = static_cast<int32_t>(e.Users.size());
    }
    const std::string challenge = f.size() > 4 ? f[4] : std::string();
    if (challenge.rfind(kLoginAnswerTag, 0) != 0) {
      // A serving copy of an earlier version would want the password itself, or a proof
      // that cannot tell it from a copy holding a stolen file.
      ShowMessageBox(kEarlierServingCopy, kMbWarning);
      return fail();
    }
    // The login window comes back with the reason the serving copy gave.
    if (f.size() > 3 && !f[3].empty()) {
      ShowMessageBox(f[3], kMbWarning);
      askUser = true;
    }
    if (askUser) {
      if (!e.neRunLoginDialog(loginName, loginPassword)) return fail();
      // The serving copy closes a connection that has not logged in within a few seconds:
      // after a long dialog the login goes over a new connection, with a new challenge.
      if ((ffnGetMode() & 1) == 0) {
        WaitUntil([] { return false; }, 0.2);  // the old connection's end is dispatched first
        const int again = connectStore();
        if (again != 0) {
          ShowMessageBox(txtGetBytes(1858, again == 1 ? 2 : 3), kMbWarning);
          return fail();
        }
        askUser = false;
        reply = ask(greeting);
        continue;
      }
    }
    const std::optional<std::vector<std::string>> salt = ask(std::string("salt") + kSep + loginName);
    if (!salt || (*salt)[0] != "salt") {
      reply = salt;  // no answer, or the serving copy said why
      continue;
    }
    std::string refusal;
    const std::string answer = LoginAnswer(loginName, loginPassword, CcreReply, challenge, &expectedServerProof, &refusal);
    if (answer.empty()) {
      ShowMessageBox(refusal, kMbWarning);
      return fail();
    }
    reply = ask(std::string("login") + kSep + loginName + kSep + kSep + answer);
  }
}

bool NetModule::netAfterConnect() {
  Engine& e = Eng();
  e.NetMode = 2;
  if (!e.neLoadHead() || !e.neLoadAllFR(true)) {
    ShowMessageBox("Connected, but cannot read database head. Disconnecting", kMbOk);
    return false;
  }
  // The serving copy names the users by their index: an index outside the table read
  // from it is refused.
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  if (e.CurrentUserIndex < 0 || e.CurrentUserIndex >= users || ServerUserIndex < -1 || ServerUserIndex >= users) {
    ShowMessageBox(txtGetBytes(1858, 3), kMbWarning);
    e.CurrentUserIndex = -1;
    return false;
  }
  e.Users[static_cast<size_t>(e.CurrentUserIndex)].loggedIn = true;
  e.CurrentGroupIndex = e.neGroupIndexById(e.Users[static_cast<size_t>(e.CurrentUserIndex)].groupId);
  e.NoDatabaseOpen = false;
  if (Hosts().prepareWorkMode) {
    e.PreparingWorkMode = true;
    Hosts().prepareWorkMode(e);
    e.PreparingWorkMode = false;
  }
  netUpdateStatus();
  StartTimer();
  // The database's start actions run for this copy's user too, as for one that opens the
  // file itself.
  e.neRunStartTimers(ConnectedAddressText());
  return true;
}

void NetModule::netDisconnect() {
  if (hooks.commitMainEdits) hooks.commitMainEdits();
  WaitUntil([] { return false; }, 0.5);
  const int32_t request = netAddPendingRequest(202, std::string(), 0, 5000);
  int32_t result = 1;
  leaving_ = true;
  ffnDisConnect(&result);
  if (result == 0) netWaitPendingRequest(request);
  else netWaitPendingRequest(-1);
  for (size_t i = 0; i < PendingRequestTable.size(); ++i)
    if (PendingRequestTable[i].id == request) PendingRequestTable.erase(PendingRequestTable.begin() + i);
  WaitUntil([] { return false; }, 0.5);
  Engine& e = Eng();
  if (e.NetMode == 2) CloseLostDatabase();  // the disconnection event did not come: close here
  e.NetMode = 0;
  leaving_ = false;
  timer_.stop();
  netUpdateStatus();
}

void NetModule::CloseLostDatabase() {
  Engine& e = Eng();
  // Local first, so that the close does not try to disconnect.
  e.NetMode = 0;
  e.neCloseDB();
  if (Hosts().showNoDbView) Hosts().showNoDbView();
  if (Hosts().unloadAllForms) Hosts().unloadAllForms();
}

void NetModule::ClientTick() {
  if (TickCount % 3 == 0) netToServer("PING", std::to_string(Eng().RecordNow.id > 0 ? Eng().RecordNow.id : -1));
}

void StopNetworkSide() { ffnShutdown(); }

}  // namespace qen::net
