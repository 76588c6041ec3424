// Element 1, the database head: settings, libraries, queries, rule sets, print layouts,
// timers, user functions, variables, groups and users. One serializer for both
// directions; fields of later formats are gated on HeadVersion when reading.
#include <algorithm>
#include <type_traits>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/password_hash.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace head_element_detail {

// Loads, saves and copies the database head as one run of fields, where the order of the Transfer
// calls is itself the stored format. neLoadHead reads the type word into HeadVersion and then lets
// neTransferHead run TransferHeadBody; neSaveHead writes the type word and runs the same body in
// the other direction. HeadBytesForClients captures that body in memory with login details masked,
// then puts the live tables back. HeadVersion has to be set before a read, since it decides which
// fields are expected. A field added or moved on one side only would shift everything read after
// it.
const char* const kDamagedHead = "ERROR: Database Head is damaged.";

// Minimum bytes one table entry takes in the element (used to refuse counts that the
// element cannot hold before a table is sized from them).
constexpr int kIconBytes = 8;
constexpr int kPictureBytes = 12;
// The sizes add up the smallest form of each field: 4 bytes for an int32 or an empty string, 2 for
// an int16 or a bool. A button has five strings and two int16 fields, so 5 * 4 + 2 * 2 = 24. A new
// field that every accepted version stores may raise its constant; a gated one must not, unless
// the check allows for older heads.
constexpr int kButtonBytes = 24;
constexpr int kAreaBytes = 30;
constexpr int kLayoutElementBytes = 30;
constexpr int kTemplateBytes = 36;
// A loose lower bound: the old folder number, formId and name, which are stored in every version,
// already take 12 bytes.
constexpr int kQueryBytes = 12;
constexpr int kRuleSetBytes = 22;
// Counts only fieldId, op and operand (4 + 2 + 4). The second text and the props came with later
// formats, so including them would refuse valid older heads.
constexpr int kRuleBytes = 10;
constexpr int kTimerBytes = 22;
constexpr int kUserFunctionBytes = 16;
constexpr int kGroupBytes = 18;
constexpr int kUserBytes = 28;

}  // namespace head_element_detail

using namespace head_element_detail;

// Builds two groups and three users for a head without these tables. Each table gets one slot more
// than its count, as the reader does. User 1 joins group 1 and the other two join group 2. It also
// writes to HeadData.props, so it has to run after the property string has been read, or the read
// would wipe these entries.
void Engine::SetDefaultUsersAndGroups() {
  groupCount = 2;
  Groups.assign(3, DbGroup{});
  Groups[0].id = 1;
  Groups[0].name = EngineText(2477, 2);
  Groups[0].accessLevel = 3;
  Groups[0].description = EngineText(2477, 3);
  ParSet(Groups[0].props, "owner", "1");
  Groups[1].id = 2;
  Groups[1].name = EngineText(2477, 4);
  Groups[1].accessLevel = 2;

  userCount = 3;
  Users.assign(4, DbUser{});
  for (int i = 0; i < 3; ++i) {
    DbUser& u = Users[i];
    u.id = i + 1;
    u.active = 1;
    u.groupId = i == 0 ? 1 : 2;
    u.description = EngineText(2475, i == 0 ? 0 : 1);
  }
  Users[0].name = EngineText(2477, 0);
  Users[1].name = EngineText(2477, 1) + " 1";
  Users[2].name = EngineText(2477, 1) + " 2";
  // Despite the key names, the values are one above the highest id handed out here: users have ids
  // 1 to 3 and groups 1 and 2.
  ParSet(HeadData.props, "fmuserlastid", "4");
  ParSet(HeadData.props, "fmgrouplastid", "3");
  ParSet(HeadData.props, "login_greeting", EngineText(2545));
}

// Turns a false result of the body into the damaged state of Transfer, which neLoadHead checks
// afterwards. Only reading is begun here; a writer must already have opened its target, with
// ffUpdateElBegin or BeginCapture.
void Engine::neTransferHead(bool reading) {
  Transfer.SetTransferDirection(reading);
  if (reading) Transfer.BeginRead();
  if (!TransferHeadBody()) Transfer.MarkDamaged();
}

// Returns false as soon as a count cannot be right (damaged element); the tables are
// never sized or indexed beyond their slots.
bool Engine::TransferHeadBody() {
  ElementTransfer& t = Transfer;
  const bool reading = t.Reading();
  // True for every gate when writing, so a save produces the newest layout whatever HeadVersion
  // says. The else branches of these gates therefore run only while reading an older head.
  auto has = [&](int32_t gate) { return !reading || HeadVersion >= gate; };

  DatabaseHead& h = HeadData;
  if (!reading) {
    // A writer never indexes past the tables, whatever the counts say.
    auto atLeast = [](auto& v, int64_t n) {
      // Grows a table to count + 1 slots and never shrinks it: with a count of 5 and 3 slots it
      // becomes 6. A negative count leaves the table alone.
      if (n >= 0 && v.size() < static_cast<size_t>(n) + 1) v.resize(static_cast<size_t>(n) + 1);
    };
    atLeast(LayoutAreas, layoutAreaCount);
    for (LayoutArea& a : LayoutAreas) atLeast(a.elements, a.elementCount);
    atLeast(LayoutTemplates, layoutTemplateCount);
    atLeast(RuleSets, ruleSetCount);
    for (RuleSet& rs : RuleSets) atLeast(rs.rules, rs.ruleCount);
    atLeast(TimerTable, timerCount);
    atLeast(UserFunctionTable, userFunctionCount);
    atLeast(Groups, groupCount);
    atLeast(Users, userCount);
    // These tables have a fixed number of slots, so the count is cut instead of the table grown.
    // The count is changed in HeadData itself, before it is written, so that the stored number
    // agrees with the number of entries that follow.
    auto clamp = [](auto& count, int limit) {
      using Count = std::remove_reference_t<decltype(count)>;
      if (count < 0) count = 0;
      if (count > limit) count = static_cast<Count>(limit);
    };
    clamp(h.formCount, kMaxForms);
    clamp(h.iconCount, kIconSlots);
    clamp(h.pictureCount, kPictureSlots);
    clamp(h.buttonCount, kButtonSlots);
    clamp(h.expandedCount, kExpandedSlots - 1);
    clamp(h.presetCount, kPresetSlots);
    clamp(h.queryCount, kQuerySlots);
    clamp(h.sheetCount, kSheetSlots - 1);
    clamp(h.parserCount, kParserSlots - 1);
  }

  // Passwords are never written in the clear: see password_hash.h.
  int32_t checksum = h.passwordChecksum;
  // A local copy is transferred, so writing puts the fixed marker value (or 0 without a password)
  // in the file while h.passwordChecksum in memory stays as it is.
  if (!reading) checksum = h.hasPassword ? kHashedPasswordChecksum : 0;

  // 1. Fixed fields.
  t.TransferInt32(h.treeWidth);
  t.TransferFont(h.mainFont);
  t.TransferInt32(h.contentSplit);
  t.TransferFont(h.secondFont);
  t.TransferInt32(h.recycleBinId);
  t.TransferBool(h.hasPassword);
  t.TransferInt32(checksum);
  t.TransferInt32(h.formCount);
  t.TransferInt32(h.nextFormId);
  t.TransferInt32(h.spare);
  t.TransferInt32(h.nextFolderSerial);
  t.TransferInt32(h.iconCount);
  if (reading) h.passwordChecksum = checksum;
  // Forms are not stored in this element, so their count is held against the table limit only,
  // with 0 bytes per entry. Icons follow directly and must also fit in the bytes.
  if (!t.CountFits(h.formCount, kMaxForms, 0)) return false;
  if (!t.CountFits(h.iconCount, kIconSlots, kIconBytes)) return false;

  // 2. Icons.
  for (int i = 0; i < h.iconCount; ++i) {
    t.TransferInt32(h.iconIds[i]);
    t.TransferString(h.iconNames[i]);
  }

  // 3-5. Property string, with the main window's view flags in it (a shown panel is
  // stored as "False").
  if (!reading) {
    ParSet(h.props, "view_folders", FoldersShown ? "False" : "True");
    ParSet(h.props, "view_records", RecordsShown ? "False" : "True");
    ParSet(h.props, "view_queryres", QueryResultsShown ? "False" : "True");
    ParSet(h.props, "view_toolbar", ToolbarShown ? "False" : "True");
  }
  if (has(0x10000006)) {
    t.TransferString(h.props);
  } else {
    h.props.clear();
  }
  if (reading) {
    // Only the exact text "True" hides a panel. A missing key counts as shown, so a head older
    // than 0x10000006, whose props were just cleared, opens with all four panels visible.
    FoldersShown = ParGet(h.props, "view_folders") != "True";
    RecordsShown = ParGet(h.props, "view_records") != "True";
    QueryResultsShown = ParGet(h.props, "view_queryres") != "True";
    ToolbarShown = ParGet(h.props, "view_toolbar") != "True";
  }

  // 6. Import/export presets.
  if (has(0x1000000a)) {
    t.TransferInt16(h.presetCount);
    t.TransferInt32(h.nextPresetId);
    if (!t.CountFits(h.presetCount, kPresetSlots, 4)) return false;
    for (int i = 0; i < h.presetCount; ++i) t.TransferString(h.presets[i]);
  } else {
    h.presetCount = 0;
    h.nextPresetId = 1;
  }

  // 7. Spare text: written empty, dropped when read.
  if (has(0x10000004)) {
    // The text still has to be transferred, although its value is unused, to keep the fields after
    // it in place.
    std::string spareText;
    t.TransferString(spareText);
  }

  // 8. Pictures, user buttons, print layouts, expanded folders.
  if (has(0x10000002)) {
    t.TransferInt32(h.nextQueryId);
    t.TransferInt32(h.pictureCount);
    if (!t.CountFits(h.pictureCount, kPictureSlots, kPictureBytes)) return false;
    for (int i = 0; i < h.pictureCount; ++i) {
      t.TransferInt32(h.pictureIds[i]);
      t.TransferString(h.pictureNames[i]);
      t.TransferString(h.pictureKeys[i]);
    }

    t.TransferInt16(h.buttonCount);
    // Heads before 0x10000012 have no menuText, whose empty form takes 4 bytes, so their buttons
    // are checked against 20 bytes instead of 24.
    if (!t.CountFits(h.buttonCount, kButtonSlots, has(0x10000012) ? kButtonBytes : kButtonBytes - 4)) return false;
    for (int i = 0; i < h.buttonCount; ++i) {
      UserButton& b = h.buttons[i];
      t.TransferString(b.action);
      t.TransferString(b.caption);
      t.TransferInt16(b.hotKey);
      t.TransferString(b.options);
      t.TransferString(b.tip);
      t.TransferInt16(b.iconIndex);
      if (has(0x10000012)) {
        t.TransferString(b.menuText);
      } else {
        b.menuText.clear();
      }
    }

    t.TransferInt32(layoutAreaCount);
    t.TransferInt32(nextLayoutAreaId);
    t.TransferInt32(layoutTemplateCount);
    t.TransferInt32(nextLayoutTemplateId);
    if (!t.CountFits(layoutAreaCount, INT32_MAX, kAreaBytes)) return false;
    if (!t.CountFits(layoutTemplateCount, INT32_MAX, kTemplateBytes)) return false;
    // Sized only after both counts have been checked against the element. The cast comes before
    // the + 1, so even the largest int32 count cannot overflow.
    if (reading) {
      LayoutAreas.resize(static_cast<size_t>(layoutAreaCount) + 1);
      LayoutTemplates.resize(static_cast<size_t>(layoutTemplateCount) + 1);
    }
    for (int i = 0; i < layoutAreaCount; ++i) {
      LayoutArea& a = LayoutAreas[i];
      t.TransferInt32(a.nextElementId);
      t.TransferInt16(a.elementCount);
      t.TransferInt32(a.formId);
      t.TransferInt32(a.height);
      t.TransferInt32(a.id);
      t.TransferString(a.name);
      t.TransferString(a.props);
      // Goes through a local that starts at 0: a save writes 0 in this place and leaves a.oldWidth
      // in memory untouched, while a read stores what it finds.
      int32_t oldWidth = 0;
      t.TransferInt32(oldWidth);
      if (reading) a.oldWidth = oldWidth;
      if (!t.CountFits(a.elementCount, INT16_MAX, kLayoutElementBytes)) return false;
      if (reading) a.elements.resize(static_cast<size_t>(a.elementCount) + 1);
      for (int j = 0; j < a.elementCount; ++j) {
        LayoutElement& e = a.elements[j];
        t.TransferInt16(e.kind);
        t.TransferInt32(e.height);
        t.TransferInt32(e.id);
        t.TransferString(e.props);
        t.TransferInt32(e.width);
        t.TransferInt32(e.x);
        t.TransferInt32(e.y);
        t.TransferString(e.formula);
      }
      // Checked once per area, so that a read which has run into damage stops here and does not go
      // through the remaining areas.
      if (t.Damaged()) return false;
    }
    for (int i = 0; i < layoutTemplateCount; ++i) {
      LayoutTemplate& lt = LayoutTemplates[i];
      for (int32_t& areaId : lt.areaIds) t.TransferInt32(areaId);
      t.TransferInt32(lt.id);
      t.TransferString(lt.name);
      t.TransferString(lt.props);
    }

    t.TransferInt16(h.expandedCount);
    if (!t.CountFits(h.expandedCount, kExpandedSlots - 1, 4)) return false;
    for (int i = 0; i < h.expandedCount; ++i) t.TransferInt32(h.expandedIds[i]);
  } else {
    // A head this old stores none of these tables, so they start afresh with a single default
    // button. Its queries have no stored ids either and are numbered 1, 2, 3 and so on in step 12,
    // while new ones count from 1000.
    h.pictureCount = 0;
    h.buttonCount = 1;
    neInitDefaultUserButton(h.buttons[0]);
    h.nextQueryId = 1000;
    h.expandedCount = 0;
    if (Hosts().initLayoutTables) Hosts().initLayoutTables(*this);
  }
  // 9. A head of exactly this version carried layouts that are no longer usable.
  if (reading && HeadVersion == 0x10000002 && Hosts().initLayoutTables) Hosts().initLayoutTables(*this);

  // 10. Temporary backup switches.
  t.TransferInt16(h.backupOnOpen);
  t.TransferInt16(h.backupInterval);

  // 11. Older heads had no rule-set table.
  if (reading && HeadVersion < 0x10000007) {
    // Must come before the queries are read, because the conversion in step 12 appends a rule set
    // for each old query, using this count and this next id.
    ruleSetCount = 0;
    nextRuleSetId = 1;
    RuleSets.assign(1, RuleSet{});
  }

  // 12. Queries.
  t.TransferInt16(h.queryCount);
  if (!t.CountFits(h.queryCount, kQuerySlots, kQueryBytes)) return false;
  for (int i = 0; i < h.queryCount; ++i) {
    QueryDef& q = h.queries[i];
    if (has(0x10000002)) {
      t.TransferInt32(q.id);
    } else {
      q.id = i + 1;
    }
    // In the old layout several settings were separate fields placed between the others. They are
    // read where they stood and moved into q.props, which that layout did not store.
    const bool oldLayout = reading && HeadVersion < 0x10000007;
    if (oldLayout) {
      q.props.clear();
      bool autoPrint = false;
      t.TransferBool(autoPrint);
      ParSet(q.props, "auto_print", autoPrint ? "1" : "0");
    }
    // The folder number keeps its place in every version. It is written as 0 and, when read, used
    // only for heads before 0x10000013.
    int32_t oldFolder = 0;
    t.TransferInt32(oldFolder);
    t.TransferInt32(q.formId);
    t.TransferString(q.name);
    bool orFlag = false;
    if (oldLayout) t.TransferBool(orFlag);
    t.TransferBool(q.flag);
    if (oldLayout) {
      int32_t showBy = 0, sortBy = 0;
      bool sortZa = false;
      t.TransferInt32(showBy);
      t.TransferInt32(sortBy);
      t.TransferBool(sortZa);
      ParSet(q.props, "show_by_id", std::to_string(showBy));
      ParSet(q.props, "sort_by_id", std::to_string(sortBy));
      ParSet(q.props, "sort_za", sortZa ? "1" : "0");
      // The query's conditions become a rule set of their own.
      int16_t ruleCount = 0;
      t.TransferInt16(ruleCount);
      if (!t.CountFits(ruleCount, kMaxRules, kRuleBytes)) return false;
      // The limit is one below the int16 maximum, so that the increment of ruleSetCount further
      // down cannot overflow.
      if (!t.CountFits(ruleSetCount, INT16_MAX - 1, 0)) return false;
      RuleSet rs;
      rs.formId = q.formId;
      rs.id = nextRuleSetId++;
      rs.name = std::to_string(rs.id) + "RuleSet";
      rs.ruleCount = ruleCount;
      // Three slots beyond the count are kept in every rule list that is read; step 13 does the
      // same.
      rs.rules.resize(static_cast<size_t>(ruleCount) + 3);
      for (int r = 0; r < ruleCount; ++r) {
        Rule& rule = rs.rules[r];
        t.TransferInt32(rule.fieldId);
        t.TransferInt16(rule.op);
        std::string text;
        t.TransferString(text);
        // The stored text gets a "0" in front, so "25" becomes "025".
        rule.operand = "0" + text;
        // The old format had one OR switch for the whole query; it is copied to each of its rules.
        if (orFlag) ParSet(rule.props, "isor", "1");
      }
      q.ruleSetId = rs.id;
      // The first resize makes sure the slot at ruleSetCount exists, the second restores the spare
      // slot at the end. Starting from 0 sets, the table goes to 1 slot, slot 0 is filled, the
      // count becomes 1 and the table ends with 2 slots.
      RuleSets.resize(static_cast<size_t>(ruleSetCount) + 1);
      RuleSets[ruleSetCount] = std::move(rs);
      ++ruleSetCount;
      RuleSets.resize(static_cast<size_t>(ruleSetCount) + 1);
    }
    if (has(0x10000007)) {
      t.TransferInt32(q.ruleSetId);
      t.TransferString(q.props);
    }
    // Has to follow the transfer of q.props, which would otherwise overwrite the folder entry.
    // From 0x10000013 on, the folder is already in the stored props.
    if (reading && HeadVersion < 0x10000013) ParSet(q.props, "folder", std::to_string(oldFolder));
    if (t.Damaged()) return false;
  }

  // 13. Rule sets.
  if (has(0x10000007)) {
    t.TransferInt16(ruleSetCount);
    if (has(0x10000008)) t.TransferInt32(nextRuleSetId);
    if (!t.CountFits(ruleSetCount, INT16_MAX, kRuleSetBytes)) return false;
    if (reading) RuleSets.resize(static_cast<size_t>(ruleSetCount) + 1);
    for (int i = 0; i < ruleSetCount; ++i) {
      RuleSet& rs = RuleSets[i];
      t.TransferInt32(rs.formId);
      t.TransferInt32(rs.id);
      t.TransferBool(rs.flags);
      t.TransferString(rs.name);
      // The set-wide OR switch is written as false because the current format keeps "isor" in the
      // props of each rule. A read value matters only for heads before 0x10000012, where it is
      // passed on to the rules below.
      if (!reading) rs.oldOr = false;
      t.TransferBool(rs.oldOr);
      t.TransferString(rs.props);
      t.TransferInt16(rs.ruleCount);
      if (!t.CountFits(rs.ruleCount, kMaxRules, kRuleBytes)) return false;
      if (reading) rs.rules.resize(static_cast<size_t>(rs.ruleCount) + 3);
      for (int r = 0; r < rs.ruleCount; ++r) {
        Rule& rule = rs.rules[r];
        t.TransferInt32(rule.fieldId);
        t.TransferInt16(rule.op);
        t.TransferString(rule.operand);
        if (has(0x1000000c)) {
          t.TransferString(rule.secondText);
        } else {
          rule.secondText.clear();
        }
        if (has(0x10000012)) {
          t.TransferString(rule.props);
        } else {
          rule.props.clear();
          if (rs.oldOr) ParSet(rule.props, "isor", "1");
        }
      }
      if (t.Damaged()) return false;
      // Rules of older heads lack the header rule and use the old operators.
      if (reading && HeadVersion < 0x10000012) {
        // Drops the three spare slots so that the list holds exactly ruleCount rules during the
        // conversion. They are added again afterwards from rs.ruleCount, which the conversion or
        // the fallback may have changed.
        rs.rules.resize(static_cast<size_t>(rs.ruleCount));
        if (!ConvertOldRules(rs, rs.oldOr, false)) {
          // More rules than a rule set holds: the set keeps only its header.
          rs.rules.assign(1, Rule{});
          ParSet(rs.rules[0].props, "comment", "1");
          rs.ruleCount = 1;
        }
        rs.rules.resize(static_cast<size_t>(rs.ruleCount) + 3);
      }
    }
  }

  // 14. Timers.
  if (has(0x1000000e)) {
    t.TransferInt16(timerCount);
    t.TransferInt32(nextTimerId);
    if (!t.CountFits(timerCount, INT16_MAX, kTimerBytes)) return false;
    if (reading) TimerTable.resize(static_cast<size_t>(timerCount) + 1);
    for (int i = 0; i < timerCount; ++i) {
      TimerEntry& e = TimerTable[i];
      t.TransferString(e.action);
      t.TransferBool(e.enabled);
      t.TransferInt32(e.id);
      t.TransferString(e.name);
      t.TransferString(e.props);
      t.TransferString(e.lastRun);
    }
  } else {
    // The assign discards whatever the table held before and leaves one spare slot, the same shape
    // a read with a count of 0 gives.
    timerCount = 0;
    nextTimerId = 1;
    TimerTable.assign(1, TimerEntry{});
  }

  // 15. User functions.
  if (has(0x10000010)) {
    t.TransferInt16(userFunctionCount);
    t.TransferInt32(nextUserFunctionId);
    if (!t.CountFits(userFunctionCount, INT16_MAX, kUserFunctionBytes)) return false;
    if (reading) UserFunctionTable.resize(static_cast<size_t>(userFunctionCount) + 1);
    for (int i = 0; i < userFunctionCount; ++i) {
      UserFunctionEntry& e = UserFunctionTable[i];
      t.TransferString(e.body);
      t.TransferInt32(e.id);
      t.TransferString(e.name);
      t.TransferString(e.props);
    }
  } else {
    userFunctionCount = 0;
    nextUserFunctionId = 1;
    UserFunctionTable.assign(1, UserFunctionEntry{});
  }

  // 16. Global variable names.
  if (has(0x10000011)) {
    t.TransferString(h.variables);
  } else {
    // Older heads kept the variable names in the property string, so this relies on step 3-5
    // having run. The scripts are processed before the question and whatever its answer; only Yes
    // opens the help topic. Since this branch is reached only when reading, a save cannot bring up
    // the message.
    h.variables = ParGet(h.props, "variables");
    if (Hosts().processAllScripts) Hosts().processAllScripts(*this, "vars_to_global");
    if (!h.variables.empty() && ShowMessageBox(EngineText(2155), kMbYesNoCancel + kMbInformation) == kIdYes && Hosts().showHelpTopic) {
      Hosts().showHelpTopic("vars.htm");
    }
  }

  // 17-18. Groups and users.
  if (has(0x10000012)) {
    t.TransferInt32(groupCount);
    if (!t.CountFits(groupCount, INT32_MAX, kGroupBytes)) return false;
    if (reading) Groups.resize(static_cast<size_t>(groupCount) + 1);
    for (int i = 0; i < groupCount; ++i) {
      DbGroup& g = Groups[i];
      t.TransferString(g.description);
      t.TransferInt32(g.id);
      t.TransferInt16(g.accessLevel);
      t.TransferString(g.name);
      t.TransferString(g.props);
    }
    t.TransferInt32(userCount);
    if (!t.CountFits(userCount, INT32_MAX, kUserBytes)) return false;
    if (reading) Users.resize(static_cast<size_t>(userCount) + 1);
    for (int i = 0; i < userCount; ++i) {
      DbUser& u = Users[i];
      // The hash replaces the password in the live user table as well as in the element, so a
      // plain password is gone from both after the first save. Existing hashes are skipped, as
      // hashing them again would stop the password from matching. An empty password stays empty
      // and means that the user has none.
      if (!reading && !u.password.empty() && !IsPasswordHash(u.password)) {
        u.password = MakeUserPasswordHash(u.password);
      }
      t.TransferInt32(u.active);
      t.TransferString(u.description);
      t.TransferInt32(u.groupId);
      t.TransferInt32(u.id);
      t.TransferString(u.name);
      t.TransferString(u.props);
      t.TransferString(u.password);
      if (reading) {
        // The login state is not stored, so each user starts as logged out. Plain passwords are
        // only noted here; the next write converts them.
        u.loggedIn = false;
        if (!u.password.empty() && !IsPasswordHash(u.password)) PlainPasswordsFound = true;
      }
    }
  } else {
    SetDefaultUsersAndGroups();
  }
  // The last tables have no check inside their loops, so damage met there is reported by this
  // line.
  return !t.Damaged();
}

// Returns false after showing a message if the element cannot be opened, its type word is out of
// range or its body is damaged. The version is checked before any table is touched, but a body
// that fails halfway has already overwritten part of HeadData, so after false the head must not be
// used. Once the element has been opened, each way out passes through ffReadElEnd.
bool Engine::neLoadHead() {
  ffReadElBegin(&kHeadElementId, &LastReadOk);
  if (LastReadOk == 0) {
    ShowMessageBox(kDamagedHead, kMbOk);
    return false;
  }
  Transfer.BeginRead();
  ffIn4(&LastElementType);
  HeadVersion = LastElementType;
  if (HeadVersion < kOldestHeadTypeWord || HeadVersion > kHeadTypeWord) {
    ffReadElEnd();
    ShowMessageBox(kDamagedHead, kMbOk);
    return false;
  }
  neTransferHead(true);
  const bool damaged = Transfer.Damaged();
  ffReadElEnd();
  if (damaged) {
    ShowMessageBox(kDamagedHead, kMbOk);
    return false;
  }
  return true;
}

// With NetMode 2 nothing is written and the call counts as a success. Otherwise the hook that
// saves the expanded folders runs first, so that its result is part of the transfer, and the type
// word goes out ahead of the body, where neLoadHead expects it.
bool Engine::neSaveHead() {
  if (NetMode == 2) return true;
  HeadVersion = kHeadTypeWord;
  if (Hosts().saveExpandedFolders) Hosts().saveExpandedFolders(*this);
  const bool begun = ffUpdateElBegin() != 0;
  int32_t typeWord = kHeadTypeWord;
  ffOut4(&typeWord);
  neTransferHead(false);
  // ffUpdateElEnd stands on the left so that it is called even if the begin failed; a failed begin
  // still makes the result false.
  const bool saved = ffUpdateElEnd(&kHeadElementId) != 0 && begun;
  if (NetMode == 1 && Hosts().netHeadSaved) Hosts().netHeadSaved();
  return saved;
}

// Returns the type word followed by the body, the same layout neSaveHead writes. The masking is
// done on the live tables, because the serializer reads from them, and undone after the capture.
// Nothing in between may return early, or the masked values would stay in the engine and reach the
// next save.
std::vector<uint8_t> Engine::HeadBytesForClients() {
  // A password stands as a hash no password fits: the copies still see who has one.
  // Nor where users logged in from, nor the secret behind the login's stand-ins.
  std::vector<std::string> kept, keptProps;
  kept.reserve(Users.size());
  for (DbUser& u : Users) {
    kept.push_back(u.password);
    keptProps.push_back(u.props);
    if (!u.password.empty()) u.password = std::string(kPasswordHashMarker) + "0$$";
    if (!ParGet(u.props, "login_from").empty()) ParSet(u.props, "login_from", std::string());
  }
  const std::string headProps = HeadData.props;
  if (!ParGet(HeadData.props, kLoginStandInKey).empty()) ParSet(HeadData.props, kLoginStandInKey, std::string());
  const int32_t version = HeadVersion;
  const bool plain = PlainPasswordsFound;
  HeadVersion = kHeadTypeWord;
  Transfer.SetTransferDirection(false);
  Transfer.BeginCapture();
  neTransferHead(false);
  const std::vector<uint8_t> body = Transfer.EndCapture();
  HeadVersion = version;
  PlainPasswordsFound = plain;
  // Restoring the whole string also undoes the view flags that the transfer wrote into it.
  HeadData.props = headProps;
  // The writer may have grown Users to userCount + 1 slots, so the table can now be longer than
  // the kept lists. Added slots have nothing to restore.
  for (size_t i = 0; i < Users.size() && i < kept.size(); ++i) {
    Users[i].password = std::move(kept[i]);
    Users[i].props = std::move(keptProps[i]);
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(4 + body.size());
  const uint32_t typeWord = static_cast<uint32_t>(kHeadTypeWord);
  // Puts out the type word with its lowest byte first: 0x10000012 would give the bytes 12 00 00
  // 10. It is added here because neTransferHead covers only the body.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(typeWord >> (8 * i)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

}  // namespace qen
