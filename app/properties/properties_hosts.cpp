#include "app/properties/properties_hosts.h"

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/user_functions.h"
#include "app/commands/value_dialogs.h"
#include "app/core/messages.h"
#include "app/engine/engine_hosts.h"
#include "app/importexport/template_editor.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/properties/about_window.h"
#include "app/properties/db_props.h"
#include "app/properties/icon_picker.h"
#include "app/properties/login_dialog.h"
#include "app/properties/options_form.h"
#include "app/properties/tip_window.h"
#include "app/sheets/sheet_grid.h"
#include "platform/codepage/codepage.h"

namespace qen {

void RegisterPropertiesWindowHosts() {
  // The engine's login at open and a client's login to a shared database ask through
  // the dialog; the headless tools register their own reader of standard input.
  Hosts().runLoginDialog = [](std::string& name, std::string& password) { return RunLoginDialog(name, password); };
  WindowHosts().showDatabaseProps = [](int page) { ShowDBProps(page); };
  // The store's progress while the statistics page defragments the file.
  Hosts().showDefragProgress = [](int32_t percent, const std::string& label) {
    if (DBProps* dialog = DBProps::Active()) dialog->DefragProgress(percent, label);
  };
  Hosts().defragStopRequest = []() -> int32_t {
    DBProps* dialog = DBProps::Active();
    return dialog != nullptr ? dialog->DefragStopRequest() : 0;
  };
  CHosts().showTipWindow = [](int32_t tipIndex) { ShowTipWindow(tipIndex); };
  CHosts().showIntroWindow = [](int16_t mode, bool modeless) { ShowIntroForm(mode, modeless); };
  WindowHosts().showSplash = [](bool shown) { ShowSplash(shown); };
  // Converting an old database file takes a while: its progress stands in the main
  // window's caption and on the start window's loading line.
  BusyTextHook() = [](const std::string& text) {
    const QString shown = platform::codepage::Current().ToQString(text);
    if (QWidget* main = CHosts().mainWindow ? CHosts().mainWindow() : nullptr) main->setWindowTitle(shown);
    IntroForm::Instance().ShowLoadingText(shown);
  };
  // The object properties dialog: the program's settings, folder and folder-tree settings,
  // pages over a text (display format, image field, record-input options, file set), a
  // report style, a user function's parameters and access rights.
  WindowHosts().showOptions = [](int mode) { ShowOptions(mode); };
  CHosts().optionsPage = [](int16_t mode, std::string& text, int16_t kind) { return RunOptionsPage(mode, text, kind); };
  CHosts().optionsFolderShown = [] { return OptionsFolderShown(); };
  CHosts().reportStyleDialog = [](std::string& name, std::string& props, int32_t templateId) {
    return RunReportStyleDialog(name, props, templateId);
  };
  CHosts().userFunctionPageDialog = [](UserFunctionPage& page) { return RunUserFunctionDialog(page); };
  CHosts().accessDialog = [](std::string& props, const std::string& parentProps, const std::string& caption) {
    return RunAccessDialog(props, parentProps, caption);
  };
  // The table sheet dialog's font buttons: the program's font dialog; a cancel keeps the font.
  SheetHostTable().pickFont = [](const FontSpec& font) -> std::optional<FontSpec> {
    const FontSpec chosen = PickFont(font);
    if (Dialogs().gFontDialogCancel == "1") return std::nullopt;
    return chosen;
  };
  // The text-output template editor's "properties" command.
  EditTemplatePropertiesHost() = [] { return RunTextTemplateDialog(); };
  CHosts().iconPicker = [](const std::string& key, int16_t flag, bool pictures) {
    return RunIconPicker(key, flag, pictures);
  };
}

}  // namespace qen
