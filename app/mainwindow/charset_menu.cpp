// The character-set menu: its entries come from the installation's data file (pairs of
// lines: a display name and the character-set number); choosing one makes the program's
// texts and queries use that character set's code page and shows the window again. A letter
// typed that the chosen set cannot hold is told to the person, naming this menu.
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/runforms/form_host.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/menus.h"
#include "store/include/vaultrin.h"

namespace qen {

std::vector<std::pair<QString, QString>> ReadCharsetList(const QString& path) {
  std::vector<std::pair<QString, QString>> pairs;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return pairs;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString name = in.readLine().trimmed();
    if (in.atEnd() && name.isEmpty()) break;
    const QString id = in.readLine().trimmed();
    // A pair without a name or a number is skipped.
    bool number = false;
    id.toInt(&number);
    if (name.isEmpty() || !number) continue;
    pairs.emplace_back(name.left(1) + name.mid(1).toLower(), id);
  }
  return pairs;
}

void MainForm::SetupCharsetMenu() {
  ui::MenuArray* menu = c_->array("mnuCharSet2");
  const auto pairs = ReadCharsetList(GetProgramFolder() + QStringLiteral("data/charsets.ini"));
  for (size_t k = 0; k < pairs.size(); ++k) {
    const int i = static_cast<int>(k);
    ui::MenuEntry* entry = i <= menu->UBound() ? menu->item(i) : menu->Load(i, QString());
    entry->setObjectName(QStringLiteral("mnuCharSet2(%1)").arg(i));
    entry->action()->setObjectName(entry->objectName());
    entry->setCaption(pairs[k].first);
    entry->Tag = pairs[k].second;
    entry->setVisible(true);
  }
  UpdateCharsetMenu();
}

void MainForm::UpdateCharsetMenu() {
  ui::MenuArray* menu = c_->array("mnuCharSet2");
  for (int i = 0; i <= menu->UBound(); ++i) {
    ui::MenuEntry* entry = menu->item(i);
    entry->setChecked(!entry->Tag.isEmpty() && entry->Tag.toInt() == Settings().CurrentCharset);
  }
}

void MainForm::mnuCharSet2_Click(int index) {
  ui::MenuEntry* entry = c_->array("mnuCharSet2")->item(index);
  if (entry == nullptr) return;
  const double value = ccTextToNumber(entry->Tag.toStdString());
  SetCurrentCharset(static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0))));
  int32_t page = platform::codepage::CodePageForCharset(Settings().CurrentCharset);
  ffSetQueryCodePage(&page);
  UpdateCharsetMenu();
  ApplyMainWindowLook(false);
  RedrawButtonBars();
  Engine& e = Eng();
  if (!e.NoDatabaseOpen) {
    if (FormFormI >= 0) c_->FormArea->frSet(FormFormI);
    if (e.RootNow.id > 0) frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  }
  ShowMessageBox(txtGet(575), kMbInformation);
}

QString MainForm::LettersNotHeldText(const QString& letters, int page) const {
  // The set by the name its menu entry shows; the chosen one first, as two sets may share a page.
  QString set;
  const ui::MenuArray* sets = c_->array("mnuCharSet2");
  for (int i = 0; i <= sets->UBound(); ++i) {
    const ui::MenuEntry* entry = sets->item(i);
    if (!entry || entry->Tag.isEmpty() || platform::codepage::CodePageForCharset(entry->Tag.toInt()) != page) continue;
    if (set.isEmpty() || entry->Checked()) set = entry->Caption();
  }
  const QString pageName = QStringLiteral("code page %1").arg(page);
  set = set.isEmpty() ? pageName : set + QStringLiteral(" (") + pageName + QLatin1Char(')');
  const auto caption = [this](const char* name) {
    const ui::Menu* m = c_->menu(QString::fromLatin1(name));
    return m ? QString(m->Caption()).remove(QLatin1Char('&')) : QString();
  };
  QStringList each;
  for (char32_t u : letters.toUcs4()) each << QString::fromUcs4(&u, 1);
  const bool one = each.size() == 1;
  return QStringLiteral("The letter%1 %2 cannot be kept in the character set of the database, %3: %4 stored as \"?\".\n\n"
                        "The character set is chosen under %5 > %6.")
      .arg(one ? QString() : QStringLiteral("s"), each.join(QLatin1Char(' ')), set,
           one ? QStringLiteral("it is") : QStringLiteral("they are"), caption("mnuOpt"), caption("mnuCharSet"));
}

void MainForm::TellLettersNotHeld(const QString& letters, int page) {
  ShowMessageBox(LettersNotHeldText(letters, page), kMbWarning);
}

}  // namespace qen
