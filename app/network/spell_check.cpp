/*
 * Walks the words of a text box, asks about those the dictionary does not know unless they were
 * skipped, and writes the answers back into the box. CheckSpell loads the dictionary on first use,
 * takes one copy of the text and hands unknown words to OnWordNotInDic, which corrects the box
 * through Replace. Word positions refer to that copy, and spellShift_ carries them over to the box
 * as corrections change its length. The service is one shared object, so skipped and added words
 * last from box to box until Reset; added words reach the disk only through SaveTahSpell.
 */
#include "network/spell_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextEdit>

#include "controls/inputdialogs/input_control.h"
#include "controls/inputdialogs/spell_checker.h"
#include "core/messages.h"
#include "core/settings.h"
#include "engine/engine_hosts.h"

namespace qen::net {

namespace spell_check_detail {

class LineBox : public SpellTextBox {
 public:
  explicit LineBox(QLineEdit* e) : e_(e) {}
  QString Text() const override { return e_->text(); }
  void SetText(const QString& t) override { e_->setText(t); }
  void Select(int start, int length) override { e_->setSelection(start, length); }
  void ReplaceSelection(const QString& t) override { e_->insert(t); }
  void Focus() override { e_->setFocus(); }

 private:
  QLineEdit* e_;
};

template <typename Edit>
class DocBox : public SpellTextBox {
 public:
  explicit DocBox(Edit* e) : e_(e) {}
  QString Text() const override { return e_->toPlainText(); }
  void SetText(const QString& t) override { e_->setPlainText(t); }
  // Leaves the anchor at start and the cursor at the end: start 4 and length 3 give anchor 4,
  // position 7. textCursor() returns a copy, so the widget's selection changes only with
  // setTextCursor.
  void Select(int start, int length) override {
    QTextCursor c = e_->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    e_->setTextCursor(c);
  }
  void ReplaceSelection(const QString& t) override { e_->textCursor().insertText(t); }
  void Focus() override { e_->setFocus(); }

 private:
  Edit* e_;
};

// The words of a text with their character positions: runs of letters and digits, with
// an apostrophe inside a word kept. A word with a digit in it ("2nd", "A4", "mp3") is not
// checked at all, as system spell checkers pass it over: cut at the digits its letters
// would be queried as words of their own ("nd").
struct Word {
  QString text;
  int position;
};
std::vector<Word> Words(const QString& text) {
  std::vector<Word> out;
  int i = 0;
  const int n = text.size();
  while (i < n) {
    while (i < n && !text[i].isLetterOrNumber()) ++i;
    const int start = i;
    bool digit = false;
    // An apostrophe counts only between two word characters: "don't" is one word, while "dogs'"
    // ends at the s and "'tis" starts at the t. The test of i + 1 keeps the look ahead inside the
    // text.
    while (i < n && (text[i].isLetterOrNumber() || ((text[i] == QLatin1Char('\'') || text[i] == QChar(0x2019)) &&
                                                    i + 1 < n && text[i + 1].isLetterOrNumber()))) {
      if (text[i].isNumber()) digit = true;
      ++i;
    }
    if (i > start && !digit) out.push_back({text.mid(start, i - start), start});
  }
  return out;
}

// Replaces every occurrence, ignoring case, the search going on after each insertion.
QString ReplaceAllNoCase(QString text, const QString& what, const QString& with) {
  // An empty search text is found at every position, so the loop would never end.
  if (what.isEmpty()) return text;
  int from = 0;
  while (true) {
    const int p = text.indexOf(what, from, Qt::CaseInsensitive);
    if (p < 0) break;
    text.replace(p, what.size(), with);
    // Going on behind the insertion keeps a replacement that holds the search text, such as "a" by
    // "aa", from being replaced again without end.
    from = p + with.size();
  }
  return text;
}

}  // namespace spell_check_detail

using namespace spell_check_detail;

std::unique_ptr<SpellTextBox> SpellBoxFor(QLineEdit* edit) { return std::make_unique<LineBox>(edit); }
std::unique_ptr<SpellTextBox> SpellBoxFor(QTextEdit* edit) { return std::make_unique<DocBox<QTextEdit>>(edit); }
std::unique_ptr<SpellTextBox> SpellBoxFor(QPlainTextEdit* edit) {
  return std::make_unique<DocBox<QPlainTextEdit>>(edit);
}

QString CheckSpellText(const QString& text) {
  QPlainTextEdit edit;
  edit.setPlainText(text);
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  return edit.toPlainText();
}

SpellService& SpellService::Instance() {
  static SpellService service;
  return service;
}

SpellService::~SpellService() = default;

void SpellService::Reset() {
  checker_.reset();
  customWords_.clear();
  dictLoaded_ = false;
  spellShift_ = 0;
  spellTextBox_ = nullptr;
  skipList_.clear();
}

QString SpellService::DictionaryFile() const {
  return dictionaryPath.isEmpty() ? GetUserDataFolder() + QStringLiteral("spell_check_dictionary.txt") : dictionaryPath;
}

bool SpellService::LoadDictionary() {
  // The load is tried once: after a failure, later calls return false without another attempt
  // until Reset.
  if (dictLoaded_) return checker_ && checker_->ok();
  if (Hosts().setProgress) Hosts().setProgress(30, "Loading Dictionary...");
  QCoreApplication::processEvents();
  checker_ = std::make_unique<entrafix::SpellChecker>(language, dictionaryFolders);
  // The user's words are read also when no dictionary of the language is installed:
  // the file is written back at the end of the run, and must not lose them.
  QFile file(DictionaryFile());
  if (file.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QString word = QString::fromUtf8(line).trimmed();
      if (word.isEmpty()) continue;
      customWords_ << word;
      if (checker_->ok()) checker_->Add(word);
    }
  }
  dictLoaded_ = true;
  if (Hosts().setProgress) Hosts().setProgress(200, std::string());
  return checker_->ok();
}

void SpellService::CheckSpell(SpellTextBox& box) {
  if (!LoadDictionary()) {
    // Never report a text as correct when nothing could check it.
    ShowMessageBox(checker_ ? checker_->error() : QStringLiteral("No dictionary"), kMbWarning);
    return;
  }
  spellTextBox_ = &box;
  spellShift_ = 0;
  const QString text = box.Text();
  bool cancel = false;
  for (const Word& w : Words(text)) {
    if (checker_->Check(w.text)) continue;
    OnWordNotInDic(w.text, w.position, cancel);
    if (cancel) break;
  }
  spellTextBox_ = nullptr;
}

void SpellService::OnWordNotInDic(const QString& word, int position, bool& cancel) {
  if (!spellTextBox_) return;
  // The line ends around each entry make this a whole-word match: after "other" is skipped, "the"
  // is still asked about. Case counts too.
  if (skipList_.contains(QStringLiteral("\r\n") + word + QStringLiteral("\r\n"), Qt::CaseSensitive)) return;
  SpellTextBox& box = *spellTextBox_;
  box.Select(position + spellShift_, word.size());
  const QString suggestions = checker_->Suggestions(word);
  QString answer;
  if (askUser) {
    answer = askUser(word, suggestions);
  } else {
    entrafix::InputControl control;
    answer = control.InputSpell(word, suggestions);
  }
  const int cut = answer.indexOf(QStringLiteral("\r\n"));
  const QString action = cut < 0 ? answer : answer.left(cut);
  // Tells an empty word from a missing one: "replace" followed by CR LF has cut 7 and replaces the
  // word with nothing, while a bare "replace" has cut -1 and changes nothing.
  const bool hasWord = cut >= 0;
  const QString given = hasWord ? answer.mid(cut + 2) : QString();
  if (action == QLatin1String("cancel")) {
    cancel = true;
  } else if (action == QLatin1String("replace")) {
    if (hasWord) Replace(word, given, position);
  } else if (action == QLatin1String("replace_all")) {
    if (!hasWord) return;
    Replace(word, given, position);
    box.SetText(ReplaceAllNoCase(box.Text(), word, given));
    box.Select(position, 0);
    // SetText made the positions held by the calling loop stale, so that loop is stopped and a
    // nested check starts over on the new text.
    cancel = true;
    CheckSpell(box);
  } else if (action == QLatin1String("skip_all")) {
    skipList_ += QStringLiteral("\r\n") + word + QStringLiteral("\r\n");
  } else if (action == QLatin1String("add")) {
    if (!hasWord || given.trimmed().isEmpty()) return;
    Replace(word, given, position);
    checker_->Add(given);
    customWords_ << given;
  }
}

void SpellService::Replace(const QString& word, const QString& replacement, int position) {
  if (!spellTextBox_) return;
  spellTextBox_->Focus();
  spellTextBox_->Select(position + spellShift_, word.size());
  spellTextBox_->ReplaceSelection(replacement);
  // Later words move by the difference in length: "alot" to "a lot" adds 1, so a word found at 10
  // is then selected at 11. Corrections must therefore come in text order.
  spellShift_ += replacement.size() - word.size();
}

void SpellService::SaveTahSpell() {
  // Without a load customWords_ is empty, and writing it would wipe the file.
  if (!dictLoaded_) return;
  // QSaveFile writes to a temporary file and replaces the old one at commit(), so a failure on the
  // way leaves the earlier words in place.
  QSaveFile file(DictionaryFile());
  if (!file.open(QIODevice::WriteOnly)) return;
  for (const QString& w : customWords_) file.write(w.toUtf8() + '\n');
  file.commit();
}

}  // namespace qen::net
