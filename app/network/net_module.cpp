#include "network/net_module.h"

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

// The store's server thread asks whether a client may read, replace or delete elements:
// the answer needs the engine, which lives on the window thread, so the question is
// handed there and waited for. No answer within ten seconds refuses.
struct RightsQuestion {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::vector<uint8_t> allowed;
  // Read answers given along (a folder's records, when the folder is read).
  std::vector<std::pair<int32_t, uint8_t>> along;
};

// The answers to read questions, kept while nothing they depend on can have changed: the
// file (its change count: records, folders and the head with its users and groups are all
// in it) and the logins (the generation, moved on the window thread). A record read again
// is then answered on the server thread, without a round through the window thread.
struct ReadRights {
  std::mutex m;
  uint64_t generation = 0;
  uint32_t changes = 0;
  std::unordered_map<uint64_t, uint8_t> answers;  // client << 32 | id
};
ReadRights& ReadRightsCache() {
  static ReadRights cache;
  return cache;
}
std::atomic<uint64_t> g_rightsGeneration{1};
constexpr size_t kMaxReadRights = size_t{1} << 20;

uint64_t ReadRightsKey(int32_t client, int32_t id) {
  return static_cast<uint64_t>(static_cast<uint32_t>(client)) << 32 | static_cast<uint32_t>(id);
}

void StoreRightsCallback(int32_t client, int32_t need, const int32_t* ids, int32_t count, uint8_t* allowed,
                         void* context) {
  const uint64_t generation = g_rightsGeneration.load();
  const uint32_t changes = ffProGetChangeCount();
  ReadRights& cache = ReadRightsCache();
  if (need == 1) {
    std::lock_guard<std::mutex> lk(cache.m);
    if (cache.generation != generation || cache.changes != changes) {
      cache.answers.clear();
      cache.generation = generation;
      cache.changes = changes;
    }
    bool all = true;
    for (int32_t i = 0; i < count && all; ++i) {
      const auto it = cache.answers.find(ReadRightsKey(client, ids[i]));
      if (it == cache.answers.end()) all = false;
      else allowed[i] = it->second;
    }
    if (all) return;
  }
  auto* module = static_cast<NetModule*>(context);
  auto q = std::make_shared<RightsQuestion>();
  std::vector<int32_t> list(ids, ids + count);
  QMetaObject::invokeMethod(
      module,
      [module, q, client, need, list] {
        std::vector<uint8_t> answer = module->ClientMay(client, need, list);
        // A copy reads a folder to show its records, and then reads them: their answers
        // come along, so that those reads are not asked one by one.
        std::vector<std::pair<int32_t, uint8_t>> along;
        if (need == 1 && list.size() == 1 && answer[0]) along = module->FolderRecordsReadable(client, list[0]);
        std::lock_guard<std::mutex> lk(q->m);
        q->along = std::move(along);
        q->allowed = std::move(answer);
        q->done = true;
        q->cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lk(q->m);
  if (!q->cv.wait_for(lk, std::chrono::seconds(10), [&] { return q->done; })) return;
  for (int32_t i = 0; i < count && static_cast<size_t>(i) < q->allowed.size(); ++i)
    allowed[i] = q->allowed[static_cast<size_t>(i)];
  if (need != 1 || static_cast<size_t>(count) != q->allowed.size()) return;
  // Kept only when nothing moved while the question was out.
  std::lock_guard<std::mutex> ck(cache.m);
  if (g_rightsGeneration.load() != generation || ffProGetChangeCount() != changes || cache.generation != generation ||
      cache.changes != changes)
    return;
  if (cache.answers.size() + static_cast<size_t>(count) > kMaxReadRights) cache.answers.clear();
  for (int32_t i = 0; i < count; ++i) cache.answers[ReadRightsKey(client, ids[i])] = allowed[i];
  if (cache.answers.size() + q->along.size() > kMaxReadRights) return;
  for (const auto& [id, may] : q->along) cache.answers.emplace(ReadRightsKey(client, id), may);
}

std::string Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(); }

std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string PadReply(int32_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 8) s.append(8 - s.size(), ' ');
  return s;
}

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

void NetModule::RightsChanged() { ++g_rightsGeneration; }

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
  ffnSetRightsCheck(&StoreRightsCallback, this);
  Eng().RecordLocks.clear();
  RegisterEngineHosts();
  initialised_ = true;
}

void NetModule::netDone() {
  timer_.stop();
  ffnSetCallBack(nullptr, nullptr);
  ffnSetRightsCheck(nullptr, nullptr);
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
        Engine& e = Eng();
        e.NetMode = 0;
        timer_.stop();
        e.neCloseDB();
        if (Hosts().showNoDbView) Hosts().showNoDbView();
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
  e.neSaveAll();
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

void NetModule::HandleCinf(int32_t client, const std::string& payload) {
  const int16_t i = netFindClient(client);
  if (i < 0) return;
  // A copy logs in once; a second login would leave its first user logged in for good.
  if (ClientTable[i].userIndex >= 0) return;
  const std::vector<std::string> f = SplitFields(payload);
  const std::string name = f.size() > 1 ? f[1] : std::string();
  if (f[0] == "salt") {
    // What the copy needs to derive the key of the name's stored hash. A name of no user
    // gets a salt of its own that stays the same, as a user's does: the answer tells
    // nothing of which names exist.
    const LoginKey k = LoginKeyFor(name);
    netToClient(client, "CCRE",
                std::string("salt") + kSep + name + kSep + std::to_string(k.iterations) + kSep +
                    QByteArray::fromStdString(k.salt).toBase64().toStdString());
    return;
  }
  if (f[0] != "basic" && f[0] != "login") return;
  const std::string password = f.size() > 2 ? f[2] : std::string();
  // The answer to the challenge, in a field that earlier serving copies pass over.
  const std::string answer = f.size() > 3 ? f[3] : std::string();
  if (answer.rfind(kLoginAnswerTag, 0) == 0) {
    const QByteArray proof = QByteArray::fromBase64(QByteArray::fromStdString(answer.substr(kLoginAnswerTag.size())));
    netLoginClient(i, name, std::string(), LoginTry::kAnswer, proof.toStdString());
    return;
  }
  const bool attempted = !name.empty() || !password.empty();
  netLoginClient(i, name, password, attempted ? LoginTry::kClear : LoginTry::kGreeting, std::string());
}

NetModule::LoginKey NetModule::LoginKeyFor(const std::string& name) {
  Engine& e = Eng();
  // The secret behind the stand-ins: from every stored hash, so it is the same in every
  // share of the database (a stand-in that changed while real salts stay would tell them
  // apart) and cannot be worked out by a stranger.
  std::string material = "stand-in";
  for (const DbUser& u : e.Users) material += u.password + '\n';
  const std::string secret = PlainHash(material);
  const std::string lower = LowerAscii(name);
  LoginKey standIn;
  standIn.iterations = kLoginKeyIterations;
  standIn.salt = KeyedHash(secret, "salt\n" + lower).substr(0, 16);
  standIn.key = KeyedHash(secret, "key\n" + lower);
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u) {
    const DbUser& user = e.Users[static_cast<size_t>(u)];
    if (user.active != 1 || !SameUserName(user.name, name)) continue;
    LoginKey k;
    if (PasswordHashParts(user.password, &k.iterations, &k.salt, &k.key)) return k;
    // A plain password of an older file (or none): its key is made once, with the salt
    // the name would have anyway.
    const std::string cacheKey = user.name + '\n' + user.password;
    auto it = plainKeys_.find(cacheKey);
    if (it == plainKeys_.end()) {
      if (plainKeys_.size() > 256) plainKeys_.clear();
      it = plainKeys_.emplace(cacheKey, UserPasswordKey(user.password, standIn.salt, standIn.iterations)).first;
    }
    k.iterations = standIn.iterations;
    k.salt = standIn.salt;
    k.key = it->second;
    return k;
  }
  return standIn;
}

std::string NetModule::NewChallenge(int16_t clientIndex) {
  if (clientIndex < 0 || clientIndex >= static_cast<int16_t>(ClientTable.size())) return std::string();
  ClientTable[clientIndex].challenge = RandomBytes(32);
  return std::string(kLoginAnswerTag) +
         QByteArray::fromStdString(ClientTable[clientIndex].challenge).toBase64().toStdString();
}

void NetModule::netLoginClient(int16_t clientIndex, const std::string& name, const std::string& password, LoginTry kind,
                               const std::string& proof) {
  if (clientIndex < 0 || clientIndex >= static_cast<int16_t>(ClientTable.size())) return;
  Engine& e = Eng();
  ClientEntry& client = ClientTable[clientIndex];
  const int32_t clientId = client.clientId;
  const bool attempted = kind != LoginTry::kGreeting;
  // Each challenge answers one try: a login seen on the wire fits no later one.
  const std::string challenge = client.challenge;
  client.challenge.clear();
  if (client.loginBusy) {
    // A copy of the program waits for the answer to its login before it sends another;
    // one that does not is guessing, and each such try counts as a wrong login (the one
    // being checked counts as the last).
    LoginRefused(clientId, name, attempted, true);
    return;
  }
  if (!attempted) {
    // The first, empty login only asks for the greeting: nothing to check, nothing to slow.
    LoginRefused(clientId, name, false);
    return;
  }
  struct Candidate {
    int32_t user;
    std::string stored;
  };
  std::vector<Candidate> candidates;
  bool userName = false;
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u) {
    const DbUser& user = e.Users[static_cast<size_t>(u)];
    if (user.active != 1 || !SameUserName(user.name, name)) continue;
    userName = true;
    candidates.push_back({u, user.password});
  }
  const LoginGuard::Verdict verdict = loginGuard_.Take(client.address, name, userName, LoginGuard::Clock::now());
  if (verdict.busy) {
    // The name has had too many wrong passwords from addresses it never logged in from:
    // this try is not looked at. It is refused in the words of a wrong one, for a stranger
    // must not learn from the answer that the name is a user's.
    // Said once in a while, not once per try: a flood must not flood the log as well.
    const auto now = LoginGuard::Clock::now();
    if (now - lastBusyLog_ > std::chrono::seconds(10)) {
      lastBusyLog_ = now;
      LogMessage(QStringLiteral("Too many wrong logins for one user name from new addresses; further tries are "
                                "refused unchecked for a while"),
                 QStringLiteral("Error"));
    }
    LoginRefused(clientId, name, true, false, /*counted=*/false);
    // Its connection makes room for others: a flood must not keep the serving copy busy
    // with tries it does not look at.
    if (netFindClient(clientId) >= 0) {
      int32_t result = 0;
      ffnDropClient(&clientId, &result);
      netRemoveClient(clientId);
    }
    return;
  }
  if (kind == LoginTry::kClear && !AllowClearLogin) {
    // Copies that send the password itself are refused unless the person sharing allows
    // them; the refusal reads the same whatever the name.
    LoginRefused(clientId, name, true, false, true, kClearLoginRefused);
    return;
  }
  const auto wait = verdict.wait;
  const int64_t serial = client.serial;
  if (kind == LoginTry::kAnswer) {
    // The answer is checked here: a keyed hash, as cheap for a name of no user (against
    // its stand-in key) as for a user's.
    auto check = [this, clientId, serial, name, proof, challenge, candidates] {
      if (FindClientSerial(clientId, serial) < 0) return;
      ++CheckedLogins;
      int32_t found = -1;
      const LoginKey k = LoginKeyFor(name);
      const bool right = !challenge.empty() && SameSecret(LoginProof(k.key, challenge, name), proof);
      if (right && !candidates.empty()) found = candidates.front().user;
      FinishLogin(clientId, serial, name, true, found);
    };
    if (wait.count() > 0) {
      ClientTable[clientIndex].loginBusy = true;
      QTimer::singleShot(wait, this, check);
    } else {
      check();
    }
    return;
  }
  // The password itself (allowed by the person sharing): checked on a worker, after the
  // wait that earlier wrong logins have earned; a name of no user costs a stand-in's
  // check, so that the time tells nothing.
  if (candidates.empty()) candidates.push_back({-1, StandInHash()});
  client.loginBusy = true;
  const std::shared_ptr<std::atomic<bool>> gone = client.gone;
  // Tries from an address the user logged in from before go first, then tries that have
  // earned no wait: someone guessing passwords keeps the checkers busy, but the owner's
  // login does not queue behind the guesses.
  const int priority = verdict.priority;
  auto check = [this, clientId, serial, name, password, candidates, priority, gone] {
    if (gone->load()) return;  // gone while it waited
    hashPool_->start([this, clientId, serial, name, password, candidates, gone] {
      // A connection closed while its check was queued costs no check.
      if (gone->load()) return;
      ++CheckedLogins;
      int32_t found = -1;
      for (const Candidate& c : candidates)
        if (found < 0 && VerifyUserPassword(c.stored, password)) found = c.user;
      QMetaObject::invokeMethod(
          this, [this, clientId, serial, name, found] { FinishLogin(clientId, serial, name, true, found); },
          Qt::QueuedConnection);
    }, priority);
  };
  if (wait.count() > 0) QTimer::singleShot(wait, this, check);
  else check();
}

const std::string& NetModule::StandInHash() {
  if (standInHash_.empty()) standInHash_ = MakeUserPasswordHash(RandomBytes(12));
  return standInHash_;
}

std::vector<uint8_t> NetModule::ClientMay(int32_t clientId, int32_t need, const std::vector<int32_t>& ids) {
  std::vector<uint8_t> allowed(ids.size(), 0);
  const int16_t i = Mode() == 1 ? netFindClient(clientId) : -1;
  if (i < 0) return allowed;
  const int16_t user = ClientTable[i].userIndex;
  if (user < 0) return allowed;  // logged out meanwhile
  Engine& e = Eng();
  const std::vector<int32_t> types = neGetElementTypesUnnoted(ids);
  for (size_t k = 0; k < ids.size(); ++k) {
    const int32_t id = ids[k];
    allowed[k] = StoreRequestAllowed(id, k < types.size() ? types[k] : 0, need, user) ? 1 : 0;
    // A record deleted over the store road leaves its folder's list: the folder is noted
    // now, while the record can still be read, and its list closed up when the deletion
    // is reported.
    if (allowed[k] && need == 3 && k < types.size() && types[k] == kRecordTypeWord) {
      DbRecord record;
      e.neLoadYqRec(id, record, true);
      if (storeDeletes_.size() >= 4096) storeDeletes_.clear();  // asked for, never done
      if (record.id == id) storeDeletes_[id] = record.folderId;
    }
  }
  return allowed;
}

std::vector<std::pair<int32_t, uint8_t>> NetModule::FolderRecordsReadable(int32_t clientId, int32_t folderId) {
  std::vector<std::pair<int32_t, uint8_t>> out;
  const int16_t i = Mode() == 1 ? netFindClient(clientId) : -1;
  if (i < 0 || ClientTable[i].userIndex < 0 || folderId < kTopFolderId) return out;
  const int16_t user = ClientTable[i].userIndex;
  Engine& e = Eng();
  if (neGetElementTypeUnnoted(folderId) != kFolderTypeWord) return out;
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state != 0 || folder.recordIds.empty() || folder.recordIds.size() > kMaxReadAlong) return out;
  const std::vector<int32_t> types = neGetElementTypesUnnoted(folder.recordIds);
  const std::vector<int16_t> levels = e.GetRecordsAccess(folder.recordIds, types, false, user);
  out.reserve(folder.recordIds.size());
  for (size_t k = 0; k < folder.recordIds.size() && k < levels.size(); ++k)
    out.emplace_back(folder.recordIds[k], types[k] == kRecordTypeWord && levels[k] >= 1 ? 1 : 0);
  return out;
}

void NetModule::ForgetDeletedRecord(int32_t id) {
  const auto it = storeDeletes_.find(id);
  if (it == storeDeletes_.end()) return;
  const int32_t folderId = it->second;
  storeDeletes_.erase(it);
  Engine& e = Eng();
  e.CacheIndex.Set(id, -1);
  e.ElementTypeCache.Set(id, -1);
  e.neRemoveRecordLock(id);
  if (e.RecordNow.id == id) e.RecordNow.id = -1;
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state != 0 || FindRecordInFolder(id, folder) < 0) return;
  RemoveRecordIdFromFolder(folder, id);
  if (!e.neSaveRoot(folderId, folder))
    LogMessage(QStringLiteral("Record %1 was deleted, but folder %2 still lists it").arg(id).arg(folderId),
               QStringLiteral("Error"));
  if (hooks.refreshFolderNode) hooks.refreshFolderNode(folderId);
  if (hooks.refreshRecordRows) hooks.refreshRecordRows(id);
}

bool NetModule::StoreRequestAllowed(int32_t id, int32_t type, int32_t need, int16_t user) {
  Engine& e = Eng();
  const int16_t groupLevel = e.UserGroupLevel(user);
  if (id < 1 || groupLevel < 1) return false;
  // What the program's windows let the user do, element by element. The head (users,
  // groups, queries, templates, the picture list, scripts) and the forms element (forms
  // and sheets) are what every copy reads to work with the database; they change only
  // through the serving copy's own windows, never over the store road. Folders are read
  // as far as the user may see them, and change only through the serving copy's
  // actions. Records go by the user's rights over each: a delete needs full rights, as
  // in the program; an upload never replaces one (its bytes would not be a record).
  // Stored files (attachments, file values, pictures) are read by every user and
  // uploaded, replaced or deleted by users who may change records.
  switch (type) {
    case kHeadTypeWord:
    case kFormsTypeWord:
      return need == 1 && (id == kHeadElementId || id == kFormsElementId);
    case kFolderTypeWord:
    case kOldFolderTypeWord: {
      if (need != 1) return false;
      if (id == kTopFolderId) return true;
      // Only the start of the element is read, quietly: a request names what it likes.
      RootRecord folder;
      int32_t records = 0;
      if (!e.neLoadRootHead(id, folder, &records)) {
        if (type != kOldFolderTypeWord) return false;
        e.neLoadRoot(id, folder, true, true);
        if (folder.state == 2) return false;
      }
      return e.GetFolderAccess(folder, user, 0) >= 1;
    }
    case kRecordTypeWord:
      if (need == 2) return false;
      return ClientRecordAccess(id, user) >= (need == 3 ? 3 : 1);
    case kFileTypeWord:
      return need == 1 || groupLevel >= 2;
    default:
      // Older head formats read like the head; anything else (a missing id, a kind this
      // program does not know) is not there for a copy.
      return need == 1 && id == kHeadElementId && (type & 0xF0000000) == 0x10000000;
  }
}

bool NetModule::SameUserName(const std::string& userName, const std::string& name) {
  return platform::codepage::Current().CompareNoCase(userName, name) == 0 || LowerAscii(userName) == LowerAscii(name);
}

bool NetModule::IsUserName(const std::string& name) const {
  const Engine& e = Eng();
  const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
  for (int32_t u = 0; u < users; ++u)
    if (e.Users[static_cast<size_t>(u)].active == 1 && SameUserName(e.Users[static_cast<size_t>(u)].name, name)) return true;
  return false;
}

int16_t NetModule::FindClientSerial(int32_t clientId, int64_t serial) const {
  const int16_t i = netFindClient(clientId);
  return i >= 0 && ClientTable[i].serial == serial ? i : -1;
}

void NetModule::FinishLogin(int32_t clientId, int64_t serial, const std::string& name, bool attempted, int32_t found) {
  const int16_t clientIndex = FindClientSerial(clientId, serial);
  if (clientIndex < 0) return;  // the copy left meanwhile
  Engine& e = Eng();
  ClientTable[clientIndex].loginBusy = false;
  if (found < 0 || found >= static_cast<int32_t>(e.Users.size()) || e.Users[static_cast<size_t>(found)].active != 1 ||
      e.UserGroupLevel(found) <= 0) {
    LoginRefused(clientId, name, attempted);
    return;
  }
  // The password was right. Only now may the answer say that the user works elsewhere
  // (another copy may have logged in as this user while it was checked).
  if (!UserFree(found)) {
    LoginRefused(clientId, name, attempted, false, false,
                 "\"" + e.Users[static_cast<size_t>(found)].name + "\" is already logged in on another copy of the program.");
    return;
  }
  const std::string address = ClientTable[clientIndex].address;
  DbUser& user = e.Users[static_cast<size_t>(found)];
  const bool newAddress = !loginGuard_.Known(address, user.name);
  loginGuard_.Succeeded(address, user.name, LoginGuard::Clock::now());
  if (newAddress && !address.empty()) {
    // Kept with the database (written with the head, at the latest when the share ends):
    // the user's usual computers stay known in later shares.
    std::string kept;
    for (const std::string& a : loginGuard_.KnownAddresses(user.name)) kept += (kept.empty() ? "" : ",") + a;
    ParSet(user.props, kLoginFromKey, kept);
    loginAddressesChanged_ = true;
  }
  const int32_t level = 1;
  int32_t result = 0;
  ffnSetAccessLevel(&clientId, &level, &result);
  ClientTable[clientIndex].userIndex = static_cast<int16_t>(found);
  e.Users[static_cast<size_t>(found)].loggedIn = true;
  RightsChanged();
  std::vector<int32_t> locks;
  for (const RecordLock& l : e.RecordLocks) locks.push_back(l.recordId);
  netToClient(clientId, "CCRE",
              std::string("welcome") + kSep + std::to_string(found) + kSep + std::to_string(clientId) + kSep +
                  std::to_string(e.CurrentUserIndex) + kSep + IdListJoin(locks) + kSep + "answers");
  if (hooks.updateClientsList) hooks.updateClientsList();
}

void NetModule::LoginRefused(int32_t clientId, const std::string& name, bool attempted, bool oneMorePending,
                             bool counted, const std::string& reason) {
  const int16_t clientIndex = netFindClient(clientId);
  if (clientIndex < 0) return;
  Engine& e = Eng();
  // A wrong login: after a few the copy's connection is closed, which frees its place.
  if (attempted) {
    if (counted) loginGuard_.Failed(ClientTable[clientIndex].address, name, IsUserName(name), LoginGuard::Clock::now());
    if (++ClientTable[clientIndex].failedLogins >= kMaxFailedLogins - (oneMorePending ? 1 : 0)) {
      LogMessage(QStringLiteral("Copy %1 gave wrong logins too often and was dropped").arg(clientId),
                 QStringLiteral("Error"));
      netToClient(clientId, "CCRE", std::string("error") + kSep + "Too many failed logins");
      int32_t result = 0;
      ffnDropClient(&clientId, &result);
      netRemoveClient(clientId);
      return;
    }
  }
  // The names only when the database does not hide its list.
  std::string names;
  if (ParGetNum(e.HeadData.props, "login_hide_list") == 0) {
    const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
    for (int32_t u = 0; u < users; ++u) {
      const DbUser& user = e.Users[static_cast<size_t>(u)];
      if (user.active == 1 && UserFree(u)) names += user.name + "\r\n";
    }
  }
  // Why, in a field of its own that copies which do not know it pass over: before a right
  // password every refusal reads the same, whatever the name.
  const std::string why = !reason.empty() ? reason : attempted ? EngineText(2479) : std::string();
  // A fresh challenge for the next try, in a field earlier copies pass over.
  netToClient(clientId, "CCRE",
              std::string("login_info") + kSep + ParGet(e.HeadData.props, "login_greeting") + kSep + names + kSep + why +
                  kSep + NewChallenge(clientIndex));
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
  if (user == Eng().CurrentUserIndex) return -2 - clientId;
  return UserIdOf(user);
}

int16_t NetModule::ClientRecordAccess(int32_t recordId, int16_t user) {
  Engine& e = Eng();
  if (user < 0 || user >= e.userCount || user >= static_cast<int32_t>(e.Users.size())) return 0;
  // The copy's own lock is no reason to refuse it; another copy's was looked at before.
  return e.RecordAccessLevel(recordId, user, recordId > 1 && e.neIsRecordElement(recordId), -1);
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
      // A serving copy of an earlier version would want the password itself.
      ShowMessageBox("The serving copy is of an earlier version of the program: logging in to it would send the "
                     "password in clear. Update the program there and try again.",
                     kMbWarning);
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
    const std::string answer = LoginAnswer(loginName, loginPassword, CcreReply, challenge);
    reply = ask(std::string("login") + kSep + loginName + kSep + kSep + answer);
  }
}

std::string NetModule::LoginAnswer(const std::string& name, const std::string& password, const std::string& saltReply,
                                   const std::string& challengeField) {
  const std::vector<std::string> f = SplitFields(saltReply);
  if (f.size() < 4 || f[0] != "salt" || challengeField.rfind(kLoginAnswerTag, 0) != 0) return std::string();
  const int iterations = FieldNumber(f[2]);
  const QByteArray salt = QByteArray::fromBase64(QByteArray::fromStdString(f[3]));
  const QByteArray challenge =
      QByteArray::fromBase64(QByteArray::fromStdString(challengeField.substr(kLoginAnswerTag.size())));
  const std::string key = UserPasswordKey(password, salt.toStdString(), iterations);
  const std::string proof = LoginProof(key, challenge.toStdString(), name);
  return std::string(kLoginAnswerTag) + QByteArray::fromStdString(proof).toBase64().toStdString();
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
  if (e.NetMode == 2) {  // the disconnection event did not come: close here
    e.NetMode = 0;
    e.neCloseDB();
    if (Hosts().showNoDbView) Hosts().showNoDbView();
  }
  e.NetMode = 0;
  leaving_ = false;
  timer_.stop();
  netUpdateStatus();
}

void NetModule::ClientTick() {
  if (TickCount % 3 == 0) netToServer("PING", std::to_string(Eng().RecordNow.id > 0 ? Eng().RecordNow.id : -1));
}

// ---- Remote operations and notices

bool NetModule::netRequestAction(const std::string& action) {
  if (NetActionBusy == 1) return false;
  NetActionBusy = 1;
  ++NetActionSeq;
  const int32_t request = netAddPendingRequest(300, "ACTR" + std::to_string(NetActionSeq) + kSep, -1, 60000);
  SetProgress(1);
  netToServer("DBAC", std::to_string(NetActionSeq) + kSep + action);
  const int16_t answer = netWaitPendingRequest(request);
  SetProgress(200);
  NetCreatedRecord = DbRecord{};
  NetCreatedRecord.id = -1;
  bool ok = false;
  if (answer != 1) {
    ShowMessageBox(txtGetBytes(1863, 0), kMbWarning);
  } else {
    const std::vector<std::string> f = SplitFields(LastReplyText.substr(4));
    if (f.size() < 2 || FieldNumber(f[1]) == 0) {
      ShowMessageBox(f.size() > 2 ? f[2] : std::string(), kMbWarning);
    } else {
      ok = true;
      const std::vector<std::string> a = SplitFields(action);
      if (a[0] == "new_record" && f.size() > 2) {
        Eng().neLoadYqRec(FieldNumber(f[2]), NetCreatedRecord, true);
        if (!(a.size() > 3 && a[3] == "True") && hooks.showRecord) hooks.showRecord(NetCreatedRecord.id);
      }
    }
  }
  NetActionBusy = 0;
  if (Eng().NoDatabaseOpen && Hosts().showNoDbView) Hosts().showNoDbView();
  return ok;
}

void NetModule::netServeAction(int32_t clientId, const std::string& action, int32_t seq) {
  std::string error, result;
  const int16_t user = ClientUser(clientId);
  if (user < 0) return;
  if (hooks.progressShowing && hooks.progressShowing()) {
    error = "Server is busy";
  } else {
    SetProgress(1);
    const std::vector<std::string> f = SplitFields(action);
    auto num = [&](size_t i) { return i < f.size() ? FieldNumber(f[i]) : 0; };
    // The id lists of a request: exactly as many as its count says, and not too many.
    auto ids = [&](size_t from, int32_t count, std::vector<int32_t>& out) {
      if (count < 1 || count > kMaxIdsPerRequest || f.size() < from + static_cast<size_t>(count)) return false;
      for (int32_t k = 0; k < count; ++k) out.push_back(FieldNumber(f[from + static_cast<size_t>(k)]));
      return true;
    };
    ActionAccessDenied = false;
    const std::string& name = f[0];
    if (name == "new_record") {
      const DbRecord r = CreateRecord(num(1), num(2), user, true, false, f.size() > 4 ? f[4] : std::string(), false);
      if (r.id > 0) result = std::to_string(r.id);
      else if (!ActionAccessDenied) error = txtGetBytes(1853, 1);
    } else if (name == "move_root") {
      if (!MoveFolder(num(1), num(2), static_cast<int16_t>(num(3)), user) && !ActionAccessDenied)
        error = txtGetBytes(1853, 2);
    } else if (name == "move_recs") {
      std::vector<int32_t> list;
      if (!ids(4, num(1), list) || !MoveRecords(list, num(2), num(3), user)) {
        if (!ActionAccessDenied) error = txtGetBytes(1853, 0);
      }
    } else if (name == "clone_recs") {
      std::vector<int32_t> list;
      if (!ids(3, num(1), list) || !CloneRecords(list, num(2), user, true)) {
        if (!ActionAccessDenied) error = txtGetBytes(1853, 3);
      }
    } else if (name == "new_root") {
      std::string folderName = f.size() > 3 ? f[3] : std::string();
      if (CreateFolder(num(1), user, num(2), folderName) == -1 && !ActionAccessDenied) error = txtGetBytes(1853, 4);
    } else {
      error = "Unknown action";
    }
    if (ActionAccessDenied) error = txtGetBytes(1853, 5);
    SetProgress(200);
  }
  if (error.empty()) netToClient(clientId, "ACTR", std::to_string(seq) + kSep + "1" + kSep + result);
  else netToClient(clientId, "ACTR", std::to_string(seq) + kSep + "0" + kSep + error);
}

void NetModule::netOnActionDone(const std::string& notice) {
  const std::vector<std::string> f = SplitFields(notice);
  Engine& e = Eng();
  RootRecord folder;
  if (f[0] == "new_root" || f[0] == "new_record" || f[0] == "clone_recs") {
    if (f.size() > 1) e.neLoadRoot(FieldNumber(f[1]), folder, false, true);
  } else if (f[0] == "move_root") {
    for (size_t i = 1; i < f.size() && i < 4; ++i) e.neLoadRoot(FieldNumber(f[i]), folder, false, true);
  } else if (f[0] == "move_recs") {
    if (f.size() > 2) {
      e.neLoadRoot(FieldNumber(f[1]), folder, false, true);
      e.neLoadRoot(FieldNumber(f[2]), folder, false, true);
    }
    for (size_t i = 3; i < f.size() && i < 3 + kMaxIdsPerRequest; ++i) e.neRefreshCachedRecord(FieldNumber(f[i]));
  } else {
    return;
  }
  if (hooks.actionDone) hooks.actionDone(f[0], f);
}

bool NetModule::netSendChange(const std::string& change, bool wantReply, bool /*barFlag*/) {
  if (Eng().PreparingWorkMode) return false;
  if (!wantReply) {
    netToServer("DBCH", change);
    return true;
  }
  ++NetChangeSeq;
  const int32_t request = netAddPendingRequest(300, "DRES" + PadReply(NetChangeSeq), -1, 60000);
  // The wait shows the bar without a text, whichever bar the caller asked for.
  if (Hosts().setProgress) Hosts().setProgress(1, std::string());
  netToServer("DBCH", change + " -" + std::to_string(NetChangeSeq));
  const int16_t answer = netWaitPendingRequest(request);
  SetProgress(200);
  if (answer != 1) {
    ShowMessageBox("Can not take records - timeout", kMbOk);
    return false;
  }
  if (LastReplyText.size() > 12) {
    LogMessage(QString::fromStdString(FillPlaceholder(txtGetBytes(577, 0), LastReplyText.substr(12))),
               QStringLiteral("Error"));
    return false;
  }
  return true;
}

int NetModule::netSaveRecord(int32_t id, const std::string& recordText, std::string* why) {
  if (Eng().PreparingWorkMode) return -1;
  const std::string head = std::string("rec_changed") + kSep + std::to_string(id) + kSep + "False";
  if (!ServerAnswersSaves) {
    netToServer("DBCH", head + kSep + recordText);
    return -1;
  }
  // The answer's number follows the flag field, which older copies do not read.
  ++NetChangeSeq;
  const int32_t request = netAddPendingRequest(300, "DRES" + PadReply(NetChangeSeq), -1, SaveAnswerWaitMs);
  netToServer("DBCH", head + " -" + std::to_string(NetChangeSeq) + kSep + recordText);
  const int16_t answer = netWaitPendingRequest(request);
  if (answer != 1) {
    *why = "The serving copy did not answer in time; the record may not be saved.";
    return 0;
  }
  if (LastReplyText.size() > 12) {
    *why = LastReplyText.substr(12);
    return 0;
  }
  return 1;
}

void NetModule::netHandleChange(int32_t clientId, const std::string& change) {
  Engine& e = Eng();
  const bool server = Mode() == 1;
  const size_t sep = change.find(kSep);
  const std::string name = change.substr(0, sep);
  const std::string rest = sep == std::string::npos ? std::string() : change.substr(sep + 1);
  const int16_t senderUser = server ? ClientUser(clientId) : -1;
  if (server && senderUser < 0) return;

  if (name == "file_changed") {
    e.neAfterFileElementChange(FieldNumber(rest), std::string());
  } else if (name == "root_changed") {
    const std::vector<std::string> f = SplitFields(rest);
    if (f.size() < 4) return;
    const int32_t id = FieldNumber(f[0]);
    // A notice that names no folder (the head, a record, an id never used) is refused
    // before anything is read as a folder: the file is sound, and nothing shows damage.
    if (server && (id <= 1 || !e.neIsRootElement(id))) {
      LogMessage(QStringLiteral("A connected copy named element %1 as a folder to change; refused").arg(id),
                 QStringLiteral("Error"));
      netToClient(clientId, "DBCH",
                  std::string("root_refused") + kSep + std::to_string(id) + kSep + "This is no folder of the database.");
      return;
    }
    RootRecord folder;
    e.neLoadRoot(id, folder, false, true);
    if (folder.state == 2) return;
    if (server && e.GetFolderAccess(folder, senderUser, 2) < 2) {
      LogMessage(QStringLiteral("A connected copy may not change folder %1").arg(id), QStringLiteral("Error"));
      netToClient(clientId, "DBCH",
                  std::string("root_refused") + kSep + std::to_string(id) + kSep + "The user may not change this folder.");
      return;
    }
    folder.name = f[1];
    folder.color = FieldNumber(f[2]);
    folder.icon = f[3];
    if (server) {
      // The save writes only what differs from the cached folder, and puts the folder into
      // the cache (and the folder shown) itself; so the cache is left alone before it.
      const RootRecord shown = e.RootNow;
      if (e.neSaveRoot(id, folder)) {
        netToAllClients(clientId, "DBCH", change);
      } else if (shown.id == id) {
        // Not in the file (the save said so and the cache forgot the folder): shown and
        // passed on is only what the file holds.
        e.RootNow = shown;
      }
    } else {
      if (e.RootNow.id == id) e.RootNow = folder;
      e.neCacheRoot(folder, false);
    }
    if (hooks.refreshFolderNode) hooks.refreshFolderNode(id);
  } else if (name == "root_refused" && !server) {
    const std::vector<std::string> f = SplitFields(rest);
    LogMessage(QString::fromStdString("The serving copy refused a change of folder " + f[0] + ": " +
                                      (f.size() > 1 ? f[1] : std::string())),
               QStringLiteral("Warning"));
  } else if (name == "rec_change_begin") {
    std::vector<int32_t> ids;
    IdListSplit(rest, ids);
    if (ids.empty()) return;
    int32_t holder = 0;
    std::string refused;
    int32_t replyNumber = 0;
    if (server) {
      if (ids.back() < 0) {
        replyNumber = -ids.back();
        ids.pop_back();
      }
      holder = ClientLockHolder(clientId);
      std::unordered_map<int32_t, int32_t> holders;
      auto holderOf = [&holders](int32_t id) {
        const auto it = holders.find(id);
        return it == holders.end() ? -1 : it->second;
      };
      // A copy takes a bounded number of records at once and holds a bounded number in
      // all; past either it is told why, and takes none of them.
      if (static_cast<int>(ids.size()) > kMaxLocksPerRequest) {
        refused = "0, Too many records at once (at most " + std::to_string(kMaxLocksPerRequest) + ")";
      } else {
        size_t held = 0;
        for (const RecordLock& l : e.RecordLocks) {
          holders.emplace(l.recordId, l.holder);
          held += l.holder == holder ? 1 : 0;
        }
        size_t more = 0;
        for (int32_t id : ids) more += id > 0 && holderOf(id) != holder ? 1 : 0;
        if (held + more > static_cast<size_t>(kMaxLocksPerCopy) ||
            e.RecordLocks.size() + more > static_cast<size_t>(kMaxLockTable))
          refused = "0, Too many records held (at most " + std::to_string(kMaxLocksPerCopy) + ")";
      }
      if (!refused.empty()) {
        LogMessage(QStringLiteral("A change request of copy %1 for too many records was refused").arg(clientId),
                   QStringLiteral("Error"));
      }
      for (int32_t id : ids) {
        if (!refused.empty()) break;
        if (id <= 0) continue;
        const int16_t level = ClientRecordAccess(id, senderUser);
        if ((holderOf(id) != -1 && holderOf(id) != holder) || level < 2) {
          // Named only as far as the user may see it; an id that is no record is not read.
          refused = std::to_string(id) + ", " + Engine::RecordNameFor(id, level);
          break;
        }
      }
      if (replyNumber > 0) netToClient(clientId, "DRES", PadReply(replyNumber) + refused);
    } else {
      holder = UserIdOf(ServerUserIndex);
    }
    if (!refused.empty()) return;
    bool showsRecordNow = false;
    for (int32_t id : ids) {
      if (id < 1) continue;
      e.neAddRecordLock(holder, id);
      if (id == e.RecordNow.id) showsRecordNow = true;
    }
    if (showsRecordNow && hooks.applyEditRights) hooks.applyEditRights();
    if (server) netToAllClients(clientId, "DBCH", change);
  } else if (name == "rec_changed" || name == "rec_free") {
    const size_t sep2 = rest.find(kSep);
    const int32_t id = FieldNumber(rest.substr(0, sep2));
    const size_t sep3 = sep2 == std::string::npos ? std::string::npos : rest.find(kSep, sep2 + 1);
    // A copy that waits for the answer to a saved record gives its number after the flag
    // field ("False -N"); every end of the change answers it, with why when not written.
    int32_t replyNumber = 0;
    if (server && name == "rec_changed" && sep3 != std::string::npos) {
      const std::string flag = rest.substr(sep2 + 1, sep3 - sep2 - 1);
      const size_t dash = flag.find(" -");
      if (dash != std::string::npos) replyNumber = FieldNumber(flag.substr(dash + 2));
    }
    auto answer = [&](const std::string& why) {
      if (replyNumber > 0) netToClient(clientId, "DRES", PadReply(replyNumber) + why);
    };
    if (id < 1) return answer("The record is not known.");
    if (server && e.neGetRecordLockHolder(id) != ClientLockHolder(clientId))
      return answer("The record was not taken for changes by this user.");
    DbRecord record;
    if (name == "rec_changed") {
      if (sep3 == std::string::npos || !TextToRecord(rest.substr(sep3 + 1), record)) {
        LogMessage(QStringLiteral("A changed record that could not be read was refused"), QStringLiteral("Error"));
        return answer("The changed record could not be read.");
      }
      // The record must be the one the notice names, in its own form and folder. The serving
      // copy checks that against its file; a connected copy hears only notices the serving
      // copy checked and wrote, and reading each record back from it for every change of
      // every other copy costs a request each (and, with twenty copies, failed reads).
      DbRecord stored;
      if (server) e.neLoadYqRec(id, stored, true);
      if (record.id != id ||
          (server && (stored.id != id || record.formId != stored.formId || record.folderId != stored.folderId))) {
        LogMessage(QStringLiteral("A changed record that does not match record %1 was refused").arg(id),
                   QStringLiteral("Error"));
        return answer("The changed record does not match the record in the database.");
      }
      if (server && ClientRecordAccess(id, senderUser) < 3) {
        // Access keys change only for users with full rights on the record.
        for (size_t k = 0; k < record.fieldIds.size(); ++k) {
          if (record.fieldIds[k] != kAccessFieldId) continue;
          std::string old;
          for (size_t j = 0; j < stored.fieldIds.size(); ++j)
            if (stored.fieldIds[j] == kAccessFieldId) old = stored.values[j];
          record.values[k] = old;
        }
      }
    }
    if (name == "rec_free") {
      e.neRemoveRecordLock(id);
      if (id == e.RecordNow.id && hooks.applyEditRights) hooks.applyEditRights();
      // The other copies learn at once that the record is free again.
      if (server) netToAllClients(clientId, "DBCH", change);
      return;
    }
    if (server) {
      // Not written: the copy keeps the record taken and changed, as a failed save here does.
      if (!e.neWriteRecord(record)) {
        LogMessage(QStringLiteral("Record %1 could not be written to the database file").arg(id), QStringLiteral("Error"));
        return answer("The serving copy could not write the record to its database file.");
      }
      e.neRemoveRecordLock(id);
      answer(std::string());
      netToAllClients(clientId, "DBCH", change);
    } else {
      e.neRemoveRecordLock(id);
      e.neCacheRecord(record, false);
    }
    if (id == e.RecordNow.id) {
      e.RecordNow = record;
      if (hooks.showRecord) hooks.showRecord(id);
    }
    if (hooks.refreshRecordRows) hooks.refreshRecordRows(id);
  }
}

void StopNetworkSide() { ffnShutdown(); }

}  // namespace qen::net
