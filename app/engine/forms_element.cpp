// Element 2: every user form with its sheets, text templates, formulas and elements,
// then the table sheets, the parsers and the database password.
#include <QString>

#include <algorithm>
#include <optional>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/password_hash.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace forms_element_detail {

// Loads and saves the store element that holds the forms, the table sheets, the parsers and the
// stored password. The same transfer code runs in both directions, so the order of its calls is
// the file layout. neLoadAllFR and neSaveAllFR open and close the element around neTransferForms,
// which passes each form to TransferFormBody. HeadData and HeadVersion must be in place before a
// load: the head gives the number of forms, and the version decides which fields are present and
// which conversions run. A save takes the current layout whatever the version.
const char* const kDamagedForms = "ERROR: Database Forms is damaged.";

// Bytes per item, handed to CountFits beside a count and its upper limit, so that a count is
// judged before vectors are sized from it. A change to the fields of an item calls for a look at
// its number here.
constexpr int kFormBytes = 100;
constexpr int kElementBytes = 80;
constexpr int kOldElementBytes = 70;
constexpr int kSheetBytes = 12;
constexpr int kTextTemplateBytes = 34;
constexpr int kFormulaBytes = 8;
constexpr int kOldColumnBytes = 8;

// The five values of older files that no longer mean anything; written as zeros.
void TransferDroppedElementFields(ElementTransfer& t) {
  // Reading drops the old values into these locals. The calls must stay in both directions,
  // because the fields after them are found by position alone.
  bool b1 = false, b2 = false, b3 = false;
  int16_t s = 0;
  int32_t l = 0;
  t.TransferBool(b1);
  t.TransferInt16(s);
  t.TransferInt32(l);
  t.TransferBool(b2);
  t.TransferBool(b3);
}

// Fields shared by the current and the older element layouts, from flag C to the
// second copy of the font.
void TransferElementMiddle(ElementTransfer& t, FormElement& e) {
  // Shared by TransferFormBody and TransferOldElementGroups, so a field added or moved here would
  // shift the reading of both layouts.
  t.TransferBool(e.flagC);
  t.TransferInt16(e.alignment);
  t.TransferInt32(e.backColor);
  t.TransferInt16(e.borderStyle);
  t.TransferFont(e.font);
  t.TransferInt32(e.foreColor);
  t.TransferInt32(e.height);
  t.TransferInt32(e.id);
  t.TransferString(e.name);
  TransferDroppedElementFields(t);
  t.TransferInt16(e.valueB);
  t.TransferInt16(e.valueC);
  t.TransferBool(e.tableColumn);
  t.TransferBool(e.transparent);
  t.TransferInt32(e.width);
  t.TransferInt32(e.left);
  t.TransferInt32(e.top);
  t.TransferFont(e.font);  // stored twice, same value
}

int32_t OldColumnFieldId(const std::string& key) {
  // Keys of the form "frel" plus a number carry a field id: "frel12" gives 12. Three other
  // prefixes map to fixed negative ids, and an unknown or shorter key gives 0.
  const std::string prefix = key.substr(0, 4);
  if (prefix == "main") return -2;
  if (prefix == "atta") return -41;
  if (prefix == "rlnk") return -51;
  if (prefix == "frel") return static_cast<int32_t>(ccTextToNumber(key.substr(4)));
  return 0;
}

}  // namespace forms_element_detail

using namespace forms_element_detail;

bool Engine::SetDatabasePassword(const std::string& plain) {
  if (!IsAcceptablePlainPassword(plain)) return false;
  DatabaseHead& h = HeadData;
  h.hasPassword = !plain.empty();
  // The plain text stays in memory for the session, because neTransferForms checks the stored hash
  // against it on each save. The special checksum value tells later password questions that a hash
  // is in use, so the old text checksum is not compared.
  h.password = plain;
  h.storedPassword = plain.empty() ? std::string() : MakePasswordHash(plain);
  h.passwordChecksum = plain.empty() ? 0 : kHashedPasswordChecksum;
  return true;
}

bool Engine::SetUserPassword(int32_t userIndex, const std::string& plain) {
  if (!IsAcceptablePlainPassword(plain) || userIndex < 0 || userIndex >= userCount ||
      userIndex >= static_cast<int32_t>(Users.size())) {
    return false;
  }
  // Unlike the database password, the plain text is not kept here, just its hash. An empty
  // password is stored as an empty string, without hashing.
  Users[userIndex].password = plain.empty() ? std::string() : MakeUserPasswordHash(plain);
  return true;
}

bool Engine::FormsPasswordFailure(const std::string& text, bool quiet) {
  // An element being read is ended before the file is closed, and the message comes last. The
  // closed file is also a signal: neLoadAllFR sees it and does not report damage on top. A quiet
  // call still shows the message and just leaves the view alone.
  if (Transfer.Reading()) ffReadElEnd();
  CloseStoreFile();
  if (!quiet && Hosts().showNoDbView) Hosts().showNoDbView();
  ShowMessageBox(text, kMbCritical);
  return false;
}

bool Engine::TransferOldElementGroups(UserForm& f) {
  ElementTransfer& t = Transfer;
  f.elementCount = 0;
  f.elements.clear();
  // Old files keep elements in seven groups, one per kind from 0 to 6, each led by its own count.
  // The kind is not stored with the element but follows from its group.
  for (int16_t kind = 0; kind <= 6; ++kind) {
    int16_t n = 0;
    t.TransferInt16(n);
    // The limit shrinks by the elements already taken, so the total over the groups still fits the
    // 16-bit elementCount.
    if (!t.CountFits(n, INT16_MAX - f.elementCount, kOldElementBytes)) return false;
    for (int i = 0; i < n; ++i) {
      FormElement e;
      e.kind = kind;
      TransferElementMiddle(t, e);
      int16_t a = 0, b = 0;
      std::string s;
      // Each kind ends with its own fields, which move into named properties. They have to be read
      // even where a value is not kept, as with the second number of kind 0, or the next element
      // would start at the wrong place.
      switch (kind) {
        case 0:
          t.TransferInt16(a);
          t.TransferInt16(b);
          ParSet(e.props, "imsize", std::to_string(a));
          break;
        case 1:
          t.TransferString(s);
          ParSet(e.props, "tip", s);
          break;
        case 2:
          t.TransferInt16(a);
          ParSet(e.props, "ttype", std::to_string(a));
          break;
        case 3:
          t.TransferInt16(a);
          ParSet(e.props, "doing", std::to_string(a));
          break;
        case 4:
          t.TransferString(s);
          t.TransferInt16(a);
          ParSet(e.props, "liststr", s);
          ParSet(e.props, "canedit", std::to_string(a));
          break;
        case 5:
          t.TransferInt16(a);
          t.TransferInt16(b);
          ParSet(e.props, "boxalign", std::to_string(a));
          ParSet(e.props, "fstyle", std::to_string(b));
          break;
        default:
          t.TransferInt16(a);
          ParSet(e.props, "tlimit", std::to_string(a));
          break;
      }
      e.sheetId = 0;
      // Checked before the element is added, so a half-read one never enters the list.
      if (t.Damaged()) return false;
      f.elements.push_back(std::move(e));
      ++f.elementCount;
    }
  }
  // Leaves one blank slot after the last element, as the newer layout does; elementCount does not
  // include it.
  f.elements.resize(static_cast<size_t>(f.elementCount) + 1);
  return true;
}

bool Engine::TransferFormBody(UserForm& f) {
  ElementTransfer& t = Transfer;
  const bool reading = t.Reading();
  // Version gates apply to reading alone. When writing, each gate is open, so the saved form has
  // the sections of the newest layout.
  auto has = [&](int32_t gate) { return !reading || HeadVersion >= gate; };

  if (!reading) {
    // A writer never indexes past the arrays, whatever the counts say.
    auto atLeast = [](auto& v, int n) {
      // Gives the vectors the same spare slot that reading gives them: a count of 3 needs at least
      // 4 slots. Longer vectors are left as they are.
      if (v.size() < static_cast<size_t>(n) + 1) v.resize(static_cast<size_t>(n) + 1);
    };
    atLeast(f.formulaIds, f.formulaCount);
    atLeast(f.formulaTexts, f.formulaCount);
    atLeast(f.sheets, f.sheetCount);
    atLeast(f.textTemplates, f.textTemplateCount);
    atLeast(f.elements, f.elementCount);
  }

  t.TransferInt32(f.backColor);
  t.TransferString(f.backgroundPicture);
  t.TransferInt32(f.oldRecordElementId);

  if (has(0x10000004)) {
    t.TransferInt16(f.formulaCount);
    if (!t.CountFits(f.formulaCount, INT16_MAX, kFormulaBytes)) return false;
    if (reading) {
      f.formulaIds.resize(static_cast<size_t>(f.formulaCount) + 1);
      f.formulaTexts.resize(static_cast<size_t>(f.formulaCount) + 1);
    }
    for (int i = 0; i < f.formulaCount; ++i) {
      t.TransferInt32(f.formulaIds[i]);
      t.TransferString(f.formulaTexts[i]);
    }
  } else {
    // Files before this gate have no formulas; the vectors still get their one spare slot, as if a
    // count of 0 had been read.
    f.formulaCount = 0;
    f.formulaIds.assign(1, 0);
    f.formulaTexts.assign(1, std::string());
  }

  t.TransferInt32(f.nextElementId);
  t.TransferInt16(f.layoutMode);
  t.TransferInt16(f.backgroundMode);
  t.TransferBool(f.backgroundFlag);
  t.TransferInt32(f.height);
  t.TransferString(f.icon);
  t.TransferInt32(f.id);
  t.TransferInt16(f.oldColumnCount);
  if (!t.CountFits(f.oldColumnCount, kOldColumnSlots, kOldColumnBytes)) return false;
  const size_t oldColumns = static_cast<size_t>(std::max<int16_t>(f.oldColumnCount, 0));
  // Both vectors grow to the count if they are shorter, so the loop below can index them in either
  // direction.
  if (f.oldColumnKeys.size() < oldColumns) f.oldColumnKeys.resize(oldColumns);
  if (f.oldColumnWidths.size() < oldColumns) f.oldColumnWidths.resize(oldColumns);
  for (int i = 0; i < f.oldColumnCount; ++i) {
    t.TransferString(f.oldColumnKeys[i]);
    t.TransferInt32(f.oldColumnWidths[i]);
  }
  t.TransferInt32(f.mainFieldId);
  t.TransferString(f.name);
  t.TransferInt32(f.hiddenFromLists);
  t.TransferInt32(f.colorA);
  t.TransferInt32(f.colorB);
  t.TransferFont(f.secondFont);
  t.TransferInt32(f.valueE);
  t.TransferString(f.reportTitle);
  t.TransferFont(f.reportFont);
  t.TransferInt32(f.valueH);
  t.TransferInt32(f.valueF);
  t.TransferInt32(f.valueG);
  t.TransferBool(f.flagE);
  t.TransferBool(f.flagF);
  t.TransferBool(f.flagB);
  t.TransferBool(f.flagD);
  t.TransferBool(f.flagC);
  t.TransferInt32(f.valueC);
  t.TransferInt32(f.valueD);
  t.TransferBool(f.flagA);
  t.TransferString(f.headerText);
  t.TransferFont(f.headerFont);
  t.TransferInt32(f.valueA);
  t.TransferInt32(f.valueB);
  t.TransferInt16(f.pictureMode);
  t.TransferString(f.formCaption);
  t.TransferString(f.tableCaption);
  t.TransferInt16(f.pictureMode);  // stored twice, same value
  t.TransferBool(f.specialColumn1);
  t.TransferBool(f.specialColumn2);
  t.TransferInt16(f.valueI);
  t.TransferInt32(f.width);
  // Stops before the size correction and the sections below work with fields from a damaged read.
  if (t.Damaged()) return false;

  // Older forms measured their area without the frame of the background picture.
  if (reading && HeadVersion < 0x10000003 && f.pictureMode == 1) {
    // Adds 5 pixels, converted to twips, to each side length: at 15 twips per pixel that is 75.
    // The test for reading keeps a save from adding it again.
    f.width += 5 * TwipsPerPixelX;
    f.height += 5 * TwipsPerPixelY;
  }

  if (has(0x10000003)) {
    t.TransferInt16(f.sheetCount);
    // Reading makes count + 4 slots, so the largest count, 32764, gives 32768 slots and a last
    // index of 32767, which still fits an int16_t.
    if (!t.CountFits(f.sheetCount, INT16_MAX - 3, kSheetBytes)) return false;
    if (reading) f.sheets.resize(static_cast<size_t>(f.sheetCount) + 4);
    t.TransferInt32(f.nextSheetId);
    for (int i = 0; i < f.sheetCount; ++i) {
      FormSheet& s = f.sheets[i];
      t.TransferString(s.props);
      t.TransferInt32(s.id);
      t.TransferString(s.name);
    }
  } else {
    f.sheetCount = 0;
    f.sheets.assign(4, FormSheet{});
    // neTransferForms later gives such a form its first sheet from this number: the sheet gets id
    // 5 and the next free id becomes 6.
    f.nextSheetId = 5;
  }

  if (has(0x10000005)) {
    t.TransferInt16(f.textTemplateCount);
    t.TransferInt32(f.nextTextTemplateId);
    if (!t.CountFits(f.textTemplateCount, INT16_MAX, kTextTemplateBytes)) return false;
    if (reading) f.textTemplates.resize(static_cast<size_t>(f.textTemplateCount) + 1);
    for (int i = 0; i < f.textTemplateCount; ++i) {
      FormTextTemplate& tt = f.textTemplates[i];
      t.TransferInt32(tt.id);
      t.TransferString(tt.name);
      t.TransferString(tt.props);
      t.TransferInt16(tt.areaCount);
      // The number of areas in the file is fixed and does not depend on areaCount, so unused areas
      // take their place as well.
      for (int a = 0; a < kStoredTemplateAreas; ++a) t.TransferString(tt.areas[a]);
    }
  } else {
    f.textTemplateCount = 0;
    f.nextTextTemplateId = 1;
    f.textTemplates.assign(1, FormTextTemplate{});
  }

  if (has(0x10000006)) {
    t.TransferString(f.props);
  } else {
    f.props.clear();
  }

  // Reached with a closed gate just when reading, so the old groups are never written. They are
  // the last part of an old form, which is why the function can return here.
  if (!has(0x10000003)) return TransferOldElementGroups(f);

  t.TransferInt16(f.elementCount);
  if (!t.CountFits(f.elementCount, INT16_MAX, kElementBytes)) return false;
  if (reading) f.elements.resize(static_cast<size_t>(f.elementCount) + 1);
  for (int i = 0; i < f.elementCount; ++i) {
    FormElement& e = f.elements[i];
    t.TransferInt16(e.kind);
    TransferElementMiddle(t, e);
    t.TransferString(e.props);
    t.TransferInt32(e.sheetId);
    if (t.Damaged()) return false;
    // A grid without a combined sort property gets one built from its older separate sort values.
    // Grids that have one keep it, and writing does not touch the properties.
    if (reading && e.kind == kElRelatedGrid && ParGet(e.props, "ts_sort").empty()) {
      neSetSortPropIfEmpty(e.props, "ts_sort", ParGetNum(e.props, "ts_form_id"), ParGetNum(e.props, "ts_sort_id"),
                           ParGet(e.props, "ts_sort_za"));
    }
  }
  return true;
}

void Engine::neConvertRelationTableProps(std::string& props, int32_t formId) {
  EngineHosts& hosts = Hosts();
  // Defaults come first so that the grid's own old values, set below, have the last word.
  if (hosts.tsSetDefaults) hosts.tsSetDefaults(props, formId, 0, 1, "N-N-M");
  ParSet(props, "ts_sort_id", std::to_string(ParGetNum(props, "rel_sort")));
  const int32_t n = ParGetNum(props, "rel_fn");
  ParSet(props, "ts_col_n", std::to_string(n));
  // The old property says hide and the new one says show, so the value is turned round: 0 becomes
  // 1 and 1 becomes 0.
  ParSet(props, "ts_header", std::to_string(1 - ParGetNum(props, "rel_hide_header")));
  for (int32_t i = 0; i < n && i < 1000; ++i) {
    int32_t fieldId = ParGetNum(props, "rel_f" + std::to_string(i));
    if (fieldId < 0) fieldId = -3;
    ParSet(props, "ts_col_id" + std::to_string(i), std::to_string(fieldId));
    if (hosts.tsSetColumnDefaults) hosts.tsSetColumnDefaults(props, fieldId);
    // Ids are stored by column position but widths by field id: field 12 in column 0 gives
    // "ts_col_id0" = 12 and its width under "ts_col_width12".
    ParSet(props, "ts_col_width" + std::to_string(fieldId),
           std::to_string(ParGetNum(props, "rel_fw" + std::to_string(fieldId))));
  }
}

// Files older than 0x10000009 kept table columns in the forms and had no table sheets.
void Engine::ConvertOldFormsLayout() {
  EngineHosts& hosts = Hosts();
  DatabaseHead& h = HeadData;
  for (int i = 0; i < h.queryCount; ++i) {
    ParSet(h.queries[i].props, "action", "0");
    if (hosts.makeSimpleActionText) ParSet(h.queries[i].props, "actionss", hosts.makeSimpleActionText("addrec"));
  }
  // Clears the sheet slots before new ones are filled, so nothing left from before mixes with the
  // converted sheets.
  for (auto& s : h.sheets) s.clear();
  if (hosts.tsSetDefaults) {
    hosts.tsSetDefaults(h.sheets[0], -1, 1001, 2, "Simple List");
    hosts.tsSetDefaults(h.sheets[1], -1, 1002, 3, "Search Results");
  }
  h.sheetCount = 2;
  // The two general sheets hold ids 1001 and 1002, and numbering goes on from 2000. Both lie above
  // 999, since ShownFolderFormId reads a folder's sheet id of 1 to 999 as a form id.
  h.nextSheetId = 2000;
  for (int k = 1; k <= h.formCount; ++k) {
    UserForm& f = FormTable[k];
    if (hosts.tsAddSheet) {
      const int32_t index = hosts.tsAddSheet(*this, f.id, "Table");
      // Columns are carried over just when the host returned a usable slot; otherwise the form's
      // grids below are still converted.
      if (index >= 0 && index < kSheetSlots) {
        std::string& sheet = h.sheets[index];
        for (int c = 0; c < f.OldColumnsHeld(); ++c) {
          const int32_t fieldId = OldColumnFieldId(f.oldColumnKeys[c]);
          ParSet(sheet, "ts_col_id" + std::to_string(c), std::to_string(fieldId));
          ParSet(sheet, "ts_col_width" + std::to_string(fieldId), std::to_string(f.oldColumnWidths[c]));
        }
        ParSet(sheet, "ts_col_n", std::to_string(f.oldColumnCount));
      }
    }
    for (int e = 0; e < f.elementCount; ++e) {
      FormElement& el = f.elements[e];
      if (el.kind != kElRelatedGrid) continue;
      // Read once before converting, as the print-layout copies and the grid itself need the same
      // related form.
      const int32_t related = ParGetNum(el.props, "rel_rectype");
      // Print-layout data fields showing this grid take the same conversion.
      for (int32_t a = 0; a < layoutAreaCount; ++a) {
        LayoutArea& area = LayoutAreas[a];
        if (area.formId != f.id) continue;
        for (int j = 0; j < area.elementCount; ++j) {
          LayoutElement& le = area.elements[j];
          if (le.kind == 1 && ParGetNum(le.props, "field") == el.id) neConvertRelationTableProps(le.props, related);
        }
      }
      neConvertRelationTableProps(el.props, related);
    }
  }
  ParSet(h.props, "net_backup", "1");
}

bool Engine::neTransferForms(bool reading, bool quiet) {
  ElementTransfer& t = Transfer;
  t.SetTransferDirection(reading);
  if (reading) t.BeginRead();
  auto has = [&](int32_t gate) { return !reading || HeadVersion >= gate; };
  DatabaseHead& h = HeadData;

  std::string spareText;
  // An unused text at the head of the element; it must be transferred to reach the fields behind
  // it.
  t.TransferString(spareText);

  // The password entry, once per session.
  if (h.hasPassword && h.password.empty()) {
    std::optional<std::string> entry;
    if (Hosts().askPassword) entry = Hosts().askPassword(EngineText(680));
    const std::string typed = entry.value_or(std::string());
    // An old checksum can reject a wrong entry right here. With a hash the entry, even an empty
    // one from a cancelled question, is kept for now and judged at the end, once the stored
    // password has been read.
    if (h.passwordChecksum != kHashedPasswordChecksum && TextChecksum(typed, 0) != h.passwordChecksum) {
      return FormsPasswordFailure(EngineText(730), quiet);
    }
    h.password = typed;
  }
  if (!reading) {
    if (!h.hasPassword) {
      // A hash that still matches the session's password is written again unchanged; a plain or
      // outdated one is replaced. This must happen before the checksum below is taken from
      // storedPassword.
      h.storedPassword.clear();
    } else if (!IsPasswordHash(h.storedPassword) || !VerifyPassword(h.storedPassword, h.password)) {
      h.storedPassword = MakePasswordHash(h.password);
    }
  }

  int32_t formCount = h.formCount;
  // Goes through a local so that a differing number in the file cannot change the head's count,
  // which drives the loops below.
  t.TransferInt32(formCount);  // the head's count is the one that counts

  int32_t checksum = reading ? 0 : TextChecksum(h.storedPassword, 1);
  t.TransferInt32(checksum);

  if (has(0x1000000d)) {
    t.TransferBool(formsKeptFlag);
    t.TransferInt32(formsKeptA);
    t.TransferInt32(formsKeptB);
  } else {
    formsKeptFlag = false;
  }
  if (reading) TraceLog(1, "Somever readed");

  // Forms occupy slots 1 to formCount, so the count is checked against kMaxForms before the table
  // is indexed.
  if (h.formCount < 0 || h.formCount > kMaxForms || !t.CountFits(h.formCount, kMaxForms, kFormBytes)) {
    t.MarkDamaged();
    return false;
  }
  for (int k = 1; k <= h.formCount; ++k) {
    if (!TransferFormBody(FormTable[k]) || t.Damaged()) {
      t.MarkDamaged();
      return false;
    }
  }

  if (reading) TraceLog(1, "All forms readed");
  // Needs the forms complete, since it builds table sheets from their old columns. Such files have
  // no sheet section, so the next block does not read over the result.
  if (reading && HeadVersion < 0x10000009) ConvertOldFormsLayout();

  if (has(0x10000009)) {
    t.TransferInt32(h.nextSheetId);
    t.TransferInt16(h.sheetCount);
    if (!t.CountFits(h.sheetCount, kSheetSlots - 1, 4)) return false;
    // One string more than the count is stored: a count of 2 moves slots 0, 1 and 2. That is why
    // the limit above is kSheetSlots - 1, and the parsers below follow the same rule.
    for (int i = 0; i <= h.sheetCount; ++i) t.TransferString(h.sheets[i]);
  }

  if (has(0x1000000b)) {
    t.TransferInt32(h.nextParserId);
    t.TransferInt16(h.parserCount);
    if (!t.CountFits(h.parserCount, kParserSlots - 1, 4)) return false;
    for (int i = 0; i <= h.parserCount; ++i) t.TransferString(h.parsers[i]);
  } else {
    h.parserCount = 0;
    h.nextParserId = 1;
    for (int k = 1; k <= h.formCount; ++k) {
      UserForm& f = FormTable[k];
      // Files from before the parser section may hold forms without sheets; each of those gets
      // one, while forms that have sheets stay as they are.
      if (f.sheetCount > 0) continue;
      if (f.sheets.empty()) f.sheets.resize(4);
      f.sheets[0] = FormSheet{f.nextSheetId, "Sheet A", ""};
      f.sheetCount = 1;
      ++f.nextSheetId;
    }
  }

  std::string stored = h.storedPassword;
  t.TransferString(stored);
  if (!reading) return true;
  // Damage is ruled out before the password is judged, so a broken read is not reported as a wrong
  // password.
  if (t.Damaged()) return false;

  h.storedPassword = stored;
  if (h.hasPassword) {
    // A wrong entry is named as such first; a checksum that disagrees with a password that
    // is right means the stored password was damaged or altered.
    if (!VerifyPassword(stored, h.password)) return FormsPasswordFailure(EngineText(730), quiet);
    // The checksum was read ahead of the forms and can be compared only now. It covers the stored
    // text if that is a hash, else the password itself.
    const int32_t expected = IsPasswordHash(stored) ? TextChecksum(stored, 1) : TextChecksum(h.password, 1);
    if (checksum != expected) return FormsPasswordFailure(EngineText(730, 2), quiet);
    if (!IsPasswordHash(stored)) PlainPasswordsFound = true;
  }
  return true;
}

bool Engine::neLoadAllFR(bool quiet) {
  TraceLog(1, "neLoadAllFR - begin");
  ffReadElBegin(&kFormsElementId, &LastReadOk);
  TraceLog(1, "neLoadAllFR - Read Ok: " + QString::number(LastReadOk));
  if (LastReadOk == 0) {
    ShowMessageBox(kDamagedForms, kMbOk);
    return false;
  }
  // Takes the type word that neSaveAllFR writes ahead of the forms, so that the transfer starts at
  // the right place.
  ffIn4(&LastElementType);
  if (!neTransferForms(true, quiet)) {
    if (!StoreOpen) return false;  // a password check failed and closed the file
    ffReadElEnd();
    ShowMessageBox(kDamagedForms, kMbOk);
    return false;
  }
  ffReadElEnd();
  TraceLog(1, "neLoadAllFR - done");
  return true;
}

bool Engine::neSaveAllFR() {
  // In this mode nothing is written, and the caller is told that the save succeeded.
  if (NetMode == 2) return true;
  // The password question comes before the element is opened for writing, so that a
  // cancelled question never leaves half an element.
  DatabaseHead& h = HeadData;
  if (h.hasPassword && h.password.empty()) {
    std::optional<std::string> entry;
    if (Hosts().askPassword) entry = Hosts().askPassword(EngineText(680));
    // A cancelled or empty entry ends the save. Unlike during a load, the stored password is
    // already known, so a hash can be checked at once; older files fall back on the text checksum.
    if (!entry || entry->empty() ||
        (IsPasswordHash(h.storedPassword) ? !VerifyPassword(h.storedPassword, *entry)
                                          : (h.passwordChecksum != kHashedPasswordChecksum &&
                                             TextChecksum(*entry, 0) != h.passwordChecksum))) {
      ShowMessageBox(EngineText(730), kMbCritical);
      return false;
    }
    h.password = *entry;
  }
  const bool begun = ffUpdateElBegin() != 0;
  int32_t typeWord = kFormsTypeWord;
  ffOut4(&typeWord);
  neTransferForms(false, false);
  // The end call stands first so that it runs even if the begin failed; the other way round, &&
  // would skip it. Success needs both.
  return ffUpdateElEnd(&kFormsElementId) != 0 && begun;
}

}  // namespace qen
