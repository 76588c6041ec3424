// options.ini, the per-user data folder, the program folder and the temporary folder.
#include "app/core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace settings_detail {

// `quoted` keeps the kinds apart: the readers refuse a quoted "5" as a number and a bare word as a
// string.
struct Token {
  bool quoted = false;
  std::string text;
};

// Items of one line: quoted strings (no escapes: a string ends at the next quote) or
// bare items up to the next comma. False for a line that does not split cleanly.
bool Tokenize(std::string_view line, std::vector<Token>& out) {
  // The line "Arial",#FALSE#,#TRUE#,10 gives four tokens, the first one quoted. An empty line
  // gives one empty bare token, and a comma at the end adds another, so the readers' checks of
  // count and content refuse such lines rather than this function.
  out.clear();
  size_t i = 0;
  for (;;) {
    Token t;
    if (i < line.size() && line[i] == '"') {
      size_t close = line.find('"', i + 1);
      // A string without its closing quote makes the whole line invalid, as does text between a
      // closing quote and the next comma.
      if (close == std::string_view::npos) return false;
      t.quoted = true;
      t.text.assign(line.substr(i + 1, close - i - 1));
      i = close + 1;
      if (i < line.size() && line[i] != ',') return false;
    } else {
      // Bare items keep their blanks; a blank in front of a quote therefore makes the item a bare
      // one.
      size_t comma = line.find(',', i);
      t.text.assign(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    out.push_back(std::move(t));
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

// Writers. A string the format cannot hold is written as `emptySlot`, so the line keeps
// its place and every later line stays where the reader looks for it.
bool Storable(const QString& s) {
  // A quote would end the string early on reading, and a line break would make two lines of one
  // and shift every later setting.
  return !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n'));
}
// Writes UTF-8, which RStr expects. The slot text is given by the caller because an empty entry is
// not "" everywhere: the recent databases use "-".
std::string WStr(const QString& s, const char* emptySlot = "") {
  return "\"" + (Storable(s) ? s.toStdString() : std::string(emptySlot)) + "\"";
}
std::string WInt(long long v) { return std::to_string(v); }
std::string WBool(bool b) { return b ? "#TRUE#" : "#FALSE#"; }
std::string WDbl(double d) { return NumberTextPoint(d); }
// The order name, bold, italic, size must match RFont.
std::string WFont(const FontSpec& f) {
  return WStr(f.name) + "," + WBool(f.bold) + "," + WBool(f.italic) + "," + WInt(f.size);
}

// Readers: each checks one token and writes only when it is valid.
bool RStr(const Token& t, QString& v) {
  if (!t.quoted) return false;
  v = QString::fromUtf8(t.text.data(), static_cast<qsizetype>(t.text.size()));
  return true;
}
template <class Int>
bool RInt(const Token& t, Int& v) {
  // Fractions are rounded, halves to the even neighbour in the default rounding mode: 2.5 gives 2.
  // The range is tested on the double because converting a value that does not fit the integer
  // type is undefined.
  double d = 0;
  if (t.quoted || !ccReadNumber(t.text, d)) return false;
  double r = std::nearbyint(d);
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) || r > static_cast<double>(std::numeric_limits<Int>::max()))
    return false;
  v = static_cast<Int>(r);
  return true;
}
bool RBool(const Token& t, bool& v) {
  // Blanks around the word and its case are ignored, so " #true# " is accepted.
  std::string u = UpperText(TrimBlanks(t.text));
  if (t.quoted || (u != "#TRUE#" && u != "#FALSE#")) return false;
  v = u == "#TRUE#";
  return true;
}
// Steps beyond 1e300 are damage; their 15-digit text could not be read back either.
bool RDbl(const Token& t, double& v) {
  double d = 0;
  if (t.quoted || !ccReadNumber(t.text, d) || d > 1e300 || d < -1e300) return false;
  v = d;
  return true;
}
bool RFont(const std::vector<Token>& t, FontSpec& f) {
  // Filled in a local first, so a font with one bad part leaves f untouched.
  FontSpec n;
  if (t.size() != 4 || !RStr(t[0], n.name) || !RBool(t[1], n.bold) || !RBool(t[2], n.italic) || !RInt(t[3], n.size))
    return false;
  f = n;
  return true;
}

// The two functions of a line must agree on the number, order and kinds of its items; otherwise a
// saved line is refused at the next start and its setting is lost.
struct LineDef {
  std::function<std::string(const ProgramSettings&)> write;
  // Reads a whole line into a copy; the caller keeps the copy only when it succeeds.
  std::function<bool(const std::vector<Token>&, ProgramSettings&)> read;
};

// Captures the pointer to the member, not a settings object, so the same definition serves
// whichever object is passed in. The count check refuses a line with extra items.
LineDef StrLine(QString ProgramSettings::*m) {
  return {[m](const ProgramSettings& s) { return WStr(s.*m); },
          [m](const std::vector<Token>& t, ProgramSettings& s) { return t.size() == 1 && RStr(t[0], s.*m); }};
}
template <class Int>
LineDef IntLine(Int ProgramSettings::*m) {
  return {[m](const ProgramSettings& s) { return WInt(s.*m); },
          [m](const std::vector<Token>& t, ProgramSettings& s) { return t.size() == 1 && RInt(t[0], s.*m); }};
}
LineDef BoolLine(bool ProgramSettings::*m) {
  return {[m](const ProgramSettings& s) { return WBool(s.*m); },
          [m](const std::vector<Token>& t, ProgramSettings& s) { return t.size() == 1 && RBool(t[0], s.*m); }};
}
LineDef FontLine(FontSpec ProgramSettings::*m) {
  return {[m](const ProgramSettings& s) { return WFont(s.*m); },
          [m](const std::vector<Token>& t, ProgramSettings& s) { return RFont(t, s.*m); }};
}

// The file holds no names: an entry's place in this list is its line number. Inserting, removing
// or moving an entry makes existing files read into the wrong settings, so new ones belong at the
// end. The length must equal kOptionsLineCount, or ReadOptions never reports a complete file. The
// list is built once, at the first call.
const std::vector<LineDef>& Lines() {
  static const std::vector<LineDef> lines = [] {
    using S = ProgramSettings;
    std::vector<LineDef> l;
    l.push_back(StrLine(&S::CurrentLanguage));                                      // 1
    l.push_back(IntLine(&S::Reserved2));                                            // 2
    l.push_back(IntLine(&S::ShowTipsAtStart));                                      // 3
    // Two numbers share this line. If the second is bad the first has already been written, which
    // does no harm because ParseOptions reads into a copy.
    l.push_back({[](const S& s) { return WInt(s.NextTipIndex) + "," + WInt(s.TipDay); },  // 4
                 [](const std::vector<Token>& t, S& s) {
                   return t.size() == 2 && RInt(t[0], s.NextTipIndex) && RInt(t[1], s.TipDay);
                 }});
    // The index is captured by value, so each definition keeps its own slot after the loop has
    // ended.
    for (size_t i = 0; i < 32; ++i)                                                 // 5..36
      l.push_back({[i](const S& s) { return WStr(s.RecentDatabases[i], "-"); },
                   [i](const std::vector<Token>& t, S& s) { return t.size() == 1 && RStr(t[0], s.RecentDatabases[i]); }});
    l.push_back(BoolLine(&S::StatusBarShown));                                      // 37
    l.push_back(BoolLine(&S::DesignGridShown));                                     // 38
    // The lower limit applies on reading only, and to each direction by itself: "10,240" gives 120
    // and 240. Values set in memory are written as they are.
    l.push_back({[](const S& s) { return WInt(s.DesignGridX) + "," + WInt(s.DesignGridY); },  // 39
                 [](const std::vector<Token>& t, S& s) {
                   if (!(t.size() == 2 && RInt(t[0], s.DesignGridX) && RInt(t[1], s.DesignGridY))) return false;
                   // A step below 20 twips (a file edited by hand) becomes 120, as the options
                   // dialog stores it: the designer's grid loops and snapping divide by it.
                   if (s.DesignGridX < 20) s.DesignGridX = 120;
                   if (s.DesignGridY < 20) s.DesignGridY = 120;
                   return true;
                 }});
    l.push_back(BoolLine(&S::Reserved40));                                          // 40
    l.push_back(IntLine(&S::MainWindowHeight));                                     // 41
    l.push_back(IntLine(&S::MainWindowWidth));                                      // 42
    l.push_back(IntLine(&S::MainWindowLeft));                                       // 43
    l.push_back(IntLine(&S::MainWindowTop));                                        // 44
    l.push_back(IntLine(&S::MainWindowState));                                      // 45
    l.push_back(FontLine(&S::DefaultElementFont));                                  // 46
    l.push_back(IntLine(&S::FormListLayout));                                       // 47
    // These values are carried through a load and save like the others, so the lines after them
    // keep their places.
    for (size_t i = 0; i < 5; ++i)                                                  // 48..52
      l.push_back({[i](const S& s) { return WInt(s.Reserved48[i]); },
                   [i](const std::vector<Token>& t, S& s) { return t.size() == 1 && RInt(t[0], s.Reserved48[i]); }});
    l.push_back(FontLine(&S::MainFont));                                            // 53
    l.push_back(FontLine(&S::ButtonBarFont));                                       // 54
    l.push_back(FontLine(&S::SheetFont));                                           // 55
    l.push_back(FontLine(&S::BarCaptionFont));                                      // 56
    l.push_back(FontLine(&S::FormWindowFont));                                      // 57
    l.push_back(IntLine(&S::MeasureInInches));                                      // 58
    l.push_back(IntLine(&S::CurrentCharset));                                       // 59
    l.push_back({[](const S& s) { return WDbl(s.LayoutGridStep); },                 // 60
                 [](const std::vector<Token>& t, S& s) { return t.size() == 1 && RDbl(t[0], s.LayoutGridStep); }});
    l.push_back(BoolLine(&S::LayoutGridShown));                                     // 61
    l.push_back(FontLine(&S::LayoutDefaultFont));                                   // 62
    l.push_back(StrLine(&S::LastConnectText));                                      // 63
    l.push_back(IntLine(&S::RecentServerCount));                                    // 64
    // A server text that cannot be stored is written as "", unlike the "-" of the recent
    // databases.
    for (size_t i = 0; i < 10; ++i)                                                 // 65..74
      l.push_back({[i](const S& s) { return WStr(s.RecentServers[i]); },
                   [i](const std::vector<Token>& t, S& s) { return t.size() == 1 && RStr(t[0], s.RecentServers[i]); }});
    return l;
  }();
  return lines;
}

// The three folders are found once and kept. Empty means not yet determined; a kept one ends with
// "/", so file names can be appended directly.
QString g_program_folder;
QString g_data_folder;
QString g_temp_folder;

// An empty text becomes "/", so callers test for an empty base beforehand where that matters.
QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace settings_detail

// "-" marks an unused slot, the same text the writer puts in place of a path it cannot store.
ProgramSettings::ProgramSettings() { RecentDatabases.fill(QStringLiteral("-")); }

// The one shared object: LoadINI fills it, SaveINI writes it, and changes made through the
// reference are seen by every caller at once.
ProgramSettings& Settings() {
  static ProgramSettings settings;
  return settings;
}

std::string FormatOptions(const ProgramSettings& settings) {
  std::string out;
  for (const auto& line : settings_detail::Lines()) out += line.write(settings) + "\r\n";
  return out;
}

int ParseOptions(std::string_view text, ProgramSettings& settings) {
  const auto& defs = settings_detail::Lines();
  size_t p = 0;
  int complete = 0;
  std::vector<settings_detail::Token> tokens;
  for (size_t i = 0; i < defs.size() && p < text.size(); ++i) {
    size_t nl = text.find('\n', p);
    std::string_view line = text.substr(p, nl == std::string_view::npos ? std::string_view::npos : nl - p);
    p = nl == std::string_view::npos ? text.size() : nl + 1;
    // Removes the CR of a CR LF pair, so files with plain LF endings read the same way.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A reader may fail after writing part of its line; the copy is then dropped and the settings
    // keep their state.
    ProgramSettings candidate = settings;
    if (settings_detail::Tokenize(line, tokens) && defs[i].read(tokens, candidate)) {
      settings = std::move(candidate);
      ++complete;
    }
  }
  return complete;
}

// False does not mean that nothing was read: a file with some bad lines has still changed the
// settings by its good ones.
bool ReadOptions(const QString& path, ProgramSettings& settings) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray all = file.readAll();
  return ParseOptions(std::string_view(all.constData(), static_cast<size_t>(all.size())), settings) ==
         kOptionsLineCount;
}

bool WriteOptions(const QString& path, const ProgramSettings& settings) {
  // QSaveFile writes to a temporary file and puts it in place of the target at commit(). A failure
  // before that leaves the previous options file whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text = FormatOptions(settings);
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// The order matters: the code page comes from CurrentCharset, so it is set after the file is read.
// It is also set when the file cannot be opened, from the value the settings already hold.
void LoadINI(int screenWidthTwips, int screenHeightTwips) {
  ProgramSettings& s = Settings();
  const QString path = GetOptionsIniPath();
  QFile probe;
  // The probe is there for its message: OpenFileChecked reports a file that cannot be opened,
  // while ReadOptions fails silently.
  if (OpenFileChecked(probe, path, true, "LoadINI")) {
    probe.close();
    ReadOptions(path, s);  // a short or damaged file keeps the defaults of what it lacks
  }
  platform::codepage::SetCurrentCodePage(platform::codepage::CodePageForCharset(s.CurrentCharset));
  // A stored state 1 is not restored; the window starts with 0 instead.
  if (s.MainWindowState == 1) s.MainWindowState = 0;
  // One missing dimension replaces all four values, as a position without its size is of no use. A
  // screen of 28800 by 16200 twips gives a window of 23040 by 12960 at 2880, 1620, which leaves a
  // tenth free on each side.
  if (s.MainWindowHeight == 0 || s.MainWindowWidth == 0) {
    s.MainWindowWidth = static_cast<int32_t>(0.8 * screenWidthTwips);
    s.MainWindowHeight = static_cast<int32_t>(0.8 * screenHeightTwips);
    s.MainWindowLeft = static_cast<int32_t>(0.1 * screenWidthTwips);
    s.MainWindowTop = static_cast<int32_t>(0.1 * screenHeightTwips);
  }
}

// Writes the whole shared settings object; a failure is shown in a box as well as returned.
bool SaveINI() {
  const QString path = GetOptionsIniPath();
  if (WriteOptions(path, Settings())) return true;
  ReportFileError(path, false, "SaveINI", QStringLiteral("write failed"));
  return false;
}

QString ProgramTitle() { return QStringLiteral("Quenmain"); }
QString BuildNumber() { return QStringLiteral("00001"); }

QString GetProgramFolder() {
  QString& folder = settings_detail::g_program_folder;
  if (folder.isEmpty()) {
    // The link leads to the running executable, whose folder is used; if it cannot be read, the
    // working folder is. The result is kept, so a later change of the working folder has no
    // effect, and a folder given to SetProgramFolder beforehand takes precedence.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    folder = settings_detail::WithSlash(ec ? QDir::currentPath() : QString::fromStdString(exe.parent_path().string()));
  }
  return folder;
}

void SetProgramFolder(const QString& folder) { settings_detail::g_program_folder = settings_detail::WithSlash(folder); }

QString GetProductFolder() { return GetProgramFolder() + QStringLiteral("Quenmain/"); }

QString GetUserDataFolder() {
  QString& folder = settings_detail::g_data_folder;
  if (!folder.isEmpty()) return folder;
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share/") + ProgramTitle();
  // Assigned to the kept variable before the folder exists. If creating it fails, later calls
  // return the same path without another attempt or message, until ResetUserDataFolder. The build
  // number is part of the name, so a different number leads to a new folder with its own settings.
  folder = settings_detail::WithSlash(base) + ProgramTitle() + QLatin1Char(' ') + BuildNumber() + QLatin1Char('/');
  // The files below are put in place only when this call creates the folder; one that already
  // exists is left as it is, even if its options.ini is missing.
  if (QFileInfo(folder).isDir()) return folder;

  if (!QDir().mkpath(folder)) {
    ReportFileError(folder, false, "GetUserDataFolder", QStringLiteral("cannot create the folder"));
    return folder;
  }
  // QFile::copy gives false when the source is missing and never overwrites a target, so the
  // fallback runs exactly when no template could be copied.
  const QString product = GetProductFolder();
  // Without a settings template the defaults make a valid first file.
  if (!QFile::copy(product + QStringLiteral("options.ini"), folder + QStringLiteral("options.ini")))
    WriteOptions(folder + QStringLiteral("options.ini"), ProgramSettings());
  // The samples are a convenience: whatever is missing is skipped.
  for (const char* sample : {"example.qen", "templates.qen"})
    QFile::copy(product + QLatin1String(sample), folder + QLatin1String(sample));
  QFile lastRun(folder + QStringLiteral("lastrun.txt"));
  if (lastRun.open(QIODevice::WriteOnly)) lastRun.write("\r\n");
  return folder;
}

// The first call may create the data folder and fill it, because it goes through
// GetUserDataFolder.
QString GetOptionsIniPath() { return GetUserDataFolder() + QStringLiteral("options.ini"); }

// Forgets the path only; the folder and its files stay, and the next call works the path out
// again.
void ResetUserDataFolder() { settings_detail::g_data_folder.clear(); }

QString ProgramDataFolder() {
  // AppDataLocation of a process named as the program, which sets no organisation.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Only builds the path, for example ".../share/Quenmain/Quenmain 00001/"; unlike
  // GetUserDataFolder it neither creates nor keeps anything.
  base = base.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/") : settings_detail::WithSlash(base);
  return base + ProgramTitle() + QLatin1Char('/') + ProgramTitle() + QLatin1Char(' ') + BuildNumber() + QLatin1Char('/');
}

QString GetTempFolder() {
  QString& folder = settings_detail::g_temp_folder;
  if (!folder.isEmpty()) return folder;
  // mkdtemp makes a fresh folder that only this user can enter (mode 0700), under a name
  // nobody can guess or take first. A TMPDIR naming a missing or closed folder falls back
  // to the usual places: scratch files must never land in the working folder.
  QStringList bases{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QDir::homePath()};
  // tempPath() is often "/tmp" itself; without this a failing folder would be tried twice.
  bases.removeDuplicates();
  for (const QString& base : bases) {
    // A relative base would put the scratch folder below the working folder.
    if (base.isEmpty() || QDir::isRelativePath(base)) continue;
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/quenmain-XXXXXX"));
    // mkdtemp replaces the six X in the buffer itself, so it needs the array's own writable bytes.
    // The assignment keeps the folder for later calls and for RemoveTempFolder.
    if (char* made = ::mkdtemp(templ.data())) return folder = settings_detail::WithSlash(QFile::decodeName(made));
  }
  ReportFileError(QDir::tempPath(), false, "GetTempFolder", QStringLiteral("cannot create the folder"));
  // A folder nobody can make: every scratch file fails to open instead of being written
  // where the program happens to run. Not kept, so a later call tries again.
  return QStringLiteral("/dev/null/");
}

void RemoveTempFolder() {
  QString& folder = settings_detail::g_temp_folder;
  // This check is essential: QDir with an empty path means the working folder, and the next line
  // would delete that with everything in it.
  if (folder.isEmpty()) return;
  QDir(folder).removeRecursively();
  // Cleared so that a later GetTempFolder makes a new folder instead of returning one that is
  // gone.
  folder.clear();
}

}  // namespace qen
