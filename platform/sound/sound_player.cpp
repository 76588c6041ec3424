// The sound player on Qt Multimedia, loaded as a module by sound.cpp (see sound_player.h).
#include "platform/sound/sound_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace platform::sound::sound_detail {
namespace {

void (*g_report)(const QString& line) = nullptr;

void Report(const QString& line) {
  if (g_report != nullptr) g_report(line);
}

// The one player. It is a child of the application object, so it goes when the
// application goes; the guarded pointer then reads null and a later call makes a new one.
struct Player {
  QPointer<QMediaPlayer> media;
  QString source;
  QString error;
  bool failed = false;
  bool startPending = false;
  bool silent = false;
  PlayWords words;
};

Player& ThePlayer() {
  static Player player;
  return player;
}

void Fail(const QString& why) {
  Player& p = ThePlayer();
  if (p.failed) return;  // one line per file, however many signals bring its failure
  p.failed = true;
  p.error = why;
  Report(QStringLiteral("Sound: %1: %2").arg(p.source, why));
}

// A player with an output while the system has an audio device; without one the player
// still reads the file (and reports a file it cannot read) but has nowhere to play it,
// since the decoder back end cannot write into a missing device.
bool AttachOutput() {
  QMediaPlayer* media = ThePlayer().media;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    QAudioOutput* old = media->audioOutput();
    media->setAudioOutput(nullptr);
    delete old;
    return false;
  }
  if (media->audioOutput() == nullptr) media->setAudioOutput(new QAudioOutput(media));
  media->audioOutput()->setDevice(device);
  return true;
}

QMediaPlayer* Media() {
  Player& p = ThePlayer();
  if (p.media != nullptr) return p.media;
  // The multimedia back end built on the system's decoder libraries, which the multimedia
  // library needs anyway; the other one needs decoder plug-ins that a system may lack, and
  // then fails hard. A back end the user names in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  auto* media = new QMediaPlayer(QCoreApplication::instance());
  p.media = media;
  QObject::connect(media, &QMediaPlayer::errorOccurred, media, [](QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError) return;
    Fail(QStringLiteral("the player cannot play it (%1)")
             .arg(text.isEmpty() ? QStringLiteral("error %1").arg(static_cast<int>(error)) : text));
  });
  QObject::connect(media, &QMediaPlayer::mediaStatusChanged, media, [media](QMediaPlayer::MediaStatus status) {
    Player& pl = ThePlayer();
    if (status == QMediaPlayer::InvalidMedia) {
      Fail(QStringLiteral("not a sound file the player can read"));
      return;
    }
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && pl.startPending) {
      pl.startPending = false;
      if (pl.words.from > 0) media->setPosition(pl.words.from);
    }
  });
  QObject::connect(media, &QMediaPlayer::positionChanged, media, [media](qint64 position) {
    const PlayWords& w = ThePlayer().words;
    if (w.to < 0 || position < w.to) return;
    if (w.repeat) {
      media->setPosition(w.from);
    } else {
      media->pause();  // a stop would rewind; the stretch's end is where it rests
    }
  });
  return media;
}

void Play(const QString& source, const PlayWords& words) {
  QMediaPlayer* media = Media();
  Player& p = ThePlayer();
  media->stop();
  p.source = source;
  p.error.clear();
  p.failed = false;
  p.silent = false;
  p.words = words;
  p.startPending = p.words.from > 0;
  media->setLoops(p.words.repeat && p.words.to < 0 ? QMediaPlayer::Infinite : 1);
  // Only ever a local file: the path is made into a file URL, never read as a URL of its own.
  media->setSource(QUrl::fromLocalFile(p.source));
  if (p.failed) return;  // already reported
  p.silent = !AttachOutput();
  if (p.silent) {
    // Read, so a file the player cannot read is still reported, but not played.
    Report(QStringLiteral("Sound: %1: no audio output device, the sound is not played").arg(p.source));
    return;
  }
  if (p.words.from > 0) media->setPosition(p.words.from);
  media->play();
}

void Stop(const QString& path) {
  Player& p = ThePlayer();
  if (p.media == nullptr) return;
  if (!path.isEmpty() && path != p.source) return;
  p.startPending = false;
  p.media->stop();
}

SoundStatus Status() {
  SoundStatus out;
  const Player& p = ThePlayer();
  out.source = p.source;
  out.error = p.error;
  out.repeating = p.words.repeat;
  out.from = p.words.from;
  out.to = p.words.to;
  out.silent = p.silent;
  if (p.media == nullptr || p.source.isEmpty()) return out;
  if (p.failed) {
    out.state = SoundState::kFailed;
    return out;
  }
  switch (p.media->mediaStatus()) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
      out.state = SoundState::kLoading;
      break;
    case QMediaPlayer::EndOfMedia:
      out.state = SoundState::kEnded;
      break;
    case QMediaPlayer::InvalidMedia:
      out.state = SoundState::kFailed;
      break;
    default:
      out.state = p.media->playbackState() == QMediaPlayer::PlayingState ? SoundState::kPlaying : SoundState::kReady;
      break;
  }
  return out;
}

}  // namespace
}  // namespace platform::sound::sound_detail

extern "C" Q_DECL_EXPORT const platform::sound::sound_detail::PlayerCalls* qen_sound_player(
    void (*report)(const QString& line)) {
  using namespace platform::sound::sound_detail;
  g_report = report;
  static const PlayerCalls calls{&Play, &Stop, &Status};
  return &calls;
}
