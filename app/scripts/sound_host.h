// The "sound" action's way out: the program's sound player, with its problems in the log.
#pragma once

namespace qen {

// Serves SHosts().playSound from the platform's sound player and sends the player's later
// problems to the log as errors. Without sound output in this build the entry stays empty
// and the action writes its plain log line instead.
void RegisterSoundHost();

}  // namespace qen
