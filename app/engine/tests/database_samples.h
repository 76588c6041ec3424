// A database with every table of the head and forms elements in use, for round trips.
#pragma once

#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"

namespace qen::test {

inline std::string Props(const std::string& a, const std::string& b) {
  std::string p;
  ParSet(p, a, b);
  return p;
}

inline FontSpec MakeFont(const char* name, int16_t size, bool bold, bool italic) {
  FontSpec f;
  f.name = name;
  f.size = size;
  f.bold = bold;
  f.italic = italic;
  return f;
}

// Fills only the members of the Engine in memory. Call it before FillForms: it sets formCount to
// 0, which FillForms raises to 1, and it defines the picture key that the form's background uses.
inline void FillHead(Engine& e) {
  DatabaseHead& h = e.HeadData;
  h.props = Props("nomessages", "0");
  h.treeWidth = 2345;
  h.mainFont = MakeFont("Arial", 9, true, false);
  h.contentSplit = 4100;
  h.secondFont = MakeFont("Courier New", 11, false, true);
  h.variables = "qen_name\r\nqen_price";
  h.recycleBinId = 4;
  h.formCount = 0;
  h.nextFormId = 7;
  h.spare = 0;
  h.nextFolderSerial = 55;
  h.iconCount = 3;
  // Ids and names carry the index, so entries that change places in a round trip show up.
  for (int i = 0; i < 3; ++i) {
    h.iconIds[i] = 100 + i;
    h.iconNames[i] = "<ico>icon" + std::to_string(i);
  }
  h.pictureCount = 2;
  for (int i = 0; i < 2; ++i) {
    h.pictureIds[i] = 200 + i;
    h.pictureNames[i] = "Picture " + std::to_string(i);
    h.pictureKeys[i] = "key" + std::to_string(i) + "pp";
  }
  h.queryCount = 2;
  // One above the highest query id in use; the loop gives out 1000 and 1001.
  h.nextQueryId = 1002;
  for (int i = 0; i < 2; ++i) {
    QueryDef& q = h.queries[i];
    q.id = 1000 + i;
    // The byte E9 followed by a digit is not valid UTF-8, so the name comes back unchanged only if
    // its bytes are kept or converted back exactly.
    q.name = "Query \xE9" + std::to_string(i);
    q.flag = i == 1;
    q.formId = 1;
    q.ruleSetId = 10 + i;
    q.props = Props("limitrec", std::to_string(5 + i));
  }
  h.backupOnOpen = 1;
  h.backupInterval = 15;
  h.buttonCount = 2;
  for (int i = 0; i < 2; ++i) {
    UserButton& b = h.buttons[i];
    b.caption = "Button " + std::to_string(i);
    b.tip = "Tip";
    b.options = Props("bar", "1");
    b.hotKey = static_cast<int16_t>(112 + i);
    b.iconIndex = static_cast<int16_t>(i);
    // The literal is split after \x08 because a hex escape takes in all hex digits that follow,
    // and A and C are such digits. The h of hello is not one, so the second escape needs no split.
    b.action = "\x08" "ACTshow\x08hello";
    b.menuText = "Menu " + std::to_string(i);
  }
  h.expandedCount = 2;
  h.expandedIds[0] = 3;
  h.expandedIds[1] = 9;
  h.presetCount = 1;
  h.nextPresetId = 2;
  h.presets[0] = Props("preset", "csv");
  h.sheetCount = 2;
  h.nextSheetId = 2000;
  h.sheets[0] = Props("ts_name", "Simple List");
  h.sheets[1] = Props("ts_name", "Search Results");
  h.parserCount = 1;
  h.nextParserId = 2;
  h.parsers[0] = Props("parser", "mail");

  e.ruleSetCount = 1;
  e.nextRuleSetId = 12;
  // The count says how many entries are in use; the vector has one blank entry more, as the
  // engine's other tables below do. Code that reads them has to go by the count, not by size().
  e.RuleSets.assign(2, RuleSet{});
  RuleSet& rs = e.RuleSets[0];
  rs.formId = 1;
  rs.id = 10;
  rs.flags = true;
  rs.name = "Rules";
  rs.props = Props("x", "1");
  rs.ruleCount = 2;
  // Two rules are counted: rules[0], left at its defaults, and rules[1]. The other three are
  // blank.
  rs.rules.assign(5, Rule{});
  rs.rules[1] = Rule{3, -2, "0abc", "second", Props("isor", "1")};

  e.layoutAreaCount = 1;
  e.nextLayoutAreaId = 3;
  e.LayoutAreas.assign(2, LayoutArea{});
  LayoutArea& a = e.LayoutAreas[0];
  a.id = 2;
  a.name = "Area";
  a.formId = 1;
  a.height = 3000;
  a.nextElementId = 3;
  a.props = Props("onlyform", "1");
  a.elementCount = 2;
  a.elements.assign(3, LayoutElement{});
  // Values are given by position here and in the entries below, so reordering struct members of
  // matching types would still compile but shift the values.
  a.elements[0] = LayoutElement{1, 250, 1, Props("field", "1"), 2000, 100, 200, ""};
  a.elements[1] = LayoutElement{2, 500, 2, "", 1000, 300, 400, "\x01\x02"};
  e.layoutTemplateCount = 1;
  e.nextLayoutTemplateId = 3;
  e.LayoutTemplates.assign(2, LayoutTemplate{});
  e.LayoutTemplates[0] = LayoutTemplate{{2, -1, -1, -1, -1, -1}, 2, "Template", Props("formid", "1")};

  e.timerCount = 1;
  e.nextTimerId = 2;
  e.TimerTable.assign(2, TimerEntry{});
  e.TimerTable[0] = TimerEntry{"\x08" "ACTbeep", true, 1, "Timer", Props("per", "0"), "2026-01-02 03:04:05"};
  e.userFunctionCount = 1;
  e.nextUserFunctionId = 2;
  e.UserFunctionTable.assign(2, UserFunctionEntry{});
  e.UserFunctionTable[0] = UserFunctionEntry{"\x08" "ACTshow", 1, "newdb", Props("params", "2")};

  e.groupCount = 2;
  e.Groups.assign(3, DbGroup{});
  e.Groups[0] = DbGroup{"Everything", 1, 3, "Admins", Props("owner", "1")};
  e.Groups[1] = DbGroup{"", 2, 2, "Staff", ""};
  e.userCount = 2;
  e.Users.assign(3, DbUser{});
  e.Users[0] = DbUser{1, "Boss", 1, 1, "admin", "", "", false};
  e.Users[1] = DbUser{1, "Desk", 2, 2, "clerk", Props("lang", "eng"), "Secret7", false};

  e.FoldersShown = false;
  e.RecordsShown = true;
  e.QueryResultsShown = true;
  e.ToolbarShown = false;
}

// One form with one element of every kind and all its lists in use.
inline void FillForms(Engine& e) {
  e.HeadData.formCount = 1;
  // neInitForm is given 0 for the form that FormTable holds at index 1.
  e.neInitForm(0);
  UserForm& f = e.FormTable[1];
  f.elementCount = 13;
  f.elements.resize(14);
  // Kinds 0 to 12 make up the 13 elements counted above; the vector has one blank entry beyond
  // them.
  for (int16_t kind = 0; kind <= 12; ++kind) e.neInitFormElement(0, kind, kind);
  ParSet(f.elements[9].props, "ts_sort", "1;2z");
  f.elements[4].sheetId = 2;
  f.elements[5].transparent = true;
  f.elements[6].alignment = 2;
  f.oldColumnCount = 2;
  f.oldColumnKeys = {"main", "frel7"};
  f.oldColumnWidths = {1500, 900};
  // Two formulas are in use; the third entry, id 0 with an empty text, is blank.
  f.formulaCount = 2;
  f.formulaIds = {3, 5, 0};
  f.formulaTexts = {"\x08*math:1+1*opt:", "\x08*math:2*opt:", ""};
  e.neAddFormSheet(f, 1);
  f.sheetCount = 2;
  f.textTemplateCount = 1;
  f.nextTextTemplateId = 2;
  f.textTemplates.assign(2, FormTextTemplate{});
  f.textTemplates[0].id = 1;
  f.textTemplates[0].name = "Letter";
  f.textTemplates[0].areaCount = 5;
  for (int a = 0; a < 5; ++a) f.textTemplates[0].areas[a] = "area " + std::to_string(a);
  f.textTemplates[0].props = Props("out", "html");
  // The key that FillHead builds for picture 0, from key, the index 0 and pp.
  f.backgroundPicture = "key0pp";
  f.oldRecordElementId = 0;
  f.hiddenFromLists = 1;
  e.formsKeptFlag = true;
  e.formsKeptA = 17;
  // A negative value shows whether the sign survives a round trip.
  e.formsKeptB = -4;
}

}  // namespace qen::test
