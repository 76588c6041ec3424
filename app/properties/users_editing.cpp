/*
 * Edits the user and group tables that the engine holds in memory. Additions take an id from a
 * counter in the head properties, trim the table to its rows in use, append, and set the count
 * again. Deletions run their check first, remember the current user by id, erase the row, and then
 * look up both session indexes again, because indexes shift and ids do not. The password change
 * touches no table: it answers the text that the caller is to store.
 */
#include "app/properties/users_editing.h"

#include <algorithm>

#include "app/commands/dialog_state.h"
#include "app/commands/input_form.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/password_hash.h"

namespace qen {

namespace users_editing_detail {

// The counter holds the next id to give out. With a highest id of 7, a counter of 3 yields 8 and
// becomes 9, while a counter of 12 yields 12 and becomes 13, so ids of deleted entries are not
// given out again while the counter is kept. An empty table yields at least 1. The rows must hold
// at least count entries.
template <typename Rows>
int32_t TakeId(Engine& e, const char* key, const Rows& rows, size_t count) {
  int32_t highest = 0;
  for (size_t i = 0; i < count; ++i) highest = std::max(highest, rows[i].id);
  const int32_t id = std::max(ParGetNum(e.HeadData.props, key), highest + 1);
  ParSet(e.HeadData.props, key, std::to_string(id + 1));
  return id;
}

// After a deletion the indexes of later entries move down: look the current user and
// its group up again by id.
void FollowCurrentUser(Engine& e, int32_t currentUserId) {
  // A negative index means that nobody is logged in, and it stays that way.
  if (e.CurrentUserIndex < 0) return;
  e.CurrentUserIndex = e.neUserIndexById(currentUserId);
  e.CurrentGroupIndex =
      e.CurrentUserIndex < 0 ? -1 : e.neGroupIndexById(e.Users[static_cast<size_t>(e.CurrentUserIndex)].groupId);
}

// Has to be read before a row is erased, since afterwards the index may name another user. 0
// stands for no user; TakeId does not give it out.
int32_t CurrentUserId(const Engine& e) {
  if (e.CurrentUserIndex < 0 || static_cast<size_t>(e.CurrentUserIndex) >= UserRows(e)) return 0;
  return e.Users[static_cast<size_t>(e.CurrentUserIndex)].id;
}

}  // namespace users_editing_detail

int32_t TakeNextUserId(Engine& engine) { return users_editing_detail::TakeId(engine, "fmuserlastid", engine.Users, UserRows(engine)); }
int32_t TakeNextGroupId(Engine& engine) { return users_editing_detail::TakeId(engine, "fmgrouplastid", engine.Groups, GroupRows(engine)); }

int AddUser(Engine& engine, int32_t groupId) {
  DbUser user;
  user.id = TakeNextUserId(engine);
  user.active = 1;
  user.groupId = groupId;
  user.name = "Noname" + std::to_string(user.id);
  // Drops rows beyond the count, so the new entry lands right after those in use. With 5 stored
  // rows and a count of 3, the new index is 3 and the count becomes 4.
  engine.Users.resize(UserRows(engine));
  engine.Users.push_back(user);
  engine.userCount = static_cast<int32_t>(engine.Users.size());
  return engine.userCount - 1;
}

int AddGroup(Engine& engine) {
  DbGroup group;
  group.id = TakeNextGroupId(engine);
  group.accessLevel = 2;
  group.name = "New Group " + std::to_string(group.id);
  engine.Groups.resize(GroupRows(engine));
  engine.Groups.push_back(group);
  engine.groupCount = static_cast<int32_t>(engine.Groups.size());
  return engine.groupCount - 1;
}

DeleteRefusal CheckDeleteUser(const Engine& engine, int index) {
  if (index < 0 || static_cast<size_t>(index) >= UserRows(engine)) return DeleteRefusal::kNoSuchEntry;
  // Tested before the current user, so a principal user who is logged in gets this reason.
  if (index == 0) return DeleteRefusal::kPrincipalUser;
  if (index == engine.CurrentUserIndex) return DeleteRefusal::kCurrentUser;
  return DeleteRefusal::kNone;
}

DeleteRefusal CheckDeleteGroup(const Engine& engine, int index) {
  if (index < 0 || static_cast<size_t>(index) >= GroupRows(engine)) return DeleteRefusal::kNoSuchEntry;
  if (index == 0) return DeleteRefusal::kSystemGroup;
  // Users refer to their group by id, so a group is refused while any row in use names it. This
  // also protects the group of the current user.
  const int32_t id = engine.Groups[static_cast<size_t>(index)].id;
  for (size_t i = 0; i < UserRows(engine); ++i)
    if (engine.Users[i].groupId == id) return DeleteRefusal::kGroupHasUsers;
  return DeleteRefusal::kNone;
}

DeleteRefusal DeleteUser(Engine& engine, int index) {
  const DeleteRefusal refusal = CheckDeleteUser(engine, index);
  if (refusal != DeleteRefusal::kNone) return refusal;
  // If the current user is at index 3 and row 1 goes, the lookup by id below finds the same user
  // at index 2.
  const int32_t current = users_editing_detail::CurrentUserId(engine);
  engine.Users.resize(UserRows(engine));
  engine.Users.erase(engine.Users.begin() + index);
  engine.userCount = static_cast<int32_t>(engine.Users.size());
  users_editing_detail::FollowCurrentUser(engine, current);
  return DeleteRefusal::kNone;
}

DeleteRefusal DeleteGroup(Engine& engine, int index) {
  const DeleteRefusal refusal = CheckDeleteGroup(engine, index);
  if (refusal != DeleteRefusal::kNone) return refusal;
  // Deleting a group moves no user, but the current group index may shift, and it is found again
  // through the user's group id.
  const int32_t current = users_editing_detail::CurrentUserId(engine);
  engine.Groups.resize(GroupRows(engine));
  engine.Groups.erase(engine.Groups.begin() + index);
  engine.groupCount = static_cast<int32_t>(engine.Groups.size());
  users_editing_detail::FollowCurrentUser(engine, current);
  return DeleteRefusal::kNone;
}

std::string ChangeUserPassword(const std::string& stored) {
  DialogState& d = Dialogs();
  // A user without a password is not asked for an old one.
  if (!stored.empty()) {
    const std::string old = AskText(txtGetBytes(710), std::string(), true, std::string(), false);
    if (d.gInputCancel == "1") return stored;
    // Stored passwords are salted hashes of the case-folded text: the old one compares
    // as the login does.
    if (!VerifyUserPassword(stored, old)) {
      ShowMessageBox(txtGet(730, 1), kMbWarning);
      return stored;
    }
  }
  const std::string entry = AskText(txtGetBytes(690), std::string(), true, std::string(), false);
  // The cancel flag has to be read before the entry is judged: an empty entry is a valid answer
  // that removes the password, without asking for a repetition.
  if (d.gInputCancel == "1") return stored;
  if (entry.empty()) return std::string();
  const std::string again = AskText(txtGetBytes(700), std::string(), true, std::string(), false);
  if (d.gInputCancel == "1") return stored;
  // Case does not count, so "Secret" and "SECRET" agree. The hash below is made from the same
  // lower-case text.
  if (LowerText(entry) != LowerText(again)) {
    ShowMessageBox(txtGet(720), kMbWarning);
    return stored;
  }
  return MakeUserPasswordHash(LowerText(entry));
}

}  // namespace qen
