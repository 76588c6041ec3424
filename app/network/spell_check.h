// Spell checking of a text box: each word the dictionary does not know is put to the user
// in the spelling dialog (skip, skip all, replace, replace all, add, cancel); corrections
// are made in the text box itself. Words come from hunspell with the system's
// dictionaries; the words the user adds are kept in spell_check_dictionary.txt of the
// per-user data folder, one word per line.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QTextEdit;
class QPlainTextEdit;

namespace qen::entrafix {
class SpellChecker;
}

namespace qen::net {

// The text box under check.
class SpellTextBox {
 public:
  virtual ~SpellTextBox() = default;
  virtual QString Text() const = 0;
  virtual void SetText(const QString& text) = 0;
  virtual void Select(int start, int length) = 0;
  virtual void ReplaceSelection(const QString& text) = 0;
  virtual void Focus() {}
};
std::unique_ptr<SpellTextBox> SpellBoxFor(QLineEdit* edit);
std::unique_ptr<SpellTextBox> SpellBoxFor(QTextEdit* edit);
std::unique_ptr<SpellTextBox> SpellBoxFor(QPlainTextEdit* edit);

// Checks a text as if it stood in a text box; the corrected text.
QString CheckSpellText(const QString& text);

class SpellService {
 public:
  static SpellService& Instance();
  ~SpellService();

  // Checks and corrects the box's text; returns when the check has ended. Without a
  // dictionary for the language the user is told so and nothing is checked.
  void CheckSpell(SpellTextBox& box);
  // Writes the user dictionary when it was loaded.
  void SaveTahSpell();

  // The dialog that asks about a word: a SpellDialogResult ("action" CR LF "word").
  // Default: the spelling dialog of the input dialogs control.
  std::function<QString(const QString& word, const QString& suggestions)> askUser;
  // Settings of the service (tests point them elsewhere before the first check).
  QString dictionaryPath;   // empty: GetUserDataFolder() + "spell_check_dictionary.txt"
  QString language = QStringLiteral("en_US");
  QStringList dictionaryFolders;  // empty: the system's folders

  bool DictionaryLoaded() const { return dictLoaded_; }
  QString SkipList() const { return skipList_; }
  // Forgets everything (a new run, for tests).
  void Reset();

 private:
  SpellService() = default;
  bool LoadDictionary();
  void OnWordNotInDic(const QString& word, int position, bool& cancel);
  void Replace(const QString& word, const QString& replacement, int position);
  QString DictionaryFile() const;

  std::unique_ptr<entrafix::SpellChecker> checker_;
  QStringList customWords_;
  bool dictLoaded_ = false;
  int spellShift_ = 0;
  SpellTextBox* spellTextBox_ = nullptr;
  QString skipList_;
};

}  // namespace qen::net
