// The language menu: one entry per language file of the installation, captioned by the
// file's first line and tagged with its three-letter code. Choosing another language loads
// its texts and puts them on the window at once; dialogs made earlier keep their texts
// until the program starts again, which the user is told.
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "platform/ui/menus.h"

namespace qen {

void MainForm::FillLanguageMenu() {
  ui::MenuArray* menu = c_->array("mnuLang2");
  if (menu == nullptr) return;
  const std::vector<LanguageEntry> languages = ListLanguages(Settings().CurrentLanguage);
  for (size_t k = 0; k < languages.size(); ++k) {
    const int i = static_cast<int>(k);
    // Entries are made as files appear and never removed.
    ui::MenuEntry* entry = i <= menu->UBound() ? menu->item(i) : menu->Load(i, QString());
    entry->setObjectName(QStringLiteral("mnuLang2(%1)").arg(i));
    entry->action()->setObjectName(entry->objectName());
    entry->setCaption(languages[k].caption);
    entry->Tag = languages[k].code;
    entry->setChecked(languages[k].current);
    entry->setVisible(true);
  }
}

void MainForm::mnuLang2_Click(int index) {
  ui::MenuArray* menu = c_->array("mnuLang2");
  ui::MenuEntry* chosen = menu != nullptr ? menu->item(index) : nullptr;
  if (chosen == nullptr || chosen->Checked()) return;
  for (int i = 0; i <= menu->UBound(); ++i) menu->item(i)->setChecked(false);
  chosen->setChecked(true);
  Settings().CurrentLanguage = chosen->Tag;
  ShowMessageBox(QStringLiteral("Please, restart the program to activate this language in all dialogs."), kMbInformation);
  LoadCurrentLang();
  FillLanguageMenu();
  ApplyMainWindowTexts();
}

}  // namespace qen
