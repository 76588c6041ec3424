/*
 * Connects the scripts' playSound entry to the platform's player. Stopping and starting share one
 * function; a failed start is logged there, later errors through the sink.
 */
#include "app/scripts/sound_host.h"

#include <QString>

#include "app/core/messages.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/sound/sound.h"

namespace qen {

void RegisterSoundHost() {
  namespace snd = platform::sound;
  if (!snd::SoundOutputAvailable()) {
    SHosts().playSound = nullptr;
    return;
  }
  snd::SetSoundErrorSink([](const QString& line) { LogMessage(line, QStringLiteral("Error")); });
  SHosts().playSound = [](const std::string& path, bool stop, const std::string& words) {
    const QString file = QString::fromStdString(path);
    if (stop) {
      snd::StopSound(file);
      return true;
    }
    QString why;
    if (!snd::PlaySoundFile(file, platform::codepage::Q(words), &why)) {
      LogMessage(QStringLiteral("Sound: %1: %2").arg(file, why), QStringLiteral("Error"));
    }
    // True even after a failed start, which the log has already reported; the caller cannot tell
    // the two apart by this result.
    return true;
  };
}

}  // namespace qen
