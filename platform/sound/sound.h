// Sound output: one player for the whole program, fed with sound files that play on while
// the caller goes on. The multimedia headers stay inside sound.cpp, so including this
// costs nothing; a build without the multimedia package keeps these functions, which then
// report that no sound output exists.
//
// Only the user-interface thread may call these; a QCoreApplication must exist.
#pragma once

#include <QString>

#include <functional>

namespace platform::sound {

// True when this build can play sound at all.
bool SoundOutputAvailable();

// Hands the file to the player and returns at once; a file the player was playing stops.
// `words` are further play words, case ignored: "from N" and "to N" play the stretch between
// those milliseconds, "repeat" plays the sound over and over; "wait" and "notify" are
// accepted and change nothing (the caller never waits for the end), any other word is
// ignored. False, with the reason in *why, when the file cannot be handed over: no sound
// output, a missing or unreadable file. Problems found later, while the player loads or
// plays the file, go to the error sink.
bool PlaySoundFile(const QString& path, const QString& words = {}, QString* why = nullptr);

// Stops the player when it holds this file; an empty path stops whatever it holds.
// Stopping a file the player does not hold does nothing.
void StopSound(const QString& path = {});

// Receives one line for each problem the player meets after PlaySoundFile returned (a file
// it cannot decode, an output that fails). Without a sink the lines go to the debug output.
void SetSoundErrorSink(std::function<void(const QString& line)> sink);

// What the player holds now.
enum class SoundState {
  kEmpty,    // nothing handed over yet
  kLoading,  // handed over, being read
  kReady,    // read, waiting or stopped
  kPlaying,
  kEnded,    // played to its end
  kFailed,   // the player could not read or play it (see `error`)
};
struct SoundStatus {
  QString source;  // absolute path of the file last handed over
  SoundState state = SoundState::kEmpty;
  QString error;   // the player's last error for this source
  bool silent = false;  // no audio output device: the file is read but not played
  bool repeating = false;
  qint64 from = 0;  // start of the stretch, milliseconds
  qint64 to = -1;   // end of the stretch, -1 for the sound's end
};
SoundStatus CurrentSound();

}  // namespace platform::sound
