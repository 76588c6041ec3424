// The property panel: every key of every element kind read into the panel and written
// back unchanged, the settings pages driven as a user would, their effect at run time,
// and the tab order followed by the Tab key.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "app/core/property_string.h"
#include "app/designer/el_prop_keys.h"
#include "app/designer/el_prop_panel.h"
#include "app/designer/tests/designer_fixture.h"
#include "app/engine/form_lookups.h"
#include "app/runforms/form_host.h"
#include "controls/image/glimmet.h"
#include "platform/ui/action_button.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using designer::ElPropPanel;

class PanelTest : public DesignerTest {
 protected:
  void SetUp() override {
    DesignerTest::SetUp();
    designer::Editors() = designer::PanelEditors{};
  }
  void TearDown() override {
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
  void PanelGallery(const QString& page) {
    Panel().SelectPage(page);
    SaveGallery(*window_->findChild<QWidget*>(QStringLiteral("ElPropFrame")), QStringLiteral("ElPropPanel_") + page);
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
      {kName, "spec", "PrivateFrame(4)"},   {kShape, "spec", "PrivateFrame(13)"}, {0, "spec", "PrivateFrame(1)"},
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
  Panel().SelectPage(QStringLiteral("spec"));
  EXPECT_TRUE(Panel().PageGhosted(QStringLiteral("onchange")));
  window_->SelectDesignEl(-1);
  Panel().SelectPage(QStringLiteral("onchange"));
  EXPECT_TRUE(C<QComboBox>("ocCombo(1)")->isVisible());
  EXPECT_FALSE(C<QComboBox>("ocCombo(2)")->isVisible());
  EXPECT_EQ(C<QLabel>("ocLab(0)")->text(), txtGet(1192, 4));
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
  EXPECT_EQ(C<QLineEdit>("RBText(2)")->text(), QStringLiteral("\u00A6ACTbeep"));
  Type("RBText(2)", QStringLiteral("\u00A6x"));
  EXPECT_EQ(Prop(kAction, "action"), "\x08" "ACTbeep\x08x");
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
  Panel().SelectPage(QStringLiteral("spec"));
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
  PanelGallery(QStringLiteral("spec_picture"));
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

TEST_F(PanelTest, Pictures) {
  Select(kName);
  for (const char* p : {"spec", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"}) PanelGallery(p);
}

}  // namespace
}  // namespace qen::test
