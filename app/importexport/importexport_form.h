// The import/export dialog: one table of an external file (CSV or SQLite) and the records
// of one form, columns mapped to fields, the settings kept as presets in the database.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QMenu;

namespace qen {

class ExternalDatabase;

class ImForm : public QDialog {
 public:
  explicit ImForm(QWidget* parent = nullptr);
  ~ImForm() override;

  bool ImportMode = true;
  int32_t ImportedCount = 0;
  int32_t ExportedCount = 0;

  // Fills the window for a run. With shownAfter, the boxes it gives (a file gone, a
  // preset's table or form missing) wait until the window is on screen, so that they are
  // read over the window they speak of rather than over nothing.
  void Init(const std::string& path, int32_t presetId, bool shownAfter = false);
  // Gives the boxes Init held, once the window is exposed and painted (at once when it is
  // not shown).
  void TellHeldBoxes();
  void ImEx();
  void CloseExtDB();

  // Handlers (the window's buttons and lists run these).
  void DBButt_Click();
  void TablesCombo_Click();
  void FormsCombo_Click();
  void ImList_DblClick(int column);
  void WhereButt_Click();
  void ScriptButt_Click();
  void mnupSave_Click();
  void mnupLoad_Click();
  void mnuPDel_Click();

  // Opens fullPath_ and lists its first table; keepForm keeps the chosen form.
  void OpenExternalDatabase(bool keepForm = false);
  void LoadExternalTable(bool keepForm);
  void RefreshFieldMapTexts();
  bool CheckFieldMapNotEmpty();
  void ApplyImExPreset(int32_t index, bool keepFile);

  const std::vector<int32_t>& FieldMap() const { return fieldMap_; }
  std::string WhereValue() const { return where_; }
  std::string FullPath() const { return fullPath_; }
  bool ErrorState() const;

 protected:
  void showEvent(QShowEvent* event) override;
  // The close box: refused while a run goes on; otherwise the file is let go and the window goes.
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Controls;
  void ErrorLine(const QString& text);
  void ReadyLine();
  void ShowWhereText();
  void ApplyDirectionTexts();
  std::unique_ptr<Controls> c_;
  std::unique_ptr<ExternalDatabase> db_;
  std::vector<int32_t> fieldMap_;
  std::vector<std::string> columns_;
  int16_t mapFormIndex_ = 0;
  std::string where_;
  std::string fullPath_;
  // The last file of each direction: an export never starts on the import's source. They
  // belong to the database they were chosen for (rememberedFor_): another database's
  // window starts on no file.
  std::string importPath_, exportPath_, rememberedFor_;
  // The export's CSV file was made here with the chosen form's fields as its columns; a
  // form chosen afterwards gives it that form's columns.
  bool exportHeaderMade_ = false;
  void MatchColumnsByName();
  bool WriteExportHeader();
  std::string script_;
  // A box of the window's own: held while Init fills a window not yet shown.
  void Tell(const QString& text, int style);
  bool holdBoxes_ = false;
  bool running_ = false;  // an import or export is under way
  std::vector<std::pair<QString, int>> heldBoxes_;
};

// The entry routines: open the dialog (shown, or run at once without showing it) on a file
// and a preset, and give the number of rows imported or records exported.
int32_t ImportFromExternalDb(const std::string& path, int32_t presetId, bool show);
int32_t ExportToExternalDb(const std::string& path, int32_t presetId, bool show);

// Registers the entries of the action runner and the commands for text output, external
// tables and the template editor.
void RegisterImportExportHosts();

}  // namespace qen
