/*
 * Renders an engine's in-memory state as indented text with one "key: value" entry per line.
 * DumpHead covers the head record and the tables kept beside it, such as layouts, rules, timers
 * and users, while DumpForms covers the forms plus the table sheets and parsers. Each builds its
 * own Writer, which collects the output and tracks the indent, and returns the finished string.
 * Stored texts pass through Quote so that a line break inside one cannot split an entry. Password
 * fields appear only as a state, and the engine is taken as const.
 */
#include "app/engine/database_dump.h"

#include <cstdio>
#include <sstream>

#include "app/engine/engine.h"
#include "app/engine/password_hash.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace database_dump_detail {

// Texts are written in UTF-8 between double quotes; control bytes (the separators of
// property strings and action strings among them) as \xNN.
std::string Quote(const std::string& bytes) {
  // Conversion comes before escaping, so the tests below see UTF-8 bytes. Bytes of multi-byte
  // characters are 128 or higher and pass through unchanged.
  const std::string utf8 = platform::codepage::Current().ToUtf8(bytes);
  std::string out = "\"";
  // The loop variable must be unsigned: where char is signed, bytes from 128 up would be negative,
  // count as below 32 and be escaped.
  for (unsigned char c : utf8) {
    // The quote and backslash are escaped in the same hex form, so a bare quote can only be the
    // closing one. For example, a"b becomes "a\x22b" and a tab becomes \x09.
    if (c < 32 || c == '"' || c == '\\' || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Font(const FontSpec& f) {
  // The name is turned into code page bytes first because Quote expects those and converts them to
  // UTF-8 itself.
  return Quote(platform::codepage::Current().FromQString(f.name)) + " " + std::to_string(f.size) +
         (f.bold ? " bold" : "") + (f.italic ? " italic" : "");
}

// Reduces a stored password to one of three fixed words, so the value itself never reaches the
// output. Empty is tested first and therefore never reported as plain.
std::string SecretState(const std::string& stored) {
  if (stored.empty()) return "<empty>";
  return IsPasswordHash(stored) ? "<hashed>" : "<plain, not shown>";
}

// Collects the lines of one dump. Begin and End must be paired, since the indent they change
// applies to every line written in between.
class Writer {
 public:
  // The value is written as given, so stored text has to come through Text or Quote, or a line
  // break in it would start a false entry.
  void Line(const std::string& key, const std::string& value) { out_ << indent_ << key << ": " << value << "\n"; }
  void Line(const std::string& key, int64_t value) { Line(key, std::to_string(value)); }
  void Text(const std::string& key, const std::string& value) { Line(key, Quote(value)); }
  // Booleans need their own method: passed to Line they would convert to the integer overload and
  // print as 1 or 0.
  void Flag(const std::string& key, bool value) { Line(key, value ? "True" : "False"); }
  void Begin(const std::string& title) {
    out_ << indent_ << title << "\n";
    indent_ += "  ";
  }
  // Removes the two spaces added by Begin. Without a matching Begin the subtraction would wrap
  // around on an empty indent and resize would throw.
  void End() { indent_.resize(indent_.size() - 2); }
  std::string Result() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::string indent_;
};

}  // namespace database_dump_detail

using namespace database_dump_detail;

std::string DumpHead(const Engine& e) {
  const DatabaseHead& h = e.HeadData;
  Writer w;
  // The lambda is called on the spot so that the hex text can be built in a local buffer. The
  // result is padded to eight digits: a value of 118 prints as 0x00000076.
  w.Line("head version", "0x" + [&] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(e.HeadVersion));
    return std::string(buf);
  }());
  w.Line("tree width", h.treeWidth);
  w.Line("main font", Font(h.mainFont));
  w.Line("content split", h.contentSplit);
  w.Line("second font", Font(h.secondFont));
  w.Line("recycle-bin folder", h.recycleBinId);
  w.Flag("password set", h.hasPassword);
  // A fixed text stands here, so the entry keeps its place in the dump while the number stays out
  // of it.
  w.Line("password checksum", "<not shown>");
  w.Line("form count", h.formCount);
  w.Line("next form id", h.nextFormId);
  w.Line("spare", h.spare);
  w.Line("next folder serial", h.nextFolderSerial);
  w.Text("properties", h.props);
  // The four visibility flags are read from the engine itself, not from the head record, though
  // they are listed among its values.
  w.Flag("folders shown", e.FoldersShown);
  w.Flag("records shown", e.RecordsShown);
  w.Flag("query results shown", e.QueryResultsShown);
  w.Flag("toolbar shown", e.ToolbarShown);
  w.Text("variables", h.variables);
  w.Line("icons", h.iconCount);
  // Ids and names are parallel arrays, so one index must address the same icon in both. One-line
  // rows like this carry two spaces in the key instead of using Begin and End.
  for (int i = 0; i < h.iconCount; ++i) w.Line("  icon " + std::to_string(i), std::to_string(h.iconIds[i]) + " " + Quote(h.iconNames[i]));
  w.Line("pictures", h.pictureCount);
  for (int i = 0; i < h.pictureCount; ++i) {
    w.Line("  picture " + std::to_string(i),
           std::to_string(h.pictureIds[i]) + " " + Quote(h.pictureNames[i]) + " key " + Quote(h.pictureKeys[i]));
  }
  w.Line("presets", std::to_string(h.presetCount) + " next " + std::to_string(h.nextPresetId));
  for (int i = 0; i < h.presetCount; ++i) w.Text("  preset " + std::to_string(i), h.presets[i]);
  w.Line("queries", std::to_string(h.queryCount) + " next " + std::to_string(h.nextQueryId));
  // The loops here trust the stored counts, so a count must not exceed the filled part of its
  // table.
  for (int i = 0; i < h.queryCount; ++i) {
    const QueryDef& q = h.queries[i];
    w.Begin("query " + std::to_string(i));
    w.Line("id", q.id);
    w.Text("name", q.name);
    w.Flag("flag", q.flag);
    w.Line("form", q.formId);
    w.Line("rule set", q.ruleSetId);
    w.Text("properties", q.props);
    w.End();
  }
  w.Line("backup on open", h.backupOnOpen);
  w.Line("backup interval", h.backupInterval);
  w.Line("user buttons", h.buttonCount);
  // A newly created database has a count of 1, so its dump shows just button 0.
  for (int i = 0; i < h.buttonCount; ++i) {
    const UserButton& b = h.buttons[i];
    w.Begin("button " + std::to_string(i));
    w.Text("caption", b.caption);
    w.Text("tip", b.tip);
    w.Text("options", b.options);
    w.Line("hot key", b.hotKey);
    w.Line("icon", b.iconIndex);
    w.Text("action", b.action);
    w.Text("menu text", b.menuText);
    w.End();
  }
  w.Line("expanded folders", h.expandedCount);
  for (int i = 0; i < h.expandedCount; ++i) w.Line("  expanded " + std::to_string(i), h.expandedIds[i]);
  // From here on the tables and their counts belong to the engine and not to the head record.
  w.Line("layout areas", std::to_string(e.layoutAreaCount) + " next " + std::to_string(e.nextLayoutAreaId));
  for (int i = 0; i < e.layoutAreaCount; ++i) {
    const LayoutArea& a = e.LayoutAreas[i];
    w.Begin("area " + std::to_string(i));
    w.Line("id", a.id);
    w.Text("name", a.name);
    w.Line("form", a.formId);
    w.Line("height", a.height);
    w.Line("next element id", a.nextElementId);
    w.Text("properties", a.props);
    w.Line("elements", a.elementCount);
    for (int j = 0; j < a.elementCount; ++j) {
      const LayoutElement& le = a.elements[j];
      w.Line("  element " + std::to_string(j),
             "id " + std::to_string(le.id) + " kind " + std::to_string(le.kind) + " at " + std::to_string(le.x) + "," +
                 std::to_string(le.y) + " size " + std::to_string(le.width) + "x" + std::to_string(le.height) +
                 " props " + Quote(le.props) + " formula " + Quote(le.formula));
    }
    w.End();
  }
  w.Line("layout templates", std::to_string(e.layoutTemplateCount) + " next " + std::to_string(e.nextLayoutTemplateId));
  for (int i = 0; i < e.layoutTemplateCount; ++i) {
    const LayoutTemplate& t = e.LayoutTemplates[i];
    std::string areas;
    // Each id brings its own leading space, so ids 4 and 9 give "areas 4 9 props" and an empty
    // list gives "areas props" without a double space.
    for (int32_t id : t.areaIds) areas += " " + std::to_string(id);
    w.Line("  template " + std::to_string(i),
           "id " + std::to_string(t.id) + " " + Quote(t.name) + " areas" + areas + " props " + Quote(t.props));
  }
  w.Line("rule sets", std::to_string(e.ruleSetCount) + " next " + std::to_string(e.nextRuleSetId));
  for (int i = 0; i < e.ruleSetCount; ++i) {
    const RuleSet& rs = e.RuleSets[i];
    w.Begin("rule set " + std::to_string(i));
    w.Line("id", rs.id);
    w.Line("form", rs.formId);
    // Printed through Flag, so the dump tells only whether the value is set, not which number it
    // holds.
    w.Flag("flags", rs.flags);
    w.Text("name", rs.name);
    w.Text("properties", rs.props);
    w.Line("rules", rs.ruleCount);
    for (int r = 0; r < rs.ruleCount; ++r) {
      const Rule& rule = rs.rules[r];
      w.Line("  rule " + std::to_string(r), "field " + std::to_string(rule.fieldId) + " op " + std::to_string(rule.op) +
                                                " " + Quote(rule.operand) + " " + Quote(rule.secondText) + " props " +
                                                Quote(rule.props));
    }
    w.End();
  }
  w.Line("timers", std::to_string(e.timerCount) + " next " + std::to_string(e.nextTimerId));
  for (int i = 0; i < e.timerCount; ++i) {
    const TimerEntry& t = e.TimerTable[i];
    w.Line("  timer " + std::to_string(i), "id " + std::to_string(t.id) + " " + Quote(t.name) +
                                               (t.enabled ? " enabled" : " disabled") + " action " + Quote(t.action) +
                                               " props " + Quote(t.props) + " last run " + Quote(t.lastRun));
  }
  w.Line("user functions", std::to_string(e.userFunctionCount) + " next " + std::to_string(e.nextUserFunctionId));
  for (int i = 0; i < e.userFunctionCount; ++i) {
    const UserFunctionEntry& f = e.UserFunctionTable[i];
    w.Line("  function " + std::to_string(i), "id " + std::to_string(f.id) + " " + Quote(f.name) + " body " +
                                                  Quote(f.body) + " props " + Quote(f.props));
  }
  w.Line("groups", e.groupCount);
  // Groups and users print a bare count, without the "next" number that the tables above carry.
  for (int i = 0; i < e.groupCount; ++i) {
    const DbGroup& g = e.Groups[i];
    w.Line("  group " + std::to_string(i), "id " + std::to_string(g.id) + " " + Quote(g.name) + " level " +
                                               std::to_string(g.accessLevel) + " description " +
                                               Quote(g.description) + " props " + Quote(g.props));
  }
  w.Line("users", e.userCount);
  for (int i = 0; i < e.userCount; ++i) {
    const DbUser& u = e.Users[i];
    // The active value is printed as a number, not as True or False, and the password goes through
    // SecretState, which gives "<empty>" for a user without one.
    w.Line("  user " + std::to_string(i),
           "id " + std::to_string(u.id) + " " + Quote(u.name) + " group " + std::to_string(u.groupId) + " active " +
               std::to_string(u.active) + " description " + Quote(u.description) + " props " + Quote(u.props) +
               " password " + SecretState(u.password));
  }
  return w.Result();
}

std::string DumpForms(const Engine& e) {
  const DatabaseHead& h = e.HeadData;
  Writer w;
  w.Line("forms", h.formCount);
  w.Line("kept values", std::string(e.formsKeptFlag ? "True" : "False") + " " + std::to_string(e.formsKeptA) + " " +
                            std::to_string(e.formsKeptB));
  w.Line("database password", h.hasPassword ? SecretState(h.storedPassword) : "<none>");
  // The table sheets and parsers belong to the head in memory but are stored here.
  w.Line("table sheets", std::to_string(h.sheetCount) + " next " + std::to_string(h.nextSheetId));
  for (int i = 0; i < h.sheetCount; ++i) w.Text("  sheet " + std::to_string(i), h.sheets[i]);
  w.Line("parsers", std::to_string(h.parserCount) + " next " + std::to_string(h.nextParserId));
  for (int i = 0; i < h.parserCount; ++i) w.Text("  parser " + std::to_string(i), h.parsers[i]);

  // Forms sit in slots starting at 1 but are titled from 0, so a count of 1 reads slot 1 and
  // prints "form 0". The kMaxForms test keeps the loop within the table, while the count printed
  // at the top stays as stored.
  for (int k = 1; k <= h.formCount && k <= kMaxForms; ++k) {
    const UserForm& f = e.FormTable[k];
    w.Begin("form " + std::to_string(k - 1));
    w.Line("id", f.id);
    w.Text("name", f.name);
    w.Text("icon", f.icon);
    w.Line("size", std::to_string(f.width) + "x" + std::to_string(f.height));
    w.Line("layout mode", f.layoutMode);
    w.Line("back colour", f.backColor);
    w.Line("background mode", f.backgroundMode);
    w.Flag("background flag", f.backgroundFlag);
    w.Text("background picture", f.backgroundPicture);
    w.Line("picture mode", f.pictureMode);
    w.Line("main field", f.mainFieldId);
    w.Text("form caption", f.formCaption);
    w.Text("table caption", f.tableCaption);
    w.Line("values A-I", std::to_string(f.valueA) + " " + std::to_string(f.valueB) + " " + std::to_string(f.valueC) +
                             " " + std::to_string(f.valueD) + " " + std::to_string(f.valueE) + " " +
                             std::to_string(f.valueF) + " " + std::to_string(f.valueG) + " " +
                             std::to_string(f.valueH) + " " + std::to_string(f.valueI));
    // The first letter is wrapped in std::string because adding two literals would not compile.
    // With only A and C set the result is TFTFFF.
    w.Line("flags A-F", std::string(f.flagA ? "T" : "F") + (f.flagB ? "T" : "F") + (f.flagC ? "T" : "F") +
                            (f.flagD ? "T" : "F") + (f.flagE ? "T" : "F") + (f.flagF ? "T" : "F"));
    w.Line("colours A B", std::to_string(f.colorA) + " " + std::to_string(f.colorB));
    w.Text("header text", f.headerText);
    w.Line("header font", Font(f.headerFont));
    w.Line("second font", Font(f.secondFont));
    w.Text("report title", f.reportTitle);
    w.Line("report font", Font(f.reportFont));
    w.Line("special columns", std::string(f.specialColumn1 ? "T" : "F") + (f.specialColumn2 ? "T" : "F"));
    w.Line("old record element", f.oldRecordElementId);
    w.Line("hidden from lists", f.hiddenFromLists);
    w.Line("old columns", f.oldColumnCount);
    // The loop is bounded by OldColumnsHeld and not by the count printed above, so the number of
    // rows may differ from that count.
    for (int i = 0; i < f.OldColumnsHeld(); ++i) {
      w.Line("  column " + std::to_string(i), Quote(f.oldColumnKeys[i]) + " " + std::to_string(f.oldColumnWidths[i]));
    }
    w.Line("formulas", f.formulaCount);
    // Formula ids and texts are parallel arrays read with the same index.
    for (int i = 0; i < f.formulaCount; ++i) {
      w.Line("  formula " + std::to_string(i), std::to_string(f.formulaIds[i]) + " " + Quote(f.formulaTexts[i]));
    }
    w.Line("sheets", std::to_string(f.sheetCount) + " next " + std::to_string(f.nextSheetId));
    for (int i = 0; i < f.sheetCount; ++i) {
      const FormSheet& s = f.sheets[i];
      w.Line("  sheet " + std::to_string(i), "id " + std::to_string(s.id) + " " + Quote(s.name) + " props " + Quote(s.props));
    }
    w.Line("text templates", std::to_string(f.textTemplateCount) + " next " + std::to_string(f.nextTextTemplateId));
    for (int i = 0; i < f.textTemplateCount; ++i) {
      const FormTextTemplate& t = f.textTemplates[i];
      std::string areas;
      // Every stored area slot is printed whatever areaCount says. The count stands in front of
      // them, so a reader can tell how many the template claims to use.
      for (int a = 0; a < kStoredTemplateAreas; ++a) areas += " " + Quote(t.areas[a]);
      w.Line("  template " + std::to_string(i), "id " + std::to_string(t.id) + " " + Quote(t.name) + " areas " +
                                                    std::to_string(t.areaCount) + areas + " props " + Quote(t.props));
    }
    w.Text("properties", f.props);
    w.Line("next element id", f.nextElementId);
    w.Line("elements", f.elementCount);
    for (int i = 0; i < f.elementCount; ++i) {
      const FormElement& el = f.elements[i];
      // This block nests inside the form's, so an element's own lines are indented by four spaces
      // and its title by two.
      w.Begin("element " + std::to_string(i));
      w.Line("id", el.id);
      w.Line("kind", el.kind);
      w.Text("name", el.name);
      w.Line("sheet", el.sheetId);
      // The order is left,top and then width x height, not the right and bottom edges.
      w.Line("rect", std::to_string(el.left) + "," + std::to_string(el.top) + " " + std::to_string(el.width) + "x" +
                         std::to_string(el.height));
      w.Line("font", Font(el.font));
      w.Line("border", el.borderStyle);
      w.Line("colours", std::to_string(el.backColor) + " " + std::to_string(el.foreColor));
      w.Flag("transparent", el.transparent);
      w.Line("alignment", el.alignment);
      w.Flag("table column", el.tableColumn);
      w.Line("values B C", std::to_string(el.valueB) + " " + std::to_string(el.valueC));
      w.Flag("flag C", el.flagC);
      w.Text("properties", el.props);
      w.End();
    }
    // Closes the form's block. Missing this, each following form would be indented one step
    // deeper.
    w.End();
  }
  return w.Result();
}

}  // namespace qen
