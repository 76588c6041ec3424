// Attached files of records and file values: a disk file added to a record (its bytes a
// stored-file element, the record's reserved field -10 listing it), stored files written
// back to disk under the names callers ask for, attachments opened with their program and
// watched so that an edited file can be stored back, and files dropped on a record.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

namespace qen {

struct DbRecord;

constexpr int32_t kAttachmentFieldId = -10;
constexpr int kOpenAttachmentSlots = 128;
constexpr int64_t kAttachQuestionBytes = 8388608;  // larger files are attached after a question
constexpr int64_t kAttachLimitBytes = 67108864;    // larger files are refused
constexpr int kDropAttachmentLimit = 64;

// The extension without its dot; "" when the last path part has none.
std::string GetFileExtension(const std::string& path);
// "yyyy-mm-dd hh:mm:ss" of a file's last-write time; "" when it does not exist.
std::string neFileTimeText(const std::string& path);
bool neHasFileValue(const std::string& props);
std::string neMakeFileValueProps(const std::string& path, int32_t elementId);

// Number of attachments and the parts of attachment n.
int AttachmentCount(const DbRecord& record);
int32_t AttachmentElementId(const DbRecord& record, int n);
std::string AttachmentSourcePath(const DbRecord& record, int n);

// Adds the file as the record's next attachment and writes the record; false when the
// file is missing or too large, the user declined, the record may not be changed or the
// store refused the file.
bool yqAddFileToRecord(DbRecord& record, const std::string& path);

// Writes stored file `id` into the folder (the temporary folder when shorter than 2
// characters) under the mode's name: "" f<id>.<ext> (reused), "old_names" the source
// name (asks before replacing), "try_save_old_name" the source name or 1-, 2-, ... name,
// "att" att<k>.<ext>. The path written (or that would be written).
std::string neSaveFileElementToDisk(int32_t id, const std::string& sourcePath, const std::string& folder,
                                    const std::string& mode);
std::string neSaveAttachmentToDisk(const std::string& props, int n, const std::string& folder,
                                   const std::string& mode);

// How a file is opened with its program (tests replace it); true when it was started.
std::function<bool(const QString& path)>& AttachmentOpener();
// Opens the copy at path with its program and keeps it under watch (128 entries; the
// 129th replaces the oldest).
bool OpenAttachmentFile(int32_t elementId, const std::string& path, int32_t recordId);
// Watches a copy of the stored file that was opened (path in the file system's bytes) for
// changes to store back into the record, from its present time and size on.
void WatchOpenedAttachment(int32_t elementId, const std::string& path, int32_t recordId);

// One tick of the watch over opened attachments: a copy whose time or size changed and
// then stayed the same for a tick is offered for storing back (question 1118), only when
// its record still lists that stored file. Returns the number of files stored back.
int CheckOpenAttachmentsForChanges();

// Files dropped on the record now shown: at most 64 in one drop; a text file asks
// whether its text should fill the record instead (parseText gets it; absent: attached).
bool CheckCanAddAttachments(const DbRecord& record, int count);
bool AddDroppedFiles(const QStringList& paths, const std::function<void(const std::string& text)>& parseText);

}  // namespace qen
