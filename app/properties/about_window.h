// The about window, also shown as the splash while the program starts: the logo as the
// window's background, the product texts, and in the about use OK and the engine
// information.
#pragma once

#include <QPixmap>

#include <cstdint>

#include "app/commands/dialog_protocol.h"

namespace qen {

namespace ui {
class CommandButton;
class Label;
}  // namespace ui

class IntroForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit IntroForm(QWidget* parent = nullptr);
  ~IntroForm() override;

  // The one window of the run (created on first use, kept between showings).
  static IntroForm& Instance();

  QWidget* AboutFrame = nullptr;
  ui::Label* Label2 = nullptr;
  ui::Label* Label3 = nullptr;
  ui::Label* Label4 = nullptr;
  ui::Label* Label7 = nullptr;
  ui::Label* LoadingLab = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* EngineInfoButt = nullptr;
  // The maker's mark: a click opens the maker's web page.
  ui::Label* Image1 = nullptr;

  bool Splash() const { return splash_; }
  int32_t Activations() const { return activations_; }
  void OkClick() override;
  void EngineInfoClick();
  void LogoClick();
  // Counts an activation: from the second on the window is centred over the main window.
  void Activated();
  // A long step of opening a database tells its progress on the loading line, shown or not.
  void ShowLoadingText(const QString& text);

 protected:
  void Init() override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QPixmap logo_;
  bool splash_ = false;
  int32_t activations_ = 0;
};

// Mode 5 the splash (modeless), any other the about window (modal unless asked modeless).
void ShowIntroForm(int16_t mode, bool modeless);
// The splash while the program starts: shown true, hidden false.
void ShowSplash(bool shown);

}  // namespace qen
