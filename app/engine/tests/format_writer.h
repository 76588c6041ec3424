// An independent writer of head and forms elements in any of their format versions,
// following the field order of each format version. The engine's reader is
// tested against what this writes; its counts can be made to lie, for damaged files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/engine/tests/engine_fixture.h"

namespace qen::test {

// Builds the bytes of a head element and a forms element from plain structs, as a chosen version
// lays them out. HeadBytes and FormsBytes walk their fixture in file order and append to a Bytes
// buffer, and the version comparisons on the way add or drop groups of fields. The forms element
// does not carry the version, so a test has to set the same one in both fixtures. A claim replaces
// the written count alone, so a reader that believes it falls out of step with the entries.
struct OldRule {
  int32_t fieldId = 0;
  int16_t op = 0;
  std::string text;
};

struct OldQuery {
  int32_t id = 0;
  bool autoPrint = false;  // before 0x10000007
  int32_t oldFolder = 0;
  int32_t formId = 1;
  std::string name = "Q";
  bool orFlag = false;  // before 0x10000007
  bool flag = false;
  int32_t showBy = 0, sortBy = 0;  // before 0x10000007
  // Belongs to the showBy and sortBy group, so it too is dropped from 0x10000007 on.
  bool sortZa = false;
  std::vector<OldRule> rules;  // before 0x10000007
  int32_t ruleSetId = 0;       // from 0x10000007
  // Reaches the file from 0x10000007 on, next to ruleSetId; setting it for an older version has no
  // effect.
  std::string props;
};

struct HeadFixture {
  int32_t version = kHeadTypeWord;
  bool hasPassword = false;
  int32_t passwordChecksum = 0;
  // Written as it stands and not derived from a list of forms: a test with two forms must set 2
  // here.
  int32_t formCount = 1;
  std::vector<std::string> icons;
  std::vector<int32_t> iconIds;  // the icons' elements; 50, 51, ... when empty
  std::string props;
  std::vector<std::string> presets;
  std::vector<OldQuery> queries;
  // How many generated entries to write, from 0x1000000e on; there is no list behind it.
  int16_t timers = 0;
  int16_t functions = 0;
  std::string variables;
  std::vector<std::string> userPasswords;  // one user each
  // Counts that lie (the entries written follow the real lists).
  std::optional<int32_t> iconClaim, pictureClaim, areaClaim, userClaim, groupClaim;
  std::optional<int16_t> queryClaim, buttonClaim, expandedClaim, presetClaim, timerClaim;
};

inline Bytes HeadBytes(const HeadFixture& s) {
  const int32_t v = s.version;
  Bytes b;
  // The version comes first because a reader must know it before it meets the first optional
  // field.
  b.I32(v);
  b.I32(2000).Font().I32(1500).Font("Courier New", 8).I32(4);
  b.Bool(s.hasPassword).I32(s.passwordChecksum).I32(s.formCount).I32(2).I32(0).I32(1);
  b.I32(s.iconClaim.value_or(static_cast<int32_t>(s.icons.size())));
  // Ids run on from 50 by position wherever iconIds is too short: three icons with iconIds {7} get
  // 7, 51 and 52.
  for (size_t i = 0; i < s.icons.size(); ++i)
    b.I32(i < s.iconIds.size() ? s.iconIds[i] : static_cast<int32_t>(50 + i)).Str(s.icons[i]);
  if (v >= 0x10000006) b.Str(s.props);
  if (v >= 0x1000000a) {
    // The second number follows the real list even when presetClaim lies: two presets give 3.
    b.I16(s.presetClaim.value_or(static_cast<int16_t>(s.presets.size()))).I32(static_cast<int32_t>(s.presets.size()) + 1);
    for (const auto& p : s.presets) b.Str(p);
  }
  if (v >= 0x10000004) b.Str("");
  if (v >= 0x10000002) {
    // No picture, area or expanded entries are written below, so a claim above zero for them
    // promises data that is not there.
    b.I32(1000).I32(s.pictureClaim.value_or(0));
    b.I16(s.buttonClaim.value_or(1));
    // The literal is cut after \x08 because a hex escape swallows the hex digits behind it;
    // joined, the A and C would become part of the escape.
    b.Str("\x08" "ACTshow").Str("Show").I16(0).Str("").Str("").I16(0);
    if (v >= 0x10000012) b.Str("");
    b.I32(s.areaClaim.value_or(0)).I32(1).I32(0).I32(1);
    b.I16(s.expandedClaim.value_or(0));
  }
  b.I16(0).I16(0);
  b.I16(s.queryClaim.value_or(static_cast<int16_t>(s.queries.size())));
  for (const OldQuery& q : s.queries) {
    if (v >= 0x10000002) b.I32(q.id);
    if (v < 0x10000007) b.Bool(q.autoPrint);
    b.I32(q.oldFolder).I32(q.formId).Str(q.name);
    if (v < 0x10000007) b.Bool(q.orFlag);
    b.Bool(q.flag);
    if (v < 0x10000007) {
      b.I32(q.showBy).I32(q.sortBy).Bool(q.sortZa).I16(static_cast<int16_t>(q.rules.size()));
      for (const OldRule& r : q.rules) b.I32(r.fieldId).I16(r.op).Str(r.text);
    } else {
      b.I32(q.ruleSetId).Str(q.props);
    }
  }
  if (v >= 0x10000007) {
    b.I16(0);
    if (v >= 0x10000008) b.I32(1);
  }
  if (v >= 0x1000000e) {
    b.I16(s.timerClaim.value_or(s.timers)).I32(s.timers + 1);
    for (int i = 0; i < s.timers; ++i) b.Str("").Bool(true).I32(i + 1).Str("T").Str("").Str("");
  }
  if (v >= 0x10000010) {
    b.I16(s.functions).I32(s.functions + 1);
    for (int i = 0; i < s.functions; ++i) b.Str("").I32(i + 1).Str("F").Str("");
  }
  if (v >= 0x10000011) b.Str(s.variables);
  if (v >= 0x10000012) {
    // One group is written whatever groupClaim says, which is why the count defaults to 1.
    b.I32(s.groupClaim.value_or(1));
    b.Str("").I32(1).I16(3).Str("G").Str("");
    b.I32(s.userClaim.value_or(static_cast<int32_t>(s.userPasswords.size())));
    for (size_t i = 0; i < s.userPasswords.size(); ++i) {
      // The number counts from 1 but the name from 0, so the first user is number 1 and called
      // "user0".
      b.I32(1).Str("").I32(1).I32(static_cast<int32_t>(i + 1)).Str("user" + std::to_string(i)).Str("").Str(s.userPasswords[i]);
    }
  }
  return b;
}

struct OldElement {
  int16_t kind = 2;
  int32_t id = 1;
  std::string name = "E";
  // Written from 0x10000003 on; older versions carry the tail fields below instead.
  std::string props;
  std::string tailText;   // kinds 1 and 4
  int16_t tailA = 0;      // kinds 0, 2, 3, 4, 5, 6
  int16_t tailB = 0;      // kinds 0, 5
};

struct FormFixture {
  int32_t id = 1;
  std::string backgroundPicture;
  int32_t oldElementId = 0;  // the formula record, or in the oldest files the report form's owner
  int16_t pictureMode = 0;
  int32_t width = 6000, height = 4500;
  std::vector<OldElement> elements;
  std::vector<std::string> oldColumnKeys;
  int16_t sheetCount = 1;
  std::optional<int16_t> elementClaim, sheetClaim;
};

struct FormsFixture {
  int32_t version = kHeadTypeWord;  // the head's version gates the forms element
  // Independent of the size of forms, so the two can disagree on purpose.
  int32_t storedFormCount = 1;
  int32_t checksum = 0;
  std::vector<FormFixture> forms;
  int16_t tableSheets = 2;
  std::optional<int16_t> tableSheetClaim;
  std::string password;
};

// Appends the fields both element layouts share. The kind is left to the caller, as the newer
// layout writes it before each element and the older one implies it by group.
inline void ElementMiddle(Bytes& b, const OldElement& e) {
  b.Bool(false).I16(0).I32(0).I16(2).Font().I32(0).I32(250).I32(e.id).Str(e.name);
  b.Bool(false).I16(0).I32(0).Bool(false).Bool(false);
  b.I16(4).I16(4).Bool(true).Bool(false).I32(3000).I32(800).I32(500).Font();
}

inline Bytes FormsBytes(const FormsFixture& s) {
  const int32_t v = s.version;
  Bytes b;
  b.I32(kFormsTypeWord).Str("").I32(s.storedFormCount).I32(s.checksum);
  if (v >= 0x1000000d) b.Bool(false).I32(0).I32(0);
  for (const FormFixture& f : s.forms) {
    b.I32(0xFFFFFF).Str(f.backgroundPicture).I32(f.oldElementId);
    if (v >= 0x10000004) b.I16(0);
    b.I32(10).I16(1).I16(1).Bool(false).I32(f.height).Str("<ico>record").I32(f.id);
    b.I16(static_cast<int16_t>(f.oldColumnKeys.size()));
    // The number after each key grows with its position, so the fourth key gets 1003 and a test
    // can tell which entry it came from.
    for (size_t i = 0; i < f.oldColumnKeys.size(); ++i) b.Str(f.oldColumnKeys[i]).I32(static_cast<int32_t>(1000 + i));
    b.I32(1).Str("Form " + std::to_string(f.id)).I32(0).I32(0).I32(0).Font().I32(270).Str("Report").Font();
    b.I32(1000).I32(0).I32(0).Bool(false).Bool(false).Bool(true).Bool(false).Bool(true).I32(200).I32(200).Bool(true);
    b.Str("Forms").Font().I32(0).I32(0).I16(f.pictureMode).Str("Form 0").Str("Table 0").I16(f.pictureMode);
    b.Bool(true).Bool(true).I16(1).I32(f.width);
    if (v >= 0x10000003) {
      b.I16(f.sheetClaim.value_or(f.sheetCount)).I32(f.sheetCount + 1);
      for (int i = 0; i < f.sheetCount; ++i) b.Str("").I32(i + 1).Str("Sheet " + std::to_string(i));
    }
    if (v >= 0x10000005) b.I16(0).I32(1);
    if (v >= 0x10000006) b.Str("");
    if (v >= 0x10000003) {
      b.I16(f.elementClaim.value_or(static_cast<int16_t>(f.elements.size())));
      for (const OldElement& e : f.elements) {
        b.I16(e.kind);
        ElementMiddle(b, e);
        b.Str(e.props).I32(1);
      }
    } else {
      // The older layout has seven groups in kind order, each with its count even when it is
      // empty. Elements of a kind above 6 are left out here, and elementClaim has no effect.
      for (int16_t kind = 0; kind <= 6; ++kind) {
        int16_t n = 0;
        for (const OldElement& e : f.elements) n += e.kind == kind;
        b.I16(n);
        for (const OldElement& e : f.elements) {
          if (e.kind != kind) continue;
          ElementMiddle(b, e);
          switch (kind) {
            case 0: b.I16(e.tailA).I16(e.tailB); break;
            case 1: b.Str(e.tailText); break;
            case 4: b.Str(e.tailText).I16(e.tailA); break;
            case 5: b.I16(e.tailA).I16(e.tailB); break;
            default: b.I16(e.tailA); break;
          }
        }
      }
    }
  }
  if (v >= 0x10000009) {
    b.I32(2000).I16(s.tableSheetClaim.value_or(s.tableSheets));
    // The loop runs one past tableSheets to add an empty string behind the sheets: 2 gives
    // "sheet0", "sheet1" and "".
    for (int i = 0; i <= s.tableSheets; ++i) b.Str(i < s.tableSheets ? "sheet" + std::to_string(i) : "");
  }
  if (v >= 0x1000000b) b.I32(1).I16(0).Str("");
  // Written as given; the fixture's checksum is not computed from it, so a test must set both to
  // match.
  b.Str(s.password);
  return b;
}

}  // namespace qen::test
