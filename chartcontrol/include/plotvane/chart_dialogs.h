// The chart options dialog (OptForm, "Chart Setup") and the number format dialog
// (NFForm, "Number Format"), with the pickers they share.
//
// OptForm edits a working copy of a chart property string; every accepted change is
// written at once and redraws a sample chart. The caller takes the copy back only when
// IsCancel() is false after the modal run. NFForm edits one number format text.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QGroupBox;

namespace qen::plotvane {

class Xq_ChartCtl;

// Shows the font dialog on a ChartFontSpec; the given text back when the user cancels.
QString PickFontSpec(const QString& settingText);
// Runs a fresh number format dialog on the text; the text back when the user cancels.
QString EditNumberFormat(const QString& format);
// The sound made when an edit is refused; tests replace it to count refusals.
std::function<void()>& BeepHook();

class NFForm : public QDialog {
 public:
  explicit NFForm(QWidget* parent = nullptr);
  void Init(const QString& format);
  QString GetFS() const { return result_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Accept();
  QString result_;
  QSlider* gLen_;
  QSlider* dLen_;
  QLineEdit* gSep_;
  QLineEdit* dSep_;
  QLineEdit* start_;
  QLineEdit* end_;
};

class ColourBox;
class PreviewPic;
class LegendCell;
class PiePalette;

// Asked before "Save to File" writes a file: true when the file may be written; when not,
// it has told the user why. A program gives one that keeps its own open files safe.
using FileWriteCheck = std::function<bool(const QString& path)>;

class OptForm : public QDialog {
 public:
  explicit OptForm(QWidget* parent = nullptr);
  ~OptForm() override;

  void SetPicParSS(const QString& props);
  QString GetPicParSS() const { return working_; }
  bool IsCancel() const { return cancelled_; }
  // "Cancel", Escape and the close box all end here: the dialog is cancelled.
  void reject() override;
  void ShowType(bool show);
  void ShowDrawAxis(bool show);
  int16_t CharsetI = 0;

  // What the page controls call.
  QString OptGetPar(const QString& key) const;
  void OptSetPar(const QString& key, const QString& value);
  void DrawPreview(bool print);

  // Chooses a page by its tab index (0 General ... 7 CS Format), as a click on the tab.
  void SelectPage(int index);
  int sampleSeries() const { return sampleSeries_; }
  int sampleCategories() const { return sampleCategories_; }
  void PreviewClicked(bool left);
  // Where "Save to File" writes relative names (the per-user data folder by default).
  static QString& SaveFolder();
  void SetFileWriteCheck(FileWriteCheck check) { fileWriteCheck_ = std::move(check); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class OptPages;
  void BuildWindow();
  void PageSwitch();
  void LoadGeneralPage();
  void LoadOtherPages();
  void LoadAxisPage();
  void ChooseType(int index, bool write);
  void ShowLegendPos();
  void DrawPieColors();
  void PickColour(ColourBox* box, const QString& key);
  void SaveToFile();
  void TestMemory();
  void TestPrint();
  void Layout();
  QString AxisKey(const char* suffix) const;
  bool ValueAxis() const;

  QString working_;
  bool cancelled_ = false;
  bool loading_ = false;
  bool showDrawAxis_ = true;
  QString axisKey_ = QStringLiteral("axisx");
  int sampleSeries_ = 1;
  int sampleCategories_ = 5;
  FileWriteCheck fileWriteCheck_;
  std::unique_ptr<struct OptControls> c_;
};

}  // namespace qen::plotvane
