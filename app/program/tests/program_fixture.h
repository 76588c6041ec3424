// The program started as main() starts it, on a writable copy of the sample database.
#pragma once

#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/program/program_start.h"

namespace qen::test {

class ProgramTest : public MainWindowTest {
 protected:
  void StartProgramWithSample() {
    const QString copy = CopyOfSample();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartProgram({copy}, window_));
    ASSERT_FALSE(Eng().NoDatabaseOpen);
  }
};

}  // namespace qen::test
