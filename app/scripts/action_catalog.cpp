/*
 * Parses the catalogue of actions and answers lookups in it. LoadActionCatalog picks the file, and
 * LoadActionCatalogText walks its text with CatalogReader, gathering entries in a local list that
 * replaces the shared table only when the whole text was good. Any error goes through Fail, which
 * empties the table and keeps the reason. Both outcomes raise the table's generation, by which the
 * case-insensitive lookup knows that its own copy of the names is out of date.
 */
#include "app/scripts/action_catalog.h"

#include <QFile>

#include <cctype>
#include <charconv>

#include "app/core/messages.h"
#include "app/core/text_helpers.h"

namespace qen {

namespace action_catalog_detail {

// Reads the items and whole lines of the catalogue text.
class CatalogReader {
 public:
  explicit CatalogReader(const std::string& text) : t_(text) {}
  bool AtEnd() const { return pos_ >= t_.size(); }
  // Looks ahead without moving the position, so blank lines after the last entry are not taken for
  // the start of another.
  bool OnlyBlankLeft() const {
    for (size_t i = pos_; i < t_.size(); ++i)
      if (!std::isspace(static_cast<unsigned char>(t_[i]))) return false;
    return true;
  }
  // The rest of the current line (CR LF or LF ends it); false at the end of the text.
  bool Line(std::string& out) {
    if (AtEnd()) return false;
    size_t end = t_.find('\n', pos_);
    if (end == std::string::npos) end = t_.size();
    out = t_.substr(pos_, end - pos_);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    // Steps over the line feed. A text that ends with one therefore yields no extra empty line.
    pos_ = end < t_.size() ? end + 1 : end;
    return true;
  }
  // Reads a quoted item and moves past the comma or line end after it. There is no escape for a
  // quote inside the text, and anything between the closing quote and the separator is ignored.
  bool Text(std::string& out) {
    SkipBlanks();
    if (AtEnd() || t_[pos_] != '"') return false;
    const size_t close = t_.find('"', pos_ + 1);
    if (close == std::string::npos) return false;
    out = t_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    SkipToItemEnd();
    return true;
  }
  // The whole item must be a number that fits an int: "12," gives 12, while "12x", an empty item
  // or an overflowing value fails.
  bool Number(int& out) {
    SkipBlanks();
    const size_t start = pos_;
    SkipToItemEnd();
    std::string item = TrimBlanks(t_.substr(start, pos_ - start));
    while (!item.empty() && (item.back() == ',' || item.back() == '\n' || item.back() == '\r')) item.pop_back();
    item = TrimBlanks(item);
    if (item.empty()) return false;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), out);
    return r.ec == std::errc() && r.ptr == item.data() + item.size();
  }

 private:
  void SkipBlanks() {
    while (!AtEnd() && (t_[pos_] == ' ' || t_[pos_] == '\t')) ++pos_;
  }
  // A comma and a line feed count alike, and exactly one is consumed. After the last item of a
  // line the position is thus at the start of the next line.
  void SkipToItemEnd() {
    while (!AtEnd() && t_[pos_] != ',' && t_[pos_] != '\n') ++pos_;
    if (!AtEnd()) ++pos_;
  }
  // A reference and not a copy: the text must outlive the reader.
  const std::string& t_;
  size_t pos_ = 0;
};

// Empties the catalogue, so after a failed load no entries of an earlier one remain. It returns
// false so that callers can leave with its result.
bool Fail(ActionCatalogTable& table, const std::string& why) {
  ++table.generation;
  table.entries.clear();
  table.count = 0;
  table.loadError = why;
  return false;
}

std::string ReadFile(const std::string& path, bool& ok) {
  QFile f(QString::fromStdString(path));
  ok = f.open(QIODevice::ReadOnly);
  if (!ok) return {};
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace action_catalog_detail

ActionCatalogTable& ActionCatalog() {
  // Lives until the process ends: freeing its thousands of strings would only slow the exit.
  static ActionCatalogTable& table = *new ActionCatalogTable;
  return table;
}

bool LoadActionCatalogText(const std::string& text) {
  using action_catalog_detail::Fail;
  ActionCatalogTable& table = ActionCatalog();
  action_catalog_detail::CatalogReader r(text);
  std::string line;
  bool header = false;
  while (r.Line(line)) {
    if (line == "***") {
      header = true;
      break;
    }
  }
  if (!header) return Fail(table, "no line \"***\" ends the header");
  std::vector<ActionCatalogEntry> entries;
  while (!r.OnlyBlankLeft()) {
    // Tested before an entry is read: exactly kMaxCatalogEntries entries load, and one more fails
    // the whole text.
    if (static_cast<int>(entries.size()) >= kMaxCatalogEntries)
      return Fail(table, "more than " + std::to_string(kMaxCatalogEntries) + " entries");
    ActionCatalogEntry e;
    int requirement = 0, count = 0;
    const std::string where = "entry " + std::to_string(entries.size() + 1);
    if (!r.Number(requirement) || !r.Text(e.Name) || !r.Text(e.Caption) || !r.Number(count))
      return Fail(table, where + ": its first line is incomplete");
    // The parameter arrays of an entry hold five items, so this check keeps the loop below within
    // them.
    if (count < 0 || count > 5) return Fail(table, where + " (" + e.Name + "): parameter count out of 0..5");
    e.RecordRequirement = static_cast<int16_t>(requirement);
    e.ParamCount = static_cast<int16_t>(count);
    // Reading the count has already consumed its line end, so Line now delivers the result line. A
    // caption "*ABC" is stored as "ABC".
    if (!e.Caption.empty() && e.Caption[0] == '*') {
      e.Caption.erase(0, 1);
      e.ReturnsValue = 1;
      if (!r.Line(line)) return Fail(table, where + " (" + e.Name + "): the result line is missing");
      e.ResultText = TrimBlanks(line);
    } else if (!e.Caption.empty() && e.Caption[0] == '-') {
      e.Caption.erase(0, 1);
      e.ReturnsValue = 1;
      e.Hidden = true;
    }
    for (int k = 0; k < count; ++k) {
      int type = 0;
      const size_t i = static_cast<size_t>(k);
      if (!r.Number(type) || !r.Text(e.ParamLabels[i]) || !r.Text(e.ParamEmptyTexts[i]))
        return Fail(table, where + " (" + e.Name + "): parameter " + std::to_string(k + 1) + " is incomplete");
      e.ParamTypes[i] = static_cast<int16_t>(type);
      // Only type 200 has this fourth item; reading it for another type would swallow the start of
      // what follows.
      if (type == 200 && !r.Text(e.ParamChoices[i]))
        return Fail(table, where + " (" + e.Name + "): the choice list is missing");
    }
    entries.push_back(std::move(e));
    // Skips one line whatever it contains. If the separator were left out of the file, the first
    // line of the next entry would be lost here.
    r.Line(line);  // the separator line (absent after the last entry)
  }
  table.entries = std::move(entries);
  table.count = static_cast<int16_t>(table.entries.size());
  table.loadError.clear();
  ++table.generation;
  return true;
}

bool LoadActionCatalog(const std::string& programFolder, const std::string& language) {
  bool ok = false;
  // The folder is joined as it stands, so it must end with a path separator.
  std::string text = action_catalog_detail::ReadFile(programFolder + "data/ubact_" + language + ".dat", ok);
  // Falls back only when the language file cannot be opened. One that opens but is damaged fails
  // the load.
  if (!ok) text = action_catalog_detail::ReadFile(programFolder + "data/ubact.dat", ok);
  if (!ok) return action_catalog_detail::Fail(ActionCatalog(), "the action catalogue file cannot be read");
  return LoadActionCatalogText(text);
}

bool LoadActionCatalogAtStartUp(const std::string& programFolder, const std::string& language) {
  if (LoadActionCatalog(programFolder, language)) return true;
  ShowMessageBox("The list of actions (data/ubact.dat) could not be read: " + ActionCatalog().loadError +
                     ". Buttons, scripts and timers will not run until it is repaired.",
                 kMbCritical);
  return false;
}

int16_t FindActionCatalogEntry(const std::string& name) {
  const ActionCatalogTable& t = ActionCatalog();
  for (int16_t i = 0; i < t.count; ++i)
    if (t.entries[static_cast<size_t>(i)].Name == name) return i;
  return 0;
}

int16_t FindActionCatalogEntryNoCase(const std::string& name) {
  const ActionCatalogTable& t = ActionCatalog();
  // Every action passes here: the lower-cased names are kept beside the table.
  static std::vector<std::string> lowered;
  static int generation = -1;
  // Starts at -1, which never equals the table's first generation of 0, so the first call builds
  // the list. Code that changes the entries must raise the generation, or the lookup keeps using
  // the old names.
  if (generation != t.generation) {
    lowered.clear();
    for (int16_t i = 0; i < t.count; ++i) lowered.push_back(LowerText(t.entries[static_cast<size_t>(i)].Name));
    generation = t.generation;
  }
  const std::string low = LowerText(name);
  for (int16_t i = 0; i < t.count; ++i)
    if (lowered[static_cast<size_t>(i)] == low) return i;
  return -1;
}

const ActionCatalogEntry& CatalogEntryAt(int index) {
  static const ActionCatalogEntry empty;
  const ActionCatalogTable& t = ActionCatalog();
  if (index < 0 || index >= t.count) return empty;
  // The reference leads into the table and is no longer valid once the catalogue is loaded again.
  return t.entries[static_cast<size_t>(index)];
}

std::string ActionTypeIconKey(const std::string& caption) {
  static const char* const kTable[][2] = {{"FLD", "execute"}, {"FOL", "rooticon"}, {"COM", "dbnext"},
                                          {"REC", "rec"},     {"DES", "design"},   {"NAV", "next"},
                                          {"FST", "fst"},     {"DBS", "dbicon"},   {"FOR", "cycle"},
                                          {"VAR", "var"},     {"SCR", "act2"},     {"ATT", "att"}};
  // A caption beginning with "NAV" gives "next". One shorter than three characters is compared as
  // it is and matches no code.
  const std::string code = caption.substr(0, 3);
  for (const auto& row : kTable)
    if (code == row[0]) return row[1];
  return {};
}

}  // namespace qen
