// Linked into every test program: after each test, the checks that a test must not leave
// anything behind for the next one. A window test's dialog driver may still hold an
// action armed for a dialog that never opened; that fails the test that armed it, and the
// action is dropped so it cannot act on a later test's dialog.
//
// The driver's check is reached through a weak symbol: a test program that never uses the
// driver does not link it (nor Qt), and then there is nothing to check.
#include <gtest/gtest.h>

#include <cstring>

extern "C" const char* qen_ui_finish_test_checks() __attribute__((weak));

namespace {

class EndOfTestChecks : public ::testing::EmptyTestEventListener {
 public:
  // Listeners hear the end of a test before the result is printed, while the test is still
  // the current one: a failure added here belongs to it.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (qen_ui_finish_test_checks == nullptr) return;
    const char* failures = qen_ui_finish_test_checks();
    if (failures != nullptr && std::strlen(failures) > 0) {
      ADD_FAILURE() << "the dialog driver at the end of the test:\n" << failures;
    }
  }
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTestChecks);
  return true;
}();

}  // namespace
