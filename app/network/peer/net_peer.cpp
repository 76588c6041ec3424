// A copy of the program without windows, for tests and benchmarks of the network side:
//   net_peer --program-folder DIR serve DATABASE
// creates the database when it is missing (two folders, three records, "User 1" with the
// password "pw1", "User 2" with "pw2"), opens it as its first user, shares it on a free
// port of 127.0.0.1 and prints "PORT <n>", "FOLDERS <a> <b>", "RECORDS <r1> <r2> <r3>"
// (and "net_peer: sharing on ADDRESS:PORT" on its error output). It then answers lines on
// its standard input, each with one line:
//   record ID    RECORD id folder form "first value"      (read from the file)
//   folder ID    FOLDER id count ids...                    (read from the file)
//   locks        LOCKS record:holder ...
//   clients      CLIENTS count userIndex ...
//   lock ID      OK / REFUSED   (the serving user takes the record)
//   holder ID    HOLDER name / - (the user another copy holds the record for)
//   hide ID      OK             (the record becomes "SECRET-H", owned by "User 2" and
//                               hidden from "User 1")
//   free ID      OK             (and lets it go unchanged)
//   cap          OK             (the database file cannot grow any more, as on a full disk)
//   own ID       OK             (the record belongs to "User 1": full rights for them)
//   hidefolder ID  OK           (the folder is seen at level 0 by "User 1" and "User 2")
//   level N      OK             (the access level of their group becomes N, 1 to 3)
//   file         FILE id        (a new stored file)
//   element ID   ELEMENT id type length sum   (as the file holds it; "none" when missing)
//   checked      CHECKED n      (logins whose password or answer was looked at)
//   questions    QUESTIONS n    (questions of rights the share asked the window thread)
//   work         WORK c r s m   (logins checked, rounds of key derivation run since the
//                               share began, logins slowed before their check and their
//                               waits in ms in all)
//   detach ID    OK             (the record's first attachment leaves its list, written
//                               straight into the file as "touch" writes)
//   addfile ID PATH  OK         (the serving user attaches the file to the record)
//   photo ID PATH  OK           (the serving user stores the picture file in the record's
//                               picture field, with "--picture"; the connected copies told)
//   addpicture PATH  FILE id    (the file, a BMP picture, joins the picture library under
//                               the key "pp<id>")
//   link ID OTHER  OK           (the record's list of links gains OTHER, written straight
//                               into the file as "touch" writes)
//   touch ID     OK             (the record's first form field gains or loses a "+" and is
//                               written: UNCHANGED when the file's change count did not move)
//   quit         stops sharing and ends
//   exit         ends as the program does when its window closes while sharing: the share
//                runs on until the network side is stopped at the end
// "--timer ACTION PER ENABLED" (repeatable) gives the database a timer with that action
// string, repetition "per" and enabled flag (1 or 0) once it is open.
// With "--bench C R" the new database also gets C folders of R records each and C users
// "Bench 1" ... "Bench C" without passwords, and the serving copy prints "BENCH <ids>".
// With "--guests" as well, those records are shaped like a lodging house's guests: a name,
// a city, an arrival date, a price and a note of 60 characters, in five fields of the form.
// With "--picture" the first form also gets a picture field "Photo" that takes a picture as
// it comes (no question of its size or format).
// With "--related" the first form also gets a related-records grid "Related" (records of
// that form related to each other in the first relation, picked from the first folder) and
// an action button "Mark" that runs the user function "Mark" (the record's second form
// field becomes "Kiel") over the first two records.
// A database in which users can log in without a password is shared only with
// "--share-without-passwords"; without it the copy names them and ends. Before sharing,
// "--clear-password NAME" takes that user's password away (for this run),
// "--set-password NAME PW" gives that user a password (for this run; the serving copy's own
// first user "Administrator" then may also log in from one other copy), "--older-password
// NAME PW" gives it one in the form older builds stored (the salted key itself; written with
// the head when the share begins), "--plain-password NAME PW" as the plain text of the
// oldest files, and "--hide-list"
// hides the user list from logins; "--clear-login" lets copies log in with the password
// itself (as copies of earlier versions do).
//   net_peer echo
// answers packets as the share lays them out, on a bare loopback socket (the round trip a
// read through the share is measured against); it prints "PORT <n>".
//   net_peer --program-folder DIR client PORT USER PASSWORD FOLDER
// connects as that user (trying again for up to two minutes when the login is not answered),
// changes every record of the folder once (take, change, save),
// prints "DONE <milliseconds>" and disconnects.
#include <algorithm>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/engine_commands.h"
#include "core/id_lists.h"
#include "core/language_texts.h"
#include "core/property_string.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "engine/attachments.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "engine/field_changes.h"
#include "engine/password_hash.h"
#include "engine/queries.h"
#include "engine/object_lists.h"
#include "engine/record_operations.h"
#include "engine/relations.h"
#include "layout/layout_tables.h"
#include "network/net_module.h"
#include "scripts/action_text.h"
#include "scripts/script_text.h"
#include "sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace {

using namespace qen;

int g_benchFolders = 0, g_benchRecords = 0;
bool g_guests = false;
bool g_picture = false;
bool g_related = false;
int64_t g_roundsAtShare = 0;  // the rounds of key derivation run before the share began
std::string g_databasePath;

// Field f (0-based) of guest i, the same in every run.
std::string GuestValue(int i, int f) {
  uint64_t h = static_cast<uint64_t>(i) * 7 + static_cast<uint64_t>(f) + 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "re", "vo"};
  static const char* const kGiven[] = {"Anna", "Ben", "Clara", "David", "Eva", "Felix", "Greta", "Hugo"};
  static const char* const kCities[] = {"Lyon", "Porto", "Bergen", "Graz", "Ghent", "Turku", "Split", "Cork"};
  static const char* const kWords[] = {"late", "arrival", "quiet", "room", "please", "breakfast", "early", "parking"};
  switch (f) {
    case 0: {
      std::string name = std::string(kSyllables[h % 8]) + kSyllables[(h >> 3) % 8] + kSyllables[(h >> 6) % 8];
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      name += ' ';
      return name.append(kGiven[(h >> 9) % 8]);
    }
    case 1: return kCities[h % 8];
    case 2: {
      char text[16];
      const int day = static_cast<int>(h % 1800);
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2021 + day / 360, 1 + (day % 360) / 30, 1 + day % 28);
      return text;
    }
    case 3: return std::to_string(40 + h % 361);
    default: {
      std::string note;
      for (uint64_t w = h; note.size() < 60; w = w * 6364136223846793005ull + 1442695040888963407ull)
        note.append(note.empty() ? "" : " ").append(kWords[(w >> 33) % 8]);
      note.resize(60);
      return note;
    }
  }
}

// A new element of the given kind at the end of the first form. The reference holds until the
// form gets its next element.
FormElement& AddFirstFormElement(int16_t kind, const char* name) {
  Engine& e = Eng();
  UserForm& form = e.FormTable[1];
  const int index = form.elementCount;
  e.neInitFormElement(0, index, kind);
  ++form.elementCount;
  FormElement& el = form.elements[static_cast<size_t>(index)];
  el.name = name;
  return el;
}

// The first form's fields for guests: name, city, arrival (a date), price (a number), note.
std::vector<int32_t> GuestFields() {
  Engine& e = Eng();
  UserForm& form = e.FormTable[1];
  std::vector<int32_t> ids = {form.elements[0].id};
  form.elements[0].name = "Name";
  const char* const names[] = {"City", "Arrival", "Price", "Note"};
  const int types[] = {0, 3, 5, 0};
  for (int f = 0; f < 4; ++f) {
    FormElement& el = AddFirstFormElement(kElText, names[f]);
    el.top = 800 + 300 * f;
    if (types[f] != 0) ParSet(el.props, "ttype", std::to_string(types[f]));
    ids.push_back(el.id);
  }
  return e.neSaveAllFR() ? ids : std::vector<int32_t>();
}

bool CreateBenchPart(std::string& benchIds) {
  Engine& e = Eng();
  const int32_t formId = e.FormTable[1].id;
  const std::vector<int32_t> fieldIds = g_guests ? GuestFields() : std::vector<int32_t>{e.FormTable[1].elements[0].id};
  if (fieldIds.empty()) return false;
  for (int k = 1; k <= g_benchFolders; ++k) {
    DbUser u;
    u.active = 1;
    u.groupId = 2;
    u.id = 100 + k;
    u.name = "Bench " + std::to_string(k);
    e.Users.push_back(u);
    std::string name = "Bench " + std::to_string(k);
    const int32_t f = CreateFolder(kTopFolderId, -1, 0, name);
    if (f <= 0) return false;
    benchIds += (benchIds.empty() ? "" : " ") + std::to_string(f);
    RootRecord folder;
    e.neLoadRoot(f, folder, false, true);
    for (int i = 0; i < g_benchRecords; ++i) {
      DbRecord r = NewRecordElement(formId);
      if (r.id <= 0) return false;
      r.folderId = f;
      r.fieldIds = fieldIds;
      r.values = {"Value " + std::to_string(i)};
      if (g_guests) {
        r.values.clear();
        for (int v = 0; v < 5; ++v) r.values.push_back(GuestValue(i, v));
      }
      if (!e.neWriteRecord(r)) return false;
      folder.recordIds.push_back(r.id);
    }
    if (!e.neSaveRoot(f, folder)) return false;
  }
  e.userCount = static_cast<int32_t>(e.Users.size());
  ParSet(e.HeadData.props, "fmuserlastid", std::to_string(100 + g_benchFolders + 1));
  return e.neSaveHead();
}

// The first form's picture field "Photo", below its other fields.
bool AddPictureField() {
  FormElement& el = AddFirstFormElement(kElPicture, "Photo");
  el.left = 300;
  el.top = 2200;
  el.width = 1200;
  el.height = 900;
  ParSet(el.props, "imresize", "1");
  ParSet(el.props, "imjpeg", "1");
  return Eng().neSaveAllFR();
}

// The first form's related-records grid and the "Mark" button with its user function.
bool AddRelatedParts(int32_t folderId, const std::string& records) {
  Engine& e = Eng();
  UserForm& form = e.FormTable[1];
  const int32_t marked = form.elements[form.elementCount > 1 ? 1 : 0].id;
  FormElement& grid = AddFirstFormElement(kElRelatedGrid, "Related");
  grid.left = 1700;
  grid.top = 2200;
  grid.width = 3000;
  grid.height = 1000;
  ParSet(grid.props, "link_id", "0");
  ParSet(grid.props, "rel_rectype", std::to_string(form.id));
  ParSet(grid.props, "ts_form_id", std::to_string(form.id));
  ParSet(grid.props, "rel_root", std::to_string(folderId));

  AddUserFunction();
  UserFunctionEntry& mark = e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)];
  mark.name = "Mark";
  mark.body = BuildActionString("textformula", {std::to_string(marked) + " " + std::to_string(form.id), "Kiel"});
  const std::vector<ScriptLine> lines = {
      {kLineAction, BuildActionString("var_strn", {"ids", records}), std::string()},
      {kLineAction, BuildActionString("op_on_recs", {"ids", std::to_string(mark.id)}), std::string()}};
  FormElement& button = AddFirstFormElement(kElActionButton, "Mark");
  button.left = 1700;
  button.top = 3300;
  ParSet(button.props, "action", BuildActionString("script", {BuildScriptText(2, lines)}));
  return e.neSaveAllFR() && e.neSaveHead();
}

bool CreateDatabase(const std::string& path, std::string& folders, std::string& records, std::string& benchIds) {
  Engine& e = Eng();
  if (ffCreate(path.c_str()) == 0) return false;
  e.StoreOpen = true;
  const bool made = e.neCreateNewDatabase();
  e.CloseStoreFile();
  if (!made) return false;
  e.neLoadDB(path, true);
  if (e.NoDatabaseOpen) return false;
  if (!e.SetUserPassword(1, "pw1") || !e.SetUserPassword(2, "pw2") || !e.neSaveHead()) return false;
  std::string a = "Rooms", b = "Guests";
  const int32_t fa = CreateFolder(kTopFolderId, -1, 0, a);
  const int32_t fb = CreateFolder(kTopFolderId, -1, 0, b);
  if (fa <= 0 || fb <= 0) return false;
  folders = std::to_string(fa) + " " + std::to_string(fb);
  const int32_t formId = e.FormTable[1].id;
  const int32_t fieldId = e.FormTable[1].elements[0].id;
  for (int i = 1; i <= 3; ++i) {
    DbRecord r = CreateRecord(fa, formId, 0, true, true, std::string(), false);
    if (r.id <= 0) return false;
    r.fieldIds = {fieldId};
    r.values = {"Room " + std::to_string(i)};
    if (!e.neWriteRecord(r)) return false;
    records += (records.empty() ? "" : " ") + std::to_string(r.id);
  }
  if (g_benchFolders > 0 && !CreateBenchPart(benchIds)) return false;
  if (g_picture && !AddPictureField()) return false;
  if (g_related) {
    const size_t second = records.find(' ', records.find(' ') + 1);
    if (!AddRelatedParts(fa, records.substr(0, second))) return false;
  }
  e.neSaveAll();
  e.neCloseDB();
  return true;
}

// A connecting copy that changes every record of a folder once.
int RunClient(int32_t port, const std::string& user, const std::string& password, int32_t folderId) {
  Engine& e = Eng();
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();
  net.NetPort = port;
  // Many copies starting at once on a loaded machine may find the serving copy too busy to
  // answer a login within the program's time: such a copy tries again for a while, as a
  // user would, so that what the copies do once connected is what is measured.
  QElapsedTimer trying;
  trying.start();
  while (!net.netConnect(user, password)) {
    if (trying.elapsed() > 120000) {
      std::cerr << "net_peer: the connection failed\n";
      return 1;
    }
    std::cerr << "net_peer: the connection failed, trying again\n";
  }
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  QElapsedTimer timer;
  timer.start();
  int changed = 0;
  for (int32_t id : folder.recordIds) {
    if (!BeginRecordChange(std::to_string(id))) continue;
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    if (r.values.empty()) continue;
    r.values[0] += "+";
    r.changed = true;
    if (e.neSaveYqRec(nullptr, r, r)) ++changed;
  }
  // The last change has reached the server when a request behind it is answered.
  BeginRecordChange(std::to_string(folder.recordIds.empty() ? 0 : folder.recordIds[0]));
  std::cout << "DONE " << timer.elapsed() << " " << changed << std::endl;
  net.netDisconnect();
  return 0;
}

// The bare loopback round trip the share is measured against: packets laid out as the
// share's (type, u32 length, payload), the first payload word the length of the answer's
// payload, each answered at once on a blocking socket with TCP_NODELAY.
int RunEcho() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 1;
  std::cout << "PORT " << ntohs(a.sin_port) << std::endl;
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return 1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto full = [fd](auto io, uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t k = io(fd, p, n);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  };
  auto in = [](int f, uint8_t* p, size_t n) { return ::recv(f, p, n, 0); };
  auto out = [](int f, uint8_t* p, size_t n) { return ::send(f, p, n, MSG_NOSIGNAL); };
  std::vector<uint8_t> request, answer;
  for (;;) {
    uint8_t head[5];
    if (!full(in, head, 5)) return 0;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(head[1 + i]) << (8 * i);
    if (n < 4 || n > (1u << 20)) return 0;
    request.resize(n);
    if (!full(in, request.data(), n)) return 0;
    uint32_t reply = 0;
    for (int i = 0; i < 4; ++i) reply |= static_cast<uint32_t>(request[static_cast<size_t>(i)]) << (8 * i);
    if (reply > (1u << 20)) return 0;
    answer.assign(5 + reply, 0);
    answer[0] = 1;
    for (int i = 0; i < 4; ++i) answer[1 + static_cast<size_t>(i)] = static_cast<uint8_t>(reply >> (8 * i));
    if (!full(out, answer.data(), answer.size())) return 0;
  }
}

std::string Answer(const std::string& line) {
  Engine& e = Eng();
  net::NetModule& net = net::NetModule::Instance();
  const size_t blank = line.find(' ');
  const std::string cmd = line.substr(0, blank);
  const int32_t id = blank == std::string::npos ? 0 : net::FieldNumber(line.substr(blank + 1));
  if (cmd == "record") {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    return "RECORD " + std::to_string(r.id) + " " + std::to_string(r.folderId) + " " + std::to_string(r.formId) +
           " \"" + (r.values.empty() ? std::string() : r.values[0]) + "\"";
  }
  if (cmd == "folder") {
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    std::string s = "FOLDER " + std::to_string(f.id) + " " + std::to_string(f.recordIds.size());
    for (int32_t r : f.recordIds) s += " " + std::to_string(r);
    return s + " \"" + f.name + "\"";
  }
  if (cmd == "locks") {
    std::string s = "LOCKS";
    for (const RecordLock& l : e.RecordLocks) s += " " + std::to_string(l.recordId) + ":" + std::to_string(l.holder);
    return s;
  }
  if (cmd == "clients") {
    std::string s = "CLIENTS " + std::to_string(net.ClientTable.size());
    for (const auto& c : net.ClientTable) s += " " + std::to_string(c.userIndex);
    return s;
  }
  if (cmd == "cap") {
    // Writes past the file's present length fail (EFBIG), as they would on a full disk.
    std::error_code ec;
    const auto size = std::filesystem::file_size(g_databasePath, ec);
    struct rlimit limit {};
    if (ec || getrlimit(RLIMIT_FSIZE, &limit) != 0) return "FAILED";
    std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(size);
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "OK" : "FAILED";
  }
  if (cmd == "hide") {
    // The record is called "SECRET-H", belongs to "User 2" and is hidden from the others
    // of their group ("User 1").
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    if (r.values.empty()) return "FAILED";
    r.values[0] = "SECRET-H";
    std::string access;
    ParSet(access, "!c", "1");
    ParSet(access, "!g2", "0");
    ParSet(access, "!o", "3");
    StoreFieldValue(r, kAccessFieldId, access);
    return e.neWriteRecord(r) ? "OK" : "FAILED";
  }
  if (cmd == "own") {
    // The record belongs to "User 1", who then has full rights over it.
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    const auto user = std::find_if(e.Users.begin(), e.Users.end(), [](const DbUser& u) { return u.name == "User 1"; });
    if (r.id != id || user == e.Users.end()) return "FAILED";
    std::string access;
    ParSet(access, "!c", "1");
    ParSet(access, "!o", std::to_string(user->id));
    StoreFieldValue(r, kAccessFieldId, access);
    return e.neWriteRecord(r) ? "OK" : "FAILED";
  }
  if (cmd == "checked") return "CHECKED " + std::to_string(net.CheckedLogins.load());
  if (cmd == "work")
    return "WORK " + std::to_string(net.CheckedLogins.load()) + " " +
           std::to_string(KeyDerivationRounds() - g_roundsAtShare) + " " + std::to_string(net.SlowedLogins.load()) + " " +
           std::to_string(net.SlowedMs.load());
  if (cmd == "questions") return "QUESTIONS " + std::to_string(net.RightsQuestions.load());
  if (cmd == "touch") {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    // Its first field of the form (not the attachment list before it) gains or loses a
    // "+": another value each time.
    size_t first = 0;
    while (first < r.fieldIds.size() && r.fieldIds[first] < 1) ++first;
    if (r.id != id || first >= r.values.size()) return "FAILED";
    std::string& v = r.values[first];
    if (!v.empty() && v.back() == '+') v.pop_back();
    else v += '+';
    const uint32_t before = ffProGetChangeCount();
    if (!e.neWriteRecord(r)) return "FAILED";
    return ffProGetChangeCount() != before ? "OK" : "UNCHANGED";
  }
  if (cmd == "change") {
    // Its first value gains a "+" the way a user's edit here saves it: taken, written, and
    // the connected copies told with the record.
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    if (r.id != id || r.values.empty() || !BeginRecordChange(std::to_string(id))) return "FAILED";
    r.values[0] += '+';
    r.changed = true;
    return e.neSaveYqRec(nullptr, r, r) ? "OK" : "FAILED";
  }
  if (cmd == "values") {
    // Every field as the file holds it: "VALUES field=value|field=value...".
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    std::string s = "VALUES";
    for (size_t k = 0; k < r.values.size() && k < r.fieldIds.size(); ++k)
      s += (k == 0 ? " " : "|") + std::to_string(r.fieldIds[k]) + "=" + r.values[k];
    return s;
  }
  if (cmd == "hidefolder") {
    // The folder gets rights of its own, with none for the users' group ("User 1" and
    // "User 2" see it at level 0).
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    if (f.state != 0) return "FAILED";
    ParSet(f.props, "!c", "1");
    ParSet(f.props, "!g2", "0");
    return e.neSaveRoot(id, f) ? "OK" : "FAILED";
  }
  if (cmd == "level") {
    // The access level of the users' group ("User 1", "User 2"): 1 view, 2 change, 3 full.
    const int16_t g = e.neGroupIndexById(2);
    if (g < 0 || id < 1 || id > 3) return "FAILED";
    e.Groups[static_cast<size_t>(g)].accessLevel = static_cast<int16_t>(id);
    net::NetModule::RightsChanged();
    return "OK";
  }
  if (cmd == "file" || cmd == "attach" || cmd == "filevalue" || cmd == "picture") {
    // A new stored file of a few bytes: named by nothing ("file"), the record's attachment
    // ("attach id"), its file value ("filevalue id") or a picture of the head's library.
    std::string bytes = "....stored file bytes";
    bytes[0] = 0x01, bytes[1] = 0, bytes[2] = 0, bytes[3] = 0x50;  // the stored-file type word
    int32_t fileId = 0;
    const int32_t n = static_cast<int32_t>(bytes.size());
    ffCreateElBegin();
    ffOutArr(bytes.data(), &n);
    if (ffCreateElEnd(&fileId) != 1) return "FAILED";
    if (cmd == "picture") {
      DatabaseHead& h = e.HeadData;
      if (h.pictureCount < 0 || h.pictureCount >= kPictureSlots) return "FAILED";
      const size_t slot = static_cast<size_t>(h.pictureCount++);
      h.pictureIds[slot] = fileId;
      h.pictureKeys[slot] = "pp" + std::to_string(fileId);
      h.pictureNames[slot] = "Pic " + std::to_string(fileId);
      if (!e.neSaveHead()) return "FAILED";
    } else if (cmd != "file") {
      DbRecord r;
      e.neLoadYqRec(id, r, true);
      if (r.id != id) return "FAILED";
      std::string props;
      if (cmd == "attach") {
        ParSet(props, "file0id", std::to_string(fileId));
        ParSet(props, "filen", "1");
      } else {
        ParSet(props, "file_id", std::to_string(fileId));
      }
      StoreFieldValue(r, cmd == "attach" ? kAttachmentFieldId : 1000000, props);
      if (!e.neWriteRecord(r)) return "FAILED";
    }
    return "FILE " + std::to_string(fileId);
  }
  if (cmd == "detach") {
    // The record's first attachment leaves its list (the later ones move up), written
    // straight into the file as "touch" writes.
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    std::string props = GetRecordField(r, kAttachmentFieldId);
    const int32_t count = ParGetNum(props, "filen");
    if (r.id != id || count < 1) return "FAILED";
    auto key = [](int32_t n, const char* part) { return "file" + std::to_string(n) + part; };
    for (int32_t k = 0; k < count; ++k)
      for (const char* part : {"id", "addedfrom", "size", "modified"})
        ParSet(props, key(k, part), k + 1 < count ? ParGet(props, key(k + 1, part)) : std::string());
    ParSet(props, "filen", std::to_string(count - 1));
    StoreFieldValue(r, kAttachmentFieldId, props);
    return e.neWriteRecord(r) ? "OK" : "FAILED";
  }
  if (cmd == "addfile") {
    // "addfile ID PATH": the serving user attaches the file to the record, as Record >
    // Attach files does.
    const size_t second = line.find(' ', blank + 1);
    if (second == std::string::npos) return "FAILED";
    DbRecord r;
    e.neLoadYqRec(id, r, false);
    if (r.id != id) return "FAILED";
    return yqAddFileToRecord(r, line.substr(second + 1)) ? "OK" : "FAILED";
  }
  if (cmd == "photo") {
    // "photo ID PATH": the picture file stored in the record's picture field and written, as
    // the picture field's menu stores one; the connected copies are told.
    const size_t second = line.find(' ', blank + 1);
    const UserForm& form = e.FormTable[1];
    const auto photo = std::find_if(form.elements.begin(), form.elements.end(),
                                    [](const FormElement& el) { return el.kind == kElPicture; });
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    if (second == std::string::npos || photo == form.elements.end() || r.id != id) return "FAILED";
    const std::string path = line.substr(second + 1);
    int32_t fileId = 0;
    if (!e.neFileElementOp(1, path, fileId)) return "FAILED";
    std::string value;
    ParSet(value, "file_id", std::to_string(fileId));
    ParSet(value, "file_addedfrom", path);
    StoreFieldValue(r, photo->id, value);
    return e.neWriteChangedRecord(r) ? "OK" : "FAILED";
  }
  if (cmd == "addpicture") {
    int32_t fileId = 0;
    DatabaseHead& h = e.HeadData;
    if (blank == std::string::npos || h.pictureCount < 0 || h.pictureCount >= kPictureSlots) return "FAILED";
    if (ffOutFile(&fileId, line.substr(blank + 1).c_str()) != 1) return "FAILED";
    const size_t slot = static_cast<size_t>(h.pictureCount++);
    h.pictureIds[slot] = fileId;
    h.pictureKeys[slot] = "pp" + std::to_string(fileId);
    h.pictureNames[slot] = "Pic " + std::to_string(fileId);
    return e.neSaveHead() ? "FILE " + std::to_string(fileId) : "FAILED";
  }
  if (cmd == "link") {
    // "link ID OTHER": the record's list of links gains OTHER, written without a notice.
    const size_t second = line.find(' ', blank + 1);
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    if (second == std::string::npos || r.id != id) return "FAILED";
    std::string links = GetRecordField(r, kRecordLinksFieldId);
    IdListAdd(links, net::FieldNumber(line.substr(second + 1)));
    StoreFieldValue(r, kRecordLinksFieldId, links);
    return e.neWriteRecord(r) ? "OK" : "FAILED";
  }
  if (cmd == "element") {
    // Its type word, length and byte sum as the file holds it, or "ELEMENT id none".
    int32_t ok = 0, elementId = id;
    ffReadElBegin(&elementId, &ok);
    if (!ok) return "ELEMENT " + std::to_string(id) + " none";
    int32_t n = ffInBytesLeft();
    std::string bytes(static_cast<size_t>(std::max(n, 0)), '\0');
    ffInArr(bytes.data(), &n);
    ffReadElEnd();
    uint32_t sum = 0;
    for (unsigned char c : bytes) sum = sum * 31 + c;
    return "ELEMENT " + std::to_string(id) + " " + std::to_string(e.neGetElementType(id)) + " " +
           std::to_string(bytes.size()) + " " + std::to_string(sum);
  }
  if (cmd == "holder") {
    const int16_t u = e.neRecordHolderUserIndex(id);
    return "HOLDER " + (u >= 0 ? e.Users[static_cast<size_t>(u)].name : std::string("-"));
  }
  if (cmd == "lock") return BeginRecordChange(std::to_string(id)) ? "OK" : "REFUSED";
  if (cmd == "free") {
    DbRecord r;
    e.neLoadYqRec(id, r, false);
    r.changed = false;
    e.neSaveYqRec(nullptr, r, r);
    return "OK";
  }
  return "UNKNOWN";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string programFolder, mode, path;
  std::vector<std::string> rest, clearPasswords;
  std::vector<std::pair<std::string, std::string>> setPasswords, olderPasswords, plainPasswords;
  std::vector<TimerEntry> timers;
  bool withoutPasswords = false, hideList = false, clearLogin = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program-folder" && i + 1 < argc) programFolder = argv[++i];
    else if (a == "--share-without-passwords") withoutPasswords = true;
    else if (a == "--hide-list") hideList = true;
    else if (a == "--clear-login") clearLogin = true;
    else if (a == "--guests") g_guests = true;
    else if (a == "--picture") g_picture = true;
    else if (a == "--related") g_related = true;
    else if (a == "--clear-password" && i + 1 < argc) clearPasswords.push_back(argv[++i]);
    else if (a == "--set-password" && i + 2 < argc) {
      const std::string name = argv[++i];
      setPasswords.emplace_back(name, argv[++i]);
    } else if (a == "--older-password" && i + 2 < argc) {
      const std::string name = argv[++i];
      olderPasswords.emplace_back(name, argv[++i]);
    } else if (a == "--plain-password" && i + 2 < argc) {
      const std::string name = argv[++i];
      plainPasswords.emplace_back(name, argv[++i]);
    }
    else if (a == "--timer" && i + 3 < argc) {
      TimerEntry timer;
      timer.action = argv[++i];
      timer.props = std::string("per") + '\x07' + argv[++i];
      timer.enabled = std::string(argv[++i]) == "1";
      timers.push_back(timer);
    }
    else if (a == "--bench" && i + 2 < argc) {
      g_benchFolders = std::atoi(argv[++i]);
      g_benchRecords = std::atoi(argv[++i]);
    } else if (mode.empty()) mode = a;
    else if (path.empty()) path = a;
    else rest.push_back(a);
  }
  if (mode == "echo") return RunEcho();
  if (mode == "client" && rest.size() == 3) {
    if (!programFolder.empty()) SetProgramFolder(QString::fromStdString(programFolder) + "/");
    txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
    RegisterCommandsEngineHosts();
    RegisterScriptsEngineHosts();
    RegisterLayoutEngineHosts();
    RegisterSheetsEngineHosts();
    Hosts().runLoginDialog = [](std::string&, std::string&) { return false; };
    return RunClient(std::atoi(path.c_str()), rest[0], rest[1], std::atoi(rest[2].c_str()));
  }
  if (mode != "serve" || path.empty()) {
    std::cerr << "usage: net_peer --program-folder DIR serve DATABASE\n";
    return 2;
  }
  if (!programFolder.empty()) SetProgramFolder(QString::fromStdString(programFolder) + "/");
  txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
  RegisterCommandsEngineHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
  Hosts().askPassword = [](const std::string&) { return std::optional<std::string>(); };
  g_databasePath = path;
  std::string folders, records, benchIds;
  if (!std::filesystem::exists(path)) {
    // A new file is made from nothing: no change of it needs to reach the disk on its own
    // (closing it puts it there once), and twenty bench folders are made in seconds, not
    // minutes. The file is then served with the sync setting of the environment.
    const QByteArray sync = qgetenv("QEN_STORE_SYNC");
    const bool hadSync = qEnvironmentVariableIsSet("QEN_STORE_SYNC");
    qputenv("QEN_STORE_SYNC", "off");
    const bool made = CreateDatabase(path, folders, records, benchIds);
    if (hadSync) qputenv("QEN_STORE_SYNC", sync);
    else qunsetenv("QEN_STORE_SYNC");
    if (!made) {
      std::cerr << "net_peer: the database could not be made\n";
      return 1;
    }
  }
  Engine& e = Eng();
  e.neLoadDB(path, true);
  if (e.NoDatabaseOpen) {
    std::cerr << "net_peer: the database could not be opened\n";
    return 1;
  }
  for (const std::string& name : clearPasswords)
    for (DbUser& u : e.Users)
      if (u.name == name) u.password.clear();
  for (const auto& [name, password] : setPasswords)
    for (size_t u = 0; u < e.Users.size(); ++u)
      if (e.Users[u].name == name) e.SetUserPassword(static_cast<int32_t>(u), password);
  // Older builds kept a user's password as the database password's hash of its lower case.
  for (const auto& [name, password] : olderPasswords)
    for (DbUser& u : e.Users)
      if (u.name == name) u.password = MakePasswordHash(LowerText(password));
  for (const auto& [name, password] : plainPasswords)
    for (DbUser& u : e.Users)
      if (u.name == name) u.password = password;
  if (hideList) ParSet(e.HeadData.props, "login_hide_list", "1");
  if (!timers.empty()) {
    // Added after the open, so that they run only where copies connect; written at once,
    // since those copies read the head from the file.
    for (TimerEntry& timer : timers) {
      timer.id = e.nextTimerId++;
      e.TimerTable.resize(static_cast<size_t>(e.timerCount));
      e.TimerTable.push_back(timer);
      ++e.timerCount;
    }
    e.neSaveHead();
  }
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();
  const std::vector<std::string> open = net.UsersWithoutPassword();
  if (!open.empty() && !withoutPasswords) {
    std::cerr << "net_peer: not shared: these users can log in without a password:";
    for (const std::string& n : open) std::cerr << " \"" << n << "\"";
    std::cerr << " (--share-without-passwords shares anyway)" << std::endl;
    return 3;
  }
  net.ShareWithoutPasswords = withoutPasswords;
  net.AllowClearLogin = clearLogin;
  if (!net.netShare(0, "127.0.0.1")) {
    std::cerr << "net_peer: sharing failed\n";
    return 1;
  }
  // Wait for the store to report the share, then say where it listens.
  QElapsedTimer sharing;
  sharing.start();
  while (net.SharePort() == 0 && sharing.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  g_roundsAtShare = KeyDerivationRounds();
  std::cerr << "net_peer: sharing on " << net.ShareAddressText() << std::endl;
  std::cout << "PORT " << net.SharePort() << "\nFOLDERS " << folders << "\nRECORDS " << records << std::endl;
  if (g_benchFolders > 0) std::cout << "BENCH " << benchIds << std::endl;

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string buffer;
  bool abrupt = false;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      const std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (line == "quit" || line == "exit") {
        abrupt = line == "exit";
        input.setEnabled(false);
        QCoreApplication::quit();
        return;
      }
      std::cout << Answer(line) << std::endl;
    }
  });
  app.exec();
  if (abrupt) {
    net::StopNetworkSide();
    return 0;
  }
  if (e.NetMode == 1) net.netStopShare();
  e.neSaveAll();
  e.neCloseDB();
  return 0;
}
