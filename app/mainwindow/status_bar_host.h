// The main window's side of the status bar: the bar picture, the background picture its
// colour comes from, and the first button bar's sheet its fading hints fade to.
#pragma once

#include "app/core/status_bar.h"

namespace qen {

class MainStatusBar : public StatusBarHost {
 public:
  // mainStatus: MainStatus; backPic: the window's background picture (BackPic);
  // buttonBarSheet: the first button bar's off-screen sheet (ubBackPic(0)).
  MainStatusBar(ui::PictureBox* mainStatus, const ui::PictureBox* backPic, const ui::PictureBox* buttonBarSheet)
      : mainStatus_(mainStatus), backPic_(backPic), buttonBarSheet_(buttonBarSheet) {}

  ui::PictureBox* StatusPicture() override { return mainStatus_; }
  void PaintStatusBackground(ui::PictureBox& bar) override;
  int32_t ButtonBarColour() override;

 private:
  ui::PictureBox* mainStatus_;
  const ui::PictureBox* backPic_;
  const ui::PictureBox* buttonBarSheet_;
};

}  // namespace qen
