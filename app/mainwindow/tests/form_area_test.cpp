// The main window's form area: the shown record in its designed form, the form-part tabs
// and the commit of typed edits before the window acts on the record.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QWindow>
#include <QTest>

#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "app/runforms/runform_hosts.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace form_area_test_detail {

using platform::dialogs::Answer;

// Element ids of the sample's guest form (fields in their order).
constexpr int32_t kName = 1, kCity = 2, kRoomType = 4;

void SaveFormAreaState(QWidget& w, const QString& state) {
  w.show();
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(ui::test::outputFolder() + QStringLiteral("/MainForm_%1.png").arg(state)));
}


class FormAreaTest : public MainWindowTest {
 protected:
  runforms::FormHost& area() { return *c().FormArea; }
  QLineEdit* text(int32_t id) { return dynamic_cast<QLineEdit*>(area().ElementControl(id)); }
  // The last label of the shown form that is on screen, or null.
  QWidget* visibleLabel() {
    const UserForm& form = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
    QWidget* label = nullptr;
    for (const FormElement& el : form.elements) {
      QWidget* w = el.kind == kElLabel ? area().ElementControl(el.id) : nullptr;
      if (w != nullptr && w->isVisible()) label = w;
    }
    return label;
  }
};

TEST_F(FormAreaTest, ShowsTheCurrentRecordInItsForm) {
  StartWithSample();
  SaveFormAreaState(*window_, "form_area");
  ASSERT_EQ(area().Record(), &Eng().RecordNow) << "the form area edits the current record in place";
  ASSERT_NE(text(kName), nullptr);
  EXPECT_TRUE(text(kName)->isVisible());
  const std::string first = FieldValueText(Eng().RecordNow, kName, false, false, std::string());
  EXPECT_EQ(text(kName)->text().toStdString(), first);
  // Another row of the grid shows its record in the same controls.
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GT(grid.rowCount(), 2);
  grid.setCurrentRow(2);
  const int32_t id = grid.rowRecordId(2);
  EXPECT_EQ(Eng().RecordNow.id, id);
  EXPECT_EQ(text(kName)->text().toStdString(), FieldValueText(Eng().RecordNow, kName, false, false, std::string()));
  EXPECT_NE(text(kName)->text().toStdString(), first);
  // A folder without records shows no form.
  window_->frSetRoot(FolderNamed("Notes"), 0, false);
  EXPECT_EQ(area().Record(), nullptr);
  EXPECT_FALSE(c().FormsSwitch->isVisible());
}

TEST_F(FormAreaTest, PartTabsSwitchThePartShown) {
  StartWithSample();
  ui::PictureBox& strip = *c().FormsSwitch;
  ASSERT_TRUE(strip.isVisible()) << "the guest form has two parts";
  EXPECT_EQ(window_->FormFormPart, 0);
  const int form = window_->FormFormI;
  const int left1 = runforms::FormTabLeft(form, 1);
  const int w0 = runforms::FormTabWidth(form, 0);
  EXPECT_EQ(runforms::FormTabLeft(form, 0), 0);
  EXPECT_EQ(left1, w0 + 1) << "tabs lie one pixel apart";
  EXPECT_EQ(w0, static_cast<int>(std::lround(strip.TextWidth("Guest") + 20)));
  // Presses that select nothing: the edges, the gap and the top four rows.
  struct Case {
    int x, y, part;
  };
  const Case cases[] = {{w0 / 2, 12, 0}, {0, 12, -1},         {w0, 12, -1},       {left1, 12, -1},
                        {left1 + 5, 3, -1}, {left1 + 5, 4, 1}, {left1 + 5, 20, 1}, {4000, 12, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    EXPECT_EQ(runforms::FormPartTabsMouse(strip, form, window_->FormFormPart, k.x, k.y, true), k.part);
  }
  // Hot tracking keeps the tab under the pointer in the strip's Tag.
  runforms::FormPartTabsMouse(strip, form, 0, left1 + 5, 12, false);
  EXPECT_EQ(strip.Tag, "1");
  runforms::FormPartTabsMouse(strip, form, 0, -10, -10, false);
  EXPECT_EQ(strip.Tag, "-1");

  // A right press does not switch (its release opens the record menu); a left press on
  // the second tab does.
  QTest::mousePress(&strip, Qt::RightButton, {}, QPoint(left1 + 8, 12));
  EXPECT_EQ(window_->FormFormPart, 0);
  EXPECT_TRUE(text(kCity)->isVisible());
  QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(left1 + 8, 12));
  EXPECT_EQ(window_->FormFormPart, 1);
  EXPECT_EQ(area().FormFormPart(), 1);
  ASSERT_NE(area().ElementControl(kRoomType), nullptr);
  EXPECT_TRUE(area().ElementControl(kRoomType)->isVisible());
  EXPECT_FALSE(text(kCity)->isVisible());
  EXPECT_TRUE(text(kName)->isVisible()) << "elements of no part show on every part";
  SaveFormAreaState(*window_, "second_part");

  // A form of one part shows no tabs.
  window_->frSetRoot(FolderNamed("Rooms"), 0, false);
  EXPECT_FALSE(strip.isVisible());
  EXPECT_EQ(c().MainPic->y(), c().RecordBarPic->height());
}

// Typed text waits in its control until it is committed; the window commits it before it
// shows another record, before a record command and when it closes, so the on-change
// action runs for the record that was typed into.
TEST_F(FormAreaTest, TypedEditsAreCommittedBeforeTheWindowActs) {
  StartWithSample();
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&](runforms::FormHost&, DbRecord& record, int32_t element) {
    if (element == kCity) changed.push_back(record.id);
  };
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"another record", [&] { c().MainGrid->setCurrentRow(c().MainGrid->currentRow() + 1); }},
      {"a record command", [&] { window_->CloneSelectedRecords(); }},
      {"another folder", [&] { window_->frSetRoot(FolderNamed("Rooms"), 0, false); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string typed = std::string("Reykjavik, ") + k.what;
    window_->frSetRoot(FolderNamed("Guests"), 0, false);
    const int32_t typedInto = Eng().RecordNow.id;
    ASSERT_NE(text(kCity), nullptr);
    text(kCity)->setText(QString::fromStdString(typed));
    changed.clear();
    k.act();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], typedInto);
    DbRecord stored;
    Eng().neLoadYqRec(typedInto, stored, true);
    EXPECT_EQ(FieldValueText(stored, kCity, false, false, std::string()), typed);
  }
  window_->frSetRoot(FolderNamed("Guests"), 0, false);
  text(kCity)->setText("Tromso");
  changed.clear();
  ASSERT_TRUE(window_->QueryUnload());
  EXPECT_EQ(changed.size(), 1u) << "closing commits too";
  runforms::FormHosts().runElementOnChange = nullptr;
}

// A right press on the form surface, on a label of the form (which passes the press to the
// surface) or on the container around the form opens the record menu.
TEST_F(FormAreaTest, ARightPressOnTheFormSurfaceOpensTheRecordMenu) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  runforms::FormHost& host = area();
  ASSERT_NE(host.Record(), nullptr);
  QWidget* label = visibleLabel();
  ASSERT_NE(label, nullptr) << "the shown form has a label";
  const QString recordMenu = c().menu("mnuRecord")->qmenu()->title();
  const struct {
    const char* where;
    QWidget* widget;
    QPoint point;
  } cases[] = {
      {"the surface", &host, QPoint(3, 3)},
      {"a label", label, label->rect().center()},
      {"around the form", c().BackPic, QPoint(2, c().BackPic->height() - 3)},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(pc.where);
    QString shown;
    ui::DialogDriver::onNextPopup([&shown](QMenu& menu) {
      shown = menu.title();
      ui::DialogDriver::dismiss(menu);
    });
    // Through the window, as a user's press comes, so the press finds its own widget.
    const QPoint at = pc.widget->mapTo(window_.get(), pc.point);
    QTest::mousePress(window_->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(window_->windowHandle(), Qt::RightButton, {}, at);
    EXPECT_EQ(shown, recordMenu);
  }
}

// A click on a label of the form or on an empty point of the surface moves the focus
// from the text being typed to the surface and stores the text in the record; a click on
// the record bar stores it too.
TEST_F(FormAreaTest, AClickBesideTheTypedTextStoresItAndTakesTheFocus) {
  StartWithSample();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  runforms::FormHost& host = area();
  QWidget* label = visibleLabel();
  ASSERT_NE(label, nullptr) << "the shown form has a label";
  std::vector<int32_t> changed;
  runforms::FormHosts().runElementOnChange = [&](runforms::FormHost&, DbRecord& record, int32_t element) {
    if (element == kCity) changed.push_back(record.id);
  };
  const struct {
    const char* where;
    QWidget* widget;
    QPoint point;
    bool focusToSurface;  // the record bar stores the text but leaves the focus
  } cases[] = {
      {"a label", label, label->rect().center(), true},
      {"the empty surface", &host, QPoint(3, 3), true},
      {"the record bar", c().RecordBarPic, QPoint(c().RecordBarPic->width() / 2, 10), false},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(pc.where);
    const int32_t typedInto = Eng().RecordNow.id;
    QLineEdit* city = text(kCity);
    ASSERT_NE(city, nullptr);
    city->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(city->hasFocus());
    city->selectAll();
    const QString typed = QStringLiteral("Narvik ") + QString::fromLatin1(pc.where);
    QTest::keyClicks(city, typed);
    changed.clear();
    const QPoint at = pc.widget->mapTo(window_.get(), pc.point);
    QTest::mousePress(window_->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), pc.focusToSurface ? static_cast<QWidget*>(c().MainPic) : city);
    EXPECT_EQ(changed, std::vector<int32_t>{typedInto}) << "the change ran once, for the record typed into";
    DbRecord stored;
    Eng().neLoadYqRec(typedInto, stored, true);
    EXPECT_EQ(FieldValueText(stored, kCity, false, false, std::string()), typed.toStdString());
  }
  runforms::FormHosts().runElementOnChange = nullptr;
}

// Letters typed into a field that the chosen character set cannot hold: each is told once,
// naming the set and where it is chosen, and the field shows what is stored. Chosen under
// Options > Character set, a set that holds them stores them as they were typed.
TEST_F(FormAreaTest, TypedLettersTheCharacterSetCannotHoldAreToldAndAnotherSetKeepsThem) {
  StartWithSample();
  window_->frSetRoot(FolderNamed("Guests"), 0, false);
  ui::MenuArray& sets = *c().array("mnuCharSet2");
  int central = -1;
  for (int i = 0; i <= sets.UBound(); ++i)
    if (sets.item(i)->Tag == "238") central = i;
  ASSERT_GE(central, 0) << "the installation's list has the Central European set";
  struct Case {
    int set;               // the menu entry chosen first
    const char* told;      // the letters told, one box each, in order (UTF-8)
    const char* shown;     // what the field then shows (UTF-8)
    std::string stored;    // the bytes stored
  };
  const Case cases[] = {
      {0, "\xC5\x81\xC5\xBA", "?\xC3\xB3" "d?", "?\xF3" "d?"},
      {central, "", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(sets.item(k.set)->Caption().toStdString());
    answers_.Add(Answer::Press(platform::dialogs::kOk));  // the set takes effect
    window_->MenuCommand("mnuCharSet2", k.set);
    QLineEdit* city = text(kCity);
    ASSERT_NE(city, nullptr);
    const int32_t typedInto = Eng().RecordNow.id;
    const QStringList told = QString::fromUtf8(k.told).split(QString(), Qt::SkipEmptyParts);
    for (int i = 0; i < told.size(); ++i) answers_.Add(Answer::Press(platform::dialogs::kOk));
    const size_t before = answers_.Log().size();
    city->setFocus();
    city->selectAll();
    // Key by key, each letter as the text of its key, as a keyboard that has it sends it.
    for (const QChar ch : QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA")) {
      QTest::sendKeyEvent(QTest::Press, city, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, city, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QStringList boxes;
    for (size_t i = before; i < answers_.Log().size(); ++i) boxes << answers_.Log()[i].text;
    ASSERT_EQ(boxes.size(), told.size()) << boxes.join('|').toStdString();
    for (int i = 0; i < told.size(); ++i) {
      EXPECT_TRUE(boxes[i].startsWith(QStringLiteral("The letter ") + told[i] + QStringLiteral(" cannot be kept")));
      EXPECT_TRUE(boxes[i].contains(QStringLiteral("Western (code page 1252)"))) << boxes[i].toStdString();
      EXPECT_TRUE(boxes[i].contains(QStringLiteral("chosen under Options > Character set"))) << boxes[i].toStdString();
    }
    EXPECT_EQ(city->text(), QString::fromUtf8(k.shown));
    if (k.set == 0) SaveFormAreaState(*window_, QStringLiteral("letters_not_held"));
    window_->frSetRoot(FolderNamed("Rooms"), 0, false);  // leaves the field and stores the record
    DbRecord stored;
    Eng().neLoadYqRec(typedInto, stored, true);
    EXPECT_EQ(GetRecordField(stored, kCity), k.stored);
    window_->frSetRoot(FolderNamed("Guests"), 0, false);
  }
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MenuCommand("mnuCharSet2", 0);
}

// A form larger than any surface can be is shown cut down to what can be drawn, and the
// user is told so, naming the form, each time it is shown.
TEST_F(FormAreaTest, AFormTooLargeToDrawIsShownCutDownWithAWarning) {
  StartWithSample();
  UserForm& form = Eng().FormTable[static_cast<size_t>(window_->FormFormI) + 1];
  const QString name = QString::fromStdString(form.name);
  form.width = 600000;  // 40,000 pixels
  const size_t before = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->frSetRoot(FolderNamed("Rooms"), 0, false);
  window_->frSetRoot(FolderNamed("Guests"), 0, false);
  ASSERT_EQ(answers_.Log().size(), before + 1);
  EXPECT_EQ(answers_.Log().back().text, FillPlaceholder(txtGet(611), name));
  EXPECT_TRUE(answers_.Log().back().text.contains(name));
  ASSERT_NE(text(kName), nullptr);
  EXPECT_TRUE(text(kName)->isVisible()) << "the form's elements are shown all the same";
  // A form of a drawable size is shown without a word.
  form.width = 9000;
  window_->frSetRoot(FolderNamed("Rooms"), 0, false);
  window_->frSetRoot(FolderNamed("Guests"), 0, false);
  EXPECT_EQ(answers_.Log().size(), before + 1);
}

}  // namespace form_area_test_detail
}  // namespace qen::test
