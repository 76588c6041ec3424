// The layout editor on the fruit database of the layout tests: the ready-made list
// template of the fruit form opened in the window, the editor's questions answered from
// lists, and helpers that drive the canvas with the mouse at area twips.
#pragma once

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/core/settings.h"
#include "app/layout/sample_template.h"
#include "app/layout/tests/layout_fixture.h"
#include "app/layouteditor/area_form.h"
#include "app/layouteditor/editor_canvas.h"
#include "app/layouteditor/editor_questions.h"

namespace qen::test {

// Runs the layout editor on the test database with its dialogs replaced by callbacks. SetUp saves
// the settings and installs the callbacks; a test queues its answers in the deques, and the
// callbacks take them from the front as the editor asks. Open builds the window on one area, and
// M, El, C, At and Drag all reach through window_, so they need that call first. TearDown closes
// the window before it restores the default callbacks and the saved settings.
class EditorTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // The editor opens without a grid and in centimetres unless a test says otherwise.
    savedSettings_ = Settings();
    Settings().LayoutGridShown = false;
    Settings().MeasureInInches = 0;
    layouteditor::EditorQuestions& q = layouteditor::Questions();
    // Starting from a fresh object keeps a callback that a test replaced from reaching the next
    // test.
    q = layouteditor::EditorQuestions{};
    q.text = [this](const std::string&, const std::string& start) -> std::optional<std::string> {
      // With nothing queued the suggested text is accepted unchanged; a queued nullopt acts as a
      // cancelled question.
      if (texts_.empty()) return start;
      std::optional<std::string> t = texts_.front();
      texts_.pop_front();
      return t;
    };
    // Three callbacks draw on fields_ (field, groupTotalField and areaElement), so answers must be
    // queued in the order the editor asks, whichever question comes first. The special and figure
    // questions share numbers_ in the same way.
    q.field = [this](int32_t, int32_t) -> std::optional<int32_t> { return Next(fields_); };
    q.groupTotalField = [this](int32_t) -> std::optional<int32_t> { return Next(fields_); };
    q.formula = [](const std::string&, int32_t) -> std::optional<std::string> { return std::string("1+1"); };
    q.special = [this](int) -> std::optional<int> { return Next(numbers_); };
    q.figure = [this]() -> std::optional<int> { return Next(numbers_); };
    q.picture = [](const std::string&) -> std::optional<std::string> { return std::string("logo"); };
    q.recordSourceKind = [this]() -> std::optional<int> { return Next(sourceKinds_); };
    q.recordSource = [this](int, const layouteditor::RecordSourceAnswer&) { return Next(sources_); };
    q.areaElement = [this](const LayoutArea&, int32_t) -> std::optional<int32_t> { return Next(fields_); };
    q.chartWizard = [this](int16_t kind, int32_t, const std::string&) -> std::optional<std::string> {
      wizardKinds_.push_back(kind);
      return chartProps_;
    };
    q.chartSettings = [](const std::string& s) -> std::optional<std::string> { return s + "x"; };
    q.templateWizard = [] { return false; };
    q.colour = [](int32_t) -> std::optional<int32_t> { return 255; };
    q.font = [](const std::string& f) -> std::optional<std::string> { return f; };
    q.templateProperties = [this](std::string& name, std::string& props, int32_t, int32_t) {
      if (!properties_) return false;
      properties_(name, props);
      return true;
    };
    q.confirm = [](const std::string&) { return true; };
    q.message = [this](const std::string& m) { messages_.push_back(m); };
  }
  void TearDown() override {
    window_.reset();
    // The installed callbacks capture this fixture; left in place they would point at a destroyed
    // object.
    layouteditor::Questions() = layouteditor::DefaultQuestions();
    Settings() = savedSettings_;
    LayoutTest::TearDown();
  }

  // The fruit list template (its index) and the window on its records area.
  int OpenSample() {
    const int t = CreateListTemplate(kFruitForm, "Fruit list", kFruitGroup, kFruitAmount);
    Open(Eng().LayoutTemplates[static_cast<size_t>(t)].areaIds[0]);
    return t;
  }
  void Open(int32_t areaId) {
    window_ = std::make_unique<layouteditor::AreaForm>();
    window_->resize(1100, 720);
    window_->Start(areaId);
    window_->show();
    // Lets the pending show and layout events run, so that canvas points computed afterwards match
    // the final geometry.
    QApplication::processEvents();
  }
  layouteditor::EditorModel& M() { return window_->Model(); }
  LayoutElement& El(int index) { return M().area.elements[static_cast<size_t>(index)]; }
  layouteditor::EditorCanvas* C() { return window_->Canvas(); }

  // The canvas point of an area position (twips).
  QPoint At(double x, double y) { return C()->ToPixels(x, y - M().viewTop); }
  // The move is sent in two steps, by way of the midpoint. QTest's mouseMove takes no modifiers,
  // so mods reach the canvas with the press and the release alone.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(C(), Qt::LeftButton, mods, from);
    QTest::mouseMove(C(), (from + to) / 2);
    QTest::mouseMove(C(), to);
    QTest::mouseRelease(C(), Qt::LeftButton, mods, to);
    QApplication::processEvents();
  }

  // The stored head as the independent dump tool reads it from the file.
  QString DumpHead() {
    const std::string db = path_;
    // The store is closed while the separate process reads the file, and reopened from the same
    // path. A timeout fails the expectation but does not return, so the reopening still happens.
    Eng().CloseStoreFile();
    QProcess p;
    p.start(QStringLiteral(QENDB_EXE),
            {"--program-folder", QString::fromStdString(SourceRoot()), "dump", QString::fromStdString(db), "head"});
    EXPECT_TRUE(p.waitForFinished(30000));
    Eng().OpenStoreFile(db);
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // An exhausted queue and a queued nullopt give the same result, so a test that queues too few
  // answers sees a cancelled question, not an error.
  template <class V>
  static std::optional<V> Next(std::deque<std::optional<V>>& list) {
    if (list.empty()) return std::nullopt;
    std::optional<V> v = list.front();
    list.pop_front();
    return v;
  }

  std::unique_ptr<layouteditor::AreaForm> window_;
  ProgramSettings savedSettings_;
  std::deque<std::optional<std::string>> texts_;
  std::deque<std::optional<int32_t>> fields_;
  std::deque<std::optional<int>> numbers_;
  std::deque<std::optional<int>> sourceKinds_;
  std::deque<std::optional<layouteditor::RecordSourceAnswer>> sources_;
  std::vector<int16_t> wizardKinds_;
  // Holds a present but empty string by default, so the wizard counts as completed; set it to
  // nullopt to have it cancelled.
  std::optional<std::string> chartProps_ = std::string();
  std::vector<std::string> messages_;
  // Edits the name and properties in place of the dialog; while it is unset the dialog counts as
  // cancelled.
  std::function<void(std::string&, std::string&)> properties_;
};

}  // namespace qen::test
