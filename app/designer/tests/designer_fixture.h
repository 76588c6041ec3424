// The designer on the fixture form of the forms at run time (one element of every kind):
// the window shown, its creation questions answered from a list, and helpers that drive
// the design layer with the mouse in surface twips.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/designer/design_layers.h"
#include "app/formula/builtin_functions.h"
#include "app/designer/design_model.h"
#include "app/designer/designer_form.h"
#include "app/runforms/tests/form_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"

namespace qen::test {

// Runs a real designer window on the fixture database and lets tests act on it through mouse
// events and buttons. SetUp prepares the form, replaces the creation questions by canned answers
// and only then builds and shows the window; TearDown undoes this in reverse. Tests queue names in
// names_ and dialog answers in script_ before the action that asks for them. Form and Element look
// at the engine's live data, while Reloaded shows what reached the file.
class DesignerTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    // Room on the right and below for new elements; the frame shape moved out of the way.
    UserForm& form = Eng().FormTable[1];
    form.nextElementId = 40;
    form.width = 12000;
    form.height = 8000;
    for (FormElement& el : form.elements)
      if (el.id == kShape) el.left = 9300, el.top = 6300, el.width = 2000, el.height = 1000;
    // The clipboard belongs to the class, not to a window, so elements copied by an earlier test
    // would still be in it.
    designer::DesignerForm::Clipboard().clear();
    designer::Questions() = designer::CreationQuestions{};
    // An empty queue answers with an empty name, while a queued nullopt stands for a cancelled
    // question. The lambda holds this fixture, so TearDown must put the default questions back.
    designer::Questions().name = [this]() -> std::optional<std::string> {
      if (names_.empty()) return std::string();
      std::optional<std::string> n = names_.front();
      names_.pop_front();
      return n;
    };
    designer::Questions().targetForm = [this](int32_t) -> std::optional<int32_t> { return formId_; };
    designer::Questions().gridColumns = [](const std::string& props) -> std::optional<std::string> { return props; };
    designer::Questions().picture = []() -> std::optional<std::string> { return std::string("logo"); };
    designer::Questions().action = [](int32_t) -> std::optional<std::string> { return std::string("\x08" "ACTbeep"); };
    window_ = std::make_unique<designer::DesignerForm>();
    window_->resize(1200, 760);
    // With snapping off, elements land exactly where a test clicks or drops them.
    window_->SetGrid({false, 120, 120});
    window_->Prepare(0);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // As a member the window would outlive TearDown; it goes first, while the questions and the
    // engine are still in place.
    window_.reset();
    designer::Questions() = designer::DefaultQuestions();
    EXPECT_EQ(script_.Remaining(), 0);
    EXPECT_EQ(script_.Unanswered(), 0);
    FormFixture::TearDown();
  }

  UserForm& Form(int index = 0) { return Eng().FormTable[static_cast<size_t>(index) + 1]; }
  // Gives nullptr for an unknown id. The pointer goes into the element vector, so adding or
  // deleting elements can leave it dangling.
  const FormElement* Element(int32_t id, int form = 0) {
    const int i = designer::FindElementIndex(Form(form), id);
    return i >= 0 ? &Form(form).elements[static_cast<size_t>(i)] : nullptr;
  }
  int IndexOf(int32_t id) { return designer::FindElementIndex(Form(), id); }

  // Mouse events on the design layer at surface twips.
  void Send(QEvent::Type type, designer::TwipsPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    designer::DesignLayer* layer = window_->Layer();
    const QPointF local = layer->ToLayer(at);
    QMouseEvent e(type, local, layer->mapToGlobal(local), button, buttons, mods);
    QApplication::sendEvent(layer, &e);
  }
  void Click(designer::TwipsPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
  }
  void Drag(designer::TwipsPoint from, designer::TwipsPoint to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The halfway move gives the layer a position between press and drop, such as {2100, 705} on
    // the way from {1800, 405} to {2400, 1005}.
    Send(QEvent::MouseMove, {(from.x + to.x) / 2, (from.y + to.y) / 2}, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  void PressButton(const char* key) {
    auto* b = window_->findChild<QToolButton*>(QLatin1String(key));
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(b, nullptr) << key;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // The stored forms element read back from the file into a fresh engine state.
  UserForm Reloaded(int index = 0) {
    Engine& e = Eng();
    EXPECT_TRUE(e.neSaveAllFR());
    // Loading overwrites the live table, so it is copied after saving and put back once the wanted
    // form is taken out. Pointers from Element should be fetched again afterwards, as the
    // assignment may reallocate the vectors.
    const std::array<UserForm, kMaxForms + 1> kept = e.FormTable;
    const int32_t count = e.HeadData.formCount;
    EXPECT_TRUE(e.neLoadAllFR(true));
    UserForm form = e.FormTable[static_cast<size_t>(index) + 1];
    EXPECT_EQ(e.HeadData.formCount, count);
    e.FormTable = kept;
    designer::NormaliseElements(form);
    return form;
  }
  void Gallery(const QString& state) { SaveGallery(*window_, QStringLiteral("DesignerForm_") + state); }

  std::deque<std::optional<std::string>> names_;
  platform::dialogs::ScriptedAnswers script_;
  std::unique_ptr<designer::DesignerForm> window_;
};

}  // namespace qen::test
