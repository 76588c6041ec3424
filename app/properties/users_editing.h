// The edits of the users and groups tables that the database properties' users page
// makes, without the page: new entries with fresh ids, deletions with their refusals, and
// the password change. The tables are the engine's; nothing here writes to the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/engine/engine.h"

namespace qen {

// The rows of the tables that the counts say are in use.
inline size_t UserRows(const Engine& e) { return std::min(e.Users.size(), static_cast<size_t>(std::max(e.userCount, 0))); }
inline size_t GroupRows(const Engine& e) {
  return std::min(e.Groups.size(), static_cast<size_t>(std::max(e.groupCount, 0)));
}

// Takes the next id from the head counter ("fmuserlastid" / "fmgrouplastid") and moves
// the counter on. The id is never one the table already uses: a missing or stale counter
// starts above the highest id in the table.
int32_t TakeNextUserId(Engine& engine);
int32_t TakeNextGroupId(Engine& engine);

// A new active user "Noname<id>" in the group; its index.
int AddUser(Engine& engine, int32_t groupId);
// A new group "New Group <id>" of level 2; its index.
int AddGroup(Engine& engine);

enum class DeleteRefusal {
  kNone,
  kPrincipalUser,  // the first user
  kCurrentUser,    // the user logged in now
  kSystemGroup,    // the first group
  kGroupHasUsers,
  kNoSuchEntry,
};
DeleteRefusal CheckDeleteUser(const Engine& engine, int index);
DeleteRefusal CheckDeleteGroup(const Engine& engine, int index);
// Remove the entry when its check passes (else nothing changes). The current user and
// group indexes follow the entries they named, so the session keeps its own rights.
DeleteRefusal DeleteUser(Engine& engine, int index);
DeleteRefusal DeleteGroup(Engine& engine, int index);

// The password change of a user: old password (when there is one), new one and its
// repetition through masked prompts. Answers the text to store: a new salted hash, the
// empty text when the new entry was empty (no password), or `stored` unchanged after a
// cancel or a failed check (with its message).
std::string ChangeUserPassword(const std::string& stored);

}  // namespace qen
