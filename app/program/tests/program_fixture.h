// The program started as main() starts it, on a writable copy of the sample database.
#pragma once

#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/program/program_start.h"
#include "app/wizards/wizard_hosts.h"

namespace qen::test {

class ProgramTest : public MainWindowTest {
 protected:
  void StartProgramWithSample() {
    const QString copy = CopyOfSample();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartProgram({copy}, window_));
    ASSERT_FALSE(Eng().NoDatabaseOpen);
  }
  // The program drops its wizard windows when it quits; a test program never quits, and a
  // window kept to the end of the process would outlive the application.
  void TearDown() override {
    MainWindowTest::TearDown();
    DropWizardWindows();
  }
};

}  // namespace qen::test
