// The road into the form designer and back to work mode.
#include "app/designer/designer_hosts.h"

#include <QPointer>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/commands/main_window_states.h"
#include "app/core/settings.h"
#include "app/designer/design_model.h"
#include "app/designer/designer_form.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/runforms/form_host.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/scripts/script_hosts.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace designer {

DesignerForm* TheDesigner() {
  static QPointer<DesignerForm> window;
  if (!window) window = new DesignerForm(MainForm::Instance());
  return window;
}

void PrepareDesignMode() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen) return;
  if (!netCheckNotNetworked()) return;
  if (!e.neCurrentUserIsFullRights(true)) return;
  DesignerOpen() = true;
  MainForm* main = MainForm::Instance();
  if (main) main->CommitFormEdits();
  const int32_t current = CHosts().currentFormIndex ? CHosts().currentFormIndex() : -1;
  QPointer<DesignerForm> window = TheDesigner();
  window->Prepare(current);
  // The first entry of a program run shows the designer maximised; later ones keep what the
  // user made of it.
  static bool placed = false;
  if (!placed) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    placed = true;
  }
  platform::dialogs::RunModal(*window);
  if (window) window->hide();
  // Returning to work mode.
  AskMainFieldForNewForms();
  DesignerOpen() = false;
  if (main) {
    // The main window's own form area is laid out anew with what the designer changed (a
    // search by name would find the designer's area too, which is the main window's child).
    if (runforms::FormHost* area = main->controls().FormArea) {
      area->ClearRecord();
      ActiveFormHost() = area;
    }
    main->frSetTableSheetMenu();
    main->frSetQueryMenu();
    const int32_t folder = e.RootNow.id;
    e.RootNow.id = -1;
    main->frSetRoot(folder, e.RecordNow.id, false);
  }
  e.neSaveAll();
}

}  // namespace designer

void RegisterDesignerWindowHosts() {
  // The main window's command and the "editor" action both go the road of the program's
  // design mode, which asks the edition command "designer".
  SHosts().enterDesignMode = [] { EnterDesignMode(); };
  // The edition's "designer" command passes its argument on to the dispatcher, which
  // prepares design mode.
  CHosts().dispatchActionCommand = [](const std::string& command) {
    if (command == "designerPrepareEditMode") designer::PrepareDesignMode();
  };
  // Apply on the designer's settings page shows the new grid on the open form at once.
  WindowHosts().designerSettingsApplied = [] {
    if (!DesignerOpen()) return;
    const ProgramSettings& s = Settings();
    designer::TheDesigner()->SetGrid({s.DesignGridShown, s.DesignGridX, s.DesignGridY});
  };
}

}  // namespace qen
