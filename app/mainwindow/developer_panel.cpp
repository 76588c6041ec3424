// The developer panel: the ids of the shown record and folder, and the marks that keep
// them when the program is started with "-empty ". Typing the access code on the button
// bar shows or hides it.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

namespace developer_panel_detail {

constexpr char kAccessCode[] = "quimbe";
// Must equal the number of letters in kAccessCode, without its closing null character.
constexpr int kCodeLength = 6;
constexpr const char* kKeepKey = "debug_save_in_empty";

// The point of the drag label that was pressed, in twips; set on mouse down and read on each move.
int32_t g_dragX = 0, g_dragY = 0;

}  // namespace developer_panel_detail

void MainForm::SetDeveloperMode(bool on) {
  DeveloperMode = on;
  c_->DebugFrame->setVisible(on);
  c_->DebugFrame->raise();
}

// DeveloperCodePosition counts the letters matched so far and lasts between key presses. A wrong
// letter beeps and sets it back to 0. True is returned only for the key that completes the code
// and switches the panel.
bool MainForm::ubPic_KeyPress(QChar character) {
  using namespace developer_panel_detail;
  if (character == QChar(kAccessCode[DeveloperCodePosition])) {
    ++DeveloperCodePosition;
  } else {
    DeveloperCodePosition = 0;
    QApplication::beep();
  }
  if (DeveloperCodePosition != kCodeLength) return false;
  // Reset before the next key arrives, so the position stays a valid index into the code.
  DeveloperCodePosition = 0;
  SetDeveloperMode(!DeveloperMode);
  return true;
}

void MainForm::ShowDeveloperRecord() {
  using namespace developer_panel_detail;
  const DbRecord& r = Eng().RecordNow;
  c_->DebugLab[0]->setText(QStringLiteral("RecordNow ID=%1").arg(r.id));
  const std::string marks = GetRecordField(r, -117);
  QSignalBlocker quiet(c_->DebugCheck[0]);  // showing a record stores nothing
  // Only the number 1 ticks the box; any other stored value shows it clear.
  c_->DebugCheck[0]->setValue(ccTextToNumber(ParGet(marks, kKeepKey)) == 1 ? 1 : 0);
}

void MainForm::ShowDeveloperFolder() {
  using namespace developer_panel_detail;
  const RootRecord& f = Eng().RootNow;
  c_->DebugLab[1]->setText(QStringLiteral("RootNow ID=%1").arg(f.id));
  QSignalBlocker quiet(c_->DebugCheck[1]);
  c_->DebugCheck[1]->setValue(ccTextToNumber(ParGet(f.props, kKeepKey)) == 1 ? 1 : 0);
}

// Box 0 marks the record, whose marks live in field -117; the other box marks the folder, whose
// marks live in its props. Nothing is stored while the id is 0 or below.
void MainForm::DebugCheck_Click(int index) {
  using namespace developer_panel_detail;
  Engine& e = Eng();
  const std::string value = std::to_string(c_->DebugCheck[index]->Value() == 0 ? 0 : 1);
  if (index == 0) {
    if (e.RecordNow.id <= 0) return;
    std::string marks = GetRecordField(e.RecordNow, -117);
    ParSet(marks, kKeepKey, value);
    SetFieldValue(e.RecordNow, -117, marks);
    // Copied after the mark is set, so the source handed to the save already carries the new value
    // and stays apart from the record passed as the last argument.
    const DbRecord source = e.RecordNow;
    e.neSaveYqRec(c_->FormArea, source, e.RecordNow);
  } else {
    if (e.RootNow.id <= 0) return;
    ParSet(e.RootNow.props, kKeepKey, value);
    e.neSaveRoot(e.RootNow.id, e.RootNow);
  }
}

void MainForm::DebugDragLab_MouseDown(double x, double y) {
  developer_panel_detail::g_dragX = static_cast<int32_t>(std::nearbyint(x));
  developer_panel_detail::g_dragY = static_cast<int32_t>(std::nearbyint(y));
  c_->DebugFrame->raise();
}

// The position is relative to the label, which travels with the frame, so the pressed point stays
// the reference for the whole drag. Pressed at x = 60 and now at 90, the frame moves right by 30
// twips, converted to pixels.
void MainForm::DebugDragLab_MouseMove(int button, double x, double y) {
  if (button != 1) return;
  QWidget* frame = c_->DebugFrame;
  const int dx = ui::twipsToPixelsX(x - developer_panel_detail::g_dragX);
  const int dy = ui::twipsToPixelsY(y - developer_panel_detail::g_dragY);
  frame->move(frame->x() + dx, frame->y() + dy);
}

}  // namespace qen
