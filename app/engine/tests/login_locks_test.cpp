// Login, group lookups, group-limited items, access levels and the record-lock table.
#include "app/core/property_string.h"
#include "app/engine/password_hash.h"
#include "app/engine/tests/engine_fixture.h"
#include "store/include/vaultrin.h"
#include "app/engine/record_operations.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// One row of a test's user table. SetUsers gives each row the id "index + 1", so row 0 is user id
// 1; the tests use both numbers, and must not mix them up.
struct UserRow {
  const char* name;
  const char* password;  // stored as a hash unless it starts with "plain:"
  int32_t active;
  int32_t groupId;
};

// Works on the one engine that Eng() returns, so what a test sets there (users, groups, current
// user, locks) is plain shared state. Each test fills the user table itself; the groups come from
// SetUp.
class LoginTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    e.groupCount = 3;
    e.Groups.assign(3, DbGroup{});
    // Pairs of group id and access level: group 1 has full rights (3), group 2 may only view (1),
    // group 3 has no access (0). Ids are one more than their index, which the lookup tests count
    // on.
    const std::pair<int32_t, int16_t> groups[] = {{1, 3}, {2, 1}, {3, 0}};
    for (size_t i = 0; i < 3; ++i) {
      e.Groups[i].id = groups[i].first;
      e.Groups[i].accessLevel = groups[i].second;
      e.Groups[i].name = "G" + std::to_string(groups[i].first);
    }
  }
  // A database with three users (full rights, viewer, editor of a fourth group), nothing
  // open and no record held.
  static void SetUpAccessUsers() {
    Engine& e = Eng();
    MakeHeadAndFormsElements();
    e.neResetState();
    e.RootNow.id = -1;
    e.RecordNow.id = -1;
    e.RecordLocks.clear();
    // Index, id and group differ for the editor: index 2, user id 3, group id 4. Access calls take
    // the index, locks and "!o" lists take the user id, and "!g" keys take the group id.
    SetUsers({{"Admin", "x", 1, 1}, {"Viewer", "x", 1, 2}, {"Editor", "x", 1, 4}});
    e.groupCount = 4;
    // Resizing keeps the three groups that SetUp made and adds one behind them, so this helper
    // needs SetUp to have run.
    e.Groups.resize(4);
    e.Groups[3].id = 4;
    e.Groups[3].accessLevel = 2;
  }
  static void SetUsers(const std::vector<UserRow>& rows) {
    Engine& e = Eng();
    e.userCount = static_cast<int32_t>(rows.size());
    // The vector keeps at least one element even for an empty table, so the number of users must
    // be read from userCount (0 then) and not from the vector's size.
    e.Users.assign(std::max<size_t>(rows.size(), 1), DbUser{});
    for (size_t i = 0; i < rows.size(); ++i) {
      DbUser& u = e.Users[i];
      u.id = static_cast<int32_t>(i + 1);
      u.name = rows[i].name;
      const std::string pw = rows[i].password;
      // rfind with position 0 matches only at the start, so it is a "starts with" test, and
      // substr(6) cuts off the six characters of "plain:". An empty password is stored empty and
      // not hashed, which is how a user without a password is made.
      u.password = pw.rfind("plain:", 0) == 0 ? pw.substr(6) : (pw.empty() ? pw : MakeUserPasswordHash(pw));
      u.active = rows[i].active;
      u.groupId = rows[i].groupId;
    }
  }
  // The login with the prompts answered: pairs of name and password, each followed by
  // the OK of a wrong-entry message should it come; then the prompt is cancelled.
  static bool LoginWith(const std::vector<std::pair<QString, QString>>& tries, ScriptedAnswers& script) {
    for (const auto& [name, password] : tries) {
      // The OK is scripted for every try, needed or not. After a right entry it is simply left
      // over, because the login has returned by then.
      script.Add(Answer::Text(name)).Add(Answer::Text(password)).Add(Answer::Press(platform::dialogs::kOk));
    }
    // A wrong entry brings the prompt up again, so a case whose tries all fail needs this cancel
    // to end. In the "cancel" case it is the only answer there is.
    script.Add(Answer::Cancel());
    return Eng().neLogin();
  }
};

TEST_F(LoginTest, LoginTable) {
  const std::vector<UserRow> users = {
      {"Admin", "Secret", 1, 1},   // user 0
      {"Clerk", "pw", 1, 2},       // user 1
      {"Idle", "pw", 0, 2},        // user 2, inactive
      {"Guest", "pw", 1, 3},       // user 3, group without access
      {"Twin", "same", 1, 2},      // user 4
      {"twin", "same", 1, 1},      // user 5, same name and password later in the table
      {"Old", "plain:OldPw", 1, 2},  // user 6, a plain password of an older file
      {"Lost", "pw", 1, 99},       // user 7, group that does not exist
  };
  struct Case {
    const char* what;
    std::vector<std::pair<QString, QString>> tries;
    bool result;
    int32_t user;
    std::vector<int> messages;  // language text numbers shown, in order
  };
  const std::vector<Case> cases = {
      {"other letter case and blanks", {{"  aDMIN ", " sECRET "}}, true, 0, {}},
      {"wrong password, then right", {{"Clerk", "nope"}, {"clerk", "PW"}}, true, 1, {2479}},
      {"inactive user counts as a wrong password", {{"Idle", "pw"}}, false, -1, {2479}},
      {"group without access: refused at once", {{"Guest", "pw"}, {"Clerk", "pw"}}, false, -1, {2473}},
      {"first of two equal users wins", {{"TWIN", "same"}}, true, 4, {}},
      {"plain password of an older file", {{"old", "oldpw"}}, true, 6, {}},
      {"user of an unknown group has no access", {{"Lost", "pw"}}, false, -1, {2473}},
      {"cancel", {}, false, -1, {}},
  };
  SetUsers(users);
  for (const Case& c : cases) {
    // Clears what an earlier case's login left behind, so that the flag checked below can only
    // have been set by this case.
    for (DbUser& u : Eng().Users) u.loggedIn = false;
    ScriptedAnswers script;
    EXPECT_EQ(LoginWith(c.tries, script), c.result) << c.what;
    Engine& e = Eng();
    // The index is not reset between cases, so the failing ones also show that a failed login
    // clears it: the inactive user's case follows one that left user 1 logged in, and still
    // expects -1.
    EXPECT_EQ(e.CurrentUserIndex, c.user) << c.what;
    std::vector<int> shown;
    for (const auto& s : script.Log()) {
      // The log holds the prompts as well as the messages; only message boxes count for the
      // expected list.
      if (s.kind != platform::dialogs::Kind::MessageBox) continue;
      for (int n : {2473, 2479}) {
        // A message is recognised by comparing it with the engine's own text of that number, so
        // the table stays right when the wording of the language file changes.
        if (s.text.toStdString() == EngineText(n)) shown.push_back(n);
      }
      // Nothing the user typed as a password ever shows in a message.
      EXPECT_FALSE(s.text.contains("Secret", Qt::CaseInsensitive)) << c.what;
      EXPECT_FALSE(s.text.contains("nope")) << c.what;
    }
    EXPECT_EQ(shown, c.messages) << c.what;
    if (c.result) {
      EXPECT_TRUE(e.Users[static_cast<size_t>(c.user)].loggedIn);
      // The login must set the group along with the user. It is kept as an index into Groups,
      // while the user holds a group id, hence the lookup.
      EXPECT_EQ(e.CurrentGroupIndex, e.neGroupIndexById(e.Users[static_cast<size_t>(c.user)].groupId));
    }
  }
}

TEST_F(LoginTest, TheFirstUserWithoutPasswordOpensWithoutADialogOnlyWhenAllowed) {
  struct Case {
    const char* what;
    int32_t active;
    int32_t group;
    const char* showAlways;
    bool dialog;
  };
  const std::vector<Case> cases = {
      {"plain case", 1, 1, "", false},
      {"login_show_always", 1, 1, "1", true},
      {"inactive first user", 0, 1, "", true},
      {"first user's group has no access", 1, 3, "", true},
  };
  for (const Case& c : cases) {
    SetUsers({{"First", "", c.active, c.group}, {"Second", "pw", 1, 2}});
    Engine& e = Eng();
    // The head's properties outlive a case. Without this, "login_show_always" from the second case
    // would force the dialog in the next two as well, and they would pass without testing the
    // inactive user or the closed group.
    e.HeadData.props.clear();
    if (*c.showAlways) ParSet(e.HeadData.props, "login_show_always", c.showAlways);
    ScriptedAnswers script;
    // These answers log in the second user, so the outcome tells which way was taken: with a
    // dialog both are used up and user 1 is logged in; without one both remain and user 0 is.
    script.Add(Answer::Text("second")).Add(Answer::Text("pw"));
    EXPECT_TRUE(e.neLogin()) << c.what;
    EXPECT_EQ(e.CurrentUserIndex, c.dialog ? 1 : 0) << c.what;
    EXPECT_EQ(script.Remaining(), c.dialog ? 0 : 2) << c.what;
  }
  // With "login_show_always" the empty password is confirmed in the dialog.
  SetUsers({{"First", "", 1, 1}});
  ParSet(Eng().HeadData.props, "login_show_always", "1");
  ScriptedAnswers script;
  script.Add(Answer::Text("first")).Add(Answer::Text(""));
  EXPECT_TRUE(Eng().neLogin());
  EXPECT_EQ(Eng().CurrentUserIndex, 0);
}

TEST_F(LoginTest, ADatabaseWithoutUsersCannotBeOpened) {
  SetUsers({});
  ScriptedAnswers script;
  EXPECT_FALSE(Eng().neLogin());
  // Exactly one log entry means that the refusal came without any name or password prompt before
  // it.
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text.toStdString(), EngineText(3904));
}

TEST_F(LoginTest, TheLoginDialogHostGetsTheEntriesBeforeAndGivesTrimmedTexts) {
  SetUsers({{"Ann", "pw", 1, 2}});
  std::vector<std::pair<std::string, std::string>> shown;
  // The host's dialog replaces the scripted prompts. Name and password are passed by reference, in
  // both directions: they arrive with the entries of the try before and leave with the new ones.
  Hosts().runLoginDialog = [&](std::string& name, std::string& password) {
    shown.emplace_back(name, password);
    name = shown.size() == 1 ? "ann" : " Ann ";
    // The first call gives a wrong password so that the dialog is asked for again; the second
    // gives the right one with blanks and in capitals, which the login must accept.
    password = shown.size() == 1 ? "bad" : " PW ";
    return true;
  };
  ScriptedAnswers script;
  EXPECT_TRUE(Eng().neLogin());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(shown[1], (std::pair<std::string, std::string>{"ann", "bad"}));
}

TEST_F(LoginTest, GroupLookupsAndGroupLimitedItems) {
  Engine& e = Eng();
  SetUsers({{"Admin", "x", 1, 1}, {"Clerk", "x", 1, 2}});
  // Id 77 belongs to no group and is left out of the names, without a gap or an empty entry.
  EXPECT_EQ(e.neGroupNamesOfIds("1 77 3"), "G1, G3");
  EXPECT_EQ(e.neGroupNamesOfIds(""), "");
  EXPECT_EQ(e.neGroupIndexById(3), 2);
  EXPECT_EQ(e.neGroupIndexById(4), -1);
  EXPECT_EQ(e.neUserIndexById(2), 1);

  std::string limited;
  ParSet(limited, "only_for_groups", "1");
  // Starts as a copy of the limited item and adds the list of groups let in. Group 5 does not
  // exist; group 2 is the clerk's. The plain limited item names no group, so it lets in full
  // rights only, and those only when not strict.
  std::string forClerks = limited;
  ParSet(forClerks, "groups", "5 2");
  struct Case {
    int32_t user;
    const std::string* props;
    bool strict;
    bool allowed;
  };
  const std::string open;
  // Strict takes away the exception for full rights, so that the group list alone decides: the
  // admin's group 1 is not in "5 2", and the last case but one is refused.
  const std::vector<Case> cases = {
      {-1, &limited, true, true},  // nobody logged in: every test passes
      {0, &limited, false, true},  // full rights see everything unless strict
      {0, &limited, true, false},
      {1, &limited, false, false},
      {1, &forClerks, true, true},
      {0, &forClerks, true, false},
      {1, &open, true, true},
  };
  for (const Case& c : cases) {
    e.CurrentUserIndex = c.user;
    EXPECT_EQ(e.neIsAllowedForUser(*c.props, c.strict), c.allowed) << c.user << " " << c.strict;
  }
  ScriptedAnswers script;
  e.CurrentUserIndex = 1;
  EXPECT_FALSE(e.neCurrentUserIsFullRights(true));
  EXPECT_FALSE(e.neCurrentUserIsFullRights(false));
  // Both calls were refused but only the one given true showed a message.
  EXPECT_EQ(script.Log().size(), 1u);
  e.CurrentUserIndex = 0;
  EXPECT_TRUE(e.neCurrentUserIsFullRights(true));
  e.CurrentUserIndex = -1;
  EXPECT_TRUE(e.neCurrentUserIsFullRights(true));
}

TEST_F(LoginTest, FolderAndRecordAccessLevels) {
  Engine& e = Eng();
  SetUpAccessUsers();
  // Makes a raw element first to get an id, then writes the folder under that id. The record is
  // returned as well, since GetFolderAccess takes the folder itself and not its id.
  const auto folder = [&](int32_t parent, const std::string& props) {
    RootRecord f;
    f.id = CreateRaw({0});
    f.parentId = parent;
    f.props = props;
    f.name = "F" + std::to_string(f.id);
    EXPECT_TRUE(e.neWriteRoot(f.id, f));
    return f;
  };
  const RootRecord top = folder(-1, "");
  // The next folder names its parent by the literal 3, so the test stops here if the top folder
  // got another id.
  ASSERT_EQ(top.id, 3);
  std::string own;
  // With "!c" the folder has levels of its own and no longer takes its parent's. "!g2" then gives
  // group 2 level 2; a group without a key, such as the editor's group 4, gets 0.
  ParSet(own, "!c", "1");
  ParSet(own, "!g2", "2");
  const RootRecord inner = folder(3, own);
  const RootRecord below = folder(inner.id, "");  // takes inner's levels
  std::string owner;
  // "!o" lists user ids, not indexes: 2 is the viewer at index 1, who thereby gets level 3 here,
  // above the 2 inherited from the parent folder.
  ParSet(owner, "!o", "9 2");
  const RootRecord owned = folder(inner.id, owner);
  // A circle of parents that never reaches a folder with levels of its own.
  const RootRecord orphan = folder(99999, "");  // its parent cannot be read
  RootRecord a = folder(0, "");
  RootRecord b = folder(a.id, "");
  // A circle can only be closed afterwards, as b's id is not known when a is made: b already has a
  // as its parent, and now a is written again with b as its parent. The walk upwards must end all
  // the same.
  a.parentId = b.id;
  ASSERT_TRUE(e.neWriteRoot(a.id, a));

  struct Case {
    const char* what;
    const RootRecord* f;
    int32_t user;
    int16_t level;
  };
  const std::vector<Case> cases = {
      {"top: the group's level", &top, 1, 1},    {"top: editor", &top, 2, 2},
      {"full-rights group", &inner, 0, 3},       {"own levels", &inner, 1, 2},
      {"no key for the group", &inner, 2, 0},    {"inherited", &below, 1, 2},
      {"owner", &owned, 1, 3},                   {"circle of parents ends", &a, 1, 0},
      {"unreadable parent grants nothing", &orphan, 1, 0},
      {"but full rights stay", &orphan, 0, 3},
  };
  e.CurrentUserIndex = 0;
  {
    ScriptedAnswers quiet;
    // The admin is logged in throughout while levels are asked for other users, so it is the index
    // passed in that decides. Asking for level 0 can never fall short, so no message is due.
    for (const Case& c : cases) EXPECT_EQ(e.GetFolderAccess(*c.f, c.user, 0), c.level) << c.what;
  }

  // Records: own owner, own levels, the folder's level, a hold by someone else.
  const auto record = [&](int32_t folderId, const std::string& access) {
    DbRecord r;
    int32_t id = 0;
    e.neCreateElement(id, kRecordTypeWord);
    r.id = id;
    r.folderId = folderId;
    // Access levels of a record live in an ordinary field of it. Without that field the record
    // takes the level of its folder.
    if (!access.empty()) {
      r.fieldIds = {kAccessFieldId};
      r.values = {access};
    }
    EXPECT_TRUE(e.neWriteRecord(r));
    return id;
  };
  std::string mine;
  ParSet(mine, "!o", "2");
  const int32_t owns = record(inner.id, mine);
  const int32_t plain = record(inner.id, "");
  std::string closed;
  ParSet(closed, "!c", "1");
  const int32_t shut = record(inner.id, closed);
  EXPECT_EQ(e.GetRecordAccess(owns, false, 1), 3);
  EXPECT_EQ(e.GetRecordAccess(plain, false, 1), 2);
  EXPECT_EQ(e.GetRecordAccess(shut, false, 1), 0);
  EXPECT_EQ(e.GetRecordAccess(kCreatingRecordId, false, 1), 2);
  EXPECT_EQ(e.GetRecordAccess(inner.id, false, 1), 0);  // a folder is not a record
  ASSERT_TRUE(e.neAddRecordLock(1, plain));             // held by the admin (user id 1)
  // A hold by another user lowers the level from 2 to 1: the record can still be seen but not
  // changed.
  EXPECT_EQ(e.GetRecordAccess(plain, false, 1), 1);
  EXPECT_EQ(e.GetRecordAccess(plain, false, 0), 3);     // the holder keeps full rights
  // A hold only ever lowers here: a closed record stays at 0 and is not lifted to the viewing
  // level.
  EXPECT_EQ(e.GetRecordAccess(shut, false, 1), 0);
  ScriptedAnswers script;
  e.CurrentUserIndex = 1;
  DbRecord r;
  r.id = plain;
  EXPECT_FALSE(e.CheckCanEditRecord(r, false));
  EXPECT_EQ(e.GetFolderAccess(inner, -1, 3), 2);  // asks for more than it has: a message
  EXPECT_EQ(e.GetFolderAccess(inner, 0, 3), 3);
  // One message from the refused edit and one from asking for level 3 with only 2. The admin's
  // request was met and adds none; -1 as the user stands for the current one, the viewer.
  EXPECT_EQ(script.Log().size(), 2u);
  {
    // A record that may not be changed is named by its title when the user may see it, and
    // only by its number when not: a refusal tells nothing of a hidden record.
    e.HeadData.formCount = 1;
    e.neInitForm(0);
    UserForm& form = e.FormTable[1];
    // The title is the value of the form's main field, so each record below gets this form and a
    // value in field 40.
    form.mainFieldId = 40;
    for (int32_t id : {shut, plain}) {
      DbRecord titled;
      // Loads the stored record and adds to it, so the closed one keeps its access field and with
      // it level 0. Field ids and values run in parallel and must be extended together.
      e.neLoadYqRec(id, titled, true);
      titled.formId = form.id;
      titled.fieldIds.push_back(40);
      titled.values.push_back(id == shut ? "SECRET-H" : "Room 12 at the lake");
      ASSERT_TRUE(e.neWriteRecord(titled));
    }
    struct Case {
      int32_t id;
      int16_t level;
      const char* named;
      const char* unnamed;
    } cases[] = {{plain, 1, "Room 12 at the lake", nullptr}, {shut, 0, nullptr, "SECRET-H"}};
    // The plain record is still held by the admin, which is why the viewer has 1 there and not 2.
    for (const Case& c : cases) {
      ScriptedAnswers named;
      EXPECT_EQ(e.GetRecordAccess(c.id, true, 1), c.level);
      ASSERT_EQ(named.Log().size(), 1u);
      const QString text = named.Log()[0].text;
      if (c.named) {
        EXPECT_TRUE(text.contains(c.named)) << text.toStdString();
      }
      if (c.unnamed) {
        EXPECT_FALSE(text.contains(c.unnamed)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::number(c.id))) << text.toStdString();
      }
      ScriptedAnswers many;
      // The call for many records must give the very same wording, so the rule about hidden titles
      // holds on both ways.
      EXPECT_EQ(e.GetRecordsAccess({c.id}, {}, true, 1, 0), std::vector<int16_t>{c.level});
      ASSERT_EQ(many.Log().size(), 1u);
      EXPECT_EQ(many.Log()[0].text, text);
    }
  }
  e.CurrentUserIndex = -1;
  e.RecordLocks.clear();
}

// The levels of many records at once: for every kind of user and id, the levels and the
// messages of asking for each id in turn, stopping where asked to.
TEST_F(LoginTest, ManyRecordsAtOnceGetTheLevelsAndMessagesOfOneByOne) {
  Engine& e = Eng();
  SetUpAccessUsers();
  RootRecord top;
  top.id = CreateRaw({0});
  top.parentId = -1;
  top.name = "top";
  ASSERT_TRUE(e.neWriteRoot(top.id, top));
  const auto record = [&](const std::string& access) {
    DbRecord r;
    int32_t id = 0;
    e.neCreateElement(id, kRecordTypeWord);
    r.id = id;
    r.folderId = top.id;
    if (!access.empty()) {
      r.fieldIds = {kAccessFieldId};
      r.values = {access};
    }
    EXPECT_TRUE(e.neWriteRecord(r));
    return id;
  };
  std::string editorOwns;
  ParSet(editorOwns, "!o", "3");
  std::string closed;
  ParSet(closed, "!c", "1");
  std::string viewerMay;
  ParSet(viewerMay, "!c", "1");
  // Closed to everyone but group 2, which gets level 3: the viewer, otherwise the lowest of the
  // three, has more here than the editor, who gets 0.
  ParSet(viewerMay, "!g2", "3");
  const int32_t owned = record(editorOwns), plain = record(""), shut = record(closed), granted = record(viewerMay);
  const int32_t heldByAdmin = record(""), heldByEditor = record("");
  ASSERT_TRUE(e.neAddRecordLock(1, heldByAdmin));
  ASSERT_TRUE(e.neAddRecordLock(3, heldByEditor));
  const int32_t removed = record("");
  ASSERT_EQ(ffDeleteEl(&removed), 1);
  // The element was deleted directly in the store, past the engine, so its entry in the cache
  // index is put to -1 by hand to match.
  e.CacheIndex.Set(removed, -1);
  const int32_t file = CreateRaw(Bytes().I32(kFileTypeWord).data());
  // Mixes records with ids that are none: a folder, a deleted element, a file, zero, a negative
  // number and the mark of a record being created. The plain record comes twice, so a repeated id
  // must be answered each time.
  const std::vector<int32_t> ids = {owned, plain, shut,          granted, heldByAdmin, heldByEditor, top.id, removed,
                                    file,  0,     kCreatingRecordId, 1,   -7,          plain};

  struct Who {
    const char* what;
    int32_t current;  // CurrentUserIndex
    int32_t asked;    // the userIndex argument
  };
  const std::vector<Who> users = {{"nobody logged in", -1, -1}, {"admin", 0, -1},         {"viewer", 1, -1},
                                  {"editor", 2, -1},            {"editor for admin", 0, 2}, {"unknown user", 0, 9}};
  for (const Who& who : users) {
    for (const bool warn : {false, true}) {
      // No level lies below 0, so a stop of 0 goes through the whole list; 2 and 3 break off at
      // the first id with less.
      for (const int16_t stop : {int16_t{0}, int16_t{2}, int16_t{3}}) {
        SCOPED_TRACE(std::string(who.what) + (warn ? " warned" : "") + " stop below " + std::to_string(stop));
        e.CurrentUserIndex = who.current;
        // Ids behind the stop keep their 0, and the id that caused it keeps its level. For the
        // editor with a stop of 3 that is 3, 2 and then zeros, and the call for many must return
        // the same full length.
        std::vector<int16_t> alone(ids.size(), 0);
        std::vector<std::string> aloneShown;
        {
          ScriptedAnswers script;
          for (size_t i = 0; i < ids.size(); ++i) {
            alone[i] = e.GetRecordAccess(ids[i], warn, who.asked);
            if (alone[i] < stop) break;
          }
          for (const auto& shown : script.Log()) aloneShown.push_back(shown.text.toStdString());
        }
        std::vector<std::string> atOnceShown;
        std::vector<int16_t> atOnce;
        {
          ScriptedAnswers script;
          atOnce = e.GetRecordsAccess(ids, neGetElementTypesUnnoted(ids), warn, who.asked, stop);
          for (const auto& shown : script.Log()) atOnceShown.push_back(shown.text.toStdString());
        }
        EXPECT_EQ(atOnce, alone);
        EXPECT_EQ(atOnceShown, aloneShown);
      }
    }
  }
  // The cases that matter, spelled out for the editor.
  e.CurrentUserIndex = 2;
  ScriptedAnswers quiet;
  // In the order of ids: the editor owns the first record (3), has the group's 2 on plain ones,
  // nothing on the two closed ones, 1 where the admin holds the record and 2 where the hold is the
  // editor's own. Of the rest only the record being created (2) and the repeated plain one (2)
  // count.
  EXPECT_EQ(e.GetRecordsAccess(ids, neGetElementTypesUnnoted(ids), false, -1),
            std::vector<int16_t>({3, 2, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0, 0, 2}));
  e.CurrentUserIndex = 0;
  // Full rights open the closed records, but another user's hold limits the admin too: the record
  // held by the editor gives 1.
  EXPECT_EQ(e.GetRecordsAccess(ids, neGetElementTypesUnnoted(ids), false, -1),
            std::vector<int16_t>({3, 3, 3, 3, 3, 1, 0, 0, 0, 0, 2, 0, 0, 3}));
  // Records only, their types not given: taken for records.
  const std::vector<int32_t> records = {owned, shut, heldByEditor, granted};
  for (const int32_t user : {0, 1, 2}) {
    e.CurrentUserIndex = user;
    EXPECT_EQ(e.GetRecordsAccess(records, {}, false, -1),
              e.GetRecordsAccess(records, neGetElementTypesUnnoted(records), false, -1))
        << user;
  }
  e.CurrentUserIndex = -1;
  e.RecordLocks.clear();
}

TEST(RecordLocksTest, AddRemoveAndMerge) {
  Engine& e = Eng();
  e.RecordLocks.clear();
  int refreshed = 0;
  // Counts how often the lock table tells the host that it changed.
  Hosts().refreshNetWindow = [&] { ++refreshed; };
  EXPECT_TRUE(e.neAddRecordLock(1, 10));
  EXPECT_FALSE(e.neAddRecordLock(1, 10));  // held already, even by the same user
  EXPECT_FALSE(e.neAddRecordLock(2, 10));
  EXPECT_FALSE(e.neAddRecordLock(1, 0));
  EXPECT_FALSE(e.neAddRecordLock(1, -5));
  EXPECT_FALSE(e.neRemoveRecordLock(0));
  EXPECT_EQ(e.neGetRecordLockHolder(10), 1);
  // Of the add and remove calls so far only the first changed the table; the five refused ones
  // must not refresh the window.
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(e.neAddRecordLock(2, 11));
  EXPECT_TRUE(e.neAddRecordLock(3, 12));
  // Removing the middle pair moves the last into its place.
  EXPECT_TRUE(e.neRemoveRecordLock(11));
  // From the records 10, 11, 12 the table becomes 10, 12: it stays without gaps, and its order is
  // not kept in general.
  ASSERT_EQ(e.RecordLocks.size(), 2u);
  EXPECT_EQ(e.RecordLocks[1].recordId, 12);
  EXPECT_FALSE(e.neRemoveRecordLock(11));
  EXPECT_TRUE(e.neRemoveRecordLock(10));
  EXPECT_TRUE(e.neRemoveRecordLock(12));
  EXPECT_TRUE(e.RecordLocks.empty());
  EXPECT_EQ(e.neGetRecordLockHolder(12), -1);

  std::string list = "7 9";
  Engine::neMergeIdList(list, "5 7");
  // The 7 is there already and is not added twice; the 5 goes to the end, so the ids are not
  // sorted.
  EXPECT_EQ(list, "7 9 5");
  std::string none;
  Engine::neMergeIdList(none, "");
  EXPECT_EQ(none, "");
  e.HeldRecordIds = "4 40";
  EXPECT_TRUE(e.neIsRecordHeldHere(40));
  // Ids are compared whole: 0 is not found although the text "40" ends in that digit.
  EXPECT_FALSE(e.neIsRecordHeldHere(0));
  e.HeldRecordIds.clear();
  // The refresh callback refers to this test's local counter, so it must be gone before the test
  // returns; a later lock change would otherwise write to a dead variable.
  Hosts() = EngineHosts{};
}

}  // namespace
}  // namespace qen::test
