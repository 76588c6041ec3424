#include "platform/sound/sound.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#if QEN_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#endif

#include <utility>

namespace platform::sound {

namespace sound_detail {

struct PlayWords {
  qint64 from = 0;
  qint64 to = -1;
  bool repeat = false;
};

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
      if (!ok || ms < 0) continue;
      ++i;
      (word == QLatin1String("from") ? out.from : out.to) = ms;
    }
  }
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
  ReportError(QStringLiteral("Sound: %1: %2").arg(p.source, why));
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
  QFile probe(info.absoluteFilePath());
  if (!probe.open(QIODevice::ReadOnly)) return refuse(QStringLiteral("the file cannot be read"));
  probe.close();

  QMediaPlayer* media = Media();
  Player& p = ThePlayer();
  media->stop();
  p.source = info.absoluteFilePath();
  p.error.clear();
  p.failed = false;
  p.silent = false;
  p.words = ReadPlayWords(words);
  p.startPending = p.words.from > 0;
  media->setLoops(p.words.repeat && p.words.to < 0 ? QMediaPlayer::Infinite : 1);
  // Only ever a local file: the path is made into a file URL, never read as a URL of its own.
  media->setSource(QUrl::fromLocalFile(p.source));
  if (p.failed) return true;  // already reported through the sink
  p.silent = !AttachOutput();
  if (p.silent) {
    // Read, so a file the player cannot read is still reported, but not played.
    ReportError(QStringLiteral("Sound: %1: no audio output device, the sound is not played").arg(p.source));
    return true;
  }
  if (p.words.from > 0) media->setPosition(p.words.from);
  media->play();
  return true;
#else
  Q_UNUSED(path);
  Q_UNUSED(words);
  return refuse(QStringLiteral("this build has no sound output"));
#endif
}

void StopSound(const QString& path) {
#if QEN_HAVE_MULTIMEDIA
  using namespace sound_detail;
  Player& p = ThePlayer();
  if (p.media == nullptr) return;
  if (!path.isEmpty() && QFileInfo(path).absoluteFilePath() != p.source) return;
  p.startPending = false;
  p.media->stop();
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
  using namespace sound_detail;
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
#endif
  return out;
}

}  // namespace platform::sound
