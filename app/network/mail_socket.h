// The connection under the SMTP client: a TCP connection that can switch to TLS. It lives in
// a module of its own (libqen_mail_socket.so), loaded with the first mail connection, so that
// the program starts without Qt Network and the libraries it brings (Kerberos, proxy
// settings, name lookup).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qen::mail {

class MailSocket {
 public:
  // What the connection reports, each as it happens, from the event loop.
  struct Events {
    std::function<void()> readyRead;
    std::function<void()> bytesWritten;  // plain or encrypted data left the socket
    std::function<void(const std::string& why)> closed;  // the server closed, or an error
    std::function<void()> encrypted;
    std::function<void(const std::string& errors)> tlsFailed;  // the certificate's errors
  };

  virtual void ConnectToHost(const std::string& host, uint16_t port) = 0;
  virtual bool Connected() const = 0;
  virtual bool Encrypted() const = 0;
  // The bytes queued; -1 on an error (ErrorString says which).
  virtual int64_t Write(const std::string& bytes) = 0;
  // What waits to be sent, encrypted data below the socket included.
  virtual int64_t BytesToWrite() const = 0;
  virtual std::string ErrorString() const = 0;
  virtual std::string ReadAll() = 0;
  virtual void Abort() = 0;
  virtual void DisconnectFromHost() = 0;
  virtual void StartClientEncryption() = 0;
  // Ends the connection and frees it once control is back in the event loop: the call may
  // come from inside one of the connection's own events. No event is reported after it.
  virtual void Dispose() = 0;

 protected:
  virtual ~MailSocket() = default;
};

struct MailSocketDisposer {
  void operator()(MailSocket* socket) const {
    if (socket != nullptr) socket->Dispose();
  }
};
using MailSocketPtr = std::unique_ptr<MailSocket, MailSocketDisposer>;

// A new connection from the module, loaded on the first call; nullptr when the module cannot
// be loaded, with the reason in *why.
MailSocketPtr NewMailSocket(MailSocket::Events events, std::string* why);
// Whether connections can be encrypted (a TLS library is there); false without the module.
bool MailSocketSupportsTls();

}  // namespace qen::mail

// The module's entries.
#define QEN_MAIL_SOCKET_MODULE "libqen_mail_socket.so"
extern "C" qen::mail::MailSocket* qen_mail_socket_new(qen::mail::MailSocket::Events* events);
extern "C" bool qen_mail_socket_supports_tls();
