/*
 * Runs a caller's handler on Enter or a double click through an event filter hung on the watched
 * object, and builds wrapping labels placed in twips.
 */
#include "app/wizards/wizard_widgets.h"

#include <QEvent>
#include <QKeyEvent>

#include "app/commands/dialog_protocol.h"
#include "platform/ui/form_controls.h"

namespace qen::wizard_widgets {

namespace wizard_widgets_detail {

class EnterFilter : public QObject {
 public:
  EnterFilter(QObject* owner, std::function<void()> run) : QObject(owner), run_(std::move(run)) {}

 protected:
  // The first press and release of a double click pass through, so an option button has already
  // taken the click when the handler runs.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      run_();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Qt reports the main key as Key_Return and the keypad's as Key_Enter.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        run_();
        return true;
      }
    }
    return false;
  }

 private:
  std::function<void()> run_;
};

}  // namespace wizard_widgets_detail

void OnEnterOrDoubleClick(QObject* watched, QObject* owner, std::function<void()> run) {
  watched->installEventFilter(new wizard_widgets_detail::EnterFilter(owner, std::move(run)));
}

ui::Label* AddLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
  auto* label = new ui::Label(caption, parent);
  label->setWordWrap(true);
  SetTwipsGeometry(label, left, top, width, height);
  return label;
}

}  // namespace qen::wizard_widgets
