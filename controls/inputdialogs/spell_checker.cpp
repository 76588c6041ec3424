/*
 * Wraps one hunspell handle for one language. The constructor looks for the dictionary and records
 * either the handle or an error sentence; the other calls test the handle first, so a checker
 * without a dictionary accepts every word and suggests nothing. Words pass through encode on the
 * way in and suggestions through decode on the way out.
 */
#include "controls/inputdialogs/spell_checker.h"

#include <hunspell.h>

#include <QFile>
#include <QFileInfo>

namespace qen::entrafix {

QStringList SpellChecker::defaultFolders() {
  return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts"),
          QStringLiteral("/usr/share/myspell")};
}

SpellChecker::SpellChecker(const QString& language, const QStringList& folders) {
  const QStringList search = folders.isEmpty() ? defaultFolders() : folders;
  for (const QString& folder : search) {
    const QString aff = folder + u'/' + language + QStringLiteral(".aff");
    const QString dic = folder + u'/' + language + QStringLiteral(".dic");
    // Both files must sit in the same folder; for "en_US" these are en_US.aff and en_US.dic. The
    // first folder holding the pair ends the search, even if creating the handle fails.
    if (!QFileInfo::exists(aff) || !QFileInfo::exists(dic)) continue;
    speller_ = Hunspell_create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    if (speller_ == nullptr) {
      error_ = QStringLiteral("The spelling library cannot be loaded, so the text cannot be checked.");
      return;
    }
    const char* encoding = Hunspell_get_dic_encoding(speller_);
    const std::string name = encoding != nullptr ? encoding : "";
    // Encode and decode both follow this flag, so that hunspell gets and returns bytes in one
    // encoding.
    utf8_ = name == "UTF-8" || name == "utf-8";
    return;
  }
  error_ = QStringLiteral("No spelling dictionary for %1 is installed, so the text cannot be checked.").arg(language);
}

SpellChecker::~SpellChecker() {
  // The class cannot be copied, so the handle is destroyed once.
  if (speller_ != nullptr) Hunspell_destroy(speller_);
}

std::string SpellChecker::encode(const QString& word) const {
  return utf8_ ? word.toStdString() : std::string(word.toLatin1().constData());
}

QString SpellChecker::decode(const std::string& bytes) const {
  return utf8_ ? QString::fromStdString(bytes) : QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool SpellChecker::Check(const QString& word) const {
  if (!speller_) return true;
  return Hunspell_spell(speller_, encode(word).c_str()) != 0;
}

QString SpellChecker::Suggestions(const QString& word) const {
  if (!speller_) return QString();
  QStringList list;
  char** found = nullptr;
  const int n = Hunspell_suggest(speller_, &found, encode(word).c_str());
  for (int i = 0; i < n; ++i) list << decode(found[i]);
  // Hunspell allocated the list, so it must free it; the entries have been copied into QStrings by
  // then.
  if (found != nullptr) Hunspell_free_list(speller_, &found, n);
  return list.join(QStringLiteral("\r\n"));
}

void SpellChecker::Add(const QString& word) {
  if (speller_) Hunspell_add(speller_, encode(word).c_str());
}

}  // namespace qen::entrafix
