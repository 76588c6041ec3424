// Language texts and tips.
#include "app/core/language_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace language_detail {

// The lines of a text file, CR LF or LF; a final line break ends the last line.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t p = 0;
  while (p < bytes.size()) {
    size_t nl = bytes.find('\n', p);
    std::string_view line = bytes.substr(p, nl == std::string_view::npos ? std::string_view::npos : nl - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    p = nl + 1;
  }
  return lines;
}

bool OnlyBlanks(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

bool ReadFile(const QString& path, const char* caller, std::string& bytes) {
  QFile file;
  if (!OpenFileChecked(file, path, true, caller)) return false;
  QByteArray all = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  bytes.assign(all.constData(), static_cast<size_t>(all.size()));
  return true;
}

// A language code names files, so it may hold nothing but letters, digits and "_".
bool IsSafeLanguageCode(const QString& code) {
  if (code.isEmpty() || code.size() > 8) return false;
  for (QChar c : code)
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_')) return false;
  return true;
}

QString DecodeLine(std::string_view line) { return platform::codepage::Current().ToQString(line); }

// The id of a text line (its first five characters), as the number reader reads it. Nearly
// every line holds five digits or a minus and four: those are read here directly, as the
// language files hold thousands of them; anything else goes to the number reader.
double LineId(std::string_view field) {
  const bool negative = field.size() == 5 && field[0] == '-';
  int value = 0;
  for (size_t i = negative ? 1 : 0; i < field.size(); ++i) {
    if (field.size() != 5 || field[i] < '0' || field[i] > '9') return ccTextToNumber(field);
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

// True when the text holds a line break mark "[br]" in any case.
bool HasBreakMark(std::string_view text) {
  for (size_t at = text.find('['); at != std::string_view::npos && at + 3 < text.size(); at = text.find('[', at + 1)) {
    if ((text[at + 1] | 0x20) == 'b' && (text[at + 2] | 0x20) == 'r' && text[at + 3] == ']') return true;
  }
  return false;
}

}  // namespace language_detail

bool TextTable::Load(const QString& path, bool append) {
  std::string bytes;
  if (!language_detail::ReadFile(path, "txtLoad", bytes)) return false;
  return LoadBytes(bytes, append);
}

bool TextTable::LoadBytes(std::string_view bytes, bool append) {
  if (!append) count_ = 0;
  last_id_ = kMaxId + 1;
  const platform::codepage::CodePage& page = platform::codepage::Current();
  for (std::string_view line : language_detail::SplitLines(bytes)) {
    if (line.size() <= 4 || line[0] == '[') continue;
    if (line[0] != ' ') {
      double n = language_detail::LineId(line.substr(0, 5));
      if (append) n = -n;
      if (!(n >= kMinId - 0.5 && n <= kMaxId + 0.5)) return false;  // keeps the index intact
      int id = RoundToInt16(n);
      if (id < kMinId || id > kMaxId) return false;
      if (count_ >= kMaxTexts) return false;
      index_[static_cast<size_t>(id - kMinId)] = static_cast<int16_t>(count_);
      defined_[static_cast<size_t>(id - kMinId)] = true;
      subs_[static_cast<size_t>(id - kMinId)] = 1;
      last_id_ = id;
    } else if (count_ >= kMaxTexts) {
      return false;
    } else if (last_id_ <= kMaxId) {
      ++subs_[static_cast<size_t>(last_id_ - kMinId)];
    }
    std::string text(line.size() > 7 ? line.substr(7) : std::string_view());
    // Most lines hold no line break mark; only those pay for the replacement in any case.
    if (language_detail::HasBreakMark(text)) ReplaceText(text, "[br]", "\r\n", false);
    entries_[static_cast<size_t>(count_)] = page.ToQString(text);
    ++count_;
  }
  return true;
}

QString TextTable::Get(int id, int sub) const {
  if (id < kMinId || id > kMaxId) return {};
  long pos = static_cast<long>(index_[static_cast<size_t>(id - kMinId)]) + sub;
  if (pos < 0 || pos >= kMaxTexts) return {};
  return entries_[static_cast<size_t>(pos)];
}

int TextTable::SubCount(int id) const {
  return id >= kMinId && id <= kMaxId ? subs_[static_cast<size_t>(id - kMinId)] : 0;
}

bool TextTable::Has(int id) const {
  return id >= kMinId && id <= kMaxId && defined_[static_cast<size_t>(id - kMinId)];
}

bool TipTable::Load(const QString& path) {
  StatusHints.clear();
  Tips.clear();
  std::string bytes;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray all = file.readAll();
  bytes.assign(all.constData(), static_cast<size_t>(all.size()));
  return LoadBytes(bytes);
}

bool TipTable::LoadBytes(std::string_view bytes) {
  StatusHints.clear();
  Tips.clear();
  auto lines = language_detail::SplitLines(bytes);
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (language_detail::OnlyBlanks(lines[i])) {
      ++i;
      break;
    }
    if (static_cast<int>(StatusHints.size()) >= kMaxEntries) return false;
    StatusHints.push_back(language_detail::DecodeLine(lines[i].size() > 4 ? lines[i].substr(4) : std::string_view()));
  }
  QString current;
  auto close = [&]() {
    if (static_cast<int>(Tips.size()) >= kMaxEntries) return false;
    Tips.push_back(current);
    current.clear();
    return true;
  };
  for (; i < lines.size(); ++i) {
    if (language_detail::OnlyBlanks(lines[i])) {
      if (!close()) return false;
      continue;
    }
    if (static_cast<int>(Tips.size()) >= kMaxEntries) return false;
    if (!current.isEmpty()) current += QStringLiteral("\r\n\r\n");
    current += language_detail::DecodeLine(lines[i]);
  }
  // The end of the file closes the last tip; a full table already holds every tip read.
  return close() || current.isEmpty();
}

namespace language_detail {

TextTable& Table() {
  // Lives until the process ends: freeing its thousands of texts would only slow the exit.
  static TextTable& table = *new TextTable;
  return table;
}

// The file txtLoadWhenUsed named, until a text is asked for. Texts are asked for on the
// store's threads too (its messages): the first asker loads the file while the others
// wait; a message about the file itself, asked for by the loader, finds the table as it is.
std::atomic<bool> pendingLoad{false};
std::recursive_mutex pendingLock;
bool loading = false;
QString& PendingPath() {
  static QString path;
  return path;
}

}  // namespace language_detail

TextTable& Texts() {
  using namespace language_detail;
  if (pendingLoad.load(std::memory_order_acquire)) {
    const std::lock_guard<std::recursive_mutex> lock(pendingLock);
    if (pendingLoad.load(std::memory_order_relaxed) && !loading) {
      loading = true;
      Table().Load(PendingPath(), false);
      loading = false;
      pendingLoad.store(false, std::memory_order_release);
    }
  }
  return Table();
}

TipTable& TipsTable() {
  static TipTable table;
  return table;
}

bool txtLoad(const QString& path, bool append) {
  using namespace language_detail;
  if (!append) {
    // This file takes the place of one named to load when used.
    const std::lock_guard<std::recursive_mutex> lock(pendingLock);
    pendingLoad.store(false, std::memory_order_release);
    return Table().Load(path, append);
  }
  return Texts().Load(path, append);  // on top of the main texts, loaded first
}

void txtLoadWhenUsed(const QString& path) {
  using namespace language_detail;
  const std::lock_guard<std::recursive_mutex> lock(pendingLock);
  PendingPath() = path;
  pendingLoad.store(true, std::memory_order_release);
}

QString txtGet(int id, int sub) { return Texts().Get(id, sub); }
std::string txtGetBytes(int id, int sub) { return platform::codepage::Current().FromQString(txtGet(id, sub)); }
bool LoadTips(const QString& path) { return TipsTable().Load(path); }

void LoadCurrentLang(const QString& language) {
  TraceLog(1, QStringLiteral("LoadCurrentLang"));
  const QString code = language_detail::IsSafeLanguageCode(language) ? language : QStringLiteral("eng");
  const QString folder = GetProgramFolder();
  if (!txtLoad(folder + QStringLiteral("Texts/main_") + code + QStringLiteral(".txt"), false))
    ShowMessageBox(QStringLiteral("Error: text file"), kMbCritical);
  if (!LoadTips(folder + QStringLiteral("Texts/tips_") + code + QStringLiteral(".txt")))
    ShowMessageBox(QStringLiteral("Error: tips file"), kMbCritical);
  const QString product = GetProductFolder() + QStringLiteral("soft_") + code + QStringLiteral(".txt");
  if (QFileInfo(product).isFile()) txtLoad(product, true);
}

void LoadCurrentLang() { LoadCurrentLang(Settings().CurrentLanguage); }

std::vector<LanguageEntry> ListLanguages(const QString& currentLanguage) {
  std::vector<LanguageEntry> out;
  QDir dir(GetProgramFolder() + QStringLiteral("Texts"));
  // The names are matched here rather than by a name filter, whose pattern would be compiled
  // at every start for the folder's two or three files.
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  for (const QString& name : files) {
    if (name.size() != 12 || !name.startsWith(QLatin1String("main_")) || !name.endsWith(QLatin1String(".txt"))) continue;
    QFile file(dir.filePath(name));
    QString caption;
    if (file.open(QIODevice::ReadOnly)) {
      QByteArray first = file.readLine();
      while (first.endsWith('\n') || first.endsWith('\r')) first.chop(1);
      // A heading line "[English]" names the language.
      if (first.startsWith('[') && first.endsWith(']')) first = first.mid(1, first.size() - 2);
      caption = platform::codepage::Current().ToQString(std::string_view(first.constData(), first.size()));
    }
    const QString code = name.mid(5, 3);
    out.push_back({caption, code, code == currentLanguage.toLower()});
  }
  return out;
}

}  // namespace qen
