// Change and event actions of form elements.
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/element_events.h"
#include "app/engine/queries.h"
#include "app/engine/tests/engine_fixture.h"

namespace qen::test {
namespace {

// Adds elements to the form in FormTable[1], then raises events and changes for them by element
// id. The record carries that form's id, and the replaced runActionFor host runs nothing but notes
// each action text in ran_. The tests therefore judge by how far ran_ has grown, or by the ids
// that reach the showElementValue host.
class ElementEventsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(Eng().neCreateNewDatabase());
    Hosts().runActionFor = [this](const std::string& action, DbRecord&, void*) {
      ran_.push_back(action);
      return std::string("0");
    };
    record_.id = 5;
    record_.formId = Eng().FormTable[1].id;
  }
  // The returned reference points into the elements vector, so a later Add may invalidate it.
  FormElement& Add(int32_t id, int16_t kind, const std::vector<std::pair<std::string, std::string>>& props) {
    FormElement el;
    el.id = id;
    el.kind = kind;
    el.name = "e" + std::to_string(id);
    for (const auto& [k, v] : props) ParSet(el.props, k, v);
    UserForm& f = Eng().FormTable[1];
    f.elements.push_back(el);
    f.elementCount = static_cast<int16_t>(f.elements.size());
    return f.elements.back();
  }
  // The literal is split after \x08 because A and C are hex digits and would otherwise join the
  // escape.
  const std::string act_ = std::string("\x08" "ACTshow") + std::string(4, '\x08');
  std::vector<std::string> ran_;
  DbRecord record_;
};

TEST_F(ElementEventsTest, EventActionsAndTheirResult) {
  // Both "-1" and "1" switch an event on. Event 2 has a valid action but its switch is "0", so
  // only the switch can hold it back.
  Add(50, kElButton, {{"onevent_use1", "-1"}, {"onevent1", act_}, {"onevent_use3", "1"}, {"onevent3", "not an action"},
                      {"onevent_use2", "0"}, {"onevent2", act_}});
  EXPECT_TRUE(RunElementOnEvent(nullptr, record_, 50, 1));
  EXPECT_EQ(ran_.size(), 1u);
  // A text that is no action still takes the event (the default work is skipped).
  EXPECT_TRUE(RunElementOnEvent(nullptr, record_, 50, 3));
  EXPECT_FALSE(RunElementOnEvent(nullptr, record_, 50, 2));
  EXPECT_FALSE(RunElementOnEvent(nullptr, record_, 99, 1));
  EXPECT_EQ(ran_.size(), 1u);
  // Five characters are no action; six are.
  Add(51, kElButton, {{"onchange_use", "1"}, {"onchange", "\x08" "ACTx"}});
  RunElementOnChange(nullptr, record_, 51);
  EXPECT_EQ(ran_.size(), 1u);
  Add(52, kElButton, {{"onchange_use", "1"}, {"onchange", "\x08" "ACTxy"}});
  RunElementOnChange(nullptr, record_, 52);
  EXPECT_EQ(ran_.size(), 2u);
}

TEST_F(ElementEventsTest, OnlyComboBoxesRefreshTheirDependants) {
  Add(60, kElCombo, {});
  Add(61, kElText, {});
  Add(62, kElText, {{"base_on", "60"}});
  Add(63, kElText, {{"base_on", "61"}});
  std::vector<int32_t> shown;
  int window = 0;
  Hosts().formWindowRecordId = [this](void*) { return record_.id; };
  Hosts().showElementValue = [&](void*, DbRecord&, int32_t id) { shown.push_back(id); };
  RunElementOnChange(&window, record_, 60);
  // shown is not cleared between calls, so the same single 62 further down means that nothing more
  // was shown.
  EXPECT_EQ(shown, std::vector<int32_t>{62});
  RunElementOnChange(&window, record_, 61);
  EXPECT_EQ(shown, std::vector<int32_t>{62});
  // 77 differs from the record's id 5, so even the combo box must leave this window alone.
  Hosts().formWindowRecordId = [](void*) { return 77; };  // the window shows another record
  RunElementOnChange(&window, record_, 60);
  EXPECT_EQ(shown, std::vector<int32_t>{62});
}

}  // namespace
}  // namespace qen::test
