// Timers, user functions and table sheets kept by the database head.
#include "app/core/property_string.h"
#include "app/engine/object_lists.h"
#include "app/engine/tests/engine_fixture.h"

namespace qen::test {
namespace {

class ObjectListsTest : public EngineTest {};

TEST_F(ObjectListsTest, NewTimersAndFunctionsTakeTheNextIds) {
  Engine& e = Eng();
  e.nextTimerId = 7;
  const int32_t first = AddTimer();
  const int32_t second = AddTimer();
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 8);
  EXPECT_EQ(e.timerCount, 2);
  EXPECT_EQ(e.nextTimerId, 9);
  const TimerEntry& t = e.TimerTable[1];
  EXPECT_EQ(ParGet(t.props, "per"), "1");
  EXPECT_EQ(ParGet(t.props, "per_sec"), "10");
  EXPECT_EQ(ParGet(t.props, "per_week"), "1111100");
  EXPECT_EQ(ParGet(t.props, "per_time"), "12:00:00");
  EXPECT_FALSE(t.enabled);
  EXPECT_EQ(FindTimerSlot(8), 1);
  EXPECT_EQ(FindTimerSlot(6), -1);

  e.nextUserFunctionId = 3;
  AddUserFunction();
  AddUserFunction();
  EXPECT_EQ(e.userFunctionCount, 2);
  EXPECT_EQ(e.UserFunctionTable[1].id, 4);
  EXPECT_EQ(e.nextUserFunctionId, 5);
  EXPECT_GE(e.UserFunctionTable.size(), 5u);
}

TEST_F(ObjectListsTest, DeletingATableSheetMovesTheLaterOnesDown) {
  DatabaseHead& h = Eng().HeadData;
  h.sheets[0] = "a";
  h.sheets[1] = "b";
  h.sheets[2] = "c";
  h.sheetCount = 3;
  DeleteTableSheetAt(0);
  EXPECT_EQ(h.sheetCount, 2);
  EXPECT_EQ(h.sheets[0], "b");
  EXPECT_EQ(h.sheets[1], "c");
  DeleteTableSheetAt(1);  // the last one: only the count goes down
  EXPECT_EQ(h.sheetCount, 1);
  EXPECT_EQ(h.sheets[1], "c");
  DeleteTableSheetAt(5);
  EXPECT_EQ(h.sheetCount, 1);
}

}  // namespace
}  // namespace qen::test
