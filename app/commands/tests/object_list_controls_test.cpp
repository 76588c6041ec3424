// Form and field lists put into the dialogs' controls.
#include "app/commands/object_list_controls.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/engine/object_lists.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

class ObjectListControlsTest : public CommandsTest {};

TEST_F(ObjectListControlsTest, FormsAndFieldsFillTheControls) {
  Engine& e = Eng();
  UserForm& rooms = e.FormTable[1];
  rooms.name = "Rooms";
  rooms.elements.clear();
  for (int32_t id : {10, 11}) {
    FormElement el;
    el.id = id;
    el.kind = kElText;
    el.name = "Field " + std::to_string(id);
    rooms.elements.push_back(el);
  }
  rooms.elementCount = 2;

  ui::ComboBox combo;
  int clicks = 0;
  combo.onClick = [&clicks] { ++clicks; };
  FillFormCombo(combo, 999, false);  // no such form: listed, nothing selected
  EXPECT_EQ(combo.ListCount(), static_cast<int>(ListedForms().size()));
  EXPECT_EQ(combo.ListIndex(), -1);
  EXPECT_EQ(clicks, 0);
  FillFormCombo(combo, rooms.id, false);
  EXPECT_EQ(combo.ItemData(combo.ListIndex()), rooms.id);
  EXPECT_EQ(clicks, 1);  // a selection from code runs the handler

  // With keep, the form's fields come before the items already listed.
  ui::ListBox list;
  list.AddItem("(none)", -1);
  list.AddItem("(all)", -2);
  FillFieldCombo(list, rooms.id, false, true, 11, false);
  ASSERT_EQ(list.ListCount(), 4);
  EXPECT_EQ(list.List(0), "Field 10");
  EXPECT_EQ(list.ItemData(1), 11);
  EXPECT_EQ(list.List(2), "(none)");
  EXPECT_EQ(list.ListIndex(), 1);
}

}  // namespace
}  // namespace qen::test
