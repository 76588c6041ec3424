// The mail connection over Qt Network's TLS socket: the module the SMTP client loads with its
// first connection (see network/mail_socket.h).
#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <utility>

#include "network/mail_socket.h"

namespace qen::mail {
namespace {

// Passes the signals of one QSslSocket on to the Events callbacks. An instance ends through
// Dispose(), which frees the socket and then this object; no destructor frees the socket.
class QtMailSocket final : public MailSocket {
 public:
  explicit QtMailSocket(Events events) : events_(std::move(events)), socket_(new QSslSocket) {
    QSslSocket* s = socket_;
    QObject::connect(s, &QSslSocket::readyRead, s, [this] { Report(events_.readyRead); });
    QObject::connect(s, &QSslSocket::bytesWritten, s, [this](qint64) { Report(events_.bytesWritten); });
    // Under TLS a write passes through two buffers, so both signals go to the one callback. A
    // client waiting for BytesToWrite() to reach 0 would otherwise miss the moment the encrypted
    // bytes leave.
    QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, [this](qint64) { Report(events_.bytesWritten); });
    QObject::connect(s, &QSslSocket::encrypted, s, [this] { Report(events_.encrypted); });
    QObject::connect(s, &QSslSocket::disconnected, s, [this] {
      if (events_.closed) events_.closed("the server closed the connection");
    });
    // When the server closes, Qt raises this signal and then disconnected, so closed can be called
    // twice for one connection and its receiver has to bear that.
    QObject::connect(s, &QSslSocket::errorOccurred, s, [this](QAbstractSocket::SocketError) {
      if (events_.closed) events_.closed(socket_->errorString().toStdString());
    });
    // Nothing here tells the socket to ignore these errors, so the handshake fails after the
    // report. Two errors a and b arrive as "a; b".
    QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError>& errors) {
      std::string text;
      for (const QSslError& e : errors) text += (text.empty() ? "" : "; ") + e.errorString().toStdString();
      if (events_.tlsFailed) events_.tlsFailed(text);
    });
  }

  void ConnectToHost(const std::string& host, uint16_t port) override {
    socket_->connectToHost(QString::fromStdString(host), port);
  }
  bool Connected() const override { return socket_->state() == QAbstractSocket::ConnectedState; }
  bool Encrypted() const override { return socket_->isEncrypted(); }
  int64_t Write(const std::string& bytes) override {
    return socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  int64_t BytesToWrite() const override { return socket_->bytesToWrite() + socket_->encryptedBytesToWrite(); }
  std::string ErrorString() const override { return socket_->errorString().toStdString(); }
  std::string ReadAll() override { return socket_->readAll().toStdString(); }
  void Abort() override { socket_->abort(); }
  void DisconnectFromHost() override { socket_->disconnectFromHost(); }
  void StartClientEncryption() override { socket_->startClientEncryption(); }

  void Dispose() override {
    // The socket goes once its current event is over; with it the events' owner.
    socket_->disconnect();
    socket_->abort();
    socket_->deleteLater();
    // Connected after disconnect(), which would have removed it, and still in time, since
    // deleteLater() only queues the deletion. This object thus outlives the socket whose handlers
    // use it.
    QObject::connect(socket_, &QObject::destroyed, [self = this] { delete self; });
  }

 private:
  static void Report(const std::function<void()>& event) {
    if (event) event();
  }

  Events events_;
  QSslSocket* socket_;
};

}  // namespace
}  // namespace qen::mail

// Moves the callbacks out of *events, which must not be null; the Events object itself stays the
// caller's.
extern "C" Q_DECL_EXPORT qen::mail::MailSocket* qen_mail_socket_new(qen::mail::MailSocket::Events* events) {
  return new qen::mail::QtMailSocket(std::move(*events));
}

extern "C" Q_DECL_EXPORT bool qen_mail_socket_supports_tls() { return QSslSocket::supportsSsl(); }
