// The network side of one copy of the program: its role (local, serving, connected),
// the serving copy's table of connected copies, the waits for answers, the messages
// between copies, the dispatch of the store's network events, serving and connecting,
// and the remote record and folder operations with their change notices.
//
// Messages between copies are texts: a four-letter code and fields separated by the
// byte 8, carried as the store share's user-data packets. The store's network threads
// only queue events; the callback forwards each to the user-interface thread with a
// queued call, where everything here runs.
//
// A serving copy acts only on what logged-in copies send: before login a copy may only
// identify itself (CINF) and keep alive (PING). Tables fed by peers are capped. Login
// passwords are checked away from this thread (a stored password is a slow hash), one
// login at a time per copy, with waits for repeated wrong logins (LoginGuard); a copy
// that gives too many wrong logins is closed at the store.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/password_hash.h"
#include "engine/login_guard.h"

class QThreadPool;

namespace qen::net {

inline constexpr char kSep = '\x08';
// The mark of a challenge (with the greeting) and of the answer to it (with the login):
// Base64 follows (the answer: the copy's nonce, a blank and its proof). Earlier versions
// marked theirs "cr1 ": they proved a key that the database file itself holds.
inline constexpr std::string_view kLoginAnswerTag = "cr2 ";
// The mark of the serving copy's own proof, the last field of its welcome.
inline constexpr std::string_view kServerProofTag = "sv2 ";
// Said when the serving copy speaks an earlier login.
inline constexpr const char* kEarlierServingCopy =
    "The serving copy is of an earlier version of the program: it cannot prove that it is the copy that shares this "
    "database, and logging in to it would tell it too much about the password. Update the program there and try again.";
// The key of a user's properties that keeps the addresses the user logged in from.
inline constexpr const char* kLoginFromKey = "login_from";
// The refusal of a login that carries the password itself, where the share does not allow
// those.
inline constexpr const char* kClearLoginRefused =
    "The serving copy does not take passwords sent in clear. Update this copy of the program.";
// The store places the port value it is given into the socket address without turning it
// into network byte order, so the TCP port in use is that value with its two bytes
// swapped; copies of the program agree on the wire because all do the same. The user types
// and sees the TCP port (the one a firewall or a list of sockets names): this turns it into
// the store's value and back (the swap is its own inverse).
inline constexpr int32_t StorePortValue(int32_t port) {
  return static_cast<int32_t>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}
inline constexpr int kMaxClients = 256;
inline constexpr int kMaxIdsPerRequest = 10000;
inline constexpr int kMaxFailedLogins = 5;
inline constexpr int kMaxPendingRequests = 1024;
// Record locks: how many one change request may take, and how many one copy may hold.
inline constexpr int kMaxLocksPerRequest = kMaxIdsPerRequest;
inline constexpr int kMaxLocksPerCopy = 10000;
// The engine's lock table holds no more (its count is a 16-bit number on the wire).
inline constexpr int kMaxLockTable = 32767;
// The share password that copies of the program speak; a setting, of which this is the
// default. It only identifies copies of the program to each other: the database login
// that follows is the real gate. Never change this default: every copy relies on it.
inline constexpr const char* kDefaultSharePassword = "rmq_k2";

struct ClientEntry {
  int32_t clientId = 0;
  std::string connectedAt;
  int32_t messageCount = 0;
  std::string lastMessageAt;
  int16_t silenceTicks = 0;
  int16_t userIndex = -1;
  int16_t failedLogins = 0;
  std::string address;     // the copy's IPv4 address, without the port
  bool loginBusy = false;  // its password is being checked
  std::string challenge;   // the random bytes its next login answers (given with each refusal)
  // Unique over the program's run: a password check that ends after its copy left, or
  // after a new share reused the client id, finds no entry with its number.
  int64_t serial = 0;
  // Set when the entry goes: a password check queued for it is skipped.
  std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
};

struct PendingRequest {
  int32_t id = 0;
  int32_t kind = 0;
  int32_t client = 0;
  std::string code;
  double timeoutMs = 0;
  bool done = false;
  std::string reply;
};

// What the windows do for the network side; each may stay empty (headless copies).
struct NetUiHooks {
  std::function<void(const std::string& text)> setStatusText;
  std::function<void()> setCaption;
  std::function<void()> enableMenus;
  std::function<void()> updateClientsList;
  std::function<void()> hideNetWindow;
  // The record shown changed its edit rights (a lock came or went) or was replaced.
  std::function<void()> applyEditRights;
  std::function<void(int32_t recordId)> refreshRecordRows;
  std::function<void(int32_t folderId)> refreshFolderNode;
  // The main window's part of an action done on the server (tree nodes, grid rows).
  std::function<void(const std::string& action, const std::vector<std::string>& fields)> actionDone;
  std::function<void(int32_t recordId)> showRecord;
  // The record the serving copy made for this copy: shown, its first field taking the keys.
  std::function<void(int32_t recordId)> showNewRecord;
  std::function<void()> commitMainEdits;
  // Closing the database before connecting; false when the user kept it.
  std::function<bool()> saveAndCloseDatabase;
  std::function<bool()> progressShowing;
};

class NetModule : public QObject {
 public:
  static NetModule& Instance();

  NetUiHooks hooks;

  // ---- Roles, client table, waits
  int16_t Mode() const;
  std::vector<ClientEntry> ClientTable;
  std::vector<PendingRequest> PendingRequestTable;
  std::string LastReplyText;
  int32_t netAddPendingRequest(int32_t kind, const std::string& code, int32_t client, double timeoutMs);
  // 0 unknown id, 1 done (reply in LastReplyText), 2 timed out.
  int16_t netWaitPendingRequest(int32_t requestId);
  int16_t netFindClient(int32_t clientId) const;
  void netUpdateStatus();
  bool netCheckNotNetworked(bool silent);
  bool netStop();
  void netInit();
  void netDone();
  // Registers the engine's network calls (change notices, actions, stop).
  void RegisterEngineHosts();

  // The share password setting (default kDefaultSharePassword).
  std::string SharePassword() const { return sharePassword_; }
  void SetSharePassword(const std::string& password) { sharePassword_ = password; }
  // Reads the setting "share_password" of the file (network.ini in the per-user data
  // folder); a missing file or entry keeps the default.
  void LoadShareSettings(const QString& iniPath);

  // ---- Messages
  int32_t netToServer(const std::string& code, const std::string& data);
  int32_t netToClient(int32_t clientId, const std::string& code, const std::string& data);
  // Every logged-in copy but the one excepted (0 excepts none).
  void netToAllClients(int32_t exceptClient, const std::string& code, const std::string& data);

  // ---- Store events
  void netOnCallback(int32_t serial, int32_t length);
  // One fetched event (tests feed events here directly).
  void Dispatch(int32_t code, int32_t client, const std::string& data);
  std::string ServerAddressText;
  std::string CcreReply;

  // ---- Serving
  // Shares the open database on the port (0: any free port) at the address ("" all
  // interfaces); true when sharing runs. When users can log in without a password the
  // person sharing is asked first, naming them (ShareWithoutPasswords answers for a copy
  // without windows); refused, nothing is shared.
  bool netShare(int32_t port, const std::string& bindAddress = std::string());
  // Active users other than the ones logged in here who have no password.
  std::vector<std::string> UsersWithoutPassword() const;
  // Set: share without asking even when users have no password (the headless switch).
  bool ShareWithoutPasswords = false;
  // The address the last share listens on ("" all interfaces).
  std::string ShareBindAddress;
  // "address:port" of the running share, for the status bar: the address it listens on
  // (for a share on every interface, the computer's first address) and its TCP port.
  std::string ShareAddressText() const;
  // "host:port" of the serving copy this copy is connected to.
  std::string ConnectedAddressText() const;
  // The addresses a connecting copy can use: the one the share listens on, or every
  // address of the computer when it listens on all of them.
  std::vector<std::string> ShareAddresses() const;
  // The address setting "share_address" of network.ini that the program's shares listen
  // on; without it only this computer (127.0.0.1) can connect. "0.0.0.0" = every
  // interface.
  std::string ShareAddressSetting() const { return shareAddress_.empty() ? std::string("127.0.0.1") : shareAddress_; }
  int32_t SharePort() const;
  // Forgets the counts of wrong logins (a new share starts without them).
  void ForgetWrongLogins() { loginGuard_ = LoginGuard{}; }
  // On a serving copy: whether the logged-in client may read (1), replace (2) or delete
  // (3) each element, by its user's rights; asked by the store for the client's requests.
  std::vector<uint8_t> ClientMay(int32_t clientId, int32_t need, const std::vector<int32_t>& ids);
  // The rights of users changed other than through the file (the store's answers to read
  // questions are kept while the file and the logins stay as they were).
  static void RightsChanged();
  // After a read question of the client about the element was answered: the levels its
  // user's records are read by are (made) current, with the element's folder among them.
  void NoteReadQuestion(int32_t clientId, int32_t id);
  // The levels by which the server thread answers reads of records, made anew from the
  // engine (net_rights.cpp). Refresh: when anything they depend on moved, each time the
  // window thread is about to wait (so that a read after a change or a login finds them
  // current), unless there are too many to make.
  void MakeReadLevels();
  void RefreshReadLevels();
  // Whether the client may read each record of the folder (none when the folder is no
  // folder, or has more records than are answered along).
  std::vector<std::pair<int32_t, uint8_t>> FolderRecordsReadable(int32_t clientId, int32_t folderId);
  static constexpr size_t kMaxReadAlong = 20000;
  static bool SameUserName(const std::string& userName, const std::string& name);
  bool IsUserName(const std::string& name) const;
  void netAddClient(int32_t clientId, const std::string& address = std::string());
  // How a copy logs in: the empty first login asks for the greeting; an answer to the
  // challenge proves the password; the password itself (copies of earlier versions) only
  // where AllowClearLogin says so.
  enum class LoginTry { kGreeting, kAnswer, kClear };
  void netLoginClient(int16_t clientIndex, const std::string& name, const std::string& password, LoginTry kind,
                      const std::string& proof);
  // The share setting "share_clear_login" of network.ini (off unless set): copies of
  // earlier versions may log in with the password itself.
  bool AllowClearLogin = false;
  // Logins whose password or answer was looked at (for tests of the guard).
  std::atomic<int64_t> CheckedLogins{0};
  // Logins held back by the guard before their check, and their waits in all (for tests of
  // the pace of wrong logins).
  std::atomic<int64_t> SlowedLogins{0};
  std::atomic<int64_t> SlowedMs{0};
  // Questions of rights the store's server thread asked the window thread (for tests of
  // the answers kept and the levels given to it).
  std::atomic<int64_t> RightsQuestions{0};
  // The answer a copy gives to the serving copy's challenge (the field after the
  // password of its login), from the password and the serving copy's salt reply; empty
  // when the copy must not answer (refusal says why: a serving copy of an earlier version,
  // or one that asks for fewer or far more rounds of the key derivation than this
  // program's). serverProof: what the serving copy's welcome must then carry.
  static std::string LoginAnswer(const std::string& name, const std::string& password, const std::string& saltReply,
                                 const std::string& challengeField, std::string* serverProof = nullptr,
                                 std::string* refusal = nullptr);
  // Whether the welcome's fields carry the serving copy's proof that was expected.
  static bool ServerProofFits(const std::vector<std::string>& welcome, const std::string& expected);
  void netRemoveClient(int32_t clientId);
  void netReleaseClientLocks(int32_t clientId);
  void netStopShare();
  void ServerTick();

  // ---- Connecting
  std::string NetHost;
  int32_t NetPort = 0;
  int32_t MyClientId = 0;
  int32_t ServerUserIndex = -1;
  bool netConnect(const std::string& name, const std::string& password);
  bool netAfterConnect();
  void netDisconnect();
  void ClientTick();

  // ---- Remote operations and notices
  int32_t NetActionSeq = 0;
  int16_t NetActionBusy = 0;
  int32_t NetChangeSeq = 0;
  bool netRequestAction(const std::string& action);
  void netServeAction(int32_t clientId, const std::string& action, int32_t seq);
  void netOnActionDone(const std::string& notice);
  bool netSendChange(const std::string& change, bool wantReply, bool barFlag);
  // A changed record to the serving copy, waiting for its answer (see EngineHosts).
  int netSaveRecord(int32_t id, const std::string& recordText, std::string* why);
  // The serving copy answers each saved record (it said so in its welcome).
  bool ServerAnswersSaves = false;
  // How long a save waits for the serving copy's answer.
  int32_t SaveAnswerWaitMs = 60000;
  void netHandleChange(int32_t clientId, const std::string& change);

  // Keep-alive tick counter of the timer (tests drive ticks directly).
  int32_t TickCount = 0;
  void TimerTick();

 private:
  NetModule();
  void RouteMessage(int32_t client, const std::string& data);
  // The serving copy is gone: the database is closed, the main window shows no database and
  // the database's other windows close.
  void CloseLostDatabase();
  // The end of a login whose password was checked: found is the user index, or -1.
  // serverProof: the serving copy's proof for the welcome (empty for a password sent in clear).
  void FinishLogin(int32_t clientId, int64_t serial, const std::string& name, bool attempted, int32_t found,
                   const std::string& serverProof = std::string());
  int16_t FindClientSerial(int32_t clientId, int64_t serial) const;
  // A refusal with a fresh challenge; counted: the login guard counts it as a wrong try;
  // reason: said instead of the usual one.
  void LoginRefused(int32_t clientId, const std::string& name, bool attempted, bool oneMorePending = false,
                    bool counted = true, const std::string& reason = std::string());
  // The verifier of the name's password; for a name of no user a stand-in that stays the
  // same (from the file's secret and the folded name).
  LoginVerifier LoginKeyFor(const std::string& name);
  std::string NewChallenge(int16_t clientIndex);
  // Copies read the head as HeadBytesForClients gives it while the database is shared.
  void ServeHead(bool serve);
  // Makes the keys of users' plain passwords (of older files) once, when the share starts,
  // so that no login, of any name, costs a key derivation of the serving copy's own.
  void PrepareLoginKeys();
  std::unordered_map<std::string, LoginVerifier> plainKeys_;
  // Users logged in from new addresses: the head is written when the share ends.
  bool loginAddressesChanged_ = false;
  void HandleCinf(int32_t client, const std::string& payload);
  int16_t ClientUser(int32_t clientId) const;
  int32_t UserIdOf(int32_t userIndex) const;
  // True when a copy may log in as the user: not logged in, or the serving copy's own user
  // when it has a password and no other copy works as it.
  bool UserFree(int32_t userIndex) const;
  // The holder under which the serving copy keeps the records a copy took (-1: none).
  int32_t ClientLockHolder(int32_t clientId) const;
  // The user's access to a record, whoever holds it.
  static int16_t ClientRecordAccess(int32_t recordId, int16_t user);
  // Whether the user may read (1), replace (2) or delete (3) the element of the type.
  bool StoreRequestAllowed(int32_t id, int32_t type, int32_t need, int16_t user);
  // Whether the user may read (need 1), replace or delete (2, 3) the stored file: as far as
  // the windows give it, through the head (its icons and pictures) or a record that names it.
  bool StoredFileAllowed(int32_t fileId, int32_t need, int16_t user);
  // The records that name each stored file, as found over the whole file at a change count.
  struct StoredFileOwners {
    bool found = false;
    uint32_t changes = 0;
    std::unordered_map<int32_t, std::vector<int32_t>> records;
  };
  StoredFileOwners fileOwners_;
  // Looks over every record of the file for the stored files it names (false when the store
  // could not be read: nothing is taken as found).
  bool FindStoredFileOwners();
  // After a record's deletion over the store road: its folder no longer lists it.
  void ForgetDeletedRecord(int32_t id);
  // Records a copy is allowed to delete over the store road, with the folder each was in.
  std::unordered_map<int32_t, int32_t> storeDeletes_;
  void SetProgress(int32_t value);
  void StartTimer();
  std::string sharePassword_ = kDefaultSharePassword;
  std::string shareAddress_;
  LoginGuard loginGuard_;
  LoginGuard::Clock::time_point lastBusyLog_{};
  int64_t clientSerial_ = 0;
  QThreadPool* hashPool_ = nullptr;
  int32_t requestCounter_ = 0;
  QTimer timer_;
  // This copy is closing its connection: notices that still arrive are not acted on (each
  // would read from a serving copy that no longer answers; the database closes next).
  bool leaving_ = false;
  bool initialised_ = false;
  QMetaObject::Connection refreshLevels_;
};

// The fields of a message payload (split at byte 8).
std::vector<std::string> SplitFields(const std::string& payload);
// The decimal number at the start of a field; 0 when there is none.
int32_t FieldNumber(const std::string& field);

// Before the program ends: the store's share and connection threads stop and are joined,
// so that none of them runs while static objects are destroyed.
void StopNetworkSide();

}  // namespace qen::net
