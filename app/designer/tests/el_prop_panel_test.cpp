// The property panel: every key of every element kind read into the panel and written
// back unchanged, the settings pages driven as a user would, their effect at run time,
// and the tab order followed by the Tab key.
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/core/control_helpers.h"
#include "app/core/property_string.h"
#include "app/designer/el_prop_keys.h"
#include "app/designer/el_prop_panel.h"
#include "app/designer/tests/designer_fixture.h"
#include "app/engine/form_lookups.h"
#include "app/engine/icon_list.h"
#include "app/runforms/form_host.h"
#include "app/sheets/ts_form.h"
#include "app/scripts/action_describe.h"
#include "controls/image/glimmet.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/action_button.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen::test {
namespace {

using designer::ElPropPanel;

class PanelTest : public DesignerTest {
 protected:
  void SetUp() override {
    DesignerTest::SetUp();
    designer::Editors() = designer::PanelEditors{};
    hosts_ = CHosts();
  }
  void TearDown() override {
    CHosts() = hosts_;
    designer::Editors() = designer::DefaultEditors();
    DesignerTest::TearDown();
  }
  ElPropPanel& Panel() { return *window_->Panel(); }
  template <class T>
  T* C(const char* name) {
    T* w = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Select(int32_t id) { window_->SelectDesignEl(IndexOf(id)); }
  // The form at run time on a record, as the record window shows it.
  std::unique_ptr<runforms::FormHost> RunTime() {
    record_ = Record(MakePerson("Anna", "1990-04-12", "34", "Kiel", true, "Chess"));
    auto host = std::make_unique<runforms::FormHost>(true);
    host->resize(700, 500);
    host->ShowRecord(&record_);
    host->show();
    QApplication::processEvents();
    return host;
  }
  template <class T>
  static T* Control(runforms::FormHost& host, int32_t id) {
    auto* w = dynamic_cast<T*>(host.ElementControl(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  std::string Prop(int32_t id, const char* key) { return ParGet(Element(id)->props, key); }
  // A click on a check box's mark.
  void Tick(const char* name) {
    auto* c = C<QCheckBox>(name);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
  }
  void Type(const char* name, const QString& text) {
    QWidget* w = C<QWidget>(name);
    w->setFocus();
    QTest::keyClicks(w, text);
  }
  DbRecord record_;
  CommandsHosts hosts_;
  // The panel on a page, named after it and what it shows.
  void PanelGallery(const QString& page, const QString& state = QString()) {
    Panel().SelectPage(page);
    SaveGallery(*window_->findChild<QWidget*>(QStringLiteral("ElPropFrame")),
                QStringLiteral("ElPropPanel_") + page + (state.isEmpty() ? QString() : QLatin1Char('_') + state));
  }
};

// Every field the panel writes, as text, so that two elements compare byte for byte.
std::string Dump(const FormElement& e) {
  return std::to_string(e.id) + "|" + std::to_string(e.sheetId) + "|" + std::to_string(e.kind) + "|" + e.name + "|" +
         std::to_string(e.borderStyle) + "|" + std::to_string(e.backColor) + "|" + std::to_string(e.foreColor) + "|" +
         std::to_string(e.transparent) + "|" + std::to_string(e.alignment) + "|" + std::to_string(e.valueB) + "|" +
         std::to_string(e.valueC) + "|" + e.font.name.toStdString() + std::to_string(e.font.size) + "|" + e.props;
}
std::string Dump(const UserForm& f) {
  return f.name + "|" + f.icon + "|" + std::to_string(f.backgroundMode) + "|" + std::to_string(f.backColor) + "|" +
         std::to_string(f.pictureMode) + "|" + std::to_string(f.layoutMode) + "|" + std::to_string(f.backgroundFlag) + "|" +
         f.props;
}

// A value in the key's own form that is not what an absent key gives.
std::string SampleValue(const designer::ElPropKey& k) {
  using designer::KeyForm;
  switch (k.form) {
    case KeyForm::Text: return std::string(k.key) == "tformat" ? "#,##0.00 \xE9" : "Zw\xF6lf\r\nzwei";
    case KeyForm::Kept: return "\x08" "ACTset\x08x\xE9y";
    case KeyForm::IdText: return "17";
    case KeyForm::Groups: return "2;4";
    case KeyForm::Position:
    case KeyForm::Use:
    case KeyForm::Tick: return "1";
    case KeyForm::InvTick: return "0";
    case KeyForm::ListText: return "Bonn\r\nK\xF6ln";
    case KeyForm::Limit: return "500";
    case KeyForm::Number: return "-12";
  }
  return std::string();
}

struct KindCase {
  int32_t id;
  int doing;  // buttons: the doing set first
  int ttype;  // text fields: the text type
};
const KindCase kKindCases[] = {
    {kPicture, -1, -1}, {kLabel, -1, -1},  {kName, -1, 0},    {kTotal, -1, 2},  {kDate, -1, 3},
    {kLink, 1, -1},     {kLink, 3, -1},    {kLink, 4, -1},    {kLink, 5, -1},   {kCombo, -1, -1},
    {kFlag, -1, -1},    {kMemo, -1, -1},   {kList, -1, -1},   {kAction, -1, -1}, {kGrid, -1, -1},
    {kActionText, -1, -1}, {kShape, -1, -1}, {kStatic, -1, -1},
};

TEST_F(PanelTest, EveryKeyOfEveryKindReadsBackByteForByte) {
  // Each key has its control on the panel (a missing one would read back unchanged).
  for (const designer::ElPropKey& k : designer::ElementPropKeys()) EXPECT_NE(C<QWidget>(k.control), nullptr);
  for (const KindCase& c : kKindCases) {
    FormElement& el = Form().elements[static_cast<size_t>(IndexOf(c.id))];
    if (c.doing >= 0) ParSet(el.props, "doing", std::to_string(c.doing));
    if (c.ttype >= 0) ParSet(el.props, "ttype", std::to_string(c.ttype));
    el.name = "N\xE4me " + std::to_string(c.id);
    el.borderStyle = 2;
    el.backColor = 0x123456;
    el.foreColor = 0x654321;
    el.transparent = true;
    el.alignment = 1;
    el.valueB = 3;
    el.valueC = 6;
    for (const designer::ElPropKey& k : designer::KeysOfKind(el.kind, c.doing)) ParSet(el.props, k.key, SampleValue(k));
    // Keys the panel does not show stay where they are.
    ParSet(el.props, "ts_sort", "x");
    const std::string before = Dump(el);
    Select(c.id);
    Panel().StoreElPropPanel();
    EXPECT_EQ(Dump(Form().elements[static_cast<size_t>(IndexOf(c.id))]), before) << c.id << " doing " << c.doing;
  }
  // The form's own settings and keys.
  UserForm& f = Form();
  f.icon = "<ico>star";
  f.backgroundMode = 2;
  f.backColor = 0x102030;
  f.pictureMode = 1;
  f.backgroundFlag = true;
  for (const designer::ElPropKey& k : designer::FormPropKeys()) ParSet(f.props, k.key, SampleValue(k));
  const std::string before = Dump(f);
  window_->SelectDesignEl(-1);
  Panel().StoreElPropPanel();
  EXPECT_EQ(Dump(Form()), before);
}

TEST_F(PanelTest, AbsentKeysAreAddedInOrderWithTheirRunTimeMeaning) {
  for (const KindCase& c : kKindCases) {
    FormElement& el = Form().elements[static_cast<size_t>(IndexOf(c.id))];
    el.props.clear();
    if (c.doing >= 0) ParSet(el.props, "doing", std::to_string(c.doing));
    if (c.ttype >= 0) ParSet(el.props, "ttype", std::to_string(c.ttype));
    Select(c.id);
    Panel().StoreElPropPanel();
    const std::string once = Form().elements[static_cast<size_t>(IndexOf(c.id))].props;
    // Every key is there, after the ones that were, in the order they are written.
    const std::string names = kPropSep + once;
    size_t at = c.doing >= 0 || c.ttype >= 0 ? 1 : 0;
    for (const designer::ElPropKey& k : designer::KeysOfKind(el.kind, c.doing)) {
      const size_t found = names.find(std::string(1, kPropSep) + k.key + kPropSep, at);
      EXPECT_NE(found, std::string::npos) << c.id << " " << k.key;
      if (found != std::string::npos) at = found;
    }
    Panel().StoreElPropPanel();
    EXPECT_EQ(Form().elements[static_cast<size_t>(IndexOf(c.id))].props, once) << c.id;
  }
  // What run time reads for an absent key is what is written.
  auto value = [this](int32_t id, const char* key) { return ParGet(Element(id)->props, key); };
  EXPECT_EQ(value(kMemo, "tlimit"), "32767");
  EXPECT_EQ(value(kPicture, "imsize"), "1");
  EXPECT_EQ(value(kShape, "gr_shape"), "4");
  EXPECT_EQ(value(kShape, "gr_borderstyle"), "1");
  EXPECT_EQ(value(kCombo, "liststr"), "-");
  EXPECT_EQ(value(kFlag, "fstyle"), "0");
  EXPECT_EQ(value(kName, "onchange_use"), "0");
}

TEST_F(PanelTest, AnEventStoredAsMinusOneShowsAsOnAndStaysOn) {
  FormElement& el = Form().elements[static_cast<size_t>(IndexOf(kName))];
  ParSet(el.props, "onevent_use1", "-1");
  ParSet(el.props, "onevent1", "\x08" "ACTbeep");
  ParSet(el.props, "onevent_use2", "0");
  Select(kName);
  Panel().SelectPage(QStringLiteral("onchange"));
  EXPECT_EQ(C<QComboBox>("ocCombo(1)")->currentIndex(), 1);
  EXPECT_TRUE(C<QPushButton>("ocButt(1)")->isEnabled());
  EXPECT_FALSE(C<QPushButton>("ocButt(2)")->isEnabled());
  Panel().StoreElPropPanel();
  EXPECT_EQ(ParGet(Element(kName)->props, "onevent_use1"), "1");
  EXPECT_EQ(ParGet(Element(kName)->props, "onevent1"), "\x08" "ACTbeep");
}

TEST_F(PanelTest, PagesFollowWhatIsShownAndGhostWhatDoesNotApply) {
  auto frame = [this] { return window_->findChild<QStackedWidget*>()->currentWidget()->objectName(); };
  struct Case {
    int32_t id;  // 0: the form
    const char* page;
    const char* frame;
  };
  const Case cases[] = {
      {kName, "kind", "PrivateFrame(4)"},   {kShape, "kind", "PrivateFrame(13)"}, {0, "kind", "PrivateFrame(1)"},
      {kName, "scal", "ScalingFrame"},      {0, "scal", "PosFrame"},              {kName, "pos", "PosFrame"},
      {0, "pos", "TabsFrame"},              {kName, "tabs", "PrivateFrame(0)"},   {kLabel, "onchange", "GhFrame"},
      {kName, "onchange", "OnChangeFrame"}, {0, "rules", "GhFrame"},              {0, "tooltiptext", "GhFrame"},
      {kPicture, "tooltiptext", "GhFrame"}, {kPicture, "rules", "RulesFrame"},    {kAction, "onchange", "GhFrame"},
      {kGrid, "onchange", "OnChangeFrame"}, {kStatic, "tooltiptext", "PrivateFrame(200)"},
  };
  for (const Case& c : cases) {
    window_->SelectDesignEl(c.id ? IndexOf(c.id) : -1);
    Panel().SelectPage(QLatin1String(c.page));
    EXPECT_EQ(frame(), QLatin1String(c.frame)) << c.id << " " << c.page;
  }
  // The title names the page and what it shows.
  Select(kName);
  Panel().SelectPage(QStringLiteral("comm"));
  EXPECT_EQ(C<QLabel>("ElPropTabLab")->text(), txtGet(140, 0) + QStringLiteral(" - Name"));
  // A label's events page stands in for the slots; the form's has two slots.
  Select(kLabel);
  Panel().SelectPage(QStringLiteral("kind"));
  EXPECT_TRUE(Panel().PageGhosted(QStringLiteral("onchange")));
  window_->SelectDesignEl(-1);
  Panel().SelectPage(QStringLiteral("onchange"));
  EXPECT_TRUE(C<QComboBox>("ocCombo(1)")->isVisible());
  EXPECT_FALSE(C<QComboBox>("ocCombo(2)")->isVisible());
  EXPECT_EQ(C<QLabel>("ocLab(0)")->text(), txtGet(1192, 4));
}

// The common page shows a caption only beside a control: a shape has no border choice, so
// no "Border:" either.
TEST_F(PanelTest, TheCommonPageShowsNoCaptionBesideNothing) {
  for (const KindCase& k : kKindCases) {
    Select(k.id);
    Panel().SelectPage(QStringLiteral("comm"));
    SCOPED_TRACE(k.id);
    EXPECT_EQ(C<QLabel>("BorderLab")->isVisible(), C<QComboBox>("BorderCombo")->isVisible());
    EXPECT_EQ(C<QLabel>("ColLab")->isVisible(), C<QWidget>("ColPic1")->isVisible() || C<QWidget>("ColPic2")->isVisible());
    if (k.id == kShape) PanelGallery(QStringLiteral("comm"), QStringLiteral("shape"));
  }
  window_->SelectDesignEl(-1);
  Panel().SelectPage(QStringLiteral("comm"));
  EXPECT_TRUE(C<QLabel>("BorderLab")->isVisible());
}

// The common page offers each kind only the rows it has: no border for a figure-less choice
// box, no transparency where the control paints itself, no text alignment for pictures,
// choices, check boxes, lists, action buttons, grids and figures, no font or text colour
// where nothing is written.
TEST_F(PanelTest, TheCommonPageOffersEachKindTheRowsItHas) {
  struct Case {
    int32_t id;  // 0: the form
    const char* rows;  // B border, T transparent, A alignment, F font, 1 and 2 the colour boxes
  };
  const Case cases[] = {
      {0, "BT1"},       {kPicture, "B1"},  {kLabel, "BTAF12"}, {kName, "BAF12"},  {kLink, "BAF12"},
      {kCombo, "F12"},  {kFlag, "F12"},    {kMemo, "BAF12"},   {kList, "F12"},    {kAction, "F12"},
      {kGrid, ""},      {kActionText, "BTAF12"}, {kShape, "TF12"}, {kStatic, "B1"},
  };
  const std::pair<char, const char*> rows[] = {{'B', "BorderCombo"}, {'T', "TranspCheck"}, {'A', "AlignCombo"},
                                               {'F', "FontButt"},    {'1', "ColPic1"},     {'2', "ColPic2"}};
  for (const Case& c : cases) {
    window_->SelectDesignEl(c.id ? IndexOf(c.id) : -1);
    Panel().SelectPage(QStringLiteral("comm"));
    std::string shown;
    for (const auto& [letter, name] : rows)
      if (C<QWidget>(name)->isVisible()) shown += letter;
    EXPECT_EQ(shown, c.rows) << c.id;
    EXPECT_EQ(C<QLabel>("AlignLab")->isVisible(), C<QComboBox>("AlignCombo")->isVisible()) << c.id;
    if (c.id == kFlag) PanelGallery(QStringLiteral("comm"), QStringLiteral("checkbox"));
  }
}

TEST_F(PanelTest, TheCommonPageSetsTheLookAndRunTimeShowsIt) {
  Select(kName);
  Panel().SelectPage(QStringLiteral("comm"));
  auto* border = C<QComboBox>("BorderCombo");
  border->setCurrentIndex(0);
  emit border->activated(0);
  EXPECT_EQ(Element(kName)->borderStyle, 0);
  int32_t offered = -1;
  designer::Editors().colour = [&offered](int32_t c) -> std::optional<int32_t> {
    offered = c;
    return Rgb(200, 10, 10);
  };
  QTest::mouseClick(C<QPushButton>("ColPic2"), Qt::LeftButton);
  EXPECT_EQ(offered, Rgb(0, 0, 0));
  EXPECT_EQ(Element(kName)->foreColor, Rgb(200, 10, 10));
  designer::Editors().font = [](const FontSpec& f) -> std::optional<FontSpec> {
    FontSpec g = f;
    g.size = 14;
    g.bold = true;
    return g;
  };
  QTest::mouseClick(C<QPushButton>("FontButt"), Qt::LeftButton);
  EXPECT_EQ(Element(kName)->font.size, 14);
  EXPECT_NE(C<QLabel>("FontLab")->text().indexOf(QStringLiteral("14")), -1);
  // The tool tip page.
  Panel().SelectPage(QStringLiteral("tooltiptext"));
  C<QPlainTextEdit>("LText1(0)")->clear();
  Type("LText1(0)", QStringLiteral("Given name"));
  EXPECT_EQ(Prop(kName, "tip"), "Given name");
  PanelGallery(QStringLiteral("tooltiptext"));
  auto host = RunTime();
  auto* box = Control<QLineEdit>(*host, kName);
  EXPECT_FALSE(box->hasFrame());
  EXPECT_EQ(box->toolTip(), QStringLiteral("Given name"));
  EXPECT_EQ(box->font().pointSize(), 14);
  EXPECT_TRUE(box->font().bold());
}

TEST_F(PanelTest, TheElementMenuChangesEverySelectedElement) {
  window_->SelectDesignEls({IndexOf(kName), IndexOf(kDate)});
  int32_t offered = -1;
  designer::Editors().colour = [&offered](int32_t c) -> std::optional<int32_t> {
    offered = c;
    return Rgb(1, 2, 3);
  };
  Element(kName)->backColor;
  window_->mnuEpMisc_Click(1);
  EXPECT_EQ(offered, 0);  // from black, whatever the elements have
  EXPECT_EQ(Element(kName)->backColor, Rgb(1, 2, 3));
  EXPECT_EQ(Element(kDate)->backColor, Rgb(1, 2, 3));
  window_->SelectDesignEls({IndexOf(kName), IndexOf(kDate)});
  window_->mnuEpBorder2_Click(0);
  window_->SelectDesignEls({IndexOf(kName), IndexOf(kDate)});
  window_->mnuEpTextA2_Click(2);
  for (int32_t id : {kName, kDate}) {
    EXPECT_EQ(Element(id)->borderStyle, 0);
    EXPECT_EQ(Element(id)->alignment, 2);
  }
  EXPECT_EQ(Element(kNumber)->borderStyle, 1);  // not selected
  // One element: the entries tick what it has, and a choice goes through the panel.
  Select(kNumber);
  EXPECT_TRUE(window_->findChild<QAction*>(QStringLiteral("mnuEpBorder2(1)"))->isChecked());
  window_->mnuEpBorder2_Click(2);
  EXPECT_EQ(Element(kNumber)->borderStyle, 2);
  EXPECT_EQ(C<QComboBox>("BorderCombo")->currentIndex(), 2);
  EXPECT_TRUE(window_->findChild<QAction*>(QStringLiteral("mnuEpBorder2(2)"))->isChecked());
}

// The Edit menu's Font and Border entries follow the kind of the element selected, on
// whichever page of the panel is on screen; with the form selected only Border is offered.
TEST_F(PanelTest, FontAndBorderEntriesFollowTheKindWhicheverPageIsShown) {
  struct Case {
    int32_t id;  // 0: the form
    bool font, border, textColour;
  };
  const Case cases[] = {
      {kName, true, true, true},     {kLabel, true, true, true},    {kCombo, true, false, true},
      {kShape, true, false, true},   {kPicture, false, true, false}, {kStatic, false, true, false},
      {kGrid, false, false, false},  {0, false, true, false},
  };
  auto* font = window_->findChild<QAction*>(QStringLiteral("mnuEpFont"));
  auto* border = window_->findChild<QMenu*>(QStringLiteral("mnuEpBorder"));
  auto* textColour = window_->findChild<QAction*>(QStringLiteral("mnuEpMisc(0)"));
  ASSERT_NE(font, nullptr);
  ASSERT_NE(border, nullptr);
  ASSERT_NE(textColour, nullptr);
  for (const char* page : {"kind", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(page) + " " + std::to_string(c.id));
      // The page is chosen while another element is shown, then the element is selected.
      Select(c.id == kLabel ? kName : kLabel);
      Panel().SelectPage(QLatin1String(page));
      window_->SelectDesignEl(c.id == 0 ? -1 : IndexOf(c.id));
      EXPECT_EQ(font->isEnabled(), c.font);
      EXPECT_EQ(border->isEnabled(), c.border);
      EXPECT_EQ(textColour->isEnabled(), c.textColour);
    }
  }
}

// In the designer a combo box shows its name, with "*" after it while the user may add
// entries; at run time it shows the list again.
TEST_F(PanelTest, ADesignedComboShowsItsNameAndWhetherEntriesCanBeAdded) {
  Select(kCombo);
  auto* combo = Control<QComboBox>(*window_->Host(), kCombo);
  EXPECT_EQ(combo->currentText(), "City");
  Tick("CCheck1");
  EXPECT_EQ(Prop(kCombo, "canedit"), "1");
  EXPECT_EQ(combo->currentText(), "City*");
  PanelGallery("kind", "combo_can_add");
  Tick("CCheck1");
  EXPECT_EQ(combo->currentText(), "City");
  auto host = RunTime();
  EXPECT_EQ(Control<QComboBox>(*host, kCombo)->currentText(), "Kiel");
}

TEST_F(PanelTest, KindPagesStoreTheirSettingsAndRunTimeFollows) {
  // Label lines.
  Select(kLabel);
  Type("LText1(1)", QStringLiteral("second line"));
  EXPECT_EQ(Prop(kLabel, "mlinetext"), "second line");
  // Multi-line text: the limit is kept inside 1 ... 32767.
  Select(kMemo);
  C<QLineEdit>("MText1")->clear();
  Type("MText1", QStringLiteral("100000"));
  EXPECT_EQ(Prop(kMemo, "tlimit"), "32767");
  C<QLineEdit>("MText1")->clear();
  Type("MText1", QStringLiteral("40"));
  EXPECT_EQ(Prop(kMemo, "tlimit"), "40");
  // List: lines and several choices.
  Select(kList);
  C<QPlainTextEdit>("PText1")->setPlainText(QStringLiteral("Golf\nPolo"));
  Tick("PCheck1");
  EXPECT_EQ(Prop(kList, "liststr"), "Golf\r\nPolo");
  EXPECT_EQ(Prop(kList, "fstyle"), "1");
  C<QPlainTextEdit>("PText1")->clear();
  EXPECT_EQ(Prop(kList, "liststr"), "-");
  C<QPlainTextEdit>("PText1")->setPlainText(QStringLiteral("Golf\nPolo"));
  // Check box: the box on the right; the check-mark style is stored inverted.
  Select(kFlag);
  Tick("FCheck2");
  EXPECT_EQ(Prop(kFlag, "boxalign"), "1");
  EXPECT_FALSE(C<QCheckBox>("FCheck1")->isChecked());  // fstyle 1
  Tick("FCheck1");
  EXPECT_EQ(Prop(kFlag, "fstyle"), "0");
  // Action button: hidden caption, its action chosen and typed.
  Select(kAction);
  Tick("RBHideCaptionCheck");
  EXPECT_EQ(Prop(kAction, "hide_caption"), "1");
  designer::Editors().action = [](const std::string& a, int32_t, const std::string& filter) -> std::optional<std::string> {
    EXPECT_EQ(a, "\x08" "ACTgreet");
    EXPECT_EQ(filter, "");
    return std::string("\x08" "ACTbeep");
  };
  QTest::mouseClick(C<QPushButton>("RBButt2(2)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kAction, "action"), "\x08" "ACTbeep");
  // The action shows by its description, and only the chooser changes it.
  EXPECT_EQ(C<QLineEdit>("RBText(2)")->text(), platform::codepage::Q(DescribeAction("\x08" "ACTbeep", true)));
  EXPECT_FALSE(C<QLineEdit>("RBText(2)")->text().contains(QChar(0x00A6)));
  EXPECT_TRUE(C<QLineEdit>("RBText(2)")->isReadOnly());
  designer::Editors().icon = [](const std::string&) -> std::optional<std::string> { return std::string("<ico>star"); };
  QTest::mouseClick(C<QPushButton>("RBButt2(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kAction, "ico"), "<ico>star");
  QTest::mouseClick(C<QPushButton>("RBButt2(1)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kAction, "ico"), "");
  // Shape and static image.
  Select(kShape);
  auto* shape = C<QComboBox>("GrCombo(0)");
  shape->setCurrentIndex(2);
  emit shape->activated(2);
  EXPECT_EQ(Prop(kShape, "gr_shape"), "2");
  Select(kStatic);
  designer::Editors().picture = [](const std::string&) -> std::optional<std::string> { return std::string("logo"); };
  QTest::mouseClick(C<QPushButton>("StImButt(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kStatic, "stim_pic"), "logo");

  auto host = RunTime();
  EXPECT_NE(Control<QLabel>(*host, kLabel)->text().indexOf(QStringLiteral("second line")), -1);
  EXPECT_EQ(Control<QWidget>(*host, kMemo)->property("MaxLength").toInt(), 40);
  auto* list = Control<ui::ListBox>(*host, kList);
  ASSERT_EQ(list->ListCount(), 2);
  EXPECT_EQ(list->List(1), QStringLiteral("Polo"));
  EXPECT_EQ(Control<QWidget>(*host, kFlag)->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(Control<ui::ActionButton>(*host, kAction)->Caption(), QString());
}

TEST_F(PanelTest, FormatFormulaAndPictureOptionsGoThroughTheirEditors) {
  Select(kNumber);
  Panel().SelectPage(QStringLiteral("kind"));
  EXPECT_TRUE(C<QLineEdit>("TFormatText")->isVisible());
  EXPECT_FALSE(C<QPushButton>("TFormatButt(1)")->isVisible());
  designer::Editors().optionsPage = [](int16_t mode, const std::string& text, int16_t kind) -> std::optional<std::string> {
    EXPECT_EQ(mode, designer::kOptionsFormatMode);
    EXPECT_EQ(kind, 2);  // a number
    EXPECT_EQ(text, "");
    return std::string("0.00");
  };
  QTest::mouseClick(C<QPushButton>("TFormatButt(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kNumber, "tformat"), "0.00");
  // A formula field: the button shows the formula's source; a cancel keeps it.
  ParSet(Form().elements[static_cast<size_t>(IndexOf(kTotal))].props, "ttype", "2");
  Select(kTotal);
  EXPECT_TRUE(C<QPushButton>("TFormatButt(1)")->isVisible());
  designer::Editors().formula = [](const std::string&, int, int32_t) -> std::optional<std::string> {
    return std::string("7");
  };
  QTest::mouseClick(C<QPushButton>("TFormatButt(1)"), Qt::LeftButton);
  EXPECT_EQ(runforms::frGetElFormula(Form(), kTotal), "7");
  designer::Editors().formula = [](const std::string&, int, int32_t) -> std::optional<std::string> { return std::nullopt; };
  QTest::mouseClick(C<QPushButton>("TFormatButt(1)"), Qt::LeftButton);
  EXPECT_EQ(runforms::frGetElFormula(Form(), kTotal), "7");
  EXPECT_EQ(C<QPushButton>("TFormatButt(1)")->text(), QStringLiteral("7"));
  // Picture options through the options page; a cancel stores nothing.
  Select(kPicture);
  designer::Editors().optionsPage = [](int16_t mode, const std::string& text, int16_t) -> std::optional<std::string> {
    EXPECT_EQ(mode, designer::kOptionsPictureMode);
    EXPECT_EQ(text, "1;1;");
    return std::string("2;0;800");
  };
  QTest::mouseClick(C<QPushButton>("ImFButt(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kPicture, "imjpeg"), "2");
  EXPECT_EQ(Prop(kPicture, "imresize"), "0");
  EXPECT_EQ(Prop(kPicture, "imresizeto"), "800");
  PanelGallery(QStringLiteral("kind"), QStringLiteral("picture"));
  designer::Editors().optionsPage = [](int16_t, const std::string&, int16_t) -> std::optional<std::string> {
    return std::nullopt;
  };
  QTest::mouseClick(C<QPushButton>("ImFButt(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kPicture, "imresizeto"), "800");
  // Fitted to the element or as large as it is.
  auto* size = C<QComboBox>("ICombo2");
  EXPECT_EQ(size->currentIndex(), 1);
  size->setCurrentIndex(0);
  emit size->activated(0);
  EXPECT_EQ(Prop(kPicture, "imsize"), "0");
  auto host = RunTime();
  EXPECT_FALSE(Control<glimmet::Glimmet>(*host, kPicture)->Stretch());
}

TEST_F(PanelTest, AccessRulesAndEventsAreStoredAndRuleTheRunningForm) {
  Select(kNumber);
  Panel().SelectPage(QStringLiteral("rules"));
  auto* visible = C<QComboBox>("evCombo(0)");
  visible->setCurrentIndex(1);  // never
  emit visible->activated(1);
  EXPECT_EQ(Prop(kNumber, "visible_i"), "1");
  EXPECT_FALSE(C<QPushButton>("evButt(0)")->isEnabled());
  // Groups for editing.
  auto* edit = C<QComboBox>("evCombo(1)");
  edit->setCurrentIndex(3);
  emit edit->activated(3);
  designer::Editors().groups = [](const std::string& g) -> std::optional<std::string> {
    EXPECT_EQ(g, "");
    return std::string("2 3");
  };
  QTest::mouseClick(C<QPushButton>("evButt(1)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kNumber, "edit_i"), "3");
  EXPECT_EQ(Prop(kNumber, "edit_groups"), "2 3");
  EXPECT_EQ(C<QLabel>("evLab(3)")->text(), QStringLiteral("G1, G2"));
  PanelGallery(QStringLiteral("rules"));
  // The change action: its use and the action chosen.
  Panel().SelectPage(QStringLiteral("onchange"));
  auto* use = C<QComboBox>("ocCombo(0)");
  use->setCurrentIndex(1);
  emit use->activated(1);
  EXPECT_TRUE(C<QPushButton>("ocButt(0)")->isEnabled());
  designer::Editors().action = [this](const std::string& a, int32_t formId, const std::string&) -> std::optional<std::string> {
    EXPECT_EQ(formId, Form().id);
    return a + "\x08" "ACTbeep";
  };
  QTest::mouseClick(C<QPushButton>("ocButt(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kNumber, "onchange_use"), "1");
  EXPECT_EQ(Prop(kNumber, "onchange"), "\x08" "ACTbeep");
  PanelGallery(QStringLiteral("onchange"));
  auto host = RunTime();
  EXPECT_FALSE(Control<QWidget>(*host, kNumber)->isVisible());
  EXPECT_TRUE(Control<QWidget>(*host, kDate)->isVisible());
}

TEST_F(PanelTest, TheTabOrderSetInThePanelIsWhatTheTabKeyFollows) {
  Select(kName);
  Panel().SelectPage(QStringLiteral("tabs"));
  auto* list = C<QListWidget>("TabOrdList");
  auto lines = [list] {
    QStringList out;
    for (int k = 0; k < list->count(); ++k) out << list->item(k)->text().section(QStringLiteral(" - "), 1);
    return out.join(QLatin1Char(','));
  };
  // The list shows the line of the element shown, and its first line for the form.
  Select(kDate);
  ASSERT_GT(list->currentRow(), 0);
  EXPECT_EQ(list->currentItem()->text().section(QStringLiteral(" - "), 1), QStringLiteral("Born"));
  window_->SelectDesignEl(-1);
  EXPECT_EQ(list->currentRow(), 0);
  Select(kName);
  // One place earlier and later are the window's fixed arrows.
  EXPECT_EQ(C<QPushButton>("tabOrdButt(0)")->text(), QStringLiteral("/\\"));
  EXPECT_EQ(C<QPushButton>("tabOrdButt(1)")->text(), QStringLiteral("\\/"));
  QTest::mouseClick(C<QPushButton>("tabOrdButt(3)"), Qt::LeftButton);  // by rows
  EXPECT_EQ(lines(), QStringLiteral("Name,Photo,Born,Age,Home page,Total,City,Member,Notes,Hobbies,Greet,Friends,Search"));
  EXPECT_EQ(list->currentRow(), 0);
  QTest::mouseClick(C<QPushButton>("tabOrdButt(2)"), Qt::LeftButton);  // by columns
  EXPECT_EQ(lines(), QStringLiteral("Greet,Name,Born,Home page,City,Notes,Friends,Search,Age,Total,Member,Hobbies,Photo"));
  // The first line cannot move earlier; nothing changes.
  list->setCurrentRow(0);
  QTest::mouseClick(C<QPushButton>("tabOrdButt(0)"), Qt::LeftButton);
  EXPECT_EQ(lines().section(QLatin1Char(','), 0, 0), QStringLiteral("Greet"));
  // Born one place earlier, before Name; it stays selected.
  list->setCurrentRow(2);
  QTest::mouseClick(C<QPushButton>("tabOrdButt(0)"), Qt::LeftButton);
  EXPECT_EQ(lines().section(QLatin1Char(','), 0, 3), QStringLiteral("Greet,Born,Name,Home page"));
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(Prop(kDate, "tabo"), "1");
  EXPECT_EQ(Prop(kName, "tabo"), "2");
  PanelGallery(QStringLiteral("tabs"));

  auto host = RunTime();
  host->activateWindow();
  QApplication::setActiveWindow(host.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
  QWidget* born = host->ElementControl(kDate);
  born->setFocus();
  QApplication::processEvents();
  std::vector<int32_t> walked;
  for (int k = 0; k < 2; ++k) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    for (int32_t id : {kName, kDate, kLink, kCombo, kMemo, kGrid, kActionText, kAction})
      if (QWidget* w = host->ElementControl(id); w && (w == QApplication::focusWidget() || w->isAncestorOf(QApplication::focusWidget())))
        walked.push_back(id);
  }
  EXPECT_EQ(walked, (std::vector<int32_t>{kName, kLink}));
}

TEST_F(PanelTest, BasingACombo_FillsItsListAndWarnsOfACircle) {
  const int second = designer::CreateDesignEl(0, kElCombo, 6000, 5000, true, -1, 0);
  ASSERT_GE(second, 0);
  const int32_t secondId = Form().elements[static_cast<size_t>(second)].id;
  window_->ShowForm(0);
  ParSet(Form().elements[static_cast<size_t>(IndexOf(kCombo))].props, "liststr", "A\r\nB");
  window_->SelectDesignEl(IndexOf(secondId));
  Panel().SelectPage(QStringLiteral("kind"));
  // Itself first: told so and asked again; then the city combo.
  std::deque<int32_t> picks = {secondId, kCombo};
  designer::Editors().element = [&picks](int32_t, int32_t, const std::string&, const std::string& filter) -> std::optional<int32_t> {
    EXPECT_EQ(filter, "combo");
    const int32_t id = picks.front();
    picks.pop_front();
    return id;
  };
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));  // not on itself
  Tick("CBaseCheck");
  EXPECT_EQ(Prop(secondId, "base_on"), std::to_string(kCombo));
  EXPECT_EQ(Prop(secondId, "liststr"), "::A::\r\nSub1\r\nSub2\r\n::B::\r\nSub3\r\nSub4\r\n");
  EXPECT_EQ(C<QComboBox>("cSortCombo")->currentIndex(), 2);
  EXPECT_FALSE(C<QComboBox>("cSortCombo")->isEnabled());
  EXPECT_NE(C<QCheckBox>("CBaseCheck")->text().indexOf(QStringLiteral("City")), -1);
  PanelGallery(QStringLiteral("kind"), QStringLiteral("combo"));
  // The city combo on the new one would close a circle: warned, and No leaves it unbased.
  Select(kCombo);
  picks = {secondId};
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  Tick("CBaseCheck");
  EXPECT_NE(script_.Log().back().text.indexOf(QStringLiteral("based")), -1);
  EXPECT_FALSE(C<QCheckBox>("CBaseCheck")->isChecked());
  EXPECT_TRUE(Prop(kCombo, "base_on").empty());
  // Unbasing keeps the list and writes 0.
  window_->SelectDesignEl(IndexOf(secondId));
  Tick("CBaseCheck");
  EXPECT_EQ(Prop(secondId, "base_on"), "0");
  EXPECT_NE(Prop(secondId, "liststr").find("Sub4"), std::string::npos);
  EXPECT_TRUE(C<QComboBox>("cSortCombo")->isEnabled());
  // The list editor.
  designer::Editors().listText = [](const std::string& t, const std::string&) -> std::optional<std::string> {
    return t.substr(0, 5) + "\r\nZ";
  };
  QTest::mouseClick(C<QPushButton>("CEditList"), Qt::LeftButton);
  EXPECT_EQ(Prop(secondId, "liststr"), "::A::\r\nZ");
  auto host = RunTime();
  auto* combo = Control<ui::ComboBox>(*host, secondId);
  ASSERT_GE(combo->ListCount(), 1);
  EXPECT_EQ(combo->List(0), QStringLiteral("::A::"));
}

TEST_F(PanelTest, RelationButtonsPickTheirTargetsAndGridsShareNoSetUnwarned) {
  FormElement& button = Form().elements[static_cast<size_t>(IndexOf(kLink))];
  ParSet(button.props, "doing", "3");
  ParSet(button.props, "rel_rectype", "999");  // a form that is gone
  Select(kLink);
  Panel().SelectPage(QStringLiteral("kind"));
  EXPECT_EQ(C<QPushButton>("BButt(1)")->text(), QStringLiteral("???"));
  bool picked = false;
  designer::Editors().form = [](int32_t) -> std::optional<int32_t> { return std::nullopt; };
  designer::Editors().element = [&picked](int32_t, int32_t, const std::string&, const std::string&) -> std::optional<int32_t> {
    picked = true;
    return kName;
  };
  QTest::mouseClick(C<QPushButton>("BButt(1)"), Qt::LeftButton);
  EXPECT_FALSE(picked);  // cancelled at the form: nothing more
  EXPECT_EQ(Prop(kLink, "rel_rectype"), "999");
  designer::Editors().form = [this](int32_t) -> std::optional<int32_t> { return Form().id; };
  QTest::mouseClick(C<QPushButton>("BButt(1)"), Qt::LeftButton);
  EXPECT_TRUE(picked);
  EXPECT_EQ(Prop(kLink, "rel_rectype"), std::to_string(Form().id));
  EXPECT_EQ(Prop(kLink, "rel_recfield"), std::to_string(kName));
  EXPECT_EQ(C<QPushButton>("BButt(1)")->text(), QStringLiteral("Name"));
  designer::Editors().folder = [](int32_t, const std::string&) -> std::optional<int32_t> { return kTopFolderId; };
  QTest::mouseClick(C<QPushButton>("BButt(0)"), Qt::LeftButton);
  EXPECT_EQ(Prop(kLink, "rel_root"), std::to_string(kTopFolderId));
  PanelGallery(QStringLiteral("kind"), QStringLiteral("button"));
  // A record-id button keeps only the number the box starts with.
  ParSet(Form().elements[static_cast<size_t>(IndexOf(kLink))].props, "doing", "5");
  Select(kLink);
  C<QLineEdit>("BText(0)")->clear();
  Type("BText(0)", QStringLiteral("12ab"));
  EXPECT_EQ(C<QLineEdit>("BText(0)")->text(), QStringLiteral("12"));  // kept a number while typed
  EXPECT_EQ(Prop(kLink, "rec_uid"), "12");

  // A second grid to the same form on set 0 as the first: the choice of set 0 warns.
  const int other = designer::CreateDesignEl(0, kElRelatedGrid, 6000, 5000, true, -1, 0);
  ASSERT_GE(other, 0);
  const int32_t otherId = Form().elements[static_cast<size_t>(other)].id;
  ParSet(Form().elements[static_cast<size_t>(other)].props, "rel_rectype", std::to_string(Form().id));
  ParSet(Form().elements[static_cast<size_t>(other)].props, "link_id", "3");
  Form().elements[static_cast<size_t>(other)].name = "Others";
  window_->ShowForm(0);
  window_->SelectDesignEl(IndexOf(otherId));
  designer::Editors().relationSet = [](int current, int32_t, int32_t) -> std::optional<int> {
    EXPECT_EQ(current, 3);
    return 0;
  };
  designer::Editors().relationSetName = [](const std::string&) -> std::optional<std::string> { return std::string("Friends of"); };
  script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  QTest::mouseClick(C<QPushButton>("RelSetLab"), Qt::LeftButton);
  EXPECT_NE(script_.Log().back().text.indexOf(QStringLiteral("\"Friends\"")), -1);
  EXPECT_EQ(Prop(otherId, "link_id"), "0");
  EXPECT_EQ(C<QPushButton>("RelSetLab")->text(), QStringLiteral("Friends of"));
  Tick("OneWayCheck");
  EXPECT_EQ(Prop(otherId, "rel_oneway"), "1");
  PanelGallery(QStringLiteral("kind"), QStringLiteral("grid"));
}

// The relation-set list of a grid, in the program's list picker: the nine sets by their
// names, opened on the grid's own set, so that OK without another choice keeps the set
// (and only renames it); another line chosen moves the grid to that set.
TEST_F(PanelTest, TheRelationSetListOpensOnTheGridsOwnSet) {
  CHosts().runPickList = &RunPickListWindow;
  // The pictures of the lists, as the program draws them.
  CHosts().iconList = [] { return &ProgramIconList(); };
  CHosts().ensureIcon = [](const QString& key) { EnsureIconInList(key.toStdString()); };
  designer::Editors().relationSet = designer::DefaultEditors().relationSet;
  designer::Editors().relationSetName = designer::DefaultEditors().relationSetName;
  struct Case {
    const char* what;
    QString choose;  // the line clicked in the list; empty: none
    const char* link;
    QString name;
  };
  const Case cases[] = {
      {"OK at once", QString(), "4", QStringLiteral("Colleagues")},
      {"another set chosen", QStringLiteral("ffff2"), "2", QStringLiteral("Neighbours")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParSet(Form().elements[static_cast<size_t>(IndexOf(kGrid))].props, "link_id", "4");
    neSetRelationSetName(Form().id, Form().id, 4, "Workmates");
    // The grid clicked on the surface, its own page chosen in the page list.
    Click({4000, 4000});
    ASSERT_EQ(window_->CurrentElementIndex(), IndexOf(kGrid));
    auto* pages = C<QListWidget>("ElPropList");
    for (int i = 0; i < pages->count(); ++i)
      if (pages->item(i)->data(Qt::UserRole).toString() == QLatin1String("kind"))
        QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(i)).center());
    EXPECT_EQ(C<QPushButton>("RelSetLab")->text(), QStringLiteral("Workmates"));
    QStringList keys, texts;
    QString selected;
    std::vector<QImage> icons;
    script_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
      ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
      for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        keys << lv->topLevelItem(i)->data(0, Qt::UserRole).toString();
        texts << lv->topLevelItem(i)->text(0);
        icons.push_back(lv->topLevelItem(i)->icon(0).pixmap(16, 16).toImage());
      }
      selected = lv->SelectedKey();
      if (c.choose.isEmpty()) SaveGallery(d, QStringLiteral("SelectFieldForm_relation_sets"));
      for (int i = 0; i < lv->topLevelItemCount() && !c.choose.isEmpty(); ++i)
        if (lv->topLevelItem(i)->data(0, Qt::UserRole).toString() == c.choose) {
          lv->clearSelection();
          lv->setCurrentItem(lv->topLevelItem(i), 0, QItemSelectionModel::Select);
        }
      ui::DialogDriver::clickButton(d, "OkButt");
    }));
    // The name asked next, offered as it stands and typed over.
    QString offered;
    script_.Add(platform::dialogs::Answer::Modal(1, [&](QDialog& d) {
      auto& input = static_cast<InputForm&>(d);
      offered = input.Text1->text();
      input.Text1->clear();
      QTest::keyClicks(input.Text1, c.name);
      input.OkButt->click();
    }));
    QTest::mouseClick(C<QPushButton>("RelSetLab"), Qt::LeftButton);
    EXPECT_EQ(keys, (QStringList{"ffff0", "ffff1", "ffff2", "ffff3", "ffff4", "ffff5", "ffff6", "ffff7", "ffff8"}));
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts[4], QStringLiteral("Workmates"));
    EXPECT_EQ(texts[2], txtGet(1453, 2));
    // Each set shows the picture of a relation set, not the one of a missing picture.
    ASSERT_EQ(icons.size(), 9U);
    EnsureIconInList("<ico>noico");
    const QImage missing = ProgramIconList().pixmap(QStringLiteral("<ico>noico")).toImage();
    for (const QImage& icon : icons) {
      EXPECT_FALSE(icon.isNull());
      EXPECT_NE(icon.convertToFormat(QImage::Format_ARGB32), missing.scaled(16, 16).convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_EQ(selected, QStringLiteral("ffff4"));
    EXPECT_EQ(offered, c.choose.isEmpty() ? QStringLiteral("Workmates") : txtGet(1453, 2));
    EXPECT_EQ(Prop(kGrid, "link_id"), c.link);
    EXPECT_EQ(C<QPushButton>("RelSetLab")->text(), c.name);
    EXPECT_EQ(neGetRelationSetName(Form().id, Form().id, std::stoi(c.link)), c.name.toStdString());
  }
  PanelGallery(QStringLiteral("kind"), QStringLiteral("grid_set_chosen"));
}

// A related-records grid's table sheet is opened from its own page and from the common page
// alike; the dialog's answer becomes the grid's settings, a cancel leaves them as they were.
TEST_F(PanelTest, AGridsTableSheetOpensFromTheSpecialAndTheCommonPage) {
  for (const KindCase& k : kKindCases) {
    Select(k.id);
    SCOPED_TRACE(k.id);
    Panel().SelectPage(QStringLiteral("comm"));
    EXPECT_EQ(C<QPushButton>("BButt(6)")->isVisible(), k.id == kGrid);
    Panel().SelectPage(QStringLiteral("kind"));
    EXPECT_FALSE(C<QPushButton>("BButt(6)")->isVisible());
  }
  window_->SelectDesignEl(-1);
  Panel().SelectPage(QStringLiteral("comm"));
  EXPECT_FALSE(C<QPushButton>("BButt(6)")->isVisible());

  // The program's own table-sheet editor, its dialog shown by the host as the program does.
  designer::Editors().tableSheet = designer::DefaultEditors().tableSheet;
  std::vector<std::string> options;
  CHosts().tableSheetDialog = [&options](std::string& sheet, const std::string& a, const std::string& b,
                                         const std::string& c) {
    options = {a, b, c};
    tsForm form;
    form.Sheet = sheet;
    form.Init(a == "True", b == "True", c == "True");
    platform::dialogs::RunModal(form);
    if (form.CancelTag() == QLatin1String("1")) return false;
    sheet = form.Sheet;
    return true;
  };
  struct Case {
    const char* page;
    const char* button;
    bool ok;
  };
  const Case cases[] = {
      {"comm", "BButt(6)", true}, {"kind", "BButt(5)", true}, {"comm", "BButt(6)", false}, {"kind", "BButt(5)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.ok ? " ok" : " cancel"));
    ParSet(Form().elements[static_cast<size_t>(IndexOf(kGrid))].props, "ts_grid", "1");
    Select(kGrid);
    Panel().SelectPage(QLatin1String(c.page));
    const std::string before = Element(kGrid)->props;
    bool grouping = false;
    script_.Add(platform::dialogs::Answer::Modal(c.ok ? QDialog::Accepted : QDialog::Rejected, [&](QDialog& d) {
      grouping = d.findChild<QWidget*>(QStringLiteral("ts_GroupCollapse"))->isEnabled();
      d.findChild<ui::CheckBox*>(QStringLiteral("ts_GridCheck"))->click();
      if (c.ok) d.findChild<ui::CommandButton*>(QStringLiteral("OkButt"))->setValue(true);
      else d.close();
    }));
    QTest::mouseClick(C<QPushButton>(c.button), Qt::LeftButton);
    EXPECT_EQ(options, (std::vector<std::string>{"False", "True", "True"}));
    EXPECT_TRUE(grouping);
    if (c.ok) {
      EXPECT_EQ(Prop(kGrid, "ts_grid"), "0");
      EXPECT_EQ(Prop(kGrid, "rel_rectype"), ParGet(before, "rel_rectype"));
    } else {
      EXPECT_EQ(Element(kGrid)->props, before);
    }
  }
  Select(kGrid);
  PanelGallery(QStringLiteral("comm"), QStringLiteral("grid"));
}

TEST_F(PanelTest, TheFormsOwnSettingsAndTheElementsPart) {
  window_->SelectDesignEl(-1);
  Panel().SelectPage(QStringLiteral("kind"));
  Tick("FormCheck1");
  EXPECT_EQ(Form().pictureMode, 0);
  designer::Editors().icon = [](const std::string& k) -> std::optional<std::string> {
    EXPECT_EQ(k, "<ico>record");
    return std::string("<ico>star");
  };
  QTest::mouseClick(C<QPushButton>("FormPic"), Qt::LeftButton);
  EXPECT_EQ(Form().icon, "<ico>star");
  EXPECT_FALSE(C<QPushButton>("FormDelBack")->isEnabled());
  designer::Editors().picture = [](const std::string&) -> std::optional<std::string> { return std::string("logo"); };
  QTest::mouseClick(C<QPushButton>("FormBackButt"), Qt::LeftButton);
  EXPECT_EQ(Form().backgroundPicture, "logo");
  EXPECT_TRUE(C<QPushButton>("FormDelBack")->isEnabled());
  QTest::mouseClick(C<QPushButton>("FormDelBack"), Qt::LeftButton);
  EXPECT_EQ(Form().backgroundPicture, "");
  EXPECT_FALSE(C<QPushButton>("FormDelBack")->isEnabled());
  PanelGallery(QStringLiteral("kind"), QStringLiteral("form"));
  Panel().SelectPage(QStringLiteral("onchange"));
  auto* use = C<QComboBox>("ocCombo(1)");
  use->setCurrentIndex(1);
  emit use->activated(1);
  EXPECT_EQ(ParGet(Form().props, "onconfirm_use"), "1");
  PanelGallery(QStringLiteral("onchange"), QStringLiteral("form"));
  // The element's part: a second part, the element put on it, the surface follows.
  designer::AddFormPart(0, "Second");
  window_->ShowForm(0);
  Panel().SelectPage(QStringLiteral("pos"));
  EXPECT_EQ(C<QListWidget>("tabList(0)")->count(), Form().sheetCount);
  PanelGallery(QStringLiteral("pos"), QStringLiteral("form"));
  Select(kMemo);
  Panel().SelectPage(QStringLiteral("tabs"));
  auto* parts = C<QListWidget>("tabList(1)");
  ASSERT_EQ(parts->count(), Form().sheetCount + 1);
  const int last = parts->count() - 1;
  parts->setCurrentRow(last);
  emit parts->itemClicked(parts->item(last));
  EXPECT_EQ(Element(kMemo)->sheetId, Form().sheets[static_cast<size_t>(last - 1)].id);
  EXPECT_EQ(window_->Host()->FormFormPart(), last - 1);
  parts->setCurrentRow(0);
  emit parts->itemClicked(parts->item(0));
  EXPECT_EQ(Element(kMemo)->sheetId, 0);
}

// A new icon chosen for the form shows at once in the header above the panel and on the
// form's node in the forms tree, not only after the next change of the element shown.
TEST_F(PanelTest, TheFormsNewIconShowsInTheHeaderAndTheTreeAtOnce) {
  ui::ImageList icons;
  QPixmap red(16, 16), blue(16, 16);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  icons.add("<ico>record", red);
  icons.add("<ico>star", blue);
  const ui::ImageList* kept = MenuIcons();
  SetMenuIcons(&icons);
  CHosts().iconList = [&icons] { return &icons; };
  Form().icon = "<ico>record";
  window_->SetFormsList();
  // The form itself made current by a click on the empty surface, its own page chosen in
  // the page list.
  Click({11500, 7700});
  ASSERT_EQ(window_->CurrentElementIndex(), -1);
  auto* pages = C<QListWidget>("ElPropList");
  for (int i = 0; i < pages->count(); ++i)
    if (pages->item(i)->data(Qt::UserRole).toString() == QLatin1String("kind"))
      QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(i)).center());
  auto* header = C<QLabel>("ElPropIcon");
  ASSERT_FALSE(header->pixmap().isNull());
  EXPECT_EQ(header->pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
  // The icon picker answered with the other icon.
  designer::Editors().icon = designer::DefaultEditors().icon;
  CHosts().iconPicker = [](const std::string& key, int16_t, bool pictures) {
    EXPECT_EQ(key, "<ico>record");
    EXPECT_FALSE(pictures);
    return std::string("<ico>star");
  };
  QTest::mouseClick(C<QPushButton>("FormPic"), Qt::LeftButton);
  EXPECT_EQ(Form().icon, "<ico>star");
  ASSERT_FALSE(header->pixmap().isNull());
  EXPECT_EQ(header->pixmap().toImage().pixelColor(8, 8), QColor(Qt::blue));
  auto* tree = C<QTreeWidget>("FormsList");
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("form0"));
  EXPECT_EQ(tree->currentItem()->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
  Gallery(QStringLiteral("form_icon_chosen"));
  SetMenuIcons(kept);
}

// The picture field's options line says how a new picture is stored and whether it is
// made smaller, in the words of the options page (0 ask, 1 never, 2 always).
TEST_F(PanelTest, ThePictureOptionsLineNamesTheChoicesMade) {
  struct Case {
    const char* answer;  // JPEG;resize;size as the options page gives it back
    const char* line;
  };
  const Case cases[] = {
      {"0;1;", "Stored as JPEG: Ask each time, made smaller: Never"},
      {"2;0;800", "Stored as JPEG: Always, made smaller: Ask each time"},
      {"1;2;640", "Stored as JPEG: Never, made smaller: Always"},
      {"7;2;640", "Stored as JPEG: 7, made smaller: Always"},
  };
  Select(kPicture);
  Panel().SelectPage(QStringLiteral("kind"));
  EXPECT_EQ(C<QPushButton>("ImFButt(0)")->text(), QStringLiteral("Picture options..."));
  EXPECT_EQ(C<QLabel>("ILab2(0)")->text(), QStringLiteral("Picture size:"));
  auto* size = C<QComboBox>("ICombo2");
  ASSERT_EQ(size->count(), 2);
  EXPECT_EQ(size->itemText(0), QStringLiteral("As large as it is"));
  EXPECT_EQ(size->itemText(1), QStringLiteral("Fitted to the element"));
  // The fixture's picture field is stored as never JPEG, never resized.
  EXPECT_EQ(C<QLabel>("ILab2(1)")->text(), QStringLiteral("Picture options\nStored as JPEG: Never, made smaller: Never"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    designer::Editors().optionsPage = [&c](int16_t, const std::string&, int16_t) -> std::optional<std::string> {
      return std::string(c.answer);
    };
    QTest::mouseClick(C<QPushButton>("ImFButt(0)"), Qt::LeftButton);
    EXPECT_EQ(C<QLabel>("ILab2(1)")->text(), QStringLiteral("Picture options\n") + QLatin1String(c.line));
    // Shown again from what was stored.
    Select(kName);
    Select(kPicture);
    EXPECT_EQ(C<QLabel>("ILab2(1)")->text(), QStringLiteral("Picture options\n") + QLatin1String(c.line));
  }
  PanelGallery(QStringLiteral("kind"), QStringLiteral("picture_options"));
  // The spell check of a multi-line text: off, or on once the text is complete.
  Select(kMemo);
  auto* spell = C<QComboBox>("MTextSpellCombo");
  ASSERT_EQ(spell->count(), 2);
  EXPECT_EQ(spell->itemText(0), QStringLiteral("No"));
  EXPECT_EQ(spell->itemText(1), QStringLiteral("Yes, after the text is complete"));
  spell->setCurrentIndex(1);
  emit spell->activated(1);
  EXPECT_EQ(Prop(kMemo, "tspellcheck"), "1");
  PanelGallery(QStringLiteral("kind"), QStringLiteral("memo_spelling"));
}

// The name box belongs to the special page; the part lists carry the part icon; the back
// colour's box fills the row when the fore colour has no box of its own.
TEST_F(PanelTest, TheNameBoxPartIconsAndColourBoxesFollowWhatIsShown) {
  auto* name = C<QLineEdit>("NameTxt");
  for (bool form : {false, true}) {
    if (form) window_->SelectDesignEl(-1);
    else Select(kName);
    for (const char* page : {"kind", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"}) {
      Panel().SelectPage(QLatin1String(page));
      EXPECT_EQ(name->isVisible(), std::string(page) == "kind") << page << (form ? " (form)" : "");
    }
  }
  struct Colours {
    int32_t id;  // 0: the form
    bool second;
    int width;  // twips of the back colour's box
  };
  const Colours colours[] = {{kName, true, 1555}, {kLabel, true, 1555}, {kPicture, false, 2775},
                             {kStatic, false, 2775}, {0, false, 2775}};
  for (const Colours& c : colours) {
    SCOPED_TRACE(c.id);
    if (c.id) Select(c.id);
    else window_->SelectDesignEl(-1);
    Panel().SelectPage(QStringLiteral("comm"));
    QApplication::processEvents();
    EXPECT_EQ(C<QPushButton>("ColPic2")->isVisible(), c.second);
    EXPECT_EQ(C<QPushButton>("ColPic1")->width(), ui::twipsToPixelsX(c.width));
  }
  PanelGallery(QStringLiteral("comm"), QStringLiteral("form"));
  Select(kName);
  PanelGallery(QStringLiteral("comm"), QStringLiteral("two_colours"));
  Panel().SelectPage(QStringLiteral("tabs"));
  auto* parts = C<QListWidget>("tabList(1)");
  ASSERT_EQ(parts->count(), 2);
  for (int i = 0; i < parts->count(); ++i) EXPECT_FALSE(parts->item(i)->icon().isNull()) << i;
  PanelGallery(QStringLiteral("tabs"), QStringLiteral("part_icons"));
  window_->SelectDesignEl(-1);
  Panel().SelectPage(QStringLiteral("pos"));
  auto* formParts = C<QListWidget>("tabList(0)");
  ASSERT_EQ(formParts->count(), 1);
  EXPECT_FALSE(formParts->item(0)->icon().isNull());
}

// Each caption says what its control is for, on the page where the user meets it.
TEST_F(PanelTest, CaptionsNameWhatTheirControlsSet) {
  struct Caption {
    int32_t id;  // the element shown; 0: the form
    const char* page;
    const char* control;
    const char* text;
  };
  const Caption captions[] = {
      {kLabel, "comm", "TranspCheck", "Transparent"},
      {kName, "comm", "BorderLab", "Border:"},
      {kName, "comm", "AlignLab", "Alignment:"},
      {kName, "comm", "FontButt", "Change font..."},
      {kNumber, "kind", "TLabel2(0)", "Display format:"},
      {kMemo, "kind", "MLab1(0)", "Most characters:"},
      {kMemo, "kind", "MLab1(1)", "Spelling check:"},
      {kLabel, "kind", "LLab1(1)", "Further lines of the label:"},
      {kName, "tooltiptext", "LLab1(0)", "Tool tip text:"},
      {kName, "tabs", "tabOrdButt(2)", "Top to bottom"},
      {kName, "tabs", "tabOrdButt(3)", "Left to right"},
      {kGrid, "kind", "BLab(4)", "Folder of the related records:"},
      {kGrid, "kind", "BButt(5)", "Table columns..."},
      {kGrid, "comm", "BButt(6)", "Table columns..."},
      {kGrid, "kind", "BLab(3)", "Relation set:"},
      {kGrid, "kind", "OneWayCheck", "Linked on this side only"},
      {kCombo, "kind", "CLab1", "Entries of the list:"},
      {kCombo, "kind", "CCheck1", "Can add values"},
      {kList, "kind", "Plab1", "Entries of the list:"},
      {kList, "kind", "PCheck1", "Flat style"},
      {kFlag, "kind", "FCheck1", "Flat style"},
      {kFlag, "kind", "FCheck2", "Box on the right"},
      {kLabel, "onchange", "GHLab", "This page does not apply to what is selected."},
      {0, "rules", "GHLab", "This page does not apply to what is selected."},
      {0, "scal", "PosLab(1)", "Placement of the form (in work mode):"},
      {kActionText, "kind", "RBLab(3)", "In work mode, Enter runs the action with the text typed as its answer."},
  };
  for (const Caption& c : captions) {
    SCOPED_TRACE(c.control);
    if (c.id) Select(c.id);
    else window_->SelectDesignEl(-1);
    Panel().SelectPage(QLatin1String(c.page));
    QWidget* w = C<QWidget>(c.control);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                  : qobject_cast<QAbstractButton*>(w)->text();
    EXPECT_EQ(text, QLatin1String(c.text));
  }
  struct Entries {
    int32_t id;
    const char* combo;
    QStringList entries;
  };
  const Entries lists[] = {
      {kCombo, "cSortCombo", {"As entered", "Alphabetically", "As the base combo box"}},
      {kShape, "GrCombo(0)", {"Rectangle", "Square", "Oval", "Circle", "Rounded rectangle", "Rounded square"}},
      {kShape, "GrCombo(1)", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {kShape, "GrCombo(2)", {"0 - Transparent", "1 - Solid", "2 - Dash", "3 - Dot", "4 - Dash-Dot", "5 - Dash-Dot-Dot"}},
  };
  for (const Entries& l : lists) {
    SCOPED_TRACE(l.combo);
    Select(l.id);
    Panel().SelectPage(QStringLiteral("kind"));
    auto* combo = C<QComboBox>(l.combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    EXPECT_EQ(shown, l.entries);
  }
}

// A shape's width is stored as its line and drawn one wider; a style as its number. A style
// the list has no line for stays stored while the shape's other settings change.
TEST_F(PanelTest, AShapesLineWidthAndStyleAreStoredAsTheirLines) {
  struct Case {
    const char* combo;
    int line;
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {"GrCombo(1)", 0, "gr_borderwidth", "0"}, {"GrCombo(1)", 11, "gr_borderwidth", "11"},
      {"GrCombo(2)", 0, "gr_borderstyle", "0"}, {"GrCombo(2)", 5, "gr_borderstyle", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.combo) + " " + std::to_string(c.line));
    Select(kShape);
    Panel().SelectPage(QStringLiteral("kind"));
    auto* combo = C<QComboBox>(c.combo);
    combo->setCurrentIndex(c.line);
    emit combo->activated(c.line);
    EXPECT_EQ(Prop(kShape, c.key), c.stored);
    Select(kName);
    Select(kShape);
    EXPECT_EQ(C<QComboBox>(c.combo)->currentIndex(), c.line);
  }
  ParSet(Form().elements[static_cast<size_t>(IndexOf(kShape))].props, "gr_borderstyle", "6");
  Select(kShape);
  Panel().SelectPage(QStringLiteral("kind"));
  EXPECT_EQ(C<QComboBox>("GrCombo(2)")->currentIndex(), -1);
  auto* shape = C<QComboBox>("GrCombo(0)");
  shape->setCurrentIndex(3);
  emit shape->activated(3);
  EXPECT_EQ(Prop(kShape, "gr_shape"), "3");
  EXPECT_EQ(Prop(kShape, "gr_borderstyle"), "6");
}

TEST_F(PanelTest, Pictures) {
  Select(kName);
  for (const char* p : {"kind", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"}) PanelGallery(p);
  // The special page of each kind.
  const std::pair<int32_t, const char*> kinds[] = {{kLabel, "label"},   {kNumber, "number"},    {kMemo, "memo"},
                                                   {kList, "list"},     {kFlag, "check"},       {kAction, "action"},
                                                   {kActionText, "actiontext"}, {kShape, "shape"}, {kStatic, "image"}};
  for (const auto& [id, name] : kinds) {
    Select(id);
    PanelGallery(QStringLiteral("kind"), QLatin1String(name));
  }
  window_->SelectDesignEl(-1);
  PanelGallery(QStringLiteral("scal"), QStringLiteral("form"));
  PanelGallery(QStringLiteral("comm"), QStringLiteral("form"));
}

}  // namespace
}  // namespace qen::test
