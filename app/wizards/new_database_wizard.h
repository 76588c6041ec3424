// This edition's new-database wizard for a lodging business: four steps ask for the
// house's name, address, phone and logo, its price, tax rate and currency format, the rooms
// of eight room types and the file of the new database. Finish copies the lodging
// template that comes with the installation to that file, opens the copy and hands the
// answers as variables to the template's own user function "newdb", which sets the house
// up. The wizard itself writes nothing into the database.
//
// The window lives for the whole program run and is only hidden between runs, so a
// second run shows the texts of the first; Init proposes a fresh file name each time.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/dialog_protocol.h"

class QGroupBox;
class QPlainTextEdit;

namespace qen {

namespace ui {
class ComboBox;
class CommandButton;
class Label;
class TextBox;
}  // namespace ui

// The key under which a new database keeps the logo chosen in the wizard in its picture
// library.
inline constexpr const char* kLogoPictureKey = "hotel_logo";

class NewDatabaseWizard : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit NewDatabaseWizard(QWidget* parent = nullptr);
  ~NewDatabaseWizard() override;

  // The window of the program run (made on first use).
  static NewDatabaseWizard& Instance();
  static void DropInstance();

  int16_t CurrentStep = 0;
  int16_t StepCount = 4;

  // The fifteen variables handed to "newdb", in their order (name, value).
  std::vector<std::pair<std::string, std::string>> Answers() const;
  // The total per person and night as shown: (tax + 100) × price / 100 in the currency format.
  void RecalcTotal();
  void SetWizardStep(int16_t step);
  // Chooses the logo through the open dialog (a file that is no picture beeps and changes
  // nothing) and the file of the new database through the save dialog.
  void ChooseLogo();
  void ChooseFile();
  // Takes a logo file: false (and a beep) when it cannot be read as a picture.
  bool TakeLogo(const QString& path);
  // The copy, the open and "newdb"; false with the reason shown when a step failed.
  bool RunFinish();

  void OkClick() override;  // Finish

  // The currency formats offered, as stored texts (the euro sign as the Windows-1252 byte).
  static std::vector<std::string> CurrencyFormats();
  // The first free "MyQen", "MyQen1", ... name with the extension in the folder (ending "/").
  static QString FreeDatabaseName(const QString& folder);
  // The user's documents folder ending in "/" (the home folder when there is none).
  static QString DocumentsFolder();

  std::array<QGroupBox*, 4> NewDBFrame{};
  std::array<ui::Label*, 4> StepLab{};
  std::array<ui::TextBox*, 4> NewText{};  // 0 name, 2 phone, 3 price
  QPlainTextEdit* AddressText = nullptr;   // the address, several lines
  std::array<ui::ComboBox*, 10> NewCombo{};
  ui::Label* TotalLab = nullptr;   // the computed total (NewDBLab 23)
  ui::Label* LogoPic = nullptr;     // the chosen logo; its Tag holds the path
  std::array<ui::CommandButton*, 2> NewButt2{};
  ui::TextBox* FileText = nullptr;
  ui::CommandButton* BackButt = nullptr;
  ui::CommandButton* NextButt = nullptr;
  ui::CommandButton* FinButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;

 protected:
  void Init() override;

 private:
  QWidget* wizPic_ = nullptr;
  // The path the save dialog confirmed during this run (an existing file there may be
  // replaced without asking again).
  QString confirmedPath_;
  bool finishing_ = false;
};

}  // namespace qen
