// Readers of a file's own bytes, size or time on the disk (a raw copy, an upload, a mail
// attachment, a program started on it) while a database is open: the open database file can
// lag what the store holds, its last saved changes still in the redo log beside it until the
// next checkpoint. Such a reader asks for them to be written into the file first.
#pragma once

#include <string>

namespace qen {

// Whether path names the database file open here (the same file under any name). Not while
// the store has an import's source open in its place, nor for a copy connected to a share.
bool IsOpenDatabaseFile(const std::string& path);
// Whether path names the open database file or the redo log the store keeps beside it: the
// files the store writes while the database is open, which nothing else may write over,
// move or delete.
bool IsInUseByOpenDatabase(const std::string& path);
// Before path is read from the disk: when it is the open database file, its last saved
// changes go into it, on the device. False, *why (may be null) saying why, when that failed
// or a change is under way: the file must not be read then. True for any other path.
bool WriteBackIfOpenDatabase(const std::string& path, std::string* why = nullptr);
// What a user is told when a file is to be written onto the open database file (path).
std::string OpenDatabaseTargetMessage(const std::string& path);

}  // namespace qen
