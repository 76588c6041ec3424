// The upgrade of databases written by older versions of the program: they keep record
// links, attachments, dates and times as marker texts inside field values, folder access
// as two flags, element rules and the database password under old keys. The upgrade
// rewrites the whole open database into the current record format in one pass; the
// database open runs it once, after the login, for files its head check marked.
//
// Old marker values begin with the character 8 and their first marker; the further
// markers follow without another character 8:
//   date        8 "*d:" day "*m:" month "*y:" year
//   time        8 "*h:" hour "*m:" minute "*s:" second
//   record link 8 "*recid:" id "*realid:" id "*name:" name
//   attachment  8 "*comment:" text "*addedfrom:" path "*fileid:" id ["*modified:" time]
// Old record elements (type word 0x30000001 or 0x30000002): Int32 type word, a String
// (0x30000002 and later only, ignored), Int32 record id, Int32 form id, Int32 folder id,
// Int32 (ignored), Int16 field count (outside 0..10000: none), then per field an Int32 id
// and a String value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

class Engine;
struct DbRecord;

constexpr int32_t kOldRecordTypeWord1 = 0x30000001;
constexpr int32_t kOldRecordTypeWord2 = 0x30000002;

void ConvertDatabaseToFormat6();

bool IsLegacyDateValue(const std::string& value);
bool IsLegacyTimeValue(const std::string& value);
bool IsLegacyAttachmentValue(const std::string& value);
// (year, day, month) and (hour, minute, second); parts that cannot be read are 0.
void ParseLegacyDateValue(const std::string& value, int16_t& year, int16_t& day, int16_t& month);
void ParseLegacyTimeValue(const std::string& value, int16_t& hour, int16_t& minute, int16_t& second);
int32_t GetLegacyRecordLinkId(const std::string& value);
// Exactly four entries: comment, path it was added from, file id, modified.
std::vector<std::string> SplitLegacyAttachmentValue(const std::string& value);
// False (and a record without fields) for an element that could not be read whole.
bool ReadLegacyRecordElement(int32_t id, DbRecord& record);

// The records whose old element could not be read during the last conversion (they were
// written without fields; the upgrade copy of the file still holds them).
const std::vector<int32_t>& UnconvertedRecords();

// Fills the engine's host entry for the conversion.
void RegisterUpgradeHosts();

}  // namespace qen
