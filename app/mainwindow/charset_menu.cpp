// The character-set menu: its entries come from the installation's data file (pairs of
// lines: a display name and the character-set number); choosing one makes the program's
// texts and queries use that character set's code page and shows the window again.
#include <QFile>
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
  ApplyMainWindowLook();
  RedrawButtonBars();
  Engine& e = Eng();
  if (!e.NoDatabaseOpen) {
    if (FormFormI >= 0) c_->FormArea->frSet(FormFormI);
    if (e.RootNow.id > 0) frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  }
  ShowMessageBox(txtGet(575), kMbInformation);
}

}  // namespace qen
