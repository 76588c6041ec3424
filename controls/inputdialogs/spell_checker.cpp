#include "controls/inputdialogs/spell_checker.h"

#include <hunspell.hxx>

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
    if (!QFileInfo::exists(aff) || !QFileInfo::exists(dic)) continue;
    speller_ = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    const std::string encoding = speller_->get_dict_encoding();
    utf8_ = encoding == "UTF-8" || encoding == "utf-8";
    return;
  }
  error_ = QStringLiteral("No spelling dictionary for %1 is installed, so the text cannot be checked.").arg(language);
}

SpellChecker::~SpellChecker() = default;

std::string SpellChecker::encode(const QString& word) const {
  return utf8_ ? word.toStdString() : std::string(word.toLatin1().constData());
}

QString SpellChecker::decode(const std::string& bytes) const {
  return utf8_ ? QString::fromStdString(bytes) : QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool SpellChecker::Check(const QString& word) const {
  if (!speller_) return true;
  return speller_->spell(encode(word));
}

QString SpellChecker::Suggestions(const QString& word) const {
  if (!speller_) return QString();
  QStringList list;
  for (const std::string& s : speller_->suggest(encode(word))) list << decode(s);
  return list.join(QStringLiteral("\r\n"));
}

void SpellChecker::Add(const QString& word) {
  if (speller_) speller_->add(encode(word));
}

}  // namespace qen::entrafix
