// The menu tree of MainForm, built from one table; captions from the language texts; the
// View menu and the dispatch of the menu commands.
#include <QAction>
#include <QKeySequence>
#include <QMenuBar>

#include "app/commands/main_window_states.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen {

namespace main_form_menus_detail {

enum class Item { Top, Hidden, Sub, Entry, Array };

// One menu item: its container, name, kind, how many members an array starts with, its
// language text (id/sub; id 0: none) with a suffix, and the caption used when the
// language file has no such text.
struct MenuRow {
  const char* parent;
  const char* name;
  Item kind;
  int members;
  int textId;
  int textSub;
  const char* suffix;
  const char* fallback;  // for arrays: captions of the members separated by '|'
};

const MenuRow kMenus[] = {
    {"", "mnuFile", Item::Top, 0, 20, 0, "", "&File"},
    {"mnuFile", "mnuFile2", Item::Array, 7, 0, 0, "",
     "New database...|Open database...|Connect to a shared database...|Close database|-|Share the database...|Save as..."},
    {"mnuFile", "mnuImEx", Item::Sub, 0, 330, 0, "", "Import and export"},
    {"mnuImEx", "mnuImRes", Item::Entry, 0, 335, 0, "", "Import resource..."},
    {"mnuImEx", "mnuLine0473", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuImEx", "mnuImAccess", Item::Entry, 0, 330, 1, "", "Import from an external table..."},
    {"mnuImEx", "mnuImWKQ", Item::Entry, 0, 330, 3, "", "Import a first-version database..."},
    {"mnuImEx", "mnuExAccess", Item::Entry, 0, 330, 2, "", "Export to an external table..."},
    {"mnuImEx", "mnuLine36178", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuImEx", "mnuExTo", Item::Entry, 0, 1750, 1, "", "Export to text, HTML and other formats..."},
    {"mnuFile", "mnuPrint", Item::Entry, 0, 20, 7, "", "Print..."},
    {"mnuFile", "mnuLine3", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuFile", "mnuDBOpt", Item::Array, 3, 0, 0, "", "Users and login...|Statistics, security and advanced...|Database log"},
    {"mnuFile", "mnuLine1", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuFile", "mnuRecent", Item::Array, 4, 0, 0, "", "-|-|-|-"},
    {"mnuFile", "mnuLine2", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuFile", "mnuQuit", Item::Entry, 0, 20, 1, "", "Quit"},

    {"", "mnuMod", Item::Top, 0, 22, 0, "", "&Design"},
    {"mnuMod", "mnuDesigner", Item::Array, 9, 0, 0, "",
     "Form designer...|Edit the button bar...|Edit scripts...|-|Edit print layouts...|Edit text output...|Edit "
     "parsers...|Timers...|-"},

    {"", "mnuAdd", Item::Top, 0, 80, 0, "", "&Add"},
    {"mnuAdd", "mnuAddFolder", Item::Entry, 0, 60, 5, "", "Folder..."},
    {"mnuAdd", "mnuLine4273", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuAdd", "mnuAddRec2", Item::Array, 1, 0, 0, "", "Record"},

    {"", "mnuRecord", Item::Top, 0, 220, 0, "", "&Record"},
    {"mnuRecord", "mnuMainField", Item::Sub, 0, 220, 2, "", "Main field"},
    {"mnuMainField", "mnuMainField2", Item::Array, 1, 0, 0, "", "-"},
    {"mnuRecord", "mnuLine0285", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuRecord", "mnuAddFiles", Item::Entry, 0, 1100, 0, "", "Attach files..."},
    {"mnuRecord", "mnuAtts", Item::Sub, 0, 1100, 2, "", "Attachments"},
    {"mnuAtts", "mnuAttMan", Item::Entry, 0, 1110, 0, "...", "Attachment manager..."},
    {"mnuAtts", "mnuLine34555", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuAtts", "mnuAtt2", Item::Array, 1, 0, 0, "", "-"},
    {"mnuRecord", "mnuLine54123", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuRecord", "mnuAddLink", Item::Entry, 0, 1182, 0, "", "Add a link to a record..."},
    {"mnuRecord", "mnuRecLinks", Item::Sub, 0, 1180, 1, "", "Links"},
    {"mnuRecLinks", "mnuRecLinks2", Item::Array, 1, 0, 0, "", "-"},
    {"mnuRecLinks", "mnuLine345", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuRecLinks", "mnuRecLinkDel", Item::Entry, 0, 1182, 1, "", "Delete links..."},
    {"mnuRecord", "mnuLine6302", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuRecord", "mnuRecOp", Item::Array, 7, 0, 0, "",
     "Delete|Clone|Move to another form...|-|Use as defaults of new records|Fill a field of the selected "
     "records|Access levels..."},

    {"", "mnuFolder", Item::Top, 0, 220, 3, "", "F&older"},
    {"mnuFolder", "mnuFolderAdd", Item::Sub, 0, 80, 0, "", "Add"},
    {"mnuFolderAdd", "mnuFolderAdd2", Item::Array, 2, 0, 0, "", "Folder...|-"},
    {"mnuFolder", "mnuFolderAddLine", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuFolder", "mnuListView1", Item::Sub, 0, 1058, 0, "", "Table sheets"},
    {"mnuListView1", "mnuLV_TS", Item::Array, 1, 0, 0, "", "-"},
    {"mnuListView1", "mnuTS_Conf", Item::Array, 5, 0, 0, "", "-|Manage styles...|-|Columns...|Appearance..."},
    {"mnuFolder", "mnuSort", Item::Entry, 0, 490, 0, "", "Sort..."},
    {"mnuFolder", "mnuFind", Item::Entry, 0, 450, 0, "", "Find..."},
    {"mnuFolder", "mnuSubRoot", Item::Array, 1, 0, 0, "", "-"},
    {"mnuFolder", "mnuSubRootMenu", Item::Sub, 0, 493, 0, "", "Sort sub-folders"},
    {"mnuSubRootMenu", "mnuSubRootSort", Item::Array, 2, 0, 0, "", "A to Z|Z to A"},
    {"mnuFolder", "mnuRootAct", Item::Array, 8, 0, 0, "",
     "-|Rename folder...|Change icon...|Folder properties...|-|Delete folder|Empty the recycle bin|Access rights..."},

    {"", "mnuREp", Item::Top, 0, 1200, 0, "", "Re&ports"},
    {"mnuREp", "mnuRep2", Item::Array, 1, 0, 0, "", "-"},
    {"mnuREp", "mnuRepM", Item::Array, 5, 0, 0, "", "-|Report result window|Print the records of the report|-|Reports..."},
    {"mnuREp", "mnuQueryOp", Item::Sub, 0, 0, 0, "", "Selected records"},
    {"mnuQueryOp", "mnuQueryOp2", Item::Array, 1, 63, 4, "", "Fill the selected records"},

    {"", "mnuView", Item::Top, 0, 301, 0, "", "&View"},
    {"mnuView", "mnuView2", Item::Array, 8, 0, 0, "",
     "Folder list|Record list|Query results|Status bar|Toolbar|-|Swap views|Advanced..."},

    {"", "mnuOpt", Item::Top, 0, 50, 0, "", "&Options"},
    {"mnuOpt", "mnuLang", Item::Sub, 0, 0, 0, "", "Language"},
    {"mnuLang", "mnuLang2", Item::Array, 1, 0, 0, "", "English"},
    {"mnuOpt", "mnuCharSet", Item::Sub, 0, 327, 1, "", "Character set"},
    {"mnuCharSet", "mnuCharSet2", Item::Array, 1, 0, 0, "", "Western"},
    {"mnuOpt", "mnuLine5628", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuOpt", "mnuClearRecent", Item::Entry, 0, 300, 6, "", "Clear the recent databases"},
    {"mnuOpt", "mnuLineOpt2", Item::Entry, 0, 0, 0, "", "-"},
    {"mnuOpt", "mnuSpecial", Item::Entry, 0, 0, 0, "", "Special settings..."},
    {"mnuOpt", "mnuPref", Item::Entry, 0, 50, 2, "", "Preferences..."},

    {"", "mnuHelp", Item::Top, 0, 55, 0, "", "&Help"},
    {"mnuHelp", "mnuHelp2", Item::Array, 7, 0, 0, "", "Help|Tips...|About...|-|Home page|Write feedback|-"},

    {"", "mnPic", Item::Hidden, 0, 0, 0, "", "Picture"},
    {"mnPic", "mnuPicChange", Item::Entry, 0, 180, 1, "", "Change picture..."},
    {"mnPic", "mnuPicClip", Item::Entry, 0, 181, 2, "", "Import from the clipboard"},
    {"mnPic", "mnuPicScan", Item::Entry, 0, 181, 1, "", "Acquire from a scanner..."},
    {"mnPic", "mnuLine82074", Item::Entry, 0, 0, 0, "", "-"},
    {"mnPic", "mnuPicJPG", Item::Entry, 0, 180, 4, "", "Convert to JPEG"},
    {"mnPic", "mnuPicEdit", Item::Entry, 0, 180, 3, "", "Edit"},
    {"mnPic", "mnuPicClipTo", Item::Entry, 0, 181, 3, "", "Copy to the clipboard"},
    {"mnPic", "mnuLine244", Item::Entry, 0, 0, 0, "", "-"},
    {"mnPic", "mnuPicFullsize", Item::Entry, 0, 180, 2, "", "Full size"},
    {"mnPic", "mnuPicDelete", Item::Entry, 0, 181, 0, "", "Delete"},
    {"", "mnuElPopup", Item::Hidden, 0, 0, 0, "", "Element"},
    {"mnuElPopup", "mnuCombo", Item::Array, 6, 0, 0, "",
     "Add value...|Remove value|Add related record...|Delete related record|Sort ascending|Sort descending"},
    {"mnuElPopup", "mnuMrMove", Item::Sub, 0, 1455, 2, "", "Move to field"},
    {"mnuMrMove", "mnuMrMove2", Item::Array, 1, 0, 0, "", "-"},
    {"mnuElPopup", "mnuButt", Item::Array, 5, 0, 0, "", "Use value|Copy the value|-|Change value...|Delete value"},
    // The button bar's drop-down menu (ubDropDown, ubMenuItem) is made with the button bars.
};

// Captions of array members by the language texts (name, index, id, sub, suffix).
struct MemberText {
  const char* name;
  int index;
  int id;
  int sub;
  const char* suffix;
};
const MemberText kMemberTexts[] = {
    {"mnuFile2", 0, 20, 4, ""},        {"mnuFile2", 1, 20, 2, "..."},     {"mnuFile2", 2, 1852, 0, ""},
    {"mnuFile2", 3, 20, 8, ""},      {"mnuFile2", 6, 20, 5, ""},
    {"mnuDBOpt", 0, 2560, 0, ""},      {"mnuDBOpt", 1, 2560, 1, ""},      {"mnuDBOpt", 2, 2120, 1, ""},
    {"mnuDesigner", 0, 22, 1, ""},     {"mnuDesigner", 1, 1403, 0, ""},   {"mnuDesigner", 2, 2350, 0, ""},
    {"mnuDesigner", 4, 1510, 0, ""},   {"mnuDesigner", 5, 1750, 3, ""},   {"mnuDesigner", 6, 2050, 1, ""},
    {"mnuDesigner", 7, 2170, 1, ""},   {"mnuRecOp", 6, 63, 5, ""},        {"mnuTS_Conf", 1, 1059, 3, ""},
    {"mnuTS_Conf", 3, 1059, 1, ""},    {"mnuTS_Conf", 4, 1059, 2, ""},    {"mnuSubRootSort", 0, 491, 0, ""},
    {"mnuSubRootSort", 1, 491, 1, ""}, {"mnuRootAct", 1, 25, 0, ""},      {"mnuRootAct", 2, 26, 0, ""},
    {"mnuRootAct", 3, 25, 4, ""},      {"mnuRootAct", 5, 62, 1, ""},      {"mnuRootAct", 6, 25, 3, ""},      {"mnuRootAct", 7, 2500, 0, "..."},
    {"mnuRepM", 1, 1200, 1, ""},       {"mnuRepM", 2, 1200, 3, ""},       {"mnuRepM", 4, 1200, 2, ""},
    {"mnuQueryOp2", 0, 63, 4, ""},     {"mnuView2", 0, 302, 0, ""},       {"mnuView2", 1, 302, 1, ""},
    {"mnuView2", 2, 302, 2, ""},       {"mnuView2", 3, 300, 5, ""},       {"mnuView2", 4, 300, 4, ""},
    {"mnuView2", 6, 1063, 0, ""},      {"mnuView2", 7, 305, 0, ""},       {"mnuHelp2", 0, 55, 1, ""},
    {"mnuHelp2", 1, 1720, 0, "..."},   {"mnuHelp2", 2, 55, 2, ""},        {"mnuHelp2", 4, 57, 1, ""},
    {"mnuHelp2", 5, 57, 0, ""},        {"mnuCombo", 0, 207, 4, ""},       {"mnuCombo", 1, 207, 5, ""},
    {"mnuCombo", 3, 1455, 1, ""},
};

QString TextOr(int id, int sub, const char* suffix, const QString& fallback) {
  if (id == 0) return fallback;
  const QString text = txtGet(id, sub);
  if (text.isEmpty()) return fallback;
  return text + QString::fromLatin1(suffix);
}

// The share entry starts a share while the database is local and stops it while shared.
// (1850/0 is the status bar's word for a database that is neither shared nor connected.)
void SetShareEntryText(ui::MenuEntry* share) {
  share->setCaption(Eng().NetMode == 1 ? TextOr(1850, 4, "", QStringLiteral("Stop sharing"))
                                       : TextOr(1850, 5, "...", QStringLiteral("Share the database...")));
}

}  // namespace main_form_menus_detail

void MainForm::BuildMenus() {
  using namespace main_form_menus_detail;
  MainFormControls& c = *c_;
  for (const MenuRow& row : kMenus) {
    const QString name = QString::fromLatin1(row.name);
    const QString fallback = QString::fromLatin1(row.fallback);
    switch (row.kind) {
      case Item::Top:
      case Item::Hidden: {
        auto* m = new ui::Menu(fallback, this);
        m->setParent(this);
        // Most menus are never opened in a run: their entries join them when first shown.
        m->fillWhenShown();
        m->qmenu()->setObjectName(name);
        if (row.kind == Item::Top) menuBar()->addMenu(m->qmenu());
        c.menus[name] = m;
        break;
      }
      case Item::Sub: {
        ui::Menu* parent = c.menu(QString::fromLatin1(row.parent));
        ui::Menu* m = parent->addSubMenu(fallback);
        m->qmenu()->setObjectName(name);
        c.menus[name] = m;
        break;
      }
      case Item::Entry: {
        ui::Menu* parent = c.menu(QString::fromLatin1(row.parent));
        ui::MenuEntry* e = parent->addEntry(fallback);
        e->setObjectName(name);
        e->action()->setObjectName(name);
        e->onClick = [this, name] { MenuCommand(name, -1); };
        c.entries[name] = e;
        break;
      }
      case Item::Array: {
        ui::Menu* parent = c.menu(QString::fromLatin1(row.parent));
        const QStringList captions = fallback.split('|');
        auto* a = new ui::MenuArray(parent, captions.value(0));
        a->setObjectName(name);
        for (int i = 0; i < row.members; ++i) {
          ui::MenuEntry* e = a->Load(i, captions.value(i, QStringLiteral("-")));
          const QString member = name + QLatin1Char('(') + QString::number(i) + QLatin1Char(')');
          e->setObjectName(member);
          e->action()->setObjectName(member);
          e->action()->setSeparator(e->Caption() == QLatin1String("-"));
        }
        a->onClick = [this, name](int index) { MenuCommand(name, index); };
        c.arrays[name] = a;
        break;
      }
    }
  }
  // The folder's access rights sit beside "Change icon".
  ui::MenuArray* folderActs = c.array("mnuRootAct");
  c.menu("mnuFolder")->insertAction(folderActs->item(3)->action(), folderActs->item(7)->action());
  // Hidden from the start.
  c.menu("mnuFolderAdd")->setVisible(false);
  c.entry("mnuFolderAddLine")->setVisible(false);
  c.menu("mnuQueryOp")->setVisible(false);
  c.entry("mnuSpecial")->setVisible(false);
  // The designer's entry waits for a database and a user with design rights; the
  // menu's last separator stays hidden.
  c.array("mnuDesigner")->item(0)->setVisible(false);
  c.array("mnuDesigner")->item(8)->setVisible(false);
  c.array("mnuFile2")->item(6)->setVisible(false);  // "Save as" does nothing
  c.entry("mnuImWKQ")->setVisible(false);
  // The help's key works before the Help menu was ever opened: its entry sits on the window too.
  QAction* help = c.array("mnuHelp2")->item(0)->action();
  help->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(help);
  for (int i = 0; i < 4; ++i) c.array("mnuRecent")->item(i)->setVisible(false);
  c.entry("mnuLine2")->setVisible(false);
  // The program's start makes the window before it reads the language and puts the texts on
  // once they are read; a window made when texts are already there takes them now. Without
  // texts every caption is its fallback already.
  if (Texts().Count() > 0) ApplyMainWindowTexts();
}

void MainForm::ApplyMainWindowTexts() {
  ApplyInputDialogTexts();
  using namespace main_form_menus_detail;
  MainFormControls& c = *c_;
  for (const MenuRow& row : kMenus) {
    if (row.textId == 0) continue;
    const QString name = QString::fromLatin1(row.name);
    if (row.kind == Item::Entry) {
      if (ui::MenuEntry* e = c.entry(name)) e->setCaption(TextOr(row.textId, row.textSub, row.suffix, e->Caption()));
    } else if (row.kind != Item::Array) {
      if (ui::Menu* m = c.menu(name)) {
        QString text = TextOr(row.textId, row.textSub, row.suffix, m->Caption());
        m->setCaption(text);
      }
    }
  }
  for (const MemberText& t : kMemberTexts) {
    ui::MenuArray* a = c.array(QString::fromLatin1(t.name));
    if (a == nullptr || a->item(t.index) == nullptr) continue;
    ui::MenuEntry* e = a->item(t.index);
    e->setCaption(TextOr(t.id, t.sub, t.suffix, e->Caption()));
  }
  c.menu("mnuLang")->setCaption(QStringLiteral("Language"));
  SetShareEntryText(c.array("mnuFile2")->item(5));
}

// ---- View flags

void MainForm::SetViewMenu() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  ui::MenuArray* v = c.array("mnuView2");
  v->item(0)->setChecked(e.FoldersShown);
  v->item(1)->setChecked(e.RecordsShown);
  v->item(2)->setChecked(e.QueryResultsShown);
  v->item(3)->setChecked(Settings().StatusBarShown);
  v->item(4)->setChecked(e.ToolbarShown);
  // Swap views is a command, not a state: it carries no mark, only greys with the record list.
  v->item(6)->setEnabled(e.RecordsShown);
}

void MainForm::mnuView2_Click(int index) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen && index != 3) return;
  switch (index) {
    case 0: e.FoldersShown = !e.FoldersShown; break;
    case 1: e.RecordsShown = !e.RecordsShown; break;
    case 2: frSetReport(!e.QueryResultsShown, true); break;
    case 3: Settings().StatusBarShown = !Settings().StatusBarShown; break;
    case 4: e.ToolbarShown = !e.ToolbarShown; break;
    case 6:
      if (!e.RecordsShown) return;
      Settings().FormListLayout = Settings().FormListLayout == 1 ? 0 : 1;
      break;
    case 7:
      // The folder-tree view of the database: the options dialog changes the head and
      // the left column itself; the layout follows the stored choice afterwards.
      if (!e.neCurrentUserIsFullRights(true)) return;
      if (!WindowHosts().showOptions) {
        ShowMessageBox(QStringLiteral("This window is not available yet."), kMbInformation);
        return;
      }
      WindowHosts().showOptions(14);
      Form_OnSize(false);
      return;
    default: return;
  }
  SetViewMenu();
  Form_OnSize(false);
  // A list coming back is filled afresh by showing the folder again; a list going away
  // only leaves the screen (the folder's opening script does not run for it).
  if (index == 1 && e.RecordsShown && e.RootNow.id > 0) frRefreshRoot();
}

void MainForm::UpdateMenusForDatabase() {
  MainFormControls& c = *c_;
  const bool open = !Eng().NoDatabaseOpen;
  for (const char* name : {"mnuAdd", "mnuFolder", "mnuREp"}) c.menu(name)->setEnabled(open);
  // The Record menu acts on a record of the folder shown, and the designer only on a
  // database held alone: the main menus' own rules decide both.
  if (open) {
    EnableMainMenus(true);
    // A folder listing no records (a page, a folder closed to the user) has none to act on.
    if (NoRecordList) c.menu("mnuRecord")->setEnabled(false);
  } else {
    for (const char* name : {"mnuRecord", "mnuMod"}) c.menu(name)->setEnabled(false);
  }
  c.entry("mnuPrint")->setEnabled(open);
  c.array("mnuFile2")->item(3)->setEnabled(open);
  c.array("mnuFile2")->item(5)->setEnabled(open && Eng().NetMode != 2);  // a connected copy cannot share
  main_form_menus_detail::SetShareEntryText(c.array("mnuFile2")->item(5));
  // Users, the database's properties and import and export change the database as a whole,
  // which only a copy that holds it alone may do; the log stays readable.
  const bool alone = open && Eng().NetMode == 0;
  c.array("mnuDBOpt")->item(0)->setEnabled(alone);
  c.array("mnuDBOpt")->item(1)->setEnabled(alone);
  c.array("mnuDBOpt")->item(2)->setEnabled(open);
  c.menu("mnuImEx")->setEnabled(alone);
  SetViewMenu();
  // One Add entry per listed form.
  ui::MenuArray* add = c.array("mnuAddRec2");
  for (int i = add->UBound(); i >= 1; --i) add->Unload(i);
  add->item(0)->setVisible(false);
  if (!open) return;
  const Engine& e = Eng();
  int n = 0;
  for (int f = 1; f <= e.HeadData.formCount && f < static_cast<int>(e.FormTable.size()); ++f) {
    const UserForm& form = e.FormTable[f];
    if (form.hiddenFromLists != 0) continue;  // kept out of form lists, the Add menu included
    ui::MenuEntry* entry = add->Load(n, platform::codepage::Current().ToQString(form.name));
    entry->setObjectName(QStringLiteral("mnuAddRec2(%1)").arg(n));
    entry->action()->setObjectName(entry->objectName());
    entry->setCaption(platform::codepage::Current().ToQString(form.name));
    entry->Tag = QString::number(form.id);
    entry->setVisible(true);
    ++n;
  }
}

// ---- Recent databases

void MainForm::BuildRecentMenu() {
  MainFormControls& c = *c_;
  ui::MenuArray* recent = c.array("mnuRecent");
  const auto& recentSlots = Settings().RecentDatabases;
  for (int i = 0; i < 4; ++i) {
    ui::MenuEntry* entry = recent->item(i);
    const QString path = recentSlots[static_cast<size_t>(i)];
    // Only "-" marks a free slot; an empty text read from the settings file still shows
    // as its number, and choosing it asks for the file.
    const bool used = path != QLatin1String("-");
    entry->setVisible(used);
    entry->Tag = used ? path : QString();
    if (used) entry->setCaption(QStringLiteral("&%1 %2").arg(i + 1).arg(ShortenPath(path, 50)));
  }
  c.entry("mnuLine1")->setVisible(true);
  c.entry("mnuLine2")->setVisible(recent->item(0)->Visible());
  c.entry("mnuClearRecent")->setEnabled(true);
}

void MainForm::AddRecentDatabase(const std::string& path) {
  if (path.empty()) return;
  auto& recentSlots = Settings().RecentDatabases;
  // Paths keep their case: two files differing only in case are two files here.
  const QString p = QString::fromStdString(path);
  size_t found = recentSlots.size() - 1;
  for (size_t i = 0; i < recentSlots.size(); ++i) {
    if (recentSlots[i] == p) {
      found = i;
      break;
    }
  }
  for (size_t i = found; i > 0; --i) recentSlots[i] = recentSlots[i - 1];
  recentSlots[0] = p;
  BuildRecentMenu();
  // Written at once: a run that ends without closing still offers the database next time.
  SaveINI();
}

}  // namespace qen
