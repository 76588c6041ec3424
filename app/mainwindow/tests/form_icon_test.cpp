// A record's form-icon field names its form's icon by its number in the program's icon
// list: the number leads back to that icon, stays the same while the list grows, and a
// form without an icon gives 1.
#include "app/commands/commands_hosts.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/engine/queries.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/image_list.h"

namespace qen::test {
namespace {

TEST_F(MainWindowTest, TheFormIconFieldNumbersTheFormsIconInTheList) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  UserForm& first = e.FormTable[1];
  UserForm& second = e.FormTable[2];
  DbRecord record;
  const auto number = [&](int32_t formId) {
    record.formId = formId;
    return FieldValueText(record, -3, false, false, std::string());
  };
  const ui::ImageList& list = ProgramIconList();
  const struct {
    const char* what;
    std::string icon;
  } cases[] = {
      {"a built-in icon", "<ico>recycle"},
      {"an icon the list does not hold yet", "<ico>no such icon here"},
  };
  for (const auto& ic : cases) {
    SCOPED_TRACE(ic.what);
    first.icon = ic.icon;
    const std::string n = number(first.id);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(list.keyAt(std::stoi(n)), QString::fromStdString(ic.icon));
    // Another icon added later leaves the number as it was.
    second.icon = "<ico>added after " + ic.icon;
    number(second.id);
    EXPECT_EQ(number(first.id), n);
  }
  second.icon.clear();
  EXPECT_EQ(number(second.id), "1");
}

// The pickers list a form beside its own icon: the window's list gets the icon itself,
// not the folder picture that stands for keys not loaded yet.
TEST_F(MainWindowTest, PickListsGetTheFormsOwnIcon) {
  StartWithSample();
  const QString own = QStringLiteral("<ico>noico");
  ASSERT_FALSE(c().MenuIm->contains(own));
  ASSERT_TRUE(static_cast<bool>(CHosts().ensureIcon));
  CHosts().ensureIcon(own);
  ASSERT_TRUE(c().MenuIm->contains(own));
  EXPECT_NE(c().MenuIm->pixmap(own).toImage(), c().MenuIm->pixmap(QStringLiteral("xxxxxx")).toImage());
  EnsureIconInList(own.toStdString());
  EXPECT_EQ(c().MenuIm->pixmap(own).toImage(), ProgramIconList().pixmap(own).toImage());
}

}  // namespace
}  // namespace qen::test
