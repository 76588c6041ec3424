// The program's own settings (options.ini in the per-user data folder) and the folders
// the program works in.
//
// options.ini is positional: 74 lines of comma-separated items, nothing in the file names
// a field, so the order of lines is the format. Items: strings in double quotes, whole
// numbers in decimal, booleans as #TRUE# / #FALSE#, doubles with a point, font lines as
// name, bold, italic, size. Lines end in CR LF; the file is UTF-8 (paths on this system).
// A value the format cannot hold (a double quote or a line break inside a string) is
// written as an empty slot so that later lines keep their positions; a short or damaged
// file keeps the defaults of everything it does not hold.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace qen {

struct FontSpec {
  QString name = "Arial";
  int16_t size = 8;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontSpec&) const = default;
};

struct ProgramSettings {
  QString CurrentLanguage = "eng";
  int16_t Reserved2 = 0;
  int16_t ShowTipsAtStart = 1;
  int16_t NextTipIndex = 0;
  int16_t TipDay = 0;
  std::array<QString, 32> RecentDatabases;  // "-" marks an empty slot
  bool StatusBarShown = true;
  bool DesignGridShown = true;
  int32_t DesignGridX = 60;
  int32_t DesignGridY = 60;
  bool Reserved40 = false;
  int32_t MainWindowHeight = 0;
  int32_t MainWindowWidth = 0;
  int32_t MainWindowLeft = 0;
  int32_t MainWindowTop = 0;
  int16_t MainWindowState = 0;  // 0 normal, 1 minimised, 2 maximised
  FontSpec DefaultElementFont;
  int16_t FormListLayout = 0;
  std::array<int32_t, 5> Reserved48{};
  FontSpec MainFont;
  FontSpec ButtonBarFont;
  FontSpec SheetFont;
  FontSpec BarCaptionFont;
  FontSpec FormWindowFont;
  int16_t MeasureInInches = 0;
  int16_t CurrentCharset = 0;
  double LayoutGridStep = 0.25;
  bool LayoutGridShown = true;
  FontSpec LayoutDefaultFont;
  QString LastConnectText;
  int16_t RecentServerCount = 0;
  std::array<QString, 10> RecentServers;

  ProgramSettings();
  bool operator==(const ProgramSettings&) const = default;
};

constexpr int kOptionsLineCount = 74;

// The program's settings.
ProgramSettings& Settings();

// The file format, for any path. ReadOptions fills what the file holds and keeps the rest;
// false when the file cannot be read or holds fewer lines than the format (what it held is
// taken all the same). WriteOptions writes through a temporary file and a rename, so a
// failed write leaves the old file whole; false on failure.
bool ReadOptions(const QString& path, ProgramSettings& settings);
bool WriteOptions(const QString& path, const ProgramSettings& settings);
std::string FormatOptions(const ProgramSettings& settings);
// Parses the text of a file; returns the number of lines that were read in full.
int ParseOptions(std::string_view text, ProgramSettings& settings);

// Reads options.ini into Settings(); a minimised window state becomes normal, and a zero
// height or width places the window at 80 % of the screen (given in twips), 10 % from the
// left and top edges. An unreadable file is reported; the defaults stay. The code page of
// stored texts follows the character-set setting (CurrentCharset).
void LoadINI(int screenWidthTwips, int screenHeightTwips);
void LoadINI();  // the primary screen's size, or 1024 × 768 pixels without one
// Writes Settings() to options.ini. A failure is reported with a message box and the
// program goes on; false then.
bool SaveINI();

// The program's title and build, which name the per-user data folder.
QString ProgramTitle();
QString BuildNumber();

// The folder of the installation data (Texts/, data/, Quenmain/ …), with a trailing "/";
// the folder of the program unless SetProgramFolder chose another.
QString GetProgramFolder();
void SetProgramFolder(const QString& folder);
// The product folder: program folder + "Quenmain/".
QString GetProductFolder();

// The per-user data folder with a trailing "/": AppDataLocation + "/" + title + " " +
// build + "/". Created at the first start, with options.ini copied from the product
// folder (or written from the defaults when the template is missing), the sample
// databases that exist copied, and lastrun.txt holding one empty line.
QString GetUserDataFolder();
QString GetOptionsIniPath();
// Forgets the computed data folder (tests that point the data location elsewhere).
void ResetUserDataFolder();
// The program's own per-user data folder, whichever program asks: the folder
// GetUserDataFolder gives in the program itself, named by the program's title rather than
// by the name of the process (a tool run beside the program shares its settings, such as
// the sync setting). Never made here.
QString ProgramDataFolder();

// The program's private temporary folder (mkdtemp, mode 0700), made on first use;
// RemoveTempFolder deletes it with everything in it (at exit).
QString GetTempFolder();
void RemoveTempFolder();

}  // namespace qen
