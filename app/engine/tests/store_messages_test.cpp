// The store's warnings reach the program's message road from any thread: a box asked for
// by one of the store's own threads is shown on the program's thread, which answers it.
#include <QCoreApplication>

#include <atomic>
#include <thread>

#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using StoreMessages = EngineTest;

TEST_F(StoreMessages, AWarningFromAnotherThreadIsShownOnTheProgramsThread) {
  EngineApp();
  platform::dialogs::ScriptedAnswers answers;
  answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));

  std::atomic<bool> done{false};
  int32_t ok = -1;
  std::thread reader([&] {
    int32_t id = 77;  // never given out: the read is refused with a warning
    ffReadElBegin(&id, &ok);
    ffReadElEnd();
    done = true;
  });
  for (int i = 0; i < 20000 && !done; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader.join();

  EXPECT_EQ(ok, 0);
  ASSERT_EQ(answers.Log().size(), 1u);
  EXPECT_TRUE(answers.Log()[0].text.contains("Trying to read empty element. The Element ID is 77"))
      << answers.Log()[0].text.toStdString();
  EXPECT_TRUE(answers.Log()[0].onProgramThread);
  EXPECT_EQ(answers.Unanswered(), 0);
}

}  // namespace
}  // namespace qen::test
