// The program's one sound player: files handed over and played without waiting, refusals
// of files that cannot be handed over, problems reported after the hand-over, stretches
// and stopping. Runs with or without an audio device: a machine without one lets the
// player fail on the output, never on the file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/tests/wav_fixture.h"
#include "platform/testing/loaded_libraries.h"

namespace platform::sound::test {
namespace {

QCoreApplication& App() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "sound_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  return *QCoreApplication::instance();
}

// Lets the player work until `done` holds or the time is up. The limit is generous: it
// costs time only when the test fails, and a loaded machine may take seconds to decode.
template <typename Done>
bool WaitFor(Done done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

bool Settled() {
  const SoundState s = CurrentSound().state;
  return s != SoundState::kLoading && s != SoundState::kEmpty;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    SetSoundErrorSink([this](const QString& line) { lines_.push_back(line); });
  }
  void TearDown() override {
    StopSound();
    SetSoundErrorSink({});
  }
  QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  QTemporaryDir dir_;
  std::vector<QString> lines_;
};

// The multimedia library is loaded with the player, when the first sound is handed over:
// asking after the player or stopping it before does not load it. (First in this file, so
// that no other test has played a sound yet.)
TEST_F(SoundTest, TheMultimediaLibraryLoadsWithTheFirstSound) {
  if (!SoundOutputAvailable()) GTEST_SKIP() << "this build has no sound output";
  EXPECT_FALSE(qen::testing::LibraryLoaded("libQt6Multimedia"));
  StopSound();
  EXPECT_EQ(CurrentSound().state, SoundState::kEmpty);
  QString why;
  EXPECT_FALSE(PlaySoundFile(Path("missing.wav"), {}, &why));
  EXPECT_FALSE(qen::testing::LibraryLoaded("libQt6Multimedia"));
  const QString tone = Path("tone.wav");
  ASSERT_TRUE(WriteToneWav(tone));
  ASSERT_TRUE(PlaySoundFile(tone, {}, &why)) << why.toStdString();
  EXPECT_TRUE(qen::testing::LibraryLoaded("libQt6Multimedia"));
  EXPECT_EQ(CurrentSound().source, QFileInfo(tone).absoluteFilePath());
}

// A file that plays: handed over at once, read by the player, and not failed. Without an
// audio device it is read but not played, and the log says why.
TEST_F(SoundTest, AFileIsHandedOverAndReadWithoutWaiting) {
  if (!SoundOutputAvailable()) GTEST_SKIP() << "this build has no sound output";
  const QString tone = Path("tone.wav");
  ASSERT_TRUE(WriteToneWav(tone));
  QString why;
  ASSERT_TRUE(PlaySoundFile(tone, {}, &why)) << why.toStdString();
  SoundStatus now = CurrentSound();
  EXPECT_EQ(now.source, QFileInfo(tone).absoluteFilePath());
  EXPECT_NE(now.state, SoundState::kEnded) << "the call waited for the sound's end";
  ASSERT_TRUE(WaitFor(Settled)) << "the player never read the file";
  now = CurrentSound();
  EXPECT_NE(now.state, SoundState::kFailed) << now.error.toStdString();
  if (now.silent) {
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(lines_[0].contains(QLatin1String("no audio output device"))) << lines_[0].toStdString();
    EXPECT_TRUE(lines_[0].contains(QLatin1String("tone.wav")));
  } else {
    EXPECT_TRUE(lines_.empty());
  }
  // Stopping another file leaves it; stopping this one ends its playing.
  StopSound(Path("other.wav"));
  EXPECT_EQ(CurrentSound().source, QFileInfo(tone).absoluteFilePath());
  StopSound(tone);
  WaitFor([] { return CurrentSound().state != SoundState::kPlaying; });
  EXPECT_NE(CurrentSound().state, SoundState::kPlaying);
}

// Files that cannot be handed over are refused with a reason, and the player keeps what
// it held.
TEST_F(SoundTest, RefusesWhatCannotBeHandedOver) {
  if (!SoundOutputAvailable()) {
    QString why;
    EXPECT_FALSE(PlaySoundFile(Path("any.wav"), {}, &why));
    EXPECT_FALSE(why.isEmpty());
    return;
  }
  const QString tone = Path("tone.wav");
  ASSERT_TRUE(WriteToneWav(tone));
  ASSERT_TRUE(PlaySoundFile(tone));
  const QString locked = Path("locked.wav");
  ASSERT_TRUE(WriteToneWav(locked));
  QFile::setPermissions(locked, QFileDevice::Permissions());
  const bool lockedReadable = QFile(locked).open(QIODevice::ReadOnly);  // the superuser reads anything
  struct Case {
    QString path;
    const char* reason;
  };
  std::vector<Case> cases = {
      {Path("missing.wav"), "does not exist"},
      {QString(), "does not exist"},
      {dir_.path(), "not a file"},
  };
  if (!lockedReadable) cases.push_back({locked, "cannot be read"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QString why;
    EXPECT_FALSE(PlaySoundFile(c.path, {}, &why));
    EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    EXPECT_EQ(CurrentSound().source, QFileInfo(tone).absoluteFilePath());
  }
}

// A file the player cannot read is handed over, then reported once through the sink and
// shown as failed; the next good file starts clean.
TEST_F(SoundTest, AnUnreadableSoundIsReportedAfterTheHandOver) {
  if (!SoundOutputAvailable()) GTEST_SKIP() << "this build has no sound output";
  const QString junk = Path("junk.wav");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RIFF") + QByteArray(3000, 'x'));
  }
  ASSERT_TRUE(PlaySoundFile(junk));
  ASSERT_TRUE(WaitFor([] { return CurrentSound().state == SoundState::kFailed; })) << "no failure was seen";
  EXPECT_FALSE(CurrentSound().error.isEmpty());
  std::vector<QString> aboutJunk;
  for (const QString& line : lines_) {
    if (line.contains(QLatin1String("junk.wav")) && !line.contains(QLatin1String("no audio output device"))) {
      aboutJunk.push_back(line);
    }
  }
  EXPECT_EQ(aboutJunk.size(), 1u);

  const QString tone = Path("tone.wav");
  ASSERT_TRUE(WriteToneWav(tone));
  ASSERT_TRUE(PlaySoundFile(tone));
  ASSERT_TRUE(WaitFor(Settled));
  EXPECT_NE(CurrentSound().state, SoundState::kFailed) << CurrentSound().error.toStdString();
  EXPECT_TRUE(CurrentSound().error.isEmpty());
}

// The further play words: a stretch in milliseconds and repeating; case ignored, words it
// does not know and numbers that are not numbers change nothing.
TEST_F(SoundTest, PlayWordsSetTheStretchAndRepeating) {
  if (!SoundOutputAvailable()) GTEST_SKIP() << "this build has no sound output";
  const QString tone = Path("tone.wav");
  ASSERT_TRUE(WriteToneWav(tone));
  struct Case {
    const char* words;
    qint64 from;
    qint64 to;
    bool repeat;
  };
  const Case cases[] = {
      {"", 0, -1, false},
      {"FROM 20 To 60 repeat", 20, 60, true},
      {"wait notify", 0, -1, false},
      {"from x to 50", 0, 50, false},
      {"to 10 from 30", 30, 30, false},
      {"from -5 to", 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    ASSERT_TRUE(PlaySoundFile(tone, QString::fromLatin1(c.words)));
    const SoundStatus now = CurrentSound();
    EXPECT_EQ(now.from, c.from);
    EXPECT_EQ(now.to, c.to);
    EXPECT_EQ(now.repeating, c.repeat);
  }
}

}  // namespace
}  // namespace platform::sound::test
