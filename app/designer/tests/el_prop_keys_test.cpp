// The conversions between stored property values and the panel's controls, the list a
// based combo gets, the circle check of based combos and the tab-order rules.
#include <gtest/gtest.h>

#include "app/core/property_string.h"
#include "app/designer/el_prop_keys.h"
#include "app/engine/engine_types.h"
#include "app/runforms/element_logic.h"

namespace qen::test {
namespace {

using designer::KeyForm;

TEST(ElPropKeysTest, StoredValuesConvertBothWays) {
  // Stored value -> control state -> stored value.
  struct Case {
    KeyForm form;
    std::string stored;
    int choice;           // list position or tick the control shows
    std::string written;  // what the control writes back
  };
  const Case cases[] = {
      {KeyForm::Position, "2", 2, "2"},
      {KeyForm::Position, "", 0, "0"},
      {KeyForm::Use, "1", 1, "1"},
      {KeyForm::Use, "-1", 1, "1"},  // run time takes -1 as "on": the list shows "yes"
      {KeyForm::Use, "0", 0, "0"},
      {KeyForm::Tick, "1", 1, "1"},
      {KeyForm::Tick, "", 0, "0"},
      {KeyForm::InvTick, "0", 1, "0"},  // a check box element ticked for fstyle 0
      {KeyForm::InvTick, "1", 0, "1"},
      {KeyForm::InvTick, "", 1, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(designer::ChoiceOfValue(c.form, c.stored), c.choice) << c.stored;
    EXPECT_EQ(designer::ValueOfChoice(c.form, c.choice), c.written) << c.stored;
  }
}

TEST(ElPropKeysTest, TypedTextsAreStoredInTheirKeysForm) {
  struct Case {
    KeyForm form;
    std::string typed;
    std::string stored;
  };
  const Case cases[] = {
      {KeyForm::Limit, "abc", "1"},       {KeyForm::Limit, "0", "1"},      {KeyForm::Limit, "100000", "32767"},
      {KeyForm::Limit, "500", "500"},     {KeyForm::Limit, "", "1"},       {KeyForm::Number, "12abc", "12"},
      {KeyForm::Number, "abc", "0"},      {KeyForm::Number, "-7", "-7"},   {KeyForm::ListText, "", "-"},
      {KeyForm::ListText, "A\r\nB", "A\r\nB"}, {KeyForm::Text, "", ""},   {KeyForm::Text, " x\xE9 ", " x\xE9 "},
  };
  for (const Case& c : cases) EXPECT_EQ(designer::ValueOfText(c.form, c.typed), c.stored) << c.typed;
  // Kept ids show the number their value starts with.
  EXPECT_EQ(designer::TextOfValue(KeyForm::IdText, "17"), "17");
  EXPECT_EQ(designer::TextOfValue(KeyForm::IdText, ""), "0");
}

TEST(ElPropKeysTest, EveryKindWritesItsKeysOnceInTheirOrder) {
  // The common keys come first in every kind; a button's relation keys follow its doing.
  for (int kind = 0; kind <= 12; ++kind) {
    const auto keys = designer::KeysOfKind(kind, 3);
    ASSERT_GE(keys.size(), 16u) << kind;
    EXPECT_STREQ(keys.front().key, "tip");
    EXPECT_STREQ(keys[15].key, "edit_groups");
    for (size_t i = 0; i < keys.size(); ++i)
      for (size_t j = i + 1; j < keys.size(); ++j) EXPECT_STRNE(keys[i].key, keys[j].key) << kind;
  }
  auto names = [](int kind, int doing) {
    std::string s;
    for (const auto& k : designer::KeysOfKind(kind, doing))
      if (std::string(k.key).rfind("rel", 0) == 0 || std::string(k.key) == "rec_uid") s += std::string(k.key) + " ";
    return s;
  };
  EXPECT_EQ(names(kElButton, 3), "rel_root rel_rectype rel_recfield ");
  EXPECT_EQ(names(kElButton, 4), "rel2_rel rel2_field ");
  EXPECT_EQ(names(kElButton, 5), "rec_uid ");
  EXPECT_EQ(names(kElButton, 1), "");
  EXPECT_EQ(designer::KeysOfKind(-1, -1).size(), 4u);
  EXPECT_TRUE(designer::KeysOfKind(13, -1).empty());
}

TEST(ElPropKeysTest, ABasedComboGetsTwoPlaceholdersPerBaseChoice) {
  EXPECT_EQ(designer::BasedOnList("A\r\nB"), "::A::\r\nSub1\r\nSub2\r\n::B::\r\nSub3\r\nSub4\r\n");
  EXPECT_EQ(designer::BasedOnList(""), "");
  EXPECT_EQ(designer::BasedOnList("-"), "::-::\r\nSub1\r\nSub2\r\n");
}

UserForm CombosForm() {
  UserForm f;
  for (int32_t id = 1; id <= 4; ++id) {
    FormElement el;
    el.id = id;
    el.kind = id == 4 ? kElText : kElCombo;
    f.elements.push_back(el);
  }
  return f;
}

TEST(ElPropKeysTest, BasingACombo_OnOneThatLeadsBackIsACircle) {
  UserForm f = CombosForm();
  ParSet(f.elements[1].props, "base_on", "3");  // 2 on 3
  ParSet(f.elements[2].props, "base_on", "1");  // 3 on 1
  struct Case {
    int element;
    int32_t base;
    bool circle;
  };
  const Case cases[] = {
      {0, 2, true},   // 1 on 2 on 3 on 1
      {0, 3, true},   // 1 on 3 on 1
      {1, 1, false},  // 2 on 1: 1 is based on nothing
      {0, 4, false},  // not a combo
      {0, 99, false}, // gone
      {0, 1, true},   // itself
  };
  for (const Case& c : cases) EXPECT_EQ(designer::BasedOnCycle(f, c.element, c.base), c.circle) << c.element << " " << c.base;
  // A circle among the others never hangs the check.
  ParSet(f.elements[1].props, "base_on", "3");
  ParSet(f.elements[2].props, "base_on", "2");
  EXPECT_FALSE(designer::BasedOnCycle(f, 0, 2));
}

UserForm PlacedForm() {
  // Two rows: A(100,100) B(2000,100) / C(100,900) D(2000,900); a label and a shape.
  UserForm f;
  auto add = [&f](int32_t id, int16_t kind, const char* name, int32_t l, int32_t t) {
    FormElement el;
    el.id = id, el.kind = kind, el.name = name, el.left = l, el.top = t;
    f.elements.push_back(el);
  };
  add(1, kElText, "D", 2000, 900);
  add(2, kElLabel, "L", 0, 0);
  add(3, kElText, "B", 2000, 100);
  add(4, kElShape, "S", 50, 50);
  add(5, kElText, "C", 100, 900);
  add(6, kElText, "A", 100, 100);
  return f;
}

std::string Order(UserForm& f) {
  std::string s;
  for (int i : runforms::SettleTabOrder(f)) s += f.elements[static_cast<size_t>(i)].name;
  return s;
}

TEST(ElPropKeysTest, TabOrderByRowsOrColumnsAndItsRepair) {
  UserForm f = PlacedForm();
  designer::AssignTabOrder(f, 1);  // rows
  EXPECT_EQ(Order(f), "ABCD");
  designer::AssignTabOrder(f, 0);  // columns
  EXPECT_EQ(Order(f), "ACBD");
  // Labels, shapes and static images get no place (the shape lies before every other).
  EXPECT_EQ(ParGet(f.elements[1].props, "tabo"), "");
  EXPECT_EQ(ParGet(f.elements[3].props, "tabo"), "");
  // Duplicates and gaps: the later of two equal places takes the first free one.
  UserForm g = PlacedForm();
  ParSet(g.elements[0].props, "tabo", "0");  // D
  ParSet(g.elements[2].props, "tabo", "0");  // B
  ParSet(g.elements[4].props, "tabo", "7");  // C
  ParSet(g.elements[5].props, "tabo", "1");  // A
  EXPECT_EQ(Order(g), "DABC");
  EXPECT_EQ(ParGet(g.elements[2].props, "tabo"), "2");
  EXPECT_EQ(ParGet(g.elements[4].props, "tabo"), "3");
}

}  // namespace
}  // namespace qen::test
