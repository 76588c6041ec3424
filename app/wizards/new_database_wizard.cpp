/*
 * Builds and runs a four-step dialog that collects a hotel's basic data and turns it into a new,
 * opened database. The constructor creates the controls, Init readies a run, and SetWizardStep
 * alone decides which page and buttons are usable. Finishing goes through OkClick to RunFinish,
 * which copies an empty template to the chosen path, opens it, and only then hands the answers as
 * variables to the set-up function found in that new database. The cancel mark stays "1" until all
 * of this has succeeded. The chosen logo travels as a path in the tag of its label.
 */
#include "app/wizards/new_database_wizard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <filesystem>
#include <memory>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/picture_library.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"
#include "app/wizards/wizard_paint.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

namespace new_database_wizard_detail {

// Sole owner of the shared wizard. It is empty until Instance is first called and again after
// DropInstance.
std::unique_ptr<NewDatabaseWizard> instance;

using wizard_widgets::B;
using wizard_widgets::Q;
using wizard_widgets::AddLabel;

// The same file on disk (both existing), or the same absolute path text.
bool SameFile(const QString& a, const QString& b) {
  // Canonical paths have symbolic links resolved, so a link and the file it points to count as the
  // same. When either file is missing only the absolute texts are compared, and two spellings
  // through different links then count as different.
  const QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// Entry i captions the combo NewCombo[i + 2], whose value becomes variable qen_room(i + 2):
// "Single:" belongs to qen_room2 and the last entry to qen_room9. Changing the order here changes
// what the stored numbers mean.
constexpr const char* kRoomCaptions[] = {"Single:",     "Double:",          "Twin (2S):",    "Triple (3S):",
                                         "Twin (2D):", "Triple (1D+1S):", "Family (2D):", "Family (1D+2S):"};

}  // namespace new_database_wizard_detail

// Created on first use without a parent widget and reused afterwards, so whatever was typed in one
// run is still in the boxes at the next.
NewDatabaseWizard& NewDatabaseWizard::Instance() {
  using new_database_wizard_detail::instance;
  if (!instance) instance = std::make_unique<NewDatabaseWizard>();
  return *instance;
}

// A widget must not outlive the application object, while the static holder is destroyed only
// after main has returned. The wizard therefore has to be dropped before the application object
// goes. References got from Instance are invalid afterwards.
void NewDatabaseWizard::DropInstance() { new_database_wizard_detail::instance.reset(); }

// Suggestions for an editable combo, so other formats can be typed as well. The texts are code
// page bytes and have to pass through Q before they go into a Qt control.
std::vector<std::string> NewDatabaseWizard::CurrencyFormats() {
  // The euro sign is the Windows-1252 byte 0x80, the code page of every stored text.
  const std::string euro = "\x80";
  return {"#",           "#0,0",        "#0,00",      "$#0,00",           "$### ###0,00",
          "#0,00" + euro, euro + "#0,00", "###'###0,00" + euro, "#0,00 EUR", "### ###0,00 EUR"};
}

// Falls back to the home folder when the system names no documents folder or the named one does
// not exist. The result ends in a slash, which FreeDatabaseName relies on because it joins folder
// and name without a separator.
QString NewDatabaseWizard::DocumentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// Tries MyQen.qen first, then appends a number that is raised by one for as long as the file
// exists: with MyQen1.qen taken, n goes from "1" to "2". The name is only free at this moment, so
// RunFinish checks the target again.
QString NewDatabaseWizard::FreeDatabaseName(const QString& folder) {
  QString n;
  while (QFileInfo::exists(folder + QStringLiteral("MyQen") + n + QStringLiteral(".qen"))) {
    n = QString::number(static_cast<int64_t>(ccTextToNumber(n)) + 1);
  }
  return folder + QStringLiteral("MyQen") + n + QStringLiteral(".qen");
}

// Positions are in twips, 1/1440 inch, so at 96 dpi the window of 8115 by 4740 is 541 by 316
// pixels. The controls belong to their Qt parents and are not deleted by hand. SetWizardStep comes
// last because it touches every frame, step label and navigation button.
NewDatabaseWizard::NewDatabaseWizard(QWidget* parent) : ProtocolDialog(parent) {
  using namespace new_database_wizard_detail;
  setObjectName(QStringLiteral("A_Quenlo_F"));
  setWindowTitle(QStringLiteral("New Database Wizard"));
  setWindowIcon(EditionIcon());
  setFixedSize(ui::twipsToPixelsX(8115), ui::twipsToPixelsY(4740));

  auto* pic = new WizardPicture(this, QStringLiteral("wiz2.gif"), QStringLiteral("New database"));
  wizPic_ = pic;
  SetTwipsGeometry(pic, 60, 120, 2535, 4455);
  static const char* const kSteps[] = {"Step 1 - Basic", "Step 2 - Financial", "Step 3 - Rooms", "Step 4 - Finish"};
  for (int i = 0; i < 4; ++i) {
    // The labels are children of the picture, so they are drawn over it and their positions count
    // from its corner.
    StepLab[static_cast<size_t>(i)] = AddLabel(pic, QString::fromLatin1(kSteps[i]), 180, 2520 + 420 * i, 2200, 300);
    StepLab[static_cast<size_t>(i)]->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  }

  for (int i = 0; i < 4; ++i) {
    auto* frame = new QGroupBox(this);
    // All four pages share one rectangle; SetWizardStep keeps a single one visible.
    SetTwipsGeometry(frame, 2640, 120, 5295, 3855);
    NewDBFrame[static_cast<size_t>(i)] = frame;
  }
  // Step 1: the house.
  QGroupBox* f = NewDBFrame[0];
  AddLabel(f, QStringLiteral("Hotel Name:"), 360, 420, 1500, 285);
  NewText[0] = new ui::TextBox(f);
  SetTwipsGeometry(NewText[0], 1920, 390, 3135, 315);
  NewText[0]->setText(QStringLiteral("My Hotel"));
  AddLabel(f, QStringLiteral("Address:"), 360, 900, 1500, 285);
  // The address needs several lines, so it has its own control, and slot 1 of NewText is never
  // assigned in this file. Code that walks through NewText must allow for that gap.
  AddressText = new QPlainTextEdit(f);
  // Tab moves on to the phone number, as in every other box of the page; Enter starts a
  // new line of the address.
  AddressText->setTabChangesFocus(true);
  SetTwipsGeometry(AddressText, 1920, 870, 3135, 780);
  AddLabel(f, QStringLiteral("Phone Number:"), 360, 1830, 1500, 285);
  NewText[2] = new ui::TextBox(f);
  SetTwipsGeometry(NewText[2], 1920, 1800, 3135, 315);
  NewText[2]->setText(QStringLiteral("+1 123 456 789"));
  AddLabel(f, QStringLiteral("Company Logo:"), 360, 2310, 1500, 285);
  LogoPic = new ui::Label(QString(), f);
  LogoPic->setAlignment(Qt::AlignCenter);
  LogoPic->setStyleSheet(QStringLiteral("background: white; border: 1px solid #a0a0a0;"));
  LogoPic->setScaledContents(true);
  SetTwipsGeometry(LogoPic, 1920, 2280, 1800, 1320);
  // The tag holds the path of the logo; an empty tag means that none was chosen.
  SetTag(LogoPic, QString());
  NewButt2[0] = new ui::CommandButton(QStringLiteral("Choose..."), f);
  SetTwipsGeometry(NewButt2[0], 3840, 2280, 1215, 375);
  NewButt2[0]->onClick = [this] { ChooseLogo(); };

  // Step 2: prices.
  f = NewDBFrame[1];
  AddLabel(f, QStringLiteral("Currency Format:"), 360, 420, 2000, 285);
  NewCombo[1] = new ui::ComboBox(f);
  NewCombo[1]->setEditable(true);
  SetTwipsGeometry(NewCombo[1], 2400, 390, 2655, 315);
  for (const std::string& format : CurrencyFormats()) NewCombo[1]->AddItem(Q(format));
  NewCombo[1]->setEditText(QStringLiteral("#0,00"));
  AddLabel(f, QStringLiteral("Default Person/Night          (without taxes):"), 360, 900, 2000, 480);
  NewText[3] = new ui::TextBox(f);
  SetTwipsGeometry(NewText[3], 2400, 900, 2655, 315);
  NewText[3]->setText(QStringLiteral("25"));
  AddLabel(f, QStringLiteral("Default Tax Rate:"), 360, 1560, 2000, 285);
  NewCombo[0] = new ui::ComboBox(f);
  NewCombo[0]->setEditable(true);
  SetTwipsGeometry(NewCombo[0], 2400, 1530, 2655, 315);
  for (int rate = 5; rate <= 21; ++rate) NewCombo[0]->AddItem(QString::number(rate) + QLatin1Char('%'));
  NewCombo[0]->setEditText(QStringLiteral("10%"));
  AddLabel(f, QStringLiteral("Total Person/Night:"), 360, 2040, 2000, 285);
  // The amount is sample text that stands only until the first RecalcTotal.
  TotalLab = AddLabel(f, QStringLiteral("1234.56 EUR"), 2400, 2040, 2655, 285);
  QFont bold = TotalLab->font();
  bold.setBold(true);
  TotalLab->setFont(bold);
  AddLabel(f,
           QStringLiteral("Tip: If there are different tax rates, used in your country, you will be able to set all of "
                          "them in Taxes section."),
           360, 2640, 4695, 720);

  // Step 3: rooms.
  f = NewDBFrame[2];
  AddLabel(f, QStringLiteral("Enter the number of rooms of each type:"), 360, 360, 4695, 285);
  // Combos 2..9 in the order of the variables qen_room2..9; the left column holds 2, 3,
  // 4 and 6, the right one 5, 7, 8 and 9.
  static const int kColumn[8] = {0, 0, 0, 1, 0, 1, 1, 1};
  // With kColumn this places combo i + 2. For i = 4, variable qen_room6, the column is 0 and the
  // row 3, so its top is 840 + 480 * 3 = 2280.
  static const int kRow[8] = {0, 1, 2, 0, 3, 1, 2, 3};
  for (int i = 0; i < 8; ++i) {
    const int left = kColumn[i] == 0 ? 360 : 2640;
    const int top = 840 + 480 * kRow[i];
    ui::Label* caption = AddLabel(f, QString::fromLatin1(kRoomCaptions[i]), left, top + 30, 1680, 285);
    caption->setWordWrap(false);
    auto* combo = new ui::ComboBox(f);
    combo->setEditable(true);
    for (int n = 0; n <= 15; ++n) combo->AddItem(QString::number(n));
    combo->setEditText(QStringLiteral("0"));
    SetTwipsGeometry(combo, kColumn[i] == 0 ? 1560 : 4260, top, 780, 315);
    NewCombo[static_cast<size_t>(i + 2)] = combo;
  }
  AddLabel(f,
           QStringLiteral("Tip: Do not worry, if your hotel has some rooms of other types. Room types and "
                          "characteristics can be manually added at Rooms section."),
           360, 2880, 4695, 720);

  // Step 4: the file.
  f = NewDBFrame[3];
  auto* congrats = AddLabel(f, QStringLiteral("Congratulations!"), 360, 420, 4695, 360);
  QFont big = congrats->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.3);
  congrats->setFont(big);
  AddLabel(f, QStringLiteral("You have successfully set up the main hotel parameters. "), 360, 900, 4695, 480);
  AddLabel(f,
           QStringLiteral("To start working, indicate a file to keep all information on your and click \"Finish\"."),
           360, 1440, 4695, 540);
  AddLabel(f, QStringLiteral("The file location:"), 360, 2160, 4695, 285);
  FileText = new ui::TextBox(f);
  SetTwipsGeometry(FileText, 360, 2460, 3960, 315);
  NewButt2[1] = new ui::CommandButton(QStringLiteral("..."), f);
  SetTwipsGeometry(NewButt2[1], 4380, 2430, 675, 375);
  NewButt2[1]->onClick = [this] { ChooseFile(); };

  BackButt = new ui::CommandButton(QStringLiteral("<- Back "), this);
  NextButt = new ui::CommandButton(QStringLiteral("Next ->"), this);
  FinButt = new ui::CommandButton(QStringLiteral("Finish"), this);
  CancelButt = new ui::CommandButton(QStringLiteral("Cancel"), this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  SetTwipsGeometry(CancelButt, 2640, 4200, 1215, 375);
  SetTwipsGeometry(BackButt, 4320, 4200, 1095, 375);
  SetTwipsGeometry(NextButt, 5460, 4200, 1095, 375);
  SetTwipsGeometry(FinButt, 6720, 4200, 1215, 375);
  // In a dialog, Enter presses the default button. With both properties off, Enter in a one-line
  // box cannot change the step, finish or cancel by accident.
  for (ui::CommandButton* b : {BackButt, NextButt, FinButt, CancelButt, NewButt2[0], NewButt2[1]}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // The step may run out of range here, as SetWizardStep clamps it.
  BackButt->onClick = [this] { SetWizardStep(static_cast<int16_t>(CurrentStep - 1)); };
  NextButt->onClick = [this] { SetWizardStep(static_cast<int16_t>(CurrentStep + 1)); };
  FinButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };

  // Only the price and the picks of the combos move the total; the other boxes do not.
  NewText[3]->onChange = [this] { RecalcTotal(); };
  // Each entry is dereferenced, so this loop has to stay after steps 2 and 3, which fill entries 0
  // to 1 and 2 to 9. The text signal makes typed values count as well as picked ones.
  for (ui::ComboBox* combo : NewCombo) {
    combo->onClick = [this] { RecalcTotal(); };
    connect(combo, &QComboBox::editTextChanged, this, [this] { RecalcTotal(); });
  }
  SetCancelMark(QStringLiteral("1"));
  SetWizardStep(0);
}

NewDatabaseWizard::~NewDatabaseWizard() = default;

// Has to run before each showing of the shared wizard: it sets the cancel mark again, forgets an
// earlier overwrite confirmation and proposes a file name that is free now. The hotel data,
// prices, rooms and logo are left as they were.
void NewDatabaseWizard::Init() {
  SetCancelMark(QStringLiteral("1"));
  confirmedPath_.clear();
  StepCount = 4;
  SetWizardStep(0);
  FileText->setText(FreeDatabaseName(DocumentsFolder()));
  RecalcTotal();
}

void NewDatabaseWizard::SetWizardStep(int16_t step) {
  // Keeps the index within the frames: Back on the first page gives -1, which becomes 0. StepCount
  // must be at least 1 and no more than the number of frames and step labels.
  step = std::clamp<int16_t>(step, 0, static_cast<int16_t>(StepCount - 1));
  CurrentStep = step;
  BackButt->setEnabled(step >= 1);
  NextButt->setEnabled(step < StepCount - 1);
  FinButt->setEnabled(step == StepCount - 1);
  for (int i = 0; i < StepCount; ++i) {
    NewDBFrame[static_cast<size_t>(i)]->setVisible(i == step);
    QFont font = StepLab[static_cast<size_t>(i)]->font();
    font.setBold(i == step);
    StepLab[static_cast<size_t>(i)]->setFont(font);
    NewDBFrame[static_cast<size_t>(i)]->setTitle(QStringLiteral("Step %1 of %2").arg(step + 1).arg(StepCount));
  }
}

// The tax is taken in percentage points and added to the net price: price 25 and tax 10 give (10 +
// 100) * 25 / 100 = 27.5. The currency text, prefixed with "math ", serves as the format. The null
// test allows for a change signal that comes before the controls exist.
void NewDatabaseWizard::RecalcTotal() {
  using namespace new_database_wizard_detail;
  if (TotalLab == nullptr || NewCombo[0] == nullptr || NewCombo[1] == nullptr || NewText[3] == nullptr) return;
  const double price = ccTextToNumber(B(NewText[3]->text()));
  const double tax = ccTextToNumber(B(NewCombo[0]->currentText()));
  const double total = (tax + 100) * price / 100;
  TotalLab->setText(Q(ApplyTextFormat(NumberTextPoint(total), "math " + B(NewCombo[1]->currentText()))));
}

// The picture is decoded before anything is changed, so an unreadable file leaves the earlier logo
// and its path in place. Label and tag are set together, because Answers and RunFinish read the
// path from the tag, not the picture shown.
bool NewDatabaseWizard::TakeLogo(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    QApplication::beep();
    return false;
  }
  LogoPic->setPixmap(QPixmap::fromImage(image));
  SetTag(LogoPic, path);
  return true;
}

void NewDatabaseWizard::ChooseLogo() {
  // Language text 605 is the words of a title ("Choose a picture"), as the picture field's
  // own choice shows it; as a filter it would offer no picture type at all.
  const QString path = ShowOpenFileDialog(PictureFileFilter(), txtGet(605), false, QString());
  // Both an empty result and the word "cancel" mean that nothing was chosen, and the current logo
  // stays.
  if (path.isEmpty() || path == QLatin1String("cancel")) return;
  TakeLogo(path);
}

void NewDatabaseWizard::ChooseFile() {
  const QString path = ShowSaveFileDialog(QString::fromStdString(DatabaseFileFilter()),
                                          txtGet(1066, 1), FileText->text(), false);
  if (path.isEmpty() || path == QLatin1String("cancel")) return;
  FileText->setText(path);
  // The dialog asked before an existing file was chosen: that answer stands for this run.
  confirmedPath_ = path;
}

// Names and values for the set-up function, read from the controls at the time of the call.
// Numbers are passed as the text typed, without a range check. Combos 0 and 1 are tax and
// currency, which is why the rooms start at 2.
std::vector<std::pair<std::string, std::string>> NewDatabaseWizard::Answers() const {
  using namespace new_database_wizard_detail;
  std::vector<std::pair<std::string, std::string>> vars = {
      {"qen_name", B(NewText[0]->text())},
      {"qen_address", B(AddressText->toPlainText())},
      {"qen_phone", B(NewText[2]->text())},
      {"qen_price", B(NewText[3]->text())},
      {"qen_pic", B(TagOf(LogoPic))},
      {"qen_currency", B(NewCombo[1]->currentText())},
      {"qen_tax", B(NewCombo[0]->currentText())}};
  for (int i = 2; i <= 9; ++i)
    vars.emplace_back("qen_room" + std::to_string(i), B(NewCombo[static_cast<size_t>(i)]->currentText()));
  return vars;
}

// Returns true only when the new database is open. The checks come first, so a refusal up to the
// template test leaves the disk untouched, and each failure shows its own message and leaves the
// wizard open for another try.
bool NewDatabaseWizard::RunFinish() {
  using namespace new_database_wizard_detail;
  Engine& e = Eng();
  const QString target = QDir::cleanPath(FileText->text().trimmed());
  if (target.isEmpty()) {
    ShowMessageBox(FillPlaceholder(txtGet(1066), target), kMbCritical);
    return false;
  }
  // Never over the database that is open (its file or its redo log), and never over another
  // file without asking.
  if ((!e.NoDatabaseOpen && SameFile(target, QString::fromStdString(e.HeadData.filePath))) ||
      IsInUseByOpenDatabase(QFile::encodeName(target).toStdString())) {
    ShowMessageBox(FillPlaceholder(txtGet(1990, 0), target), kMbCritical);
    return false;
  }
  // The answer given in the save dialog counts only while the box still names that file. If the
  // user picks one file and then types the name of another existing one, the question is asked
  // here.
  if (QFileInfo::exists(target) && !SameFile(target, confirmedPath_)) {
    if (ShowMessageBox(FillPlaceholder(txtGet(515), target), kMbYesNo | kMbQuestion) != kIdYes) return false;
  }
  const QString source = GetProgramFolder() + QStringLiteral("Quenmain/empty.qen");
  if (!QFileInfo(source).isFile()) {
    ShowMessageBox(FillPlaceholder(txtGet(1990, 1), source), kMbCritical);
    return false;
  }
  // Copied beside the target under a passing name and renamed over it: a failed copy
  // leaves an existing file as it was.
  namespace fs = std::filesystem;
  const fs::path to(target.toStdString());
  // The same folder keeps the rename within one file system, where it can replace the target in
  // one step. MyQen.qen is first written as .qen-new-MyQen.qen.
  const fs::path temp = to.parent_path() / (".qen-new-" + to.filename().string());
  std::error_code ec;
  // Overwriting is allowed for the passing name only, so a leftover from an interrupted run does
  // not block the copy.
  fs::copy_file(fs::path(source.toStdString()), temp, fs::copy_options::overwrite_existing, ec);
  // The copy can take over the template's permissions. If the template is read-only, mode 0444,
  // adding the owner's rights gives 0644 and the database can be written.
  if (!ec) fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  if (!ec) fs::rename(temp, to, ec);
  if (ec) {
    fs::remove(temp, ec);
    ShowMessageBox(FillPlaceholder(txtGet(1990, 2), target), kMbCritical);
    return false;
  }
  // A path is the file system's UTF-8, not text of the database's code page.
  const std::string path = target.toStdString();
  QWidget* mainWindow = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
  // The main window opens the file itself when there is one; otherwise the engine loads it
  // directly.
  if (auto* main = qobject_cast<MainForm*>(mainWindow)) {
    main->OpenDatabase(path);
  } else {
    e.neLoadDB(path, false);
  }
  // Success is judged by what the engine now has open, not by a return value, and this covers both
  // ways of opening. What follows writes into the open database, so it must not run if another one
  // is still loaded.
  if (e.NoDatabaseOpen || !SameFile(target, QString::fromStdString(e.HeadData.filePath))) {
    ShowMessageBox(FillPlaceholder(txtGet(1066), target), kMbCritical);
    return false;
  }
  // The logo itself goes into the database's picture library, as its other pictures do: a
  // logo file moved or deleted later is not lost. The set-up still hears its path.
  const QString logo = TagOf(LogoPic);
  // The head is saved only if the picture was added. A failure here gives a warning and the set-up
  // goes on, since the database itself is usable without the logo.
  if (!logo.isEmpty() && !(AddLibraryPicture(logo.toStdString(), kLogoPictureKey, "Logo") && e.neSaveHead()))
    ShowMessageBox(QStringLiteral("The logo %1 could not be stored in the new database.").arg(logo), kMbWarning);
  VarStore vars;
  ClearVarStore(vars);
  for (const auto& [name, value] : Answers()) SetVarValue(vars, name, value, false);
  // Bounded by the count as well as the table's real size. The name is compared without case and
  // outer blanks, so " NewDB" matches, and only the first match runs. A database without such a
  // function still counts as finished.
  for (int i = 0; i < e.userFunctionCount && i < static_cast<int>(e.UserFunctionTable.size()); ++i) {
    const UserFunctionEntry& f = e.UserFunctionTable[static_cast<size_t>(i)];
    if (LowerText(TrimBlanks(f.name)) != "newdb") continue;
    bool stop = false;
    // The actions address the main window by its form area's handle. The set-up runs on the
    // record the main window shows, as a script of its form does: what it writes there is
    // shown, and no copy of the record from before the set-up is left to be saved over it.
    void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
    RunActionStringFor(f.body, e.RecordNow, window, vars, stop);
    // The new database keeps its set-up at once, not only with the next save.
    const DbRecord source = e.RecordNow;
    e.neSaveYqRec(window, source, e.RecordNow);
    break;
  }
  return true;
}

// The message boxes in RunFinish process events while they wait, so a second click could arrive in
// the middle of a run; finishing_ turns it away.
void NewDatabaseWizard::OkClick() {
  if (finishing_) return;
  finishing_ = true;
  // The window is enabled again on every way out of the finish.
  struct Enable {
    NewDatabaseWizard* w;
    ~Enable() {
      w->setEnabled(true);
      // Runs after Finish has returned as well, so Finish must not destroy the wizard.
      w->finishing_ = false;
    }
  } enable{this};
  setEnabled(false);
  if (!RunFinish()) return;
  // Cleared before the dialog ends, so that whoever waited for it finds the run marked as
  // completed. After a failed finish the mark is still "1".
  SetCancelMark(QString());
  Finish(true);
}

}  // namespace qen
