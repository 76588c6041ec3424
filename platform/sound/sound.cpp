/*
 * Checks a play request on the caller's side and passes it to a player module that is opened with
 * the first accepted file. PlaySoundFile tests the path, gets the module's call table through
 * Player, and hands over the absolute path with the parsed words. StopSound and CurrentSound use
 * the table only if it is already there, so neither one loads the module. Problems the module
 * meets later come back through ReportError to the sink held here.
 */
#include "platform/sound/sound.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#if QEN_HAVE_MULTIMEDIA
#include <dlfcn.h>

#include "platform/os/lazy_library.h"
#include "platform/sound/sound_player.h"
#else
namespace platform::sound::sound_detail {
// Takes the place of the struct in sound_player.h, which this build does not include, so that
// ReadPlayWords compiles either way; keep the fields and defaults the same in both.
struct PlayWords {
  qint64 from = 0;
  qint64 to = -1;
  bool repeat = false;
};
}  // namespace platform::sound::sound_detail
#endif

#include <utility>

namespace platform::sound {

namespace sound_detail {

// Scans the words left to right, so a later "from" or "to" replaces an earlier one. A "from" or
// "to" that ends the text has no number after it and is skipped.
PlayWords ReadPlayWords(const QString& words) {
  PlayWords out;
  const QStringList parts = words.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& word = parts[i];
    if (word == QLatin1String("repeat")) {
      out.repeat = true;
    } else if ((word == QLatin1String("from") || word == QLatin1String("to")) && i + 1 < parts.size()) {
      bool ok = false;
      const qint64 ms = parts[i + 1].toLongLong(&ok);
      // The index stays on the keyword here, so the refused word is looked at again as a word of
      // its own: "from from 20" still gives from = 20.
      if (!ok || ms < 0) continue;
      ++i;
      (word == QLatin1String("from") ? out.from : out.to) = ms;
    }
  }
  // Checked after the loop because the words come in either order: "to 10 from 30" gives 30 to 30,
  // an empty stretch. A "to" of -1 stays, meaning the sound's end.
  if (out.to >= 0 && out.to < out.from) out.to = out.from;
  return out;
}

std::function<void(const QString&)>& ErrorSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

void ReportError(const QString& line) {
  if (ErrorSink()) {
    ErrorSink()(line);
  } else {
    qWarning().noquote() << line;
  }
}

#if QEN_HAVE_MULTIMEDIA

// The player module, loaded once, on the first call that needs it; nullptr (with the reason
// in *why) when it cannot be loaded.
const PlayerCalls*& LoadedCalls() {
  static const PlayerCalls* calls = nullptr;
  return calls;
}

// Tries the load once per run. A failed attempt is not repeated; its text is kept and given to
// each later caller.
const PlayerCalls* Player(QString* why) {
  const PlayerCalls*& calls = LoadedCalls();
  static QString failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string error;
    void* module = platform::OpenModule(reinterpret_cast<const void*>(&ReadPlayWords), QEN_SOUND_PLAYER_MODULE, &error);
    auto entry = module == nullptr ? nullptr : reinterpret_cast<decltype(&qen_sound_player)>(::dlsym(module, "qen_sound_player"));
    if (module != nullptr && entry == nullptr) error = "no entry";
    if (entry != nullptr) {
      // The lambda captures nothing, so it converts to the plain function pointer the entry takes.
      // ReportError looks up the sink on each call, so a sink set after loading is used too.
      calls = entry([](const QString& line) { ReportError(line); });
    } else {
      failure = QStringLiteral("the sound player (%1) cannot be loaded: %2")
                    .arg(QStringLiteral(QEN_SOUND_PLAYER_MODULE), QString::fromLocal8Bit(error.c_str()));
    }
  }
  if (calls == nullptr && why != nullptr) *why = failure;
  return calls;
}

// The player when it was loaded already; nullptr otherwise (nothing was played then).
const PlayerCalls* LoadedPlayer() { return LoadedCalls(); }

#endif

}  // namespace sound_detail

bool SoundOutputAvailable() {
#if QEN_HAVE_MULTIMEDIA
  return true;
#else
  return false;
#endif
}

bool PlaySoundFile(const QString& path, const QString& words, QString* why) {
  auto refuse = [why](const QString& text) {
    if (why != nullptr) *why = text;
    return false;
  };
#if QEN_HAVE_MULTIMEDIA
  using namespace sound_detail;
  if (QCoreApplication::instance() == nullptr) return refuse(QStringLiteral("no sound output without the program's window"));
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return refuse(QStringLiteral("the file does not exist"));
  if (!info.isFile()) return refuse(QStringLiteral("not a file"));
  // Opened only to learn whether it can be read, before the player is loaded or its current sound
  // is replaced.
  QFile probe(info.absoluteFilePath());
  if (!probe.open(QIODevice::ReadOnly)) return refuse(QStringLiteral("the file cannot be read"));
  probe.close();

  QString failure;
  const PlayerCalls* player = Player(&failure);
  if (player == nullptr) return refuse(failure);
  player->play(info.absoluteFilePath(), ReadPlayWords(words));
  return true;
#else
  Q_UNUSED(path);
  Q_UNUSED(words);
  return refuse(QStringLiteral("this build has no sound output"));
#endif
}

// The path is made absolute as in PlaySoundFile, because the player compares it as text with the
// source it holds.
void StopSound(const QString& path) {
#if QEN_HAVE_MULTIMEDIA
  // Nothing was ever played when the player is not loaded yet: then nothing is to stop.
  if (const sound_detail::PlayerCalls* player = sound_detail::LoadedPlayer())
    player->stop(path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath());
#else
  Q_UNUSED(path);
#endif
}

void SetSoundErrorSink(std::function<void(const QString& line)> sink) {
  sound_detail::ErrorSink() = std::move(sink);
}

SoundStatus CurrentSound() {
  SoundStatus out;
#if QEN_HAVE_MULTIMEDIA
  if (const sound_detail::PlayerCalls* player = sound_detail::LoadedPlayer()) out = player->status();
#endif
  return out;
}

}  // namespace platform::sound
