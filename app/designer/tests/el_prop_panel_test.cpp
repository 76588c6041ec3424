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

TEST_F(PanelTest, Pictures) {
  Select(kName);
  for (const char* p : {"spec", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"}) PanelGallery(p);
}

}  // namespace
}  // namespace qen::test
