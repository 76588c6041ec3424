// Attachment captions, the record window's navigation and size, and the confirmation of a
// new record.
#include "app/runforms/record_logic.h"
#include "app/runforms/tests/form_fixture.h"

namespace qen::test {
namespace {

using namespace runforms;

// Plain positions, sizes and byte counts go in, and the expected button states, targets and texts
// are compared directly. The later fixture test drives ConfirmNewRecord through the
// runActionWithVariables hook, whose first variable carries the answer back. Positions count from
// zero but labels from one, so position 0 of 7 reads "1/7".
TEST(RecordWindowLogic, NavigationCaptionsAndSizes) {
  const RecordNavigation at0 = RecordNavigationAt(0, 7);
  EXPECT_TRUE(at0.barVisible);
  EXPECT_FALSE(at0.first || at0.previous);
  EXPECT_TRUE(at0.next && at0.last);
  EXPECT_EQ(at0.label, "1/7");
  EXPECT_FALSE(RecordNavigationAt(0, 1).barVisible);
  const RecordNavigation end = RecordNavigationAt(6, 7);
  EXPECT_TRUE(end.first && end.previous);
  EXPECT_FALSE(end.next || end.last);
  struct Case {
    int direction, position, count, target;
  };
  // Directions 0 to 3 mean first, previous, next and last; a step past either end, or an unknown
  // direction such as 7, gives -1.
  const Case cases[] = {{0, 4, 7, 0}, {1, 4, 7, 3}, {2, 4, 7, 5}, {3, 4, 7, 6}, {2, 6, 7, -1}, {1, 0, 7, -1}, {7, 2, 7, -1}};
  for (const Case& c : cases) EXPECT_EQ(NavigationTarget(c.direction, c.position, c.count), c.target) << c.direction;
  UserForm form;
  form.width = 6000;
  form.height = 4500;
  int32_t w = 0, h = 0;
  RecordWindowSize(form, false, w, h);
  EXPECT_EQ(w, 8000);
  EXPECT_EQ(h, 6500);
  RecordWindowSize(form, true, w, h);
  EXPECT_EQ(w, 7200);
  EXPECT_EQ(ColumnSortText(-1, 4, 12, false), "4;12");
  EXPECT_EQ(ColumnSortText(7, 4, 12, true), "7;12z");
  // The size is bytes divided by 1024 with the given decimal separator: 1536 gives 1,5, while 100
  // (about 0.098) shows as 0, not 0.1.
  EXPECT_EQ(AttachmentCaption("C:\\docs\\plan.pdf", "1536", ','), "plan.pdf (1,5 Kb)");
  EXPECT_EQ(AttachmentCaption("/tmp/a.txt", "100", '.'), "a.txt (0 Kb)");
  EXPECT_EQ(AttachmentCaption("b", "2048", '.'), "b (2 Kb)");
}

class ConfirmTest : public FormFixture {};

TEST_F(ConfirmTest, TheConfirmActionRefusesOnlyThroughItsOwnCancelVariable) {
  UserForm& form = Eng().FormTable[1];
  DbRecord record;
  record.id = kCreatingRecordId;
  EXPECT_TRUE(ConfirmNewRecord(form, record, nullptr));  // no action
  ParSet(form.props, "onconfirm_use", "1");
  // The literal is split because a hex escape would otherwise swallow the A and C that follow.
  ParSet(form.props, "onconfirm", "\x08" "ACTcheck");
  std::string answer = "x";
  runforms::FormHosts().runActionWithVariables = [&answer](const std::string&, DbRecord& r, FormHost*,
                                                           std::vector<std::pair<std::string, std::string>>& vars) {
    EXPECT_EQ(r.id, kCreatingRecordId);
    // The returned string is empty both times, so only this variable decides: "x" refuses the
    // record, an empty value accepts it.
    vars[0].second = answer;
    return std::string();
  };
  EXPECT_FALSE(ConfirmNewRecord(form, record, nullptr));
  answer.clear();
  EXPECT_TRUE(ConfirmNewRecord(form, record, nullptr));
}

}  // namespace
}  // namespace qen::test
