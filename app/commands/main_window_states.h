// The main window's two states (no database, work view), the rules that enable and show
// its menus, and the switch between design and work mode. The main window registers
// itself (CommandsHosts::mainWindow); its controls and menu entries are reached by their
// names, so these rules work on whatever window carries those names.
#pragma once

#include <QString>

class QObject;
class QWidget;

namespace qen {

// The control, menu (its QMenu) or menu entry (QAction) with that name under the root;
// nullptr when none.
QObject* FindNamed(QWidget* root, const QString& name);
void SetNamedEnabled(QWidget* root, const QString& name, bool on);
void SetNamedVisible(QWidget* root, const QString& name, bool on);
bool NamedVisible(QWidget* root, const QString& name);
bool NamedEnabled(QWidget* root, const QString& name);

void ShowNoDbView();
void ShowWorkView();
void EnableDbMenus(bool enabled);
void UpdateAdminMenus(bool flag);
void EnableMainMenus(bool enabled);
void EnableMainList(bool enabled);
// Closes every window of the open database that is on the screen (the main window, the
// designer and the record windows stay): when the database is gone and when the program ends.
void UnloadAllForms();

// The work view of the open database, built from the top folder.
void PrepareWorkMode(bool flag = false);
// Asks for the form designer; every pooled record window rebuilds its form next time.
void EnterDesignMode();
// True while the form designer is open (set by the designer); the main window's user
// timers do nothing meanwhile.
bool& DesignerOpen();

// How often PrepareWorkMode ran in this run.
int WorkModeCount();
void ResetWorkModeCount();

}  // namespace qen
