// The player behind sound.h: the one part of sound output that needs the multimedia library.
// It is a module of its own, loaded by sound.cpp when the first sound is played, so that the
// program and the tools start without the multimedia library and the libraries it brings
// (audio servers, decoders, encoders).
#pragma once

#include <QString>

#include "platform/sound/sound.h"

namespace platform::sound::sound_detail {

struct PlayWords {
  qint64 from = 0;
  qint64 to = -1;
  bool repeat = false;
};

// What the module offers; only the user-interface thread calls it.
struct PlayerCalls {
  // Hands the file at absolutePath (checked to exist and to be readable) to the player.
  void (*play)(const QString& absolutePath, const PlayWords& words);
  // Stops the player when it holds this file; an empty path stops whatever it holds.
  void (*stop)(const QString& absolutePath);
  SoundStatus (*status)();
};

}  // namespace platform::sound::sound_detail

// The module's one entry: its calls, which report later problems through `report`.
extern "C" const platform::sound::sound_detail::PlayerCalls* qen_sound_player(void (*report)(const QString& line));

// The module's file name, beside the executable (or in the library search path).
#define QEN_SOUND_PLAYER_MODULE "libqen_sound_player.so"
