/*
 * Rewrites the open database from marker texts to the current record format. The conversion walks
 * the store's elements; for each folder it translates the access flags, converts the records the
 * folder lists and saves the folder. Each record is read from its old element, its values are
 * sorted by field id, marker and form element, and a new record is written under the same id.
 * Element rules and the database password follow once the folders are done. Ids whose element
 * could not be read gather in one shared list, emptied when a run starts and reported when it
 * ends.
 */
#include "app/importexport/upgrade_format6.h"
#include "app/engine/engine_utils.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <cmath>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/scripts/script_wide.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace upgrade_format6_detail {

const std::string kBs(1, '\x08');

// ccTextToNumber to the nearest 32-bit integer; 0 out of range.
int32_t Nearest(const std::string& text) {
  // The bounds lie half a unit outside the range, so 2147483647.4 still rounds to the largest
  // integer. Written as a negated test, the condition also turns away a value that is not a
  // number.
  const double v = ccTextToNumber(text);
  if (!(v > -2147483648.5 && v < 2147483647.5)) return 0;
  return static_cast<int32_t>(std::nearbyint(v));
}

// The same for 16 bits: "40000" gives 0, which the date conversion then treats as unreadable if it
// was the day.
int16_t Short(const std::string& text) {
  const double v = ccTextToNumber(text);
  if (!(v > -32768.5 && v < 32767.5)) return 0;
  return static_cast<int16_t>(std::nearbyint(v));
}

bool Has(const std::string& v, const std::string& marker) { return v.find(marker) != std::string::npos; }

std::vector<int32_t>& Unconverted() {
  static std::vector<int32_t> ids;
  return ids;
}

// Values that did not parse are dropped, as the old format cannot stay; each is logged so
// that nothing disappears without a trace.
void LogDropped(int32_t recordId, int32_t fieldId, const std::string& value) {
  LogMessage(QString::fromStdString("Upgrade: record " + std::to_string(recordId) + ", field " + std::to_string(fieldId) +
                                    ": the value \"" + value + "\" could not be read and was dropped."),
             QStringLiteral("info"));
}

// Builds a fresh record instead of editing the old one, so a value reaches the new format only
// through one of the branches below. Links and attachments, spread over several old fields, are
// collected first and stored as one field each at the end.
void ConvertRecord(Engine& e, int32_t id) {
  DbRecord old;
  // A failed read does not stop the run: the id is noted and the record is still written, with
  // nothing but its access field.
  if (!ReadLegacyRecordElement(id, old)) Unconverted().push_back(id);
  DbRecord record;
  Engine::neInitRecord(record);
  record.id = id;
  record.folderId = old.folderId;
  record.formId = old.formId;
  std::string attachments;
  std::string links;
  const UserForm* form = FindUserForm(old.formId);
  for (size_t i = 0; i < old.fieldIds.size(); ++i) {
    const int32_t f = old.fieldIds[i];
    std::string v = old.values[i];
    // Cuts out the first id: 8 "*recid:12*realid:34*name:X" becomes "12", 8, "34*name:X", and the
    // part before the 8 is the link.
    if (f == -20) {
      ReplaceText(v, kBs + "*recid:", "", false);
      ReplaceText(v, "*realid:", kBs, false);
      const std::vector<std::string> parts = SplitText(v, '\x08');
      IdListAdd(links, Nearest(parts.empty() ? std::string() : parts[0]));
      continue;
    }
    if (f == -10) {
      const std::vector<std::string> a = SplitLegacyAttachmentValue(v);
      int32_t fileId = Nearest(a[2]);
      int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
      // An attachment is kept only if the store knows its element and gives it a size of at least
      // 1; that size goes into the new entry.
      if (fileId < 1 || ffProGetLayoutEl(&fileId, &size, &slack, &previous, &next, &address) == 0 || size < 1) continue;
      // `filen` is both the number of attachments and the number of the next one: at 2, this
      // attachment gets the keys beginning with "file2" and `filen` becomes 3.
      const int32_t n = ParGetNum(attachments, "filen");
      const std::string k = "file" + std::to_string(n);
      ParSet(attachments, k + "id", a[2]);
      ParSet(attachments, k + "addedfrom", a[1]);
      ParSet(attachments, k + "modified", a[3]);
      ParSet(attachments, k + "size", std::to_string(size));
      ParSet(attachments, "filen", std::to_string(n + 1));
      continue;
    }
    // Tested before the sign of the field id and before the form element is looked up, so a file
    // value is converted in whichever field it stands.
    if (IsLegacyAttachmentValue(v)) {
      const std::vector<std::string> a = SplitLegacyAttachmentValue(v);
      StoreFieldValue(record, f, neMakeFileValueProps(a[1], Nearest(a[2])));
      continue;
    }
    // The remaining negative ids are not looked up among the form's elements; their values pass
    // unchanged.
    if (f < 0) {
      StoreFieldValue(record, f, v);
      continue;
    }
    if (f == 0) continue;
    // A record whose form is not found loses all its positive fields here, each with a log line.
    const FormElement* el = form != nullptr ? FindFormElement(*form, f) : nullptr;
    if (el == nullptr) {
      LogDropped(id, f, v);
      continue;
    }
    const int32_t ttype = ParGetNum(el->props, "ttype");
    const int32_t doing = ParGetNum(el->props, "doing");
    if (el->kind == kElButton && doing == 3) {
      // The link is reduced to its bare id. Both -1 (not a link text) and 0 (an unreadable id)
      // count as failure.
      const int32_t link = GetLegacyRecordLinkId(v);
      if (link < 1) {
        LogDropped(id, f, v);
        continue;
      }
      v = std::to_string(link);
    } else if (el->kind == kElText && ttype == 3) {
      int16_t y = 0, d = 0, m = 0;
      // Mind the order: the parser hands back year, day, month, while the formatter takes year,
      // month, day.
      ParseLegacyDateValue(v, y, d, m);
      // The parser leaves the day at 0 when it cannot read the value. An empty value loses
      // nothing, so it is skipped without a log line.
      if (d <= 0) {
        if (!v.empty()) LogDropped(id, f, v);
        continue;
      }
      v = FormatDateYMD(y, m, d);
    } else if (el->kind == kElText && ttype == 4) {
      int16_t h = 0, mi = 0, s = 0;
      // The form of the text is tested before parsing, because midnight also parses to three zeros
      // and could not be told from a failure afterwards.
      if (!IsLegacyTimeValue(v) && !IsTimeText(v)) {
        if (!v.empty()) LogDropped(id, f, v);
        continue;
      }
      ParseLegacyTimeValue(v, h, mi, s);
      v = FormatTimeHMS(h, mi, s);
    }
    StoreFieldValue(record, f, v);
  }
  std::string access;
  ParSet(access, "!o", "1");
  StoreFieldValue(record, kAccessFieldId, access);
  if (!attachments.empty()) StoreFieldValue(record, -10, attachments);
  if (!links.empty()) StoreFieldValue(record, -20, links);
  e.neWriteRecord(record);
}

}  // namespace upgrade_format6_detail

// The hex escape ends at the asterisk, which is no hex digit, so the literal is character 8
// followed by the marker. The markers are only looked for here; their order is checked by the
// parser.
bool IsLegacyDateValue(const std::string& v) {
  using upgrade_format6_detail::Has;
  return Has(v, "\x08*d:") && Has(v, "*m:") && Has(v, "*y:");
}
bool IsLegacyTimeValue(const std::string& v) {
  using upgrade_format6_detail::Has;
  return Has(v, "\x08*h:") && Has(v, "*m:") && Has(v, "*s:");
}
bool IsLegacyAttachmentValue(const std::string& v) {
  using upgrade_format6_detail::Has;
  return Has(v, "\x08*comment:") && Has(v, "*addedfrom:") && Has(v, "*fileid:");
}

// Tries three forms in turn: marker text, day number, ordinary date text. The results are zeroed
// first, so every early return reports an unreadable date.
void ParseLegacyDateValue(const std::string& v, int16_t& year, int16_t& day, int16_t& month) {
  using upgrade_format6_detail::Short;
  year = day = month = 0;
  if (IsLegacyDateValue(v)) {
    const size_t start = v.find("\x08*d:");
    const size_t m = v.find("*m:", start);
    const size_t y = v.find("*y:", start);
    // The first marker is 4 characters long with its character 8, the others 3. In 8
    // "*d:5*m:3*y:2004" the markers stand at 0, 5 and 9, so the day is 1 character from 4, the
    // month 1 character from 8 and the year everything from 12.
    if (m == std::string::npos || y == std::string::npos || m < start + 4 || y < m + 3) return;
    day = Short(v.substr(start + 4, m - start - 4));
    month = Short(v.substr(m + 3, y - m - 3));
    year = Short(v.substr(y + 3));
    return;
  }
  // A number counts days from 30 December 1899: 1 is 31 December 1899 and 36526 is 1 January 2000.
  // Zero is not taken as a day number.
  if (ccIsNumberText(v, true) && ccTextToNumber(v) != 0) {
    const double n = ccTextToNumber(v);
    if (std::fabs(n) < 3000000) {
      const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(n));
      if (d.isValid() && d.year() > 0 && d.year() < 32768) {
        year = static_cast<int16_t>(d.year());
        month = static_cast<int16_t>(d.month());
        day = static_cast<int16_t>(d.day());
      }
    }
    // A nonzero number outside the accepted range ends here with zeros; it is not tried as date
    // text.
    return;
  }
  int y = 0, m = 0, d = 0;
  if (ParseDateText(v, y, m, d) && y > 0 && y < 32768) {
    year = static_cast<int16_t>(y);
    month = static_cast<int16_t>(m);
    day = static_cast<int16_t>(d);
  }
}

// Works like the date parser, with the results in natural order: 8 "*h:9*m:05*s:30" gives 9, 5,
// 30. Zeros mean either midnight or an unreadable value, so a caller that must tell them apart has
// to test the text itself.
void ParseLegacyTimeValue(const std::string& v, int16_t& hour, int16_t& minute, int16_t& second) {
  using upgrade_format6_detail::Short;
  hour = minute = second = 0;
  if (IsLegacyTimeValue(v)) {
    const size_t start = v.find("\x08*h:");
    const size_t m = v.find("*m:", start);
    const size_t s = v.find("*s:", start);
    if (m == std::string::npos || s == std::string::npos || m < start + 4 || s < m + 3) return;
    hour = Short(v.substr(start + 4, m - start - 4));
    minute = Short(v.substr(m + 3, s - m - 3));
    second = Short(v.substr(s + 3));
    return;
  }
  int h = 0, m = 0, s = 0;
  if (IsTimeText(v) && ParseTimeText(v, h, m, s)) {
    hour = static_cast<int16_t>(h);
    minute = static_cast<int16_t>(m);
    second = static_cast<int16_t>(s);
  }
}

// The opening marker is 8 characters long: in 8 "*recid:12*realid:34*name:X" the second marker
// stands at 10, so 2 characters from 8 give 12. The name marker must be present, but its position
// does not matter.
int32_t GetLegacyRecordLinkId(const std::string& v) {
  if (v.empty()) return -1;
  const size_t p = v.find("\x08*recid:");
  const size_t q = v.find("*realid:");
  if (p == std::string::npos || q == std::string::npos || v.find("*name:") == std::string::npos || q < p + 8) return -1;
  return upgrade_format6_detail::Nearest(v.substr(p + 8, q - p - 8));
}

std::vector<std::string> SplitLegacyAttachmentValue(const std::string& value) {
  using upgrade_format6_detail::kBs;
  std::string v = value;
  // The opening marker is removed, not turned into a separator, so the comment becomes the first
  // part. 8 "*comment:note*addedfrom:a.txt*fileid:7" splits into "note", "a.txt" and "7".
  ReplaceText(v, kBs + "*comment:", "", false);
  ReplaceText(v, "*addedfrom:", kBs, false);
  ReplaceText(v, "*fileid:", kBs, false);
  ReplaceText(v, "*modified:", kBs, false);
  std::vector<std::string> parts = SplitText(v, '\x08');
  // Adds an empty entry when the optional time is absent and cuts off extra parts, so callers can
  // index 0 to 3 without a check.
  parts.resize(4);
  return parts;
}

// Reads through the engine's shared transfer object, so the calls must follow the element's layout
// exactly; ignored values are still read to move past them. The result is all or nothing.
bool ReadLegacyRecordElement(int32_t id, DbRecord& record) {
  Engine& e = Eng();
  ElementTransfer& t = e.Transfer;
  Engine::neInitRecord(record);
  record.id = id;
  int32_t ok = 0;
  ffReadElBegin(&id, &ok);
  bool good = ok != 0;
  if (good) {
    t.SetTransferDirection(true);
    t.BeginRead();
    int32_t type = 0, ignored = 0;
    int16_t count = 0;
    std::string text;
    t.TransferInt32(type);
    if (type >= kOldRecordTypeWord2) t.TransferString(text);
    t.TransferInt32(record.id);
    t.TransferInt32(record.formId);
    t.TransferInt32(record.folderId);
    t.TransferInt32(ignored);
    t.TransferInt16(count);
    if (count < 0 || count > 10000) count = 0;
    // Damage is tested before every field, so a false count does not keep the loop running past
    // the usable bytes.
    for (int16_t i = 0; i < count && !t.Damaged(); ++i) {
      int32_t field = 0;
      std::string value;
      t.TransferInt32(field);
      // Leaves the loop rather than the function, so that the read is still ended below.
      if (field < -1000000 || field > 1000000) {
        good = false;
        break;
      }
      t.TransferString(value);
      record.fieldIds.push_back(field);
      record.values.push_back(value);
    }
    if (t.Damaged()) good = false;
    // Always ended: the end releases the lock the begin took.
    ffReadElEnd();
  }
  if (!good) {
    record.fieldIds.clear();
    record.values.clear();
  }
  // The id stored in the element may have overwritten this one; the id asked for is the one that
  // counts.
  record.id = id;
  return good;
}

const std::vector<int32_t>& UnconvertedRecords() { return upgrade_format6_detail::Unconverted(); }

void ConvertDatabaseToFormat6() {
  using namespace upgrade_format6_detail;
  Engine& e = Eng();
  Unconverted().clear();
  // Runs while the records and element rules are still in their old form; the steps below change
  // both.
  ProcessAllScripts("convert_rules_to_6", "");
  int32_t n = 0;
  ffProGetElN(&n);
  for (int32_t id = 1; id < n; ++id) {
    int32_t el = id, size = 0, slack = 0, previous = 0, next = 0, address = 0, type = 0;
    if (ffProGetLayoutEl(&el, &size, &slack, &previous, &next, &address) == 0 || address == 0 || previous != 0) continue;
    if (ffProGetElType(&el, &type) == 0) continue;
    if (type != kOldFolderTypeWord && type != kFolderTypeWord) continue;
    RootRecord folder;
    e.neLoadRoot(id, folder, false, true);
    // The first flag wins: a folder with both set gets "!g2" as "0". A folder with neither gets no
    // new key.
    if (ParGetNum(folder.props, "access0") >= 1) {
      ParSet(folder.props, "!c", "1");
      ParSet(folder.props, "!g2", "0");
    } else if (ParGetNum(folder.props, "access1") > 0) {
      ParSet(folder.props, "!c", "1");
      ParSet(folder.props, "!g2", "1");
    }
    const size_t count = folder.recordIds.size();
    for (size_t i = 0; i < count; ++i) {
      // Shown for the 2nd, 52nd, 102nd record and so on; a folder with a single record shows
      // nothing.
      if (i % 50 == 1)
        ShowBusyText("Converting: " + folder.name + " " + std::to_string(i + 1) + "/" + std::to_string(count) +
                            ". Please wait...");
      ConvertRecord(e, folder.recordIds[i]);
    }
    e.neSaveRoot(id, folder);
  }
  for (int32_t f = 1; f <= e.HeadData.formCount && f <= kMaxForms; ++f) {
    for (FormElement& el : e.FormTable[static_cast<size_t>(f)].elements) {
      const std::string visible = ParGet(el.props, "rule_visible");
      if (!visible.empty()) {
        ParSet(el.props, "visible_rule", visible);
        ParSet(el.props, "visible_i", "2");
      }
      const std::string edit = ParGet(el.props, "rule_edit");
      if (!edit.empty()) {
        ParSet(el.props, "edit_rule", edit);
        ParSet(el.props, "edit_i", "2");
      }
      // Comes after the edit rule on purpose of order: an element with both ends with `edit_i`
      // "1", though its rule text stays stored.
      if (ParGetNum(el.props, "block_edit") == 1) ParSet(el.props, "edit_i", "1");
    }
  }
  // The database password becomes every user's password (stored as the engine stores
  // user passwords; never shown or logged).
  DatabaseHead& h = e.HeadData;
  // A copy, so that the text stays at hand while the passwords are being changed. The users
  // receive it before the database's own is cleared.
  const std::string password = h.password;
  if (!password.empty() && h.hasPassword) {
    for (int32_t u = 0; u < e.userCount && u < static_cast<int32_t>(e.Users.size()); ++u) e.SetUserPassword(u, password);
    e.SetDatabasePassword(std::string());
    h.hasPassword = false;
  }
  std::string closing = txtGetBytes(2610, 0);
  if (!Unconverted().empty()) {
    // Their old elements could not be read: say which, and where the old file is kept.
    std::string ids;
    for (int32_t id : Unconverted()) ids += (ids.empty() ? "" : " ") + std::to_string(id);
    closing += "\r\n" + txtGetBytes(2610, 1) + " " + ids + "\r\n" + txtGetBytes(2610, 2) + " " +
               InsertBeforeExtension(h.filePath, "-prev_ver");
  }
  ShowMessageBox(closing, kMbInformation);
}

// The engine passed in is not used; the conversion works on the global one.
void RegisterUpgradeHosts() {
  Hosts().convertDatabaseToFormat6 = [](Engine&) { ConvertDatabaseToFormat6(); };
}

}  // namespace qen
