/*
 * Looks up, stores and lists the variables that scripts and formulas use. A read goes through
 * GetVarValue, which tries the computed system values first, then the program-wide store, then the
 * store the caller passed. A write goes through SetVarValue, which sends a name found in the
 * head's list of global names to the program-wide store. That list is one CR LF separated text,
 * and the helpers here split, search and extend it. FormulaVariableValue leads the formula side's
 * keys into the same lookup, and the Collect functions gather names from script lines and user
 * function settings.
 */
#include "app/scripts/variables.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <unordered_set>

#include "app/core/date_time_texts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/formula/text_hashes.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_text.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace variables_detail {

const char* const kSysWords[] = {"date",          "time",          "user name",        "user group name",
                                 "software path", "database path", "cur folder name",  "cur folder id",
                                 "parent folder id", "rec write",  "timer",            "main window"};

// The global names as a set, rebuilt when the head's text changes.
const std::unordered_set<std::string>& GlobalNameSet() {
  // The whole text is compared with the copy of the last call, so a change to the head's list is
  // noticed without any notice from whoever made it. The set is rebuilt in place, so a reference
  // kept from an earlier call shows the new names.
  static std::string cachedText;
  static std::unordered_set<std::string> names;
  static bool built = false;
  const std::string& text = Eng().HeadData.variables;
  if (!built || text != cachedText) {
    names.clear();
    size_t start = 0;
    // The test for empty text keeps an empty list from yielding one empty name. "a" CR LF "b"
    // gives "a" with start moving to 3, then "b", where no further separator ends the loop.
    while (start <= text.size() && !text.empty()) {
      const size_t end = text.find("\r\n", start);
      names.insert(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    cachedText = text;
    built = true;
  }
  return names;
}

std::string DateNumberText(int year, int month, int day) {
  return NumberTextPoint(ccDateSerial(year, month, day));
}

// Takes the name without its leading underscore; an unknown word gives an empty text. Values are
// computed at each call, so two reads of the time can differ. Only "date" heeds dateOption.
std::string SystemValue(const std::string& word, bool dateOption) {
  Engine& e = Eng();
  if (word == "date") {
    const QDate today = QDate::currentDate();
    // As a number the date can be reckoned with and does not depend on the locale; otherwise it is
    // the locale's short form, for display.
    if (dateOption) return DateNumberText(today.year(), today.month(), today.day());
    return platform::codepage::B(QLocale().toString(today, QLocale::ShortFormat));
  }
  if (word == "time") {
    const QTime now = QTime::currentTime();
    return FormatTimeHMS(now.hour(), now.minute(), now.second());
  }
  if (word == "user name") {
    if (e.CurrentUserIndex < 0 || e.CurrentUserIndex >= static_cast<int32_t>(e.Users.size())) return {};
    return e.Users[static_cast<size_t>(e.CurrentUserIndex)].name;
  }
  if (word == "user group name") {
    // Without a current user there is no group name, even when the group index itself is valid.
    if (e.CurrentUserIndex < 0 || e.CurrentGroupIndex < 0 || e.CurrentGroupIndex >= static_cast<int32_t>(e.Groups.size()))
      return {};
    return e.Groups[static_cast<size_t>(e.CurrentGroupIndex)].name;
  }
  // Paths in the database's letters, as every value a script reads.
  if (word == "database path") return PathAsText(e.HeadData.filePath);
  if (word == "timer") {
    const double seconds = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    // The locale's decimal separator but no thousands separator: "32312.11", never
    // "32,312.11", which a script's number reading would take for 32.312.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Seven significant digits leave two decimals once the count passes 10000 seconds: 32312.114
    // becomes 32312.11.
    return platform::codepage::B(locale.toString(static_cast<float>(seconds), 'g', 7));
  }
  if (word == "cur folder name") return e.RootNow.name;
  if (word == "cur folder id") return std::to_string(e.RootNow.id);
  if (word == "software path") {
    return PathAsText(GetProgramFolder().toStdString() +
                      QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
  }
  if (word == "parent folder id") return std::to_string(e.RootNow.parentId);
  if (word == "main window") {
    const ScriptHosts& h = SHosts();
    // When the host has not set the hook, the answer is "1", as if the main window were current.
    return h.currentWindowIsMain && !h.currentWindowIsMain() ? "0" : "1";
  }
  if (word == "rec write") return e.CheckCanEditRecord(e.RecordNow, true) ? "1" : "0";
  return {};
}

// Gives the position in Entries or -1. The name must already be trimmed and lower-cased, and a
// position at or beyond Count is treated as absent, since slots there hold no live variable.
int32_t FindByName(const VarStore& store, const std::string& name) {
  const auto it = store.index.find(name);
  return it == store.index.end() || it->second >= store.Count ? -1 : it->second;
}

}  // namespace variables_detail

VarStore& GlobalVarStore() {
  // Created at the first call and kept until the program ends, so its contents last until
  // ClearVarStore is called on it.
  static VarStore store;
  return store;
}

// Value stays empty in these entries, because GetVarValue uses them only to recognise a name or
// key and then asks SystemValue for the value.
const std::vector<VarEntry>& SysVarTable() {
  static const std::vector<VarEntry> table = [] {
    std::vector<VarEntry> t;
    for (const char* word : variables_detail::kSysWords) {
      VarEntry e;
      e.Name = std::string("_") + word;
      e.BlockKey = ccBlockHashText(e.Name);
      e.Key13 = ccHashText13(e.Name);
      t.push_back(e);
    }
    return t;
  }();
  return table;
}

// In key mode the length decides which key is compared: a text of 13 characters is matched with
// Key13, one of another length with BlockKey. Names are compared exactly, so the caller
// lower-cases them first.
bool MatchVarEntry(const VarEntry& entry, const std::string& text, bool keyMode) {
  if (!keyMode) return entry.Name == text;
  if (text.size() == 13) return entry.Key13 == text;
  return entry.BlockKey == text;
}

// A missing variable and one holding an empty text both return empty; only the log entry, written
// unless quiet is set, tells them apart.
std::string GetVarValue(VarStore& store, const std::string& name, bool keyMode, bool dateOption, bool quiet) {
  std::string n = LowerText(TrimBlanks(name));
  if (n.empty()) return {};
  // A name shows by its underscore that it may be a system variable, but a key does not, so in key
  // mode the system table is searched for each key. An underscore name that the table lacks goes
  // on to the stores.
  if (keyMode || n[0] == '_') {
    for (const VarEntry& entry : SysVarTable())
      if (MatchVarEntry(entry, n, keyMode)) return variables_detail::SystemValue(entry.Name.substr(1), dateOption);
  }
  std::string value;
  bool found = false;
  if (keyMode) n = NormalizeDecimalPoint(n);
  if (!n.empty()) {
    VarStore& global = GlobalVarStore();
    // The program-wide store comes first, so a global variable hides a local one of the same name.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      VarStore& s = pass == 0 ? global : store;
      if (!keyMode) {
        const int32_t i = variables_detail::FindByName(s, n);
        if (i >= 0) {
          value = s.Entries[static_cast<size_t>(i)].Value;
          found = true;
        }
      } else {
        // Only names are indexed, so a key needs a walk through the live entries, and the first
        // match wins.
        for (int32_t i = 0; i < s.Count; ++i) {
          if (MatchVarEntry(s.Entries[static_cast<size_t>(i)], n, true)) {
            value = s.Entries[static_cast<size_t>(i)].Value;
            found = true;
            break;
          }
        }
      }
    }
  }
  if (!found) {
    if (!quiet) {
      const QString text = FillPlaceholder(txtGet(keyMode ? 2151 : 2150, 0), platform::codepage::Q(n));
      LogMessage(text, QStringLiteral("Error"));
    }
    return {};
  }
  // With dateOption a value that already is a number stays as it is, and so does a text that
  // cannot be read as a date; only a readable date is turned into its day number.
  if (dateOption && !ccIsNumberText(value, false)) {
    int y = 0, m = 0, d = 0;
    if (ParseDateText(value, y, m, d)) value = variables_detail::DateNumberText(y, m, d);
  }
  return value;
}

// The redirected call passes alreadyGlobal as true, which skips the check of the global list and
// so ends the recursion after one step. A name that is empty after trimming stores nothing.
void SetVarValue(VarStore& store, const std::string& name, const std::string& value, bool alreadyGlobal) {
  const std::string n = LowerText(TrimBlanks(name));
  VarStore& global = GlobalVarStore();
  if (!alreadyGlobal && &store != &global && variables_detail::GlobalNameSet().count(n)) {
    SetVarValue(global, n, value, true);
    return;
  }
  if (n.empty()) return;
  const int32_t i = variables_detail::FindByName(store, n);
  if (i >= 0) {
    store.Entries[static_cast<size_t>(i)].Value = value;
    return;
  }
  VarEntry entry{n, ccBlockHashText(n), ccHashText13(n), value};
  // ClearVarStore leaves old entries in the vector, so a free slot is overwritten before the
  // vector grows. With three old entries and Count 0, the next new name lands in slot 0 and Count
  // becomes 1.
  if (static_cast<size_t>(store.Count) < store.Entries.size()) {
    store.Entries[static_cast<size_t>(store.Count)] = std::move(entry);
  } else {
    store.Entries.push_back(std::move(entry));
  }
  // The index takes Count before it is raised, because that is the slot just filled.
  store.index[n] = store.Count;
  ++store.Count;
}

// The entries stay as reusable slots. The index has to be emptied along with Count: otherwise an
// old name pointing to slot 0 would come alive again, with a foreign value, as soon as another
// variable filled that slot.
void ClearVarStore(VarStore& store) {
  store.Count = 0;
  store.index.clear();
}

std::string MakeVarReference(const std::string& name) { return "[$" + name + "]"; }

void AddNameOnce(NameList& list, const std::string& name) {
  const std::string n = LowerText(TrimBlanks(name));
  for (const std::string& existing : list.Names)
    if (existing == n) return;
  list.Names.push_back(n);
}

void ClearVarNameLists(VarNameLists& lists) {
  lists.Global.Names.clear();
  lists.Local.Names.clear();
  lists.Parameters.Names.clear();
}

// Keeps the order and any repeated names of the text, unlike GlobalNameSet. Empty text gives an
// empty list, not a list with one empty name.
void LoadGlobalVarNames(NameList& list) {
  list.Names.clear();
  const std::string& text = Eng().HeadData.variables;
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("\r\n", start);
    list.Names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

// Separators around both texts make this a match of whole names: "sum" is not found in a list that
// holds only "summary". Letter case counts.
bool IsGlobalVarName(const std::string& name) {
  return ("\r\n" + Eng().HeadData.variables + "\r\n").find("\r\n" + name + "\r\n") != std::string::npos;
}

bool AddGlobalVarName(const std::string& name) {
  if (name.empty() || name == "cancel" || IsGlobalVarName(name)) return false;
  std::string& names = Eng().HeadData.variables;
  // The separator goes in only between names, so splitting the text later yields no empty first
  // name. The changed text makes GlobalNameSet rebuild at its next call.
  if (!names.empty()) names += "\r\n";
  names += LowerText(TrimBlanks(name));
  return true;
}

// Only lines with Tip 1 count. A name comes from the first parameter of an action starting with
// "var_" or from the line's "varname" setting; AddNameOnce drops repeats.
void CollectScriptVarNames(const std::vector<ScriptLine>& lines, int32_t count, NameList& list) {
  list.Names.clear();
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(lines.size()); ++i) {
    const ScriptLine& line = lines[static_cast<size_t>(i)];
    if (line.Tip != 1) continue;
    const ActionRecord a = ParseActionString(line.Text);
    if (a.Name.rfind("var_", 0) == 0 && !IsGlobalVarName(a.Params[0])) AddNameOnce(list, a.Params[0]);
    const std::string varName = ParGet(line.Props, "varname");
    if (!varName.empty()) AddNameOnce(list, varName);
  }
}

int32_t FindUserFunction(int32_t id) {
  const Engine& e = Eng();
  for (int32_t i = 0; i < e.userFunctionCount && i < static_cast<int32_t>(e.UserFunctionTable.size()); ++i)
    if (e.UserFunctionTable[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

// The list is emptied first, then takes the function's names and those of the parser definition,
// which are added even when the function id is unknown. A "parn" of 2 reads "parname0" and
// "parname1". The limits of 64 and 1000 bound the loops whatever count the settings hold.
void CollectUserFunctionParamNames(NameList& list, int32_t userFunctionId, const std::string& parserDefinition) {
  list.Names.clear();
  const int32_t index = FindUserFunction(userFunctionId);
  if (index >= 0) {
    const std::string props = Eng().UserFunctionTable[static_cast<size_t>(index)].props;
    if (ccTextToNumber(ParGet(props, "retval")) == 1) AddNameOnce(list, "result");
    const int n = RoundToInt32(ccTextToNumber(ParGet(props, "parn")));
    for (int i = 0; i < n && i < 64; ++i) AddNameOnce(list, ParGet(props, "parname" + std::to_string(i)));
  }
  if (!parserDefinition.empty()) {
    const int n = RoundToInt32(ccTextToNumber(ParGet(parserDefinition, "field_n")));
    for (int i = 0; i < n && i < 1000; ++i) AddNameOnce(list, ParGet(parserDefinition, "field_var" + std::to_string(i)));
  }
}

// A null pointer or another kind of variables is replaced by an empty store, so system and global
// variables are still found. The const is cast away only to fit GetVarValue, which does not change
// the store. Lookups are quiet: an unknown variable gives an empty text and no log entry.
std::string FormulaVariableValue(const FormulaVariables* variables, const std::string& key, bool datesAsNumbers) {
  VarStore empty;
  VarStore* store = const_cast<VarStore*>(dynamic_cast<const VarStore*>(variables));
  VarStore& s = store ? *store : empty;
  // Compiled formulas name variables by key (digits, written as a number, so a 13-digit
  // key may have lost its leading zeros); rule operands by name.
  bool digits = !key.empty();
  for (char c : key) digits = digits && ((c >= '0' && c <= '9') || c == '-');
  if (!digits) return GetVarValue(s, key, false, datesAsNumbers, true);
  // "123456789012" is tried as "0123456789012". The padded form is used only when some entry has
  // exactly that Key13; otherwise the key is looked up as given, since a short one can also be a
  // BlockKey.
  if (key.size() < 13) {
    const std::string padded = std::string(13 - key.size(), '0') + key;
    for (const VarEntry& e : SysVarTable())
      if (e.Key13 == padded) return GetVarValue(s, padded, true, datesAsNumbers, true);
    for (VarStore* st : {&GlobalVarStore(), &s})
      for (int32_t i = 0; i < st->Count; ++i)
        if (st->Entries[static_cast<size_t>(i)].Key13 == padded) return GetVarValue(s, padded, true, datesAsNumbers, true);
  }
  return GetVarValue(s, key, true, datesAsNumbers, true);
}

}  // namespace qen
