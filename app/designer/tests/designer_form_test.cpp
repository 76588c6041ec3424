// The designer window driven with the mouse and keys on the fixture database; after each
// change the stored forms element is read back and compared.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QListWidget>
#include <QTreeWidget>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/picture_library.h"
#include "app/designer/el_prop_panel.h"
#include "app/designer/tests/designer_fixture.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/units.h"

namespace qen::test {
namespace {

using designer::TwipsPoint;
using designer::TwipsRect;

TEST_F(DesignerTest, EveryKindIsCreatedByClickWhereItWasClickedAndStored) {
  // On a form holding only its main field, in two columns below it.
  UserForm& f = Form();
  f.elements.erase(std::remove_if(f.elements.begin(), f.elements.end(), [](const FormElement& el) { return el.id != kName; }),
                   f.elements.end());
  f.elementCount = 1;
  f.width = 13500;
  f.height = 9000;
  window_->resize(1700, 1000);
  window_->ShowForm(0);
  std::array<int32_t, 2> below{900, 900};
  struct Case {
    const char* key;
    int16_t kind;
    const char* prop;
    const char* value;
    int32_t width, height;
  };
  const Case cases[] = {
      {"elmb3", kElPicture, "imsize", "1", 1000, 1000},
      {"elmb0", kElLabel, "", "", 0, 0},
      {"elma4", kElText, "ttype", "3", 0, 0},
      {"elmb13", kElButton, "doing", "5", 0, 0},
      {"elmb1", kElCombo, "", "", 0, 0},
      {"elmb4", kElCheck, "", "", 0, 0},
      {"elmb2", kElMultiLine, "", "", 0, 0},
      {"elmb5", kElList, "", "", 0, 0},
      {"elmb6", kElActionButton, "action", "\x08" "ACTbeep", 0, 0},
      {"elmc5", kElRelatedGrid, "rel_rectype", nullptr, 0, 0},
      {"elmb7", kElActionText, "action", "\x08" "ACTbeep", 0, 0},
      {"elmb11", kElShape, "", "", 0, 0},
      {"elmb12", kElImage, "stim_pic", "logo", 0, 0},
  };
  std::vector<std::pair<int32_t, TwipsPoint>> made;
  int n = 0;
  for (const Case& c : cases) {
    const int before = static_cast<int>(Form().elements.size());
    const int32_t nextId = Form().nextElementId;
    names_.push_back("New " + std::to_string(n));
    // Points on whole pixels of the empty right-hand part of the surface.
    const TwipsPoint at{n % 2 ? 7005 : 300, below[n % 2]};  // each below the ones made before
    PressButton(c.key);
    EXPECT_EQ(window_->ArmedKey().toStdString(), c.key);
    Click(at);
    EXPECT_TRUE(window_->ArmedKey().isEmpty()) << c.key;
    ASSERT_EQ(static_cast<int>(Form().elements.size()), before + 1) << c.key;
    const FormElement& el = Form().elements.back();
    EXPECT_EQ(el.id, nextId) << c.key;
    EXPECT_EQ(el.kind, c.kind) << c.key;
    EXPECT_EQ(el.left, at.x) << c.key;
    EXPECT_EQ(el.top, at.y) << c.key;
    if (c.width) {
      EXPECT_EQ(el.width, c.width) << c.key;
    }
    if (c.prop[0]) {
      const std::string expected = c.value ? c.value : std::to_string(formId_);
      EXPECT_EQ(ParGet(el.props, c.prop), expected) << c.key;
    }
    // The static image asks no name; a shape is made without questions.
    if (c.kind == kElImage || c.kind == kElShape) {
      names_.pop_back();
    } else {
      EXPECT_EQ(el.name, "New " + std::to_string(n)) << c.key;
    }
    EXPECT_EQ(window_->CurrentElementIndex(), static_cast<int>(Form().elements.size()) - 1) << c.key;
    EXPECT_NE(window_->Host()->ElementControl(el.id), nullptr) << c.key;
    made.push_back({el.id, at});
    below[n % 2] = (el.top + el.height) / 15 * 15 + 60;
    ++n;
  }
  Gallery("created");
  const UserForm stored = Reloaded();
  ASSERT_EQ(stored.elementCount, Form().elementCount);
  for (size_t k = 0; k < made.size(); ++k) {
    const int i = designer::FindElementIndex(stored, made[k].first);
    ASSERT_GE(i, 0);
    const FormElement& el = stored.elements[static_cast<size_t>(i)];
    EXPECT_EQ(el.kind, cases[k].kind);
    EXPECT_EQ(el.left, made[k].second.x);
    EXPECT_EQ(el.top, made[k].second.y);
    EXPECT_EQ(el.name, Element(made[k].first)->name);
    if (cases[k].prop[0]) {
      EXPECT_EQ(ParGet(el.props, cases[k].prop), ParGet(Element(made[k].first)->props, cases[k].prop));
    }
  }
}

TEST_F(DesignerTest, CreationQuestionsCancelledAddNothingButUseAnId) {
  const int before = static_cast<int>(Form().elements.size());
  const int32_t nextId = Form().nextElementId;
  names_.push_back(std::nullopt);
  PressButton("elma0");
  Click({9105, 3000});
  EXPECT_EQ(static_cast<int>(Form().elements.size()), before);
  EXPECT_EQ(Form().nextElementId, nextId + 1);
  // An empty name becomes "Field " and the id; with no kind armed a click selects nothing.
  names_.push_back(std::string());
  PressButton("elmb11");
  PressButton("elmb11");  // pressed twice: released again
  EXPECT_TRUE(window_->ArmedKey().isEmpty());
  PressButton("elmb0");
  Click({9105, 3000});
  EXPECT_EQ(Form().elements.back().name, "Field " + std::to_string(nextId + 1));
  Click({10005, 5505});
  EXPECT_EQ(static_cast<int>(Form().elements.size()), before + 1);
  EXPECT_EQ(window_->CurrentElementIndex(), -1);
  // The real name question: cancelled through the input dialog.
  designer::Questions().name = designer::DefaultQuestions().name;
  script_.Add(platform::dialogs::Answer::Modal(2, [](QDialog& d) { d.reject(); }));
  PressButton("elmb4");
  Click({9105, 3600});
  EXPECT_EQ(static_cast<int>(Form().elements.size()), before + 1);
}

// A related-records grid placed on a form that already lists the same form's records on the
// same relation set would show that grid's links: the designer warns at once, naming the
// other grid; No keeps the new grid as it is, Yes offers the choice of the set.
TEST_F(DesignerTest, ANewGridOnTheRelationSetOfAnotherGridWarns) {
  const auto restore = qScopeGuard([] { designer::Editors() = designer::DefaultEditors(); });
  const auto place = [this](designer::TwipsPoint at) {
    names_.push_back(std::string("Neighbours"));
    PressButton("elmc5");
    Click(at);
  };
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  place({9105, 5000});
  ASSERT_EQ(Form().elements.back().kind, kElRelatedGrid);
  EXPECT_EQ(window_->CurrentElementIndex(), static_cast<int>(Form().elements.size()) - 1);
  ASSERT_FALSE(script_.Log().empty()) << "no warning";
  EXPECT_NE(script_.Log().back().text.indexOf(QStringLiteral("Friends")), -1) << script_.Log().back().text.toStdString();
  EXPECT_EQ(ParGetNum(Form().elements.back().props, "link_id"), 0);

  // Yes: the set is chosen again, and the new grid takes the one chosen.
  designer::Editors().relationSet = [](int current, int32_t, int32_t) -> std::optional<int> {
    EXPECT_EQ(current, 0);
    return 4;
  };
  designer::Editors().relationSetName = [](const std::string& present) -> std::optional<std::string> { return present; };
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
  place({9105, 6500});
  EXPECT_EQ(ParGet(Form().elements.back().props, "link_id"), "4");
}

TEST_F(DesignerTest, ElementsMoveByMouseAndKeysWithSnapping) {
  const FormElement* name = Element(kName);  // 1700, 300, 3000 x 300
  Click({1800, 405});
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kName));
  // A move of ten twips is still a click.
  Drag({1800, 405}, {1800, 405});
  EXPECT_EQ(name->left, 1700);
  Drag({1800, 405}, {2400, 1005});
  EXPECT_EQ(name->left, 2300);
  EXPECT_EQ(name->top, 900);
  window_->SetGrid({true, 120, 120});
  Drag({2400, 1005}, {2505, 1110});  // corner at 2405, 1005: snapped to 2400, 960
  EXPECT_EQ(name->left, 2400);
  EXPECT_EQ(name->top, 960);
  // Let go beyond the window's area, off the surface: nothing moves.
  Drag({2505, 1005}, {15000, 1005});
  EXPECT_EQ(name->left, 2400);
  // Moved on to the right: its left stops on the edge.
  for (int i = 0; i < 100; ++i) QTest::keyClick(window_->Layer(), Qt::Key_Right);
  EXPECT_EQ(name->left, Form().width);
  QTest::keyClick(window_->Layer(), Qt::Key_Left);
  EXPECT_EQ(name->left, Form().width - 120);
  // The keys keep the element in sight: the area scrolled towards it.
  EXPECT_GT(window_->Host()->findChild<QScrollBar*>("HScroll1")->value(), 0);
  QTest::keyClick(window_->Layer(), Qt::Key_Up);
  EXPECT_EQ(name->top, 840);
  QTest::keyClick(window_->Layer(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(name->width, 3120);
  window_->SetGrid({false, 120, 120});
  QTest::keyClick(window_->Layer(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(name->height, 315);
  const UserForm stored = Reloaded();
  const FormElement& s = stored.elements[static_cast<size_t>(designer::FindElementIndex(stored, kName))];
  EXPECT_EQ((TwipsRect{s.left, s.top, s.width, s.height}), (TwipsRect{Form().width - 120, 840, 3120, 315}));
  // The control follows the record.
  EXPECT_EQ(window_->Host()->ElementControl(kName)->geometry(), ui::twipsRect(s.left, s.top, s.width, s.height));
}

// A drag let go beside the form, on the background around the surface, places nothing:
// neither a single element nor a multi-selection moves, and while the pointer is there
// no guide shows where a drop would land. Back on the surface the drop places as ever.
TEST_F(DesignerTest, ADragLetGoBesideTheFormMovesNothing) {
  Form().width = 6000;
  Form().height = 4000;
  window_->ShowForm(0);
  QApplication::processEvents();
  auto* layer = window_->Layer();
  ASSERT_FALSE(layer->OnSurface({7000, 400}));  // right of the form, inside the window
  ASSERT_FALSE(layer->OnSurface({3400, 5000}));  // below it
  struct Case {
    const char* what;
    bool several;
    TwipsPoint to;
  };
  const Case cases[] = {
      {"one element, to the right", false, {7000, 450}},
      {"one element, below", false, {1850, 5000}},
      {"several, to the right", true, {7000, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.several) Drag({4800, 990}, {1650, 240});  // Name, Born and Age
    else Click({1800, 400});
    ASSERT_EQ(window_->MultiSelection(), c.several);
    const UserForm before = Form();
    Send(QEvent::MouseButtonPress, {1800, 400}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, {2400, 420}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(window_->overlay().guides);
    Send(QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(window_->overlay().guides);
    Gallery(QStringLiteral("drag_beside"));
    Send(QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window_->overlay().guides);
    for (size_t i = 0; i < before.elements.size(); ++i) {
      EXPECT_EQ(Form().elements[i].left, before.elements[i].left) << Form().elements[i].name;
      EXPECT_EQ(Form().elements[i].top, before.elements[i].top) << Form().elements[i].name;
    }
    EXPECT_EQ(window_->MultiSelection(), c.several);
  }
  // On the surface the same drag places the element.
  Click({1800, 400});
  Drag({1800, 400}, {2400, 1000});
  EXPECT_EQ(Element(kName)->left, 2300);
  EXPECT_EQ(Element(kName)->top, 900);
}

TEST_F(DesignerTest, HandlesResizeTheElementAndTheForm) {
  const FormElement* memo = Element(kMemo);  // 1700, 1900, 3000 x 900
  Click({1800, 2000});
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kMemo));
  window_->SetGrid({true, 120, 120});
  const auto handles = designer::HandlePositions({1700, 1900, 3000, 900});
  // Bottom-right handle dragged 500 right and 260 down: snapped to 3480 x 1200.
  const TwipsPoint h0{handles[0].x + 30, handles[0].y + 30};
  Drag(h0, {h0.x + 500, h0.y + 260});
  EXPECT_EQ((TwipsRect{memo->left, memo->top, memo->width, memo->height}), (TwipsRect{1700, 1900, 3480, 1200}));
  // Top-left handle far inwards: 150 snapped to 120, the right and bottom edges stay.
  const auto h = designer::HandlePositions({1700, 1900, 3480, 1200});
  const TwipsPoint h5{h[5].x + 30, h[5].y + 30};
  Drag(h5, {h5.x + 6000, h5.y + 6000});
  EXPECT_EQ(memo->width, 120);
  EXPECT_EQ(memo->height, 120);
  EXPECT_EQ(memo->left + memo->width, 5160);
  EXPECT_EQ(memo->top + memo->height, 3120);
  Gallery("resized");
  // The form itself: its right-middle handle widens the surface.
  Click({10995, 5505});
  ASSERT_EQ(window_->CurrentElementIndex(), -1);
  const auto fh = designer::HandlePositions({0, 0, 12000, 8000});
  const TwipsPoint f1{fh[1].x + 30, fh[1].y + 30};
  Drag(f1, {f1.x + 1200, f1.y});
  EXPECT_EQ(Form().width, 13200);
  EXPECT_EQ(Reloaded().width, 13200);
  const UserForm stored = Reloaded();
  const FormElement& s = stored.elements[static_cast<size_t>(designer::FindElementIndex(stored, kMemo))];
  EXPECT_EQ((TwipsRect{s.left, s.top, s.width, s.height}), (TwipsRect{5040, 3000, 120, 120}));
}

// A handle belongs to the current element whatever button presses it: a right click on one
// keeps that element current and its size, and brings no menu that would act on the form.
TEST_F(DesignerTest, ARightClickOnAHandleKeepsTheElementCurrent) {
  Click({1800, 2000});
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kMemo));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  const FormElement* memo = Element(kMemo);
  const TwipsRect before{memo->left, memo->top, memo->width, memo->height};
  const auto handles = designer::HandlePositions(before);
  designer::DesignLayer* layer = window_->Layer();
  for (int h : {0, 5}) {
    SCOPED_TRACE(h);
    const QPoint at = layer->ToLayer({handles[static_cast<size_t>(h)].x + 30, handles[static_cast<size_t>(h)].y + 30});
    QTest::mouseClick(layer, Qt::RightButton, Qt::NoModifier, at);
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup, nullptr) << "a menu came: " << (popup ? popup->objectName().toStdString() : "");
    if (popup) popup->close();
    EXPECT_EQ(window_->CurrentElementIndex(), IndexOf(kMemo));
    EXPECT_EQ((TwipsRect{memo->left, memo->top, memo->width, memo->height}), before);
  }
  Gallery("handle_right_click");
  // Held down and moved, the right button drags the handle as the left one does.
  const TwipsPoint right = designer::HandlePositions(before)[1];
  Send(QEvent::MouseButtonPress, {right.x + 30, right.y + 30}, Qt::RightButton, Qt::RightButton);
  Send(QEvent::MouseMove, {right.x + 330, right.y + 30}, Qt::NoButton, Qt::RightButton);
  Send(QEvent::MouseButtonRelease, {right.x + 330, right.y + 30}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(memo->width, before.width + 300);
  EXPECT_EQ(Reloaded().elements[static_cast<size_t>(IndexOf(kMemo))].width, before.width + 300);
}

// While a handle is dragged the guide lines across the surface mark the axis it changes: a
// side handle shows the two lines of its axis only, a corner both.
TEST_F(DesignerTest, AResizeShowsTheGuidesOfTheAxisItChanges) {
  Click({1800, 2000});
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kMemo));
  const FormElement* memo = Element(kMemo);
  designer::DesignLayer* layer = window_->Layer();
  // Red guide pixels on two neighbouring pixel rows (or columns) across the whole layer,
  // away from the element: the dotted lines of the other axis cross them.
  const auto redAcross = [](const QImage& image, int at, bool alongX) {
    const int length = alongX ? image.width() : image.height();
    for (int d = 0; d < 2; ++d)
      for (int i = 0; i < length; ++i) {
        const QPoint p = alongX ? QPoint(i, at + d) : QPoint(at + d, i);
        if (image.valid(p) && image.pixelColor(p) == QColor(255, 0, 0)) return true;
      }
    return false;
  };
  struct Case {
    int handle;
    TwipsPoint by;
    bool columns, rows;
  };
  const Case cases[] = {{1, {300, 0}, true, false}, {2, {0, 300}, false, true}, {0, {-150, -150}, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    const TwipsRect r{memo->left, memo->top, memo->width, memo->height};
    const TwipsPoint h = designer::HandlePositions(r)[static_cast<size_t>(k.handle)];
    const TwipsPoint from{h.x + 30, h.y + 30}, to{from.x + k.by.x, from.y + k.by.y};
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    const QImage image = layer->grab().toImage();
    if (k.handle == 1) image.save(ui::test::outputFolder() + "/DesignerForm_resize_guides.png");
    // Near the surface's top only column lines pass; near its left only row lines.
    const QPoint corner = layer->ToLayer({45, 45});
    EXPECT_EQ(redAcross(image, corner.y(), true), k.columns);
    EXPECT_EQ(redAcross(image, corner.x(), false), k.rows);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
}

TEST_F(DesignerTest, RubberBandAndShiftMakeAMultiSelectionThatMovesAndAligns) {
  // The band from the lower right to the upper left over Name, Born and Age.
  Drag({4800, 990}, {1650, 240});
  ASSERT_TRUE(window_->MultiSelection());
  std::vector<int> expected{IndexOf(kName), IndexOf(kDate), IndexOf(kNumber)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(window_->SelectedIndexes(), expected);
  EXPECT_EQ(window_->findChild<QListWidget*>("msList")->count(), 3);
  Gallery("multi");
  // Shift+click takes Age out.
  Click({3405, 810}, Qt::ShiftModifier);
  expected.erase(std::find(expected.begin(), expected.end(), IndexOf(kNumber)));
  EXPECT_EQ(window_->SelectedIndexes(), expected);
  // Dragging the frame moves both by the same (snapped) distance.
  window_->SetGrid({true, 120, 120});
  Drag({1800, 345}, {2295, 690});  // 495, 345: snapped to 480, 360
  EXPECT_EQ(Element(kName)->left, 2180);
  EXPECT_EQ(Element(kName)->top, 660);
  EXPECT_EQ(Element(kDate)->left, 2180);
  EXPECT_EQ(Element(kDate)->top, 1060);
  EXPECT_EQ(Element(kNumber)->left, 3300);  // left out: stays
  window_->AlignSelectedEls("ax2");
  EXPECT_EQ(Element(kDate)->left + Element(kDate)->width, Element(kName)->left + Element(kName)->width);
  const UserForm stored = Reloaded();
  const FormElement& d = stored.elements[static_cast<size_t>(designer::FindElementIndex(stored, kDate))];
  EXPECT_EQ(d.left, 2180 + 3000 - 1500);
  EXPECT_EQ(d.top, 1060);
  // A band over nothing leaves the form current; over one element selects it alone.
  Drag({7995, 5100}, {8805, 5805});
  EXPECT_FALSE(window_->MultiSelection());
  EXPECT_EQ(window_->CurrentElementIndex(), -1);
}

TEST_F(DesignerTest, CopyPasteWithinAndAcrossFormsAndDelete) {
  Click({1800, 405});  // Name
  window_->EditorCommand("copy");
  window_->EditorCommand("paste");
  const FormElement& pasted = Form().elements.back();
  EXPECT_NE(pasted.id, kName);  // the id is taken on this form: a fresh one
  EXPECT_EQ(pasted.left, 1900);
  EXPECT_EQ(pasted.top, 500);
  EXPECT_EQ(pasted.name, "Name");
  // Into a new form: the copied id is kept and the next id goes past it.
  names_.clear();
  script_.Add(platform::dialogs::Answer::Modal(1, [](QDialog& d) {
    ui::DialogDriver::setField(d, "Text1", "Second");
    ui::DialogDriver::clickButton(d, "OkButt");
  }));
  window_->EditorCommand("fnew");
  ASSERT_EQ(window_->CurrentFormIndex(), 1);
  EXPECT_EQ(Form(1).name, "Second");
  window_->EditorCommand("paste");
  ASSERT_NE(Element(kName, 1), nullptr);
  EXPECT_GE(Form(1).nextElementId, kName + 5);
  EXPECT_EQ(window_->CurrentElementIndex(), designer::FindElementIndex(Form(1), kName));
  const UserForm second = Reloaded(1);
  EXPECT_NE(designer::FindElementIndex(second, kName), -1);
  // Deleting a label asks nothing; a text field asks (OK).
  window_->ShowForm(0);
  const int count = static_cast<int>(Form().elements.size());
  Click({345, 345});  // the label
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kLabel));
  QTest::keyClick(window_->Layer(), Qt::Key_Delete);
  EXPECT_EQ(static_cast<int>(Form().elements.size()), count - 1);
  EXPECT_EQ(Element(kLabel), nullptr);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  Click({1800, 750});  // Born
  window_->EditorCommand("cut");
  EXPECT_EQ(Element(kDate), nullptr);
  EXPECT_EQ(window_->Clipboard().size(), 1u);
  EXPECT_EQ(Reloaded().elementCount, count - 2);
}

TEST_F(DesignerTest, TheLastTextFieldAndReferencedElementsStay) {
  UserForm& f = Form();
  // Keep one text field only.
  for (int32_t id : {kDate, kNumber, kTotal}) {
    f.elements.erase(f.elements.begin() + IndexOf(id));
  }
  f.elementCount = static_cast<int16_t>(f.elements.size());
  // A related-list button naming the grid.
  FormElement button = f.elements[static_cast<size_t>(IndexOf(kLink))];
  button.id = 60;
  button.name = "Friend list";
  ParSet(button.props, "doing", "4");
  ParSet(button.props, "rel2_rel", std::to_string(kGrid));
  f.elements.push_back(button);
  f.elementCount = static_cast<int16_t>(f.elements.size());
  window_->ShowForm(0);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // 640
  EXPECT_FALSE(designer::DeleteFormEl(0, IndexOf(kName)));
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // 554/2
  EXPECT_FALSE(designer::DeleteFormEl(0, IndexOf(kGrid)));
  EXPECT_NE(script_.Log().back().text.indexOf("Friend list"), -1);
  // Deleting the first element moves the last one into its place.
  const int32_t last = f.elements.back().id;
  EXPECT_TRUE(designer::DeleteFormEl(0, 0));
  EXPECT_EQ(f.elements[0].id, last);
}

TEST_F(DesignerTest, FormsAreClonedMovedAndDeletedOnlyWhenUnused) {
  window_->EditorCommand("fclone");
  ASSERT_EQ(Eng().HeadData.formCount, 2);
  EXPECT_EQ(Form(1).name, "People (copy)");
  EXPECT_NE(Form(1).id, Form(0).id);
  EXPECT_EQ(Form(1).elements.size(), Form(0).elements.size());
  EXPECT_EQ(Form(1).mainFieldId, Form(0).mainFieldId);
  const int32_t cloneId = Form(1).id;
  // The clone's own grid points at the first form: the first form cannot go.
  window_->ShowForm(0);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  window_->EditorCommand("fdel");
  EXPECT_EQ(Eng().HeadData.formCount, 2);
  // Moved down, the form keeps being the one shown, at its new index.
  const int32_t firstId = Form(0).id;
  window_->EditorCommand("fdown");
  EXPECT_EQ(window_->CurrentFormIndex(), 1);
  EXPECT_EQ(Form(1).id, firstId);
  EXPECT_EQ(window_->Host()->FormFormIndex(), 1);
  auto* tree = window_->findChild<QTreeWidget*>("FormsList");
  EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString(), "form1");
  window_->EditorCommand("fdown");  // the last form: a beep, nothing moves
  EXPECT_EQ(window_->CurrentFormIndex(), 1);
  // A record of the clone that this user may not see still keeps the clone.
  window_->ShowForm(0);
  ASSERT_EQ(Form(0).id, cloneId);
  for (FormElement& el : Form(0).elements) ParSet(el.props, "rel_rectype", "0");
  for (FormElement& el : Form(1).elements) ParSet(el.props, "rel_rectype", "0");
  DbRecord r = NewRecordElement(cloneId);
  r.folderId = kTopFolderId;
  ASSERT_TRUE(Eng().neWriteRecord(r));
  RootRecord top = Folder(kTopFolderId);
  top.recordIds.push_back(r.id);
  ASSERT_TRUE(Eng().neWriteRoot(kTopFolderId, top));
  LoginAtLevel(0);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // 554
  window_->EditorCommand("fdel");
  EXPECT_EQ(Eng().HeadData.formCount, 2);
  EXPECT_EQ(script_.Log().back().text, txtGet(554));
}

TEST_F(DesignerTest, CloningPastTheLastFormSaysHowManyFormsADatabaseHolds) {
  while (Eng().HeadData.formCount < designer::kMaxDesignerForms) PressButton("fclone");
  const int shown = window_->CurrentFormIndex();
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  PressButton("fclone");
  EXPECT_EQ(Eng().HeadData.formCount, designer::kMaxDesignerForms);
  EXPECT_EQ(window_->CurrentFormIndex(), shown);
  const platform::dialogs::Shown& told = script_.Log().back();
  EXPECT_EQ(told.style, kMbCritical);
  // The number stands as a word of its own in the sentence.
  EXPECT_TRUE(told.text.contains(QRegularExpression(QStringLiteral("\\s32\\s")))) << told.text.toStdString();
}

TEST_F(DesignerTest, LimitsCountEveryKindAndTheWholeForm) {
  UserForm& f = Form();
  FormElement label = f.elements[static_cast<size_t>(IndexOf(kLabel))];
  const int labels = designer::CountElementsOfKind(f, kElLabel);
  for (int i = labels; i < designer::kMaxElementsOfKind - 1; ++i) {
    label.id = 1000 + i;
    f.elements.push_back(label);
  }
  f.elementCount = static_cast<int16_t>(f.elements.size());
  EXPECT_TRUE(designer::CanAddElOfKind(0, kElLabel, true));
  EXPECT_GE(designer::CreateDesignEl(0, kElLabel, 100, 100, true, -1, 0), 0);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(designer::CreateDesignEl(0, kElLabel, 100, 100, true, -1, 0), -1);
  // The whole form: a paste that would pass 32,767 stops at the limit.
  FormElement shape = f.elements[static_cast<size_t>(IndexOf(kShape))];
  while (f.elements.size() < static_cast<size_t>(designer::kMaxElementsOfForm - 1)) {
    shape.id = 20000 + static_cast<int32_t>(f.elements.size());
    shape.kind = static_cast<int16_t>(f.elements.size() % 2 ? kElShape : kElCheck);
    f.elements.push_back(shape);
  }
  f.elementCount = static_cast<int16_t>(f.elements.size());
  FormElement list = f.elements[static_cast<size_t>(IndexOf(kList))];
  list.id = 5000;
  const std::vector<FormElement> clip(3, list);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  const std::vector<int32_t> pasted = designer::PasteDesignEls(0, clip, 0);
  EXPECT_EQ(pasted.size(), 1u);
  EXPECT_EQ(f.elementCount, designer::kMaxElementsOfForm);
  // A multi-selection of elements far past index 8000 is flagged and moved.
  window_->SelectDesignEls({20000, 30000});
  EXPECT_EQ(window_->SelectedIndexes(), (std::vector<int>{20000, 30000}));
}

TEST_F(DesignerTest, NothingSelectedLeavesTheEditCommandsHarmless) {
  ASSERT_EQ(window_->CurrentElementIndex(), -1);
  window_->EditorCommand("copy");
  EXPECT_TRUE(window_->Clipboard().empty());
  window_->EditorCommand("del");
  window_->EditorCommand("paste");
  window_->AlignSelectedEls("ax1");
  window_->Nudge(1, 0, false);
  EXPECT_EQ(Form().elements.size(), static_cast<size_t>(Form().elementCount));
  EXPECT_FALSE(window_->findChild<QToolButton*>("paste")->isEnabled());
  EXPECT_FALSE(window_->findChild<QToolButton*>("del")->isEnabled());
  Gallery("form");
}

TEST_F(DesignerTest, TheGridIsDrawnAndSnappingFollowsIt) {
  window_->SetGrid({true, 120, 120});
  Gallery("grid");
  const QImage dots = designer::DrawGridDots({true, 120, 120}, 1000, 600, Rgb(20, 20, 20));
  EXPECT_EQ(dots.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(dots.pixelColor(8, 8), QColor(Qt::white));
  EXPECT_EQ(dots.pixelColor(4, 4).alpha(), 0);
  EXPECT_EQ(designer::DrawGridDots({false, 120, 120}, 1000, 600, 0).pixelColor(0, 0).alpha(), 0);
  window_->ToggleGrid();
  EXPECT_FALSE(window_->Grid().on);
  // The menus carry their keys: Ctrl+G switches the grid as its menu entry does.
  window_->activateWindow();
  window_->Layer()->setFocus();
  QTest::keyClick(window_->Layer(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(window_->Grid().on);
  const auto key = [this](const char* name) { return window_->findChild<QAction*>(QLatin1String(name))->shortcut(); };
  EXPECT_EQ(key("mnuFrEdit2(0)"), QKeySequence(QKeySequence::Cut));
  EXPECT_EQ(key("mnuFrEdit2(1)"), QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(key("mnuFrEdit2(2)"), QKeySequence(QKeySequence::Paste));
  EXPECT_EQ(key("mnuDesHelp2"), QKeySequence(Qt::Key_F1));
}

// The dots take the contrast of what the surface shows, not of the stored colour: a dark
// form colour that the form's own system-colour box replaces by the light window colour
// gets black dots, which stay visible on it.
TEST_F(DesignerTest, TheGridDotsContrastWithTheColourTheSurfaceShows) {
  Form().backColor = Rgb(20, 20, 20);
  Form().backgroundFlag = false;
  window_->ShowForm(0);
  window_->ToggleGrid();
  ASSERT_TRUE(window_->Grid().on);
  auto* grid = static_cast<designer::GridLayer*>(window_->findChild<QWidget*>(QStringLiteral("GridLayer")));
  ASSERT_NE(grid, nullptr);
  // The dot of the grid point (120, 120) twips.
  const QPoint dot(ui::twipsToPixelsX(120), ui::twipsToPixelsY(120));
  EXPECT_EQ(grid->picture().pixelColor(dot), QColor(Qt::white)) << "dark surface";

  // The form's common page, clicked in the panel's page list.
  auto* pages = window_->findChild<QListWidget*>(QStringLiteral("ElPropList"));
  ASSERT_NE(pages, nullptr);
  QListWidgetItem* common = nullptr;
  for (int i = 0; i < pages->count() && common == nullptr; ++i)
    if (pages->item(i)->data(Qt::UserRole).toString() == QLatin1String("comm")) common = pages->item(i);
  ASSERT_NE(common, nullptr);
  QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(common).center());
  auto* systemColour = window_->findChild<QCheckBox*>(QStringLiteral("TranspCheck"));
  ASSERT_NE(systemColour, nullptr);
  ASSERT_TRUE(systemColour->isVisible());
  QTest::mouseClick(systemColour, Qt::LeftButton, {}, QPoint(6, systemColour->height() / 2));
  ASSERT_TRUE(Form().backgroundFlag);
  const QColor shown = window_->Host()->Surface()->grab(QRect(dot + QPoint(2, 2), QSize(1, 1))).toImage().pixelColor(0, 0);
  ASSERT_GT(shown.lightness(), 150) << "the surface does not show the light window colour";
  EXPECT_EQ(grid->picture().pixelColor(dot), QColor(Qt::black)) << "light system colour over a dark form colour";
  Gallery("grid_system_colour");
}

TEST_F(DesignerTest, LibraryIconRefusedByTheStoreGivesNoKey) {
  const QString file = MakePictureFile("icon.png", Qt::red, {40, 40}, "PNG");
  DatabaseHead& h = Eng().HeadData;
  const std::string key = AddLibraryIcon(file.toStdString(), "red");
  EXPECT_EQ(key, "red");
  const int32_t count = h.iconCount;
  // Full: refused with the message, and no earlier icon's key comes back.
  h.iconCount = kMaxIcons;
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(AddLibraryIcon(file.toStdString(), "blue"), "");
  h.iconCount = count;
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(AddLibraryIcon(Path("missing.png"), "x"), "<ico>noico");
  // Pictures: default keys differ and start with "pp"; default names count.
  const int before = h.pictureCount;
  ASSERT_TRUE(qen::AddLibraryPicture(file.toStdString(), "", ""));
  ASSERT_TRUE(qen::AddLibraryPicture(file.toStdString(), "", ""));
  EXPECT_EQ(h.pictureKeys[static_cast<size_t>(before)].substr(0, 2), "pp");
  // Keyed as the picture library keys them everywhere: "pp0", then the numbers.
  EXPECT_EQ(h.pictureKeys[static_cast<size_t>(before)].substr(0, 3), "pp0");
  EXPECT_EQ(h.pictureKeys[static_cast<size_t>(before)].find_first_not_of("0123456789.", 3), std::string::npos);
  EXPECT_NE(h.pictureKeys[static_cast<size_t>(before)], h.pictureKeys[static_cast<size_t>(before) + 1]);
  EXPECT_EQ(h.pictureNames[static_cast<size_t>(before) + 1], "Pic " + std::to_string(before + 1));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(DesignerTest, PartsDecideWhatTheBandCatchesAndWhereNewElementsGo) {
  UserForm& f = Form();
  f.sheets = {FormSheet{1, "Main", ""}, FormSheet{2, "More", ""}};
  f.sheetCount = 2;
  f.nextSheetId = 3;
  f.elements[static_cast<size_t>(IndexOf(kName))].sheetId = 1;
  f.elements[static_cast<size_t>(IndexOf(kDate))].sheetId = 2;
  window_->ShowForm(0);
  EXPECT_EQ(window_->Host()->FormFormPart(), 0);
  // Born lies on the other part: neither shown nor caught.
  Drag({4800, 990}, {1650, 240});
  std::vector<int> expected{IndexOf(kName), IndexOf(kNumber)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(window_->SelectedIndexes(), expected);
  EXPECT_FALSE(window_->Host()->ElementControl(kDate)->isVisible());
  // Selecting it brings its part up; what is made or pasted now goes onto that part.
  window_->SelectDesignEl(IndexOf(kDate));
  EXPECT_EQ(window_->Host()->FormFormPart(), 1);
  EXPECT_TRUE(window_->Host()->ElementControl(kDate)->isVisible());
  names_.push_back("On more");
  window_->PressElementButton("elmb4");
  Click({9105, 3000});
  EXPECT_EQ(f.elements.back().name, "On more");
  EXPECT_EQ(f.elements.back().sheetId, 2);
  window_->EditorCommand("copy");
  window_->EditorCommand("paste");
  EXPECT_EQ(f.elements.back().sheetId, 2);
  EXPECT_EQ(Reloaded().elements.back().sheetId, 2);
  Gallery("parts");
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(DesignerTest, TheElementMenuAddsALabelAndTheTreeMenuFitsItsNode) {
  Click({1800, 405});  // Name, at 1700
  auto* add = window_->findChild<QAction*>("mnuAddLabel(1)");
  ASSERT_TRUE(add && add->isEnabled());
  add->trigger();
  const FormElement& label = Form().elements.back();
  EXPECT_EQ(label.kind, kElLabel);
  EXPECT_EQ(label.name, "Name:");
  EXPECT_EQ(label.left, 200);
  EXPECT_EQ(label.top, 300);
  EXPECT_EQ(window_->CurrentElementIndex(), static_cast<int>(Form().elements.size()) - 1);
  window_->SelectDesignEl(IndexOf(kAction));  // at 300: the new label stops at 0
  add->trigger();
  EXPECT_EQ(Form().elements.back().left, 0);
  EXPECT_EQ(Form().elements.back().name, "Greet:");
  // Neither a label nor the form is given a label.
  window_->SelectDesignEl(IndexOf(kLabel));
  EXPECT_FALSE(add->isEnabled());
  window_->SelectDesignEl(-1);
  EXPECT_FALSE(add->isEnabled());
  auto* tree = window_->findChild<QTreeWidget*>("FormsList");
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_NE(window_->FormsMenuFor(root), nullptr);
  EXPECT_TRUE(window_->findChild<QAction*>("mnuForm2(0)")->isEnabled());
  EXPECT_FALSE(window_->findChild<QAction*>("mnuForm2(2)")->isEnabled());
  window_->FormsMenuFor(root->child(0));
  EXPECT_FALSE(window_->findChild<QAction*>("mnuForm2(0)")->isEnabled());
  EXPECT_TRUE(window_->findChild<QAction*>("mnuForm2(1)")->isEnabled());
  EXPECT_EQ(window_->FormsMenuFor(nullptr), nullptr);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(DesignerTest, ScalingTogglesAlignmentAndPlacementAreStored) {
  Click({1800, 405});  // Name
  // The scaling page: the toggles for an element, the placement for the form.
  window_->Panel()->SelectPage(QStringLiteral("scal"));
  auto toggle = [this](int i) {
    auto* b = window_->findChild<QPushButton*>(QStringLiteral("ScButt(%1)").arg(i));
    QTest::mouseClick(b, Qt::LeftButton);
    return b;
  };
  toggle(0);
  toggle(1);
  EXPECT_EQ(Element(kName)->valueB, 4);
  QPushButton* first = window_->findChild<QPushButton*>("ScButt(0)");
  toggle(2);  // the third of the group: the lowest other one goes off
  EXPECT_EQ(Element(kName)->valueB, 5);
  EXPECT_EQ(first->property("Tag").toString(), "0");
  EXPECT_EQ(first->text(), txtGet(182, 0));
  toggle(3);
  toggle(5);
  EXPECT_EQ(Element(kName)->valueC, 1);
  auto* align = window_->findChild<QComboBox*>("AlignCombo");
  align->setCurrentIndex(2);
  emit align->activated(2);
  EXPECT_EQ(Element(kName)->alignment, 2);
  EXPECT_EQ(static_cast<QLineEdit*>(window_->Host()->ElementControl(kName))->alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  Gallery("scaling");
  // Another element and back: the toggles show what is stored.
  Click({1800, 750});
  EXPECT_EQ(first->property("Tag").toString(), "0");
  Click({1800, 405});
  EXPECT_EQ(window_->findChild<QPushButton*>("ScButt(1)")->property("Tag").toString(), "1");
  // The form's placement.
  window_->SelectDesignEl(-1);
  auto* pos = window_->findChild<QComboBox*>("posCombo(1)");
  EXPECT_TRUE(pos->isVisible());
  emit pos->activated(2);
  EXPECT_EQ(Form().layoutMode, 2);
  const UserForm stored = Reloaded();
  const FormElement& s = stored.elements[static_cast<size_t>(designer::FindElementIndex(stored, kName))];
  EXPECT_EQ(s.valueB, 5);
  EXPECT_EQ(s.valueC, 1);
  EXPECT_EQ(s.alignment, 2);
  EXPECT_EQ(stored.layoutMode, 2);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

platform::dialogs::Answer TypeText(const QString& text) {
  return platform::dialogs::Answer::Modal(1, [text](QDialog& d) {
    ui::DialogDriver::setField(d, "Text1", text);
    ui::DialogDriver::clickButton(d, "OkButt");
  });
}

TEST_F(DesignerTest, PartsAreAddedRenamedMovedAndDeleted) {
  UserForm& f = Form();
  ASSERT_EQ(f.sheetCount, 1);
  const int32_t firstId = f.sheets[0].id;
  script_.Add(TypeText("Extra"));
  window_->PartCommand("add");
  ASSERT_EQ(f.sheetCount, 2);
  EXPECT_EQ(f.sheets[1].name, "Extra");
  const int32_t extraId = f.sheets[1].id;
  EXPECT_EQ(window_->Host()->FormFormPart(), 1);
  names_.push_back("Extra field");
  window_->PressElementButton("elmb4");
  Click({9105, 3000});
  EXPECT_EQ(f.elements.back().sheetId, extraId);
  script_.Add(TypeText("More"));
  window_->PartCommand("name");
  EXPECT_EQ(f.sheets[1].name, "More");
  // The arrow buttons say in their tips which way they move the part.
  const std::pair<const char*, const char*> arrows[] = {{"tabMoveButt(0)", "Move the part one place up"},
                                                         {"tabMoveButt(1)", "Move the part one place down"}};
  for (const auto& [name, tip] : arrows) {
    auto* arrow = window_->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(arrow, nullptr) << name;
    EXPECT_EQ(arrow->toolTip(), QString::fromLatin1(tip)) << name;
  }
  window_->PartCommand("down");  // the last part: a beep, nothing moves
  window_->PartCommand("up");
  EXPECT_EQ(f.sheets[0].id, extraId);
  EXPECT_EQ(f.sheets[1].id, firstId);
  EXPECT_EQ(window_->Host()->FormFormPart(), 0);
  const UserForm stored = Reloaded();
  ASSERT_EQ(stored.sheetCount, 2);
  EXPECT_EQ(stored.sheets[0].name, "More");
  // Deleting it with No keeps its element, now on every part.
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  window_->PartCommand("del");
  EXPECT_EQ(f.sheetCount, 1);
  EXPECT_EQ(f.elements.back().name, "Extra field");
  EXPECT_EQ(f.elements.back().sheetId, 0);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // the last part stays
  window_->PartCommand("del");
  EXPECT_EQ(f.sheetCount, 1);
}

// The user adds a part by its button, then highlights the first line of the part list and
// renames it: the highlighted part is renamed, never the one the surface happens to show,
// and names outside ASCII are stored in the database's code page and shown back.
TEST_F(DesignerTest, ThePartButtonsActOnTheHighlightedLine) {
  UserForm& f = Form();
  ASSERT_EQ(f.sheetCount, 1);
  auto* list = window_->findChild<QListWidget*>(QStringLiteral("tabList(0)"));
  ASSERT_NE(list, nullptr);
  script_.Add(TypeText(QStringLiteral("Salle \u00E0 manger")));
  window_->findChild<QPushButton*>(QStringLiteral("tabAddButt"))->click();
  ASSERT_EQ(f.sheetCount, 2);
  EXPECT_EQ(f.sheets[1].name, "Salle \xE0 manger");
  EXPECT_EQ(window_->Host()->FormFormPart(), 1);
  EXPECT_EQ(list->currentRow(), 1) << "the new part is shown: its line is the highlighted one";
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Salle \u00E0 manger"));
  // The user moves the highlight to the first part and renames it.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  ASSERT_EQ(list->currentRow(), 0);
  script_.Add(TypeText(QStringLiteral("R\u00E9ception")));
  window_->findChild<QPushButton*>(QStringLiteral("tabNameButt"))->click();
  EXPECT_EQ(f.sheets[0].name, "R\xE9" "ception");
  EXPECT_EQ(f.sheets[1].name, "Salle \xE0 manger") << "the part in sight was renamed instead";
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("R\u00E9ception"));
  const UserForm stored = Reloaded();
  ASSERT_EQ(stored.sheetCount, 2);
  EXPECT_EQ(stored.sheets[0].name, "R\xE9" "ception");
  EXPECT_TRUE(ui::test::saveGallery(*window_, "DesignerForm", "parts"));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

QAction* PartEntry(designer::DesignerForm& w, int i) {
  return w.PartMenu()->findChild<QAction*>(QStringLiteral("mnuEpSheet(%1)").arg(i));
}

TEST_F(DesignerTest, TheEditMenuPutsTheSelectedElementsOnAPart) {
  UserForm& f = Form();
  f.sheets = {FormSheet{1, "Main", ""}, FormSheet{2, "More", ""}};
  f.sheetCount = 2;
  f.nextSheetId = 3;
  window_->ShowForm(0);
  // The form itself current: nothing to put anywhere.
  EXPECT_FALSE(window_->PartMenu()->isEnabled());
  Click({1800, 405});  // Name, on every part
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kName));
  ASSERT_TRUE(window_->PartMenu()->isEnabled());
  ASSERT_NE(PartEntry(*window_, 2), nullptr);
  EXPECT_EQ(PartEntry(*window_, 0)->text(), txtGet(184, 1));
  EXPECT_EQ(PartEntry(*window_, 2)->text(), "More");
  EXPECT_TRUE(PartEntry(*window_, 0)->isChecked());
  // Onto the second part: the surface follows, the element stays current and ticked there.
  PartEntry(*window_, 2)->trigger();
  EXPECT_EQ(Element(kName)->sheetId, 2);
  EXPECT_EQ(window_->Host()->FormFormPart(), 1);
  EXPECT_EQ(window_->findChild<QTabBar*>("FormsSwitch")->currentIndex(), 1);
  EXPECT_TRUE(window_->Host()->ElementControl(kName)->isVisible());
  EXPECT_EQ(window_->CurrentElementIndex(), IndexOf(kName));
  EXPECT_TRUE(PartEntry(*window_, 2)->isChecked());
  EXPECT_FALSE(PartEntry(*window_, 0)->isChecked());
  // A multi-selection goes as a whole: onto the first part, then onto every part.
  window_->SelectDesignEls({IndexOf(kName), IndexOf(kNumber)});
  PartEntry(*window_, 1)->trigger();
  EXPECT_EQ(Element(kName)->sheetId, 1);
  EXPECT_EQ(Element(kNumber)->sheetId, 1);
  EXPECT_EQ(window_->Host()->FormFormPart(), 0);
  EXPECT_TRUE(window_->MultiSelection());
  EXPECT_EQ(window_->SelectedIndexes().size(), 2u);
  const UserForm stored = Reloaded();
  EXPECT_EQ(stored.elements[static_cast<size_t>(designer::FindElementIndex(stored, kNumber))].sheetId, 1);
  window_->SelectDesignEls({IndexOf(kName), IndexOf(kNumber)});
  PartEntry(*window_, 0)->trigger();
  EXPECT_EQ(Element(kName)->sheetId, 0);
  EXPECT_EQ(Element(kNumber)->sheetId, 0);
  EXPECT_EQ(Reloaded().elements[static_cast<size_t>(IndexOf(kName))].sheetId, 0);
  // A form without parts offers only "every part".
  f.sheets.clear();
  f.sheetCount = 0;
  window_->ShowForm(0);
  Click({1800, 405});
  EXPECT_NE(PartEntry(*window_, 0), nullptr);
  EXPECT_EQ(PartEntry(*window_, 1), nullptr);
}

TEST_F(DesignerTest, AnArmedKindShowsTheShadedStripAndAClickOnItCreates) {
  EXPECT_FALSE(window_->overlay().placeHere);
  PressButton("elmb4");
  ASSERT_TRUE(window_->overlay().placeHere);
  const QImage& strip = window_->PlaceHerePicture();
  const QRect place = window_->PlaceHereRect();
  const QSize surface = window_->Host()->Surface()->size();
  EXPECT_EQ(place, QRect(10, surface.height() - designer::kPlaceHereHeight - 10, surface.width() - 20,
                         designer::kPlaceHereHeight));
  ASSERT_EQ(strip.size(), place.size());
  // White at the top, light grey at the bottom, darker text in the middle of the top rows.
  EXPECT_EQ(QColor(strip.pixel(place.width() / 4, 0)), QColor(255, 255, 255));
  const QColor bottom(strip.pixel(place.width() / 4, place.height() - 1));
  EXPECT_LE(bottom.red(), 203);
  EXPECT_GE(bottom.red(), 200);
  bool text = false;
  for (int y = 5; y < place.height(); ++y)
    for (int x = place.width() / 2 - 60; x < place.width() / 2 + 60; ++x) text = text || QColor(strip.pixel(x, y)).red() < 100;
  EXPECT_TRUE(text);
  // The layer shows it on the surface.
  const QImage shown = window_->Layer()->grab().toImage();
  const QPoint at = window_->Layer()->ToLayer({ui::pixelsToTwipsX(place.left() + place.width() / 4),
                                                ui::pixelsToTwipsY(place.bottom())});
  EXPECT_LE(QColor(shown.pixel(at)).red(), 205);
  // The panel's header keeps naming what the panel shows, the form or the element.
  auto* header = window_->findChild<QLabel*>("ElPropPic");
  EXPECT_EQ(header->text(), QString::fromStdString(Form().name));
  Gallery("armed");
  // A click on the strip creates the kind where it was clicked, and the strip goes.
  names_.push_back("From the strip");
  const TwipsPoint click{ui::pixelsToTwipsX(place.left() + 40), ui::pixelsToTwipsY(place.top() + 8)};
  Click(click);
  EXPECT_FALSE(window_->overlay().placeHere);
  EXPECT_TRUE(window_->PlaceHerePicture().isNull());
  EXPECT_EQ(Form().elements.back().name, "From the strip");
  EXPECT_EQ(Form().elements.back().left, click.x);
  EXPECT_EQ(Form().elements.back().top, click.y);
  EXPECT_EQ(header->text(), "From the strip");
  // Beside the name, the picture of the element's kind: each kind its own.
  auto* icon = window_->findChild<QLabel*>("ElPropIcon");
  const QImage checkIcon = icon->pixmap().toImage();
  EXPECT_FALSE(checkIcon.isNull());
  window_->SelectDesignEl(IndexOf(kName));
  EXPECT_EQ(header->text(), "Name");
  EXPECT_FALSE(icon->pixmap().isNull());
  EXPECT_NE(icon->pixmap().toImage(), checkIcon);
  // Esc releases an armed kind and its strip.
  PressButton("elmb4");
  EXPECT_TRUE(window_->overlay().placeHere);
  EXPECT_EQ(header->text(), "Name");
  QTest::keyClick(window_->Layer(), Qt::Key_Escape);
  EXPECT_FALSE(window_->overlay().placeHere);
}

// An element put with the bar near the form's right or bottom edge is moved in whole, as
// work mode shows the form at its size; one larger than the form makes the form grow.
TEST_F(DesignerTest, AnElementPutNearTheFormsEdgeIsKeptInsideTheForm) {
  struct Case {
    int32_t formWidth, formHeight;
    TwipsPoint click;
    int32_t left, top, width, height;  // the check box and the form afterwards
  };
  // A check box is 1000 by 300 twips; the clicks lie on whole pixels.
  const Case cases[] = {
      {12000, 8000, {11805, 7905}, 11000, 7700, 12000, 8000},  // moved in from both edges
      {12000, 8000, {4995, 7860}, 4995, 7700, 12000, 8000},    // from the bottom only
      {12000, 8000, {6000, 5205}, 6000, 5205, 12000, 8000},    // inside: where clicked
      {700, 8000, {450, 990}, 0, 990, 1000, 8000},             // wider than the form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click.x);
    Form().width = c.formWidth;
    Form().height = c.formHeight;
    window_->ShowForm(0);
    names_.push_back("Edge");
    PressButton("elmb4");
    Click(c.click);
    const FormElement& made = Form().elements.back();
    ASSERT_EQ(made.kind, kElCheck);
    EXPECT_EQ(made.left, c.left);
    EXPECT_EQ(made.top, c.top);
    EXPECT_EQ(Form().width, c.width);
    EXPECT_EQ(Form().height, c.height);
    EXPECT_LE(made.left + made.width, Form().width);
    EXPECT_LE(made.top + made.height, Form().height);
  }
  Gallery("edge_kept");
}

// A click beside the form, on the area around it, with a kind armed makes the form current
// and creates nothing; the kind stays armed, and the next click on the form puts it there.
TEST_F(DesignerTest, AClickBesideTheFormCreatesNothingAndKeepsTheKindArmed) {
  Form().width = 3000;
  Form().height = 2000;
  for (FormElement& el : Form().elements) el.left = 100, el.top = 100, el.width = 500, el.height = 250;
  window_->ShowForm(0);
  designer::DesignLayer* layer = window_->Layer();
  window_->SelectDesignEl(IndexOf(kName));
  const size_t count = Form().elements.size();
  PressButton("elmb11");  // a shape asks nothing
  ASSERT_TRUE(window_->overlay().placeHere);
  const TwipsPoint beside[] = {{4500, 1000}, {1000, 3000}, {4500, 3000}};  // right, below, both
  for (const TwipsPoint at : beside) {
    SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
    ASSERT_FALSE(window_->Host()->Surface()->geometry().contains(layer->ToLayer(at)));
    QTest::mouseClick(layer, Qt::LeftButton, {}, layer->ToLayer(at));
    EXPECT_EQ(Form().elements.size(), count);
    EXPECT_EQ(window_->CurrentElementIndex(), -1);
    EXPECT_TRUE(window_->overlay().placeHere);
  }
  Gallery("armed_beside_the_form");
  QTest::mouseClick(layer, Qt::LeftButton, {}, layer->ToLayer({1500, 900}));
  ASSERT_EQ(Form().elements.size(), count + 1);
  EXPECT_EQ(Form().elements.back().kind, kElShape);
  EXPECT_EQ(Form().elements.back().left, 1500);
  EXPECT_EQ(Form().elements.back().top, 900);
  EXPECT_FALSE(window_->overlay().placeHere);
}

// Another form chosen in the forms tree while a kind is armed releases it: no element button
// stays down, the strip goes, and a click on the form now shown creates nothing.
TEST_F(DesignerTest, ChoosingAnotherFormInTheTreeReleasesTheArmedKind) {
  PressButton("fclone");
  ASSERT_EQ(Eng().HeadData.formCount, 2);
  Form(1).width = 4000;
  Form(1).height = 3000;
  window_->ShowForm(0);
  PressButton("elmb11");
  auto* shape = window_->findChild<QToolButton*>("elmb11");
  ASSERT_TRUE(shape && shape->isChecked());
  ASSERT_TRUE(window_->overlay().placeHere);
  auto* tree = window_->findChild<QTreeWidget*>("FormsList");
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* copy = tree->topLevelItem(0)->child(1);
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(copy).center());
  ASSERT_EQ(window_->CurrentFormIndex(), 1);
  EXPECT_FALSE(shape->isChecked());
  EXPECT_FALSE(window_->overlay().placeHere);
  Gallery("other_form_chosen_while_armed");
  const size_t count = Form(1).elements.size();
  Click({3000, 2500});
  EXPECT_EQ(Form(1).elements.size(), count);
}

TEST_F(DesignerTest, ThePlacementPreviewFollowsTheList) {
  const QColor navy(0, 0, 128), white(255, 255, 255);
  Form().layoutMode = 1;
  window_->SelectDesignEl(-1);
  window_->Panel()->SelectPage(QStringLiteral("scal"));
  auto* pos = window_->findChild<QComboBox*>("posCombo(1)");
  auto* box = window_->findChild<QLabel*>("EditHelpPic(0)");
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->size(), QSize(225, 113));
  // Filled with the panel: the picture shown is the stored placement's.
  EXPECT_EQ(box->pixmap().toImage().convertToFormat(QImage::Format_RGB32), window_->PlacementPreview());
  struct Case {
    int code;
    QPoint inside, outside;
  };
  // Centred halves the picture's own units (hundredths of a millimetre) against the box's
  // twips: the 100 x 60 picture lands at (68, 30), not at the exact centre (62, 26).
  const Case cases[] = {{0, {4, 4}, {2, 2}}, {1, {69, 31}, {66, 31}}, {2, {112, 5}, {112, 40}}};
  for (const Case& c : cases) {
    pos->setCurrentIndex(c.code);
    emit pos->activated(c.code);
    EXPECT_EQ(Form().layoutMode, c.code);
    const QImage img = box->pixmap().toImage();
    EXPECT_EQ(QColor(img.pixel(c.inside)), navy) << c.code;
    EXPECT_NE(QColor(img.pixel(c.outside)), navy) << c.code;
    if (c.code != 2) {
      EXPECT_EQ(QColor(img.pixel(c.outside)), white) << c.code;
    }
  }
  Gallery("preview");
  EXPECT_EQ(Reloaded().layoutMode, 2);
  // An element current: no preview.
  Click({1800, 405});
  EXPECT_FALSE(box->isVisible());
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(DesignerTest, TheElementIdEditorTakesOnlyAFreeWholeNumberAndNeverLowersTheNextId) {
  UserForm& f = Form();
  const int name = IndexOf(kName);
  struct Case {
    const char* answer;
    designer::IdChange result;
    int32_t id, next;
  };
  // In order: each case starts where the one before left the element.
  const Case cases[] = {
      {"abc", designer::IdChange::NotANumber, kName, 40},  {"", designer::IdChange::NotANumber, kName, 40},
      {"0", designer::IdChange::NotANumber, kName, 40},    {"-7", designer::IdChange::NotANumber, kName, 40},
      {"1.5", designer::IdChange::NotANumber, kName, 40},  {"+9", designer::IdChange::NotANumber, kName, 40},
      {"99999999999", designer::IdChange::NotANumber, kName, 40},
      {"23", designer::IdChange::Taken, kName, 40},        {" 5 ", designer::IdChange::Unchanged, kName, 40},
      {" 77 ", designer::IdChange::Changed, 77, 78},       {"6", designer::IdChange::Changed, 6, 78},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(designer::ChangeElementId(0, name, c.answer), c.result) << c.answer;
    EXPECT_EQ(f.elements[static_cast<size_t>(name)].id, c.id) << c.answer;
    EXPECT_EQ(f.nextElementId, c.next) << c.answer;
  }
  EXPECT_EQ(designer::ChangeElementId(0, -1, "90"), designer::IdChange::NoElement);
}

TEST_F(DesignerTest, TheElementIdButtonRenumbersTheElementItsControlAndItsFormula) {
  UserForm& f = Form();
  f.formulaIds = {kName};
  f.formulaTexts = {"kept"};
  f.formulaCount = 1;
  auto* button = window_->findChild<QPushButton*>("XQAedId");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isVisible());  // only with the internal ids switch
  // Options > Show element ids offers the editor on the panel.
  auto* showIds = window_->findChild<QAction*>("mnuShowIds");
  ASSERT_NE(showIds, nullptr);
  EXPECT_FALSE(showIds->isChecked());
  showIds->trigger();
  EXPECT_TRUE(designer::DesignerForm::ShowInternalIds());
  EXPECT_TRUE(button->isVisible());
  // The form current: nothing to renumber.
  EXPECT_EQ(button->text(), QStringLiteral("Form: %1").arg(Form().id));
  EXPECT_FALSE(button->isEnabled());
  button->click();
  Click({1800, 405});
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->text(), QStringLiteral("ID: %1").arg(kName));
  script_.Add(TypeText("22"));
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // taken
  button->click();
  EXPECT_EQ(Element(kName)->name, "Name");
  script_.Add(TypeText("60"));
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // values stay under the old id
  button->click();
  ASSERT_NE(Element(60), nullptr);
  EXPECT_EQ(Element(60)->name, "Name");
  EXPECT_EQ(window_->CurrentElementIndex(), IndexOf(60));
  EXPECT_EQ(button->text(), "ID: 60");
  EXPECT_NE(window_->Host()->ElementControl(60), nullptr);
  const UserForm stored = Reloaded();
  EXPECT_GE(designer::FindElementIndex(stored, 60), 0);
  EXPECT_EQ(designer::FindElementIndex(stored, kName), -1);
  EXPECT_EQ(stored.nextElementId, 61);
  ASSERT_EQ(stored.formulaCount, 1);
  ASSERT_GE(stored.formulaIds.size(), 1u);
  EXPECT_EQ(stored.formulaIds[0], 60);
  EXPECT_TRUE(ui::test::saveGallery(*window_, "DesignerForm", "element_id"));
  // Switched off again, the editor goes.
  showIds->trigger();
  EXPECT_FALSE(designer::DesignerForm::ShowInternalIds());
  EXPECT_FALSE(button->isVisible());
}

TEST_F(DesignerTest, NamesFollowTheKeysAndAreCheckedWhenTheEditEnds) {
  auto* box = window_->findChild<QLineEdit*>("NameTxt");
  ASSERT_NE(box, nullptr);
  Click({1800, 405});
  EXPECT_EQ(box->text(), "Name");
  box->selectAll();
  QTest::keyClicks(box, "A");
  EXPECT_EQ(Element(kName)->name, "A");  // stored with each key
  QTest::keyClicks(box, "ge");
  EXPECT_EQ(Element(kName)->name, "Age");
  // The end of the edit warns that another element has the name; the name is kept.
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Element(kName)->name, "Age");
  box->selectAll();
  QTest::keyClicks(box, "Last [name]");
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Element(kName)->name, "Last [name]");
  box->selectAll();
  ui::test::typeText(box, QStringLiteral("Pr\u00E9nom"));
  EXPECT_TRUE(window_->findChild<QLabel*>("ElPropTabLab")->text().endsWith(QStringLiteral(" - Pr\u00E9nom")))
      << "the panel title follows each key";
  EXPECT_EQ(Element(kName)->name, "Pr\xE9nom");
  box->selectAll();
  QTest::keyClicks(box, "Surname");
  QTest::keyClick(box, Qt::Key_Return);  // nothing to say
  EXPECT_EQ(window_->findChild<QLabel*>("ElPropPic")->text(), "Surname");
  EXPECT_TRUE(window_->findChild<QLabel*>("ElPropTabLab")->text().endsWith(QStringLiteral(" - Surname")));
  // The form: an empty box and a ";" while typing say nothing; the end makes it valid.
  window_->SelectDesignEl(-1);
  EXPECT_EQ(box->text(), "People");
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(Form().name, "People");
  QTest::keyClicks(box, "Pe;ople");
  EXPECT_EQ(window_->findChild<QTreeWidget*>("FormsList")->topLevelItem(0)->child(0)->text(0), "Pe;ople");
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // ";" replaced
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Form().name, "Pe_ople");
  EXPECT_EQ(box->text(), "Pe_ople");
  const UserForm stored = Reloaded();
  EXPECT_EQ(stored.name, "Pe_ople");
  EXPECT_EQ(stored.elements[static_cast<size_t>(designer::FindElementIndex(stored, kName))].name, "Surname");
  Gallery("names");
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A right click on a text box of the form being designed brings the designer's own element
// menu, never the toolkit's Cut/Copy/Paste menu of the box.
TEST_F(DesignerTest, ARightClickOnATextBoxBringsTheDesignersMenuNotTheToolkits) {
  struct Case {
    int32_t id;
    designer::TwipsPoint at;
  };
  const Case cases[] = {{kName, {1800, 405}}, {kMemo, {1800, 2000}}, {kActionText, {1800, 4800}}};
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    designer::DesignLayer* layer = window_->Layer();
    const QPoint at = layer->ToLayer(c.at);
    QWidget* target = layer->childAt(at) ? layer->childAt(at) : layer;
    QString shown;
    ui::DialogDriver::onNextPopup([&shown](QMenu& menu) {
      shown = menu.objectName();
      ui::DialogDriver::dismiss(menu);
    });
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, target->mapFrom(layer, at));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); })) << "no context menu came";
    EXPECT_EQ(shown, QStringLiteral("mnuFrEdit"));
    // The box itself, had it the pointer, offers no toolkit menu either.
    QWidget* box = window_->Host()->ElementControl(c.id);
    ASSERT_NE(box, nullptr);
    auto* area = qobject_cast<QAbstractScrollArea*>(box);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(area ? area->viewport() : box, &menuEvent);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// A right click on a multi-selection keeps it, and its menu acts on every element of it.
TEST_F(DesignerTest, ARightClickOnAMultiSelectionKeepsItForTheElementMenu) {
  Drag({4800, 990}, {1650, 240});  // Name, Born and Age
  ASSERT_TRUE(window_->MultiSelection());
  const std::vector<int> selected = window_->SelectedIndexes();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  designer::DesignLayer* layer = window_->Layer();
  const QPoint at = layer->ToLayer({1800, 800});  // on Born
  QString shown;
  ui::DialogDriver::onNextPopup([&shown](QMenu& menu) {
    shown = menu.objectName();
    for (QAction* a : menu.actions())
      if (QMenu* sub = a->menu(); sub && sub->objectName() == QLatin1String("mnuEpBorder"))
        sub->findChild<QAction*>(QStringLiteral("mnuEpBorder2(2)"))->trigger();
    ui::DialogDriver::dismiss(menu);
  });
  QTest::mouseClick(layer, Qt::RightButton, Qt::NoModifier, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); })) << "no context menu came";
  EXPECT_EQ(shown, QStringLiteral("mnuFrEdit"));
  EXPECT_TRUE(window_->MultiSelection());
  EXPECT_EQ(window_->SelectedIndexes(), selected);
  for (int32_t id : {kName, kDate, kNumber}) EXPECT_EQ(Element(id)->borderStyle, 2) << id;
  EXPECT_EQ(Element(kTotal)->borderStyle, 1);
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// The element menu's border and alignment entries on a multi-selection change the ticked
// elements only and leave the selection as it was: the entries the user took out of the
// list stay in it, unticked, and the selection stays one of several elements, even with
// one of them ticked.
TEST_F(DesignerTest, TheElementMenuOnAMultiSelectionKeepsItsListAsItWas) {
  struct Case {
    const char* what;
    const char* subMenu;
    const char* entry;
    std::vector<int32_t> untick;
    bool moved;  // the ticked ones dragged away first, the others left behind
  };
  const Case cases[] = {
      {"alignment, Born and Age taken out", "mnuEpTextA", "mnuEpTextA2(2)", {kDate, kNumber}, false},
      {"border, Age taken out, the rest moved", "mnuEpBorder", "mnuEpBorder2(0)", {kNumber}, true},
  };
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* list = window_->findChild<QListWidget*>("msList");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drag({4800, 990}, {1650, 240});  // Name, Born and Age
    ASSERT_TRUE(window_->MultiSelection());
    ASSERT_EQ(list->count(), 3);
    // Entries taken out of the selection by a click on their line.
    for (int32_t id : c.untick)
      for (int k = 0; k < list->count(); ++k)
        if (list->item(k)->text() == QString::fromStdString(Element(id)->name))
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(k)).center());
    // The frame goes with the ticked ones; the others stay behind.
    if (c.moved) Drag({1800, 400}, {2400, 1600});
    const TwipsPoint on = c.moved ? TwipsPoint{2400, 1600} : TwipsPoint{1800, 400};
    const TwipsRect frame = window_->MultiFrame();
    const FormElement before = *Element(kNumber);
    QString shown;
    ui::DialogDriver::onNextPopup([&shown, &c](QMenu& menu) {
      shown = menu.objectName();
      for (QAction* a : menu.actions())
        if (QMenu* sub = a->menu(); sub && sub->objectName() == QLatin1String(c.subMenu))
          sub->findChild<QAction*>(QLatin1String(c.entry))->trigger();
      ui::DialogDriver::dismiss(menu);
    });
    QTest::mouseClick(window_->Layer(), Qt::RightButton, Qt::NoModifier, window_->Layer()->ToLayer(on));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); })) << "no context menu came";
    // Name (always ticked) changed, Age (always taken out) not.
    if (std::string(c.subMenu) == "mnuEpBorder") EXPECT_EQ(Element(kName)->borderStyle, 0);
    else EXPECT_EQ(Element(kName)->alignment, 2);
    EXPECT_EQ(Element(kNumber)->borderStyle, before.borderStyle);
    EXPECT_EQ(Element(kNumber)->alignment, before.alignment);
    EXPECT_TRUE(window_->MultiSelection());
    EXPECT_EQ(window_->MultiFrame(), frame);
    ASSERT_EQ(list->count(), 3);
    for (int k = 0; k < list->count(); ++k) {
      const int32_t id = Form().elements[static_cast<size_t>(list->item(k)->data(Qt::UserRole).toInt())].id;
      const bool out = std::find(c.untick.begin(), c.untick.end(), id) != c.untick.end();
      EXPECT_EQ(list->item(k)->isSelected(), !out) << id;
    }
    std::vector<int> ticked;
    for (int32_t id : {kName, kDate, kNumber})
      if (std::find(c.untick.begin(), c.untick.end(), id) == c.untick.end()) ticked.push_back(IndexOf(id));
    std::sort(ticked.begin(), ticked.end());
    EXPECT_EQ(window_->SelectedIndexes(), ticked);
    EXPECT_EQ(window_->overlay().selected.size(), ticked.size());
  }
  Gallery("multi_menu_kept");
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// The form's node in the forms tree follows each key typed into the name box, also after
// the user clicked another node of the tree (the top one), which shows no other form.
TEST_F(DesignerTest, TheFormsNodeFollowsTheNameWhicheverNodeWasClicked) {
  auto* tree = window_->findChild<QTreeWidget*>("FormsList");
  auto* box = window_->findChild<QLineEdit*>("NameTxt");
  ASSERT_TRUE(tree && box);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(top).center());
  ASSERT_EQ(tree->currentItem(), top);
  ASSERT_EQ(window_->CurrentFormIndex(), 0);
  window_->SelectDesignEl(-1);
  box->selectAll();
  QTest::keyClicks(box, "Guests");
  EXPECT_EQ(top->child(0)->text(0), "Guests");
  EXPECT_TRUE(ui::test::saveGallery(*window_, "DesignerForm", "form_name_typed"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Form().name, "Guests");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Guests");
}

// The Edit menu's cut, copy, paste and delete act on elements only while the surface has
// the focus: while the user is in a text box of the panel they leave the elements alone.
TEST_F(DesignerTest, TheEditMenuLeavesElementsAloneWhileAPanelBoxHasTheFocus) {
  auto* copy = window_->findChild<QAction*>("mnuFrEdit2(1)");
  auto* del = window_->findChild<QAction*>("mnuFrEdit2(3)");
  ASSERT_TRUE(copy && del);
  Click({1800, 2000});  // Notes
  ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kMemo));
  auto* name = window_->findChild<QLineEdit*>("NameTxt");
  QTest::mouseClick(name, Qt::LeftButton);
  ASSERT_EQ(window_->focusWidget(), name);
  copy->trigger();
  EXPECT_TRUE(window_->Clipboard().empty());
  del->trigger();
  EXPECT_GE(IndexOf(kMemo), 0);
  // Back on the surface the same entries act.
  Click({1800, 2000});
  copy->trigger();
  EXPECT_EQ(window_->Clipboard().size(), 1u);
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // its values go with it
  del->trigger();
  EXPECT_LT(IndexOf(kMemo), 0);
}

// A move starts only with the left button alone; a press on the window's own background
// makes the form current.
TEST_F(DesignerTest, OnlyTheLeftButtonAloneMovesAndTheBackgroundSelectsTheForm) {
  const TwipsRect before{Element(kName)->left, Element(kName)->top, Element(kName)->width, Element(kName)->height};
  Send(QEvent::MouseButtonPress, {1800, 405}, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonPress, {1800, 405}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  Send(QEvent::MouseMove, {2800, 1405}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  Send(QEvent::MouseButtonRelease, {2800, 1405}, Qt::LeftButton, Qt::RightButton);
  if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
  Send(QEvent::MouseButtonRelease, {2800, 1405}, Qt::RightButton, Qt::NoButton);
  if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
  EXPECT_EQ(Element(kName)->left, before.left);
  EXPECT_EQ(Element(kName)->top, before.top);
  EXPECT_EQ(window_->CurrentElementIndex(), IndexOf(kName));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(1, window_->height() / 2));
  EXPECT_EQ(window_->CurrentElementIndex(), -1);
}

// While the program shows its internal ids, the members of a multi-selection are labelled
// with their ids.
TEST_F(DesignerTest, AMultiSelectionShowsItsMembersIdsWhileIdsAreShown) {
  auto* showIds = window_->findChild<QAction*>("mnuShowIds");
  ASSERT_NE(showIds, nullptr);
  Drag({4800, 990}, {1650, 240});  // Name, Born and Age
  ASSERT_TRUE(window_->MultiSelection());
  EXPECT_TRUE(window_->overlay().ids.empty());
  showIds->trigger();
  std::vector<std::pair<int, QString>> expected{{IndexOf(kName), QString::number(kName)},
                                                {IndexOf(kDate), QString::number(kDate)},
                                                {IndexOf(kNumber), QString::number(kNumber)}};
  std::sort(expected.begin(), expected.end());
  std::vector<QString> ids;
  for (const auto& e : expected) ids.push_back(e.second);
  EXPECT_EQ(window_->overlay().ids, ids);
  Gallery("multi_ids");
  showIds->trigger();
  EXPECT_FALSE(designer::DesignerForm::ShowInternalIds());
  EXPECT_TRUE(window_->overlay().ids.empty());
}

// The Edit menu, which is also the element's pop-up menu: the element commands, the colours
// and the border, the font and the text alignment, the part, and the label.
// The element menu, as a right click on an element brings it, names each entry as a
// command: the border and alignment sub-menus read as the settings, without the colon of
// the panel's labels.
TEST_F(DesignerTest, TheElementMenuNamesItsEntriesAsCommands) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QStringList texts;
  ui::DialogDriver::onNextPopup([&texts](QMenu& menu) {
    for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    ui::DialogDriver::dismiss(menu);
  });
  QTest::mouseClick(window_->Layer(), Qt::RightButton, Qt::NoModifier, window_->Layer()->ToLayer({1800, 400}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.isEmpty(); })) << "no context menu came";
  EXPECT_EQ(window_->CurrentElementIndex(), IndexOf(kName));
  EXPECT_EQ(texts, QStringList({"Cut", "Copy", "Paste", "Delete", "-", "Text colour...", "Background colour...", "Border",
                                "-", "Font...", "Alignment", "-", txtGet(184, 2), "-", "Add a label for the element"}));
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

TEST_F(DesignerTest, TheEditMenuStandsInItsOrder) {
  auto* edit = window_->findChild<QMenu*>("mnuFrEdit");
  ASSERT_NE(edit, nullptr);
  QStringList names;
  for (QAction* a : edit->actions())
    names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
  EXPECT_EQ(names, QStringList({"mnuFrEdit2(0)", "mnuFrEdit2(1)", "mnuFrEdit2(2)", "mnuFrEdit2(3)", "-",
                                "mnuEpMisc(0)", "mnuEpMisc(1)", "mnuEpBorder", "-", "mnuEpFont", "mnuEpTextA", "-",
                                "mnuEpSheetP", "-", "mnuAddLabel(1)"}));
}

}  // namespace
}  // namespace qen::test
