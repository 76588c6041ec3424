// SpellChecker: checks words and finds suggestions with hunspell and the system's
// dictionaries (/usr/share/hunspell, /usr/share/myspell/dicts); the library is loaded by the
// first checker. The host asks it about
// each word and hands the suggestions of an unknown word to InputSpell.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

struct Hunhandle;

namespace qen::entrafix {

class SpellChecker {
 public:
  // The dictionary of a language ("en_US"). When none is installed, ok() is false and
  // error() says so in a plain sentence for the user.
  explicit SpellChecker(const QString& language = QStringLiteral("en_US"), const QStringList& folders = {});
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  bool ok() const { return speller_ != nullptr; }
  QString error() const { return error_; }

  // True when the word is in the dictionary (or the words added this run). Without a
  // dictionary every word passes.
  bool Check(const QString& word) const;
  // Suggestions for a word, CR LF between them, as InputSpell takes them; empty for none.
  QString Suggestions(const QString& word) const;
  // Adds a word for the rest of this checker's life.
  void Add(const QString& word);

  // Folders searched for dictionaries when none are given.
  static QStringList defaultFolders();

 private:
  std::string encode(const QString& word) const;
  QString decode(const std::string& bytes) const;

  Hunhandle* speller_ = nullptr;  // owned
  QString error_;
  bool utf8_ = true;
};

}  // namespace qen::entrafix
