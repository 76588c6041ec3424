/*
 * Loads the mail connection's module on demand and hands out the connections it makes. Both public
 * calls go through Loaded, which opens the module and looks up its two entries a single time; the
 * outcome, good or bad, stands for the rest of the run. After a failed load NewMailSocket passes
 * on the stored reason, while MailSocketSupportsTls just answers false.
 */
#include "network/mail_socket.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/os/lazy_library.h"

namespace qen::mail {

namespace mail_socket_detail {

struct Module {
  decltype(&qen_mail_socket_new) create = nullptr;
  decltype(&qen_mail_socket_supports_tls) supportsTls = nullptr;
  std::string failure;
};

const Module& Loaded() {
  static Module module;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string why;
    void* handle = platform::OpenModule(reinterpret_cast<const void*>(&MailSocketSupportsTls), QEN_MAIL_SOCKET_MODULE, &why);
    if (handle != nullptr) {
      module.create = reinterpret_cast<decltype(&qen_mail_socket_new)>(::dlsym(handle, "qen_mail_socket_new"));
      module.supportsTls =
          reinterpret_cast<decltype(&qen_mail_socket_supports_tls)>(::dlsym(handle, "qen_mail_socket_supports_tls"));
      if (module.create == nullptr || module.supportsTls == nullptr) why = "no entry";
    }
    // Both entries or neither: with one missing both are cleared, so NewMailSocket need test only
    // create, and a null create comes with a failure text.
    if (module.create == nullptr || module.supportsTls == nullptr) {
      module.create = nullptr;
      module.supportsTls = nullptr;
      module.failure = "the mail connection (" QEN_MAIL_SOCKET_MODULE ") cannot be loaded: " + why;
    }
  });
  return module;
}

}  // namespace mail_socket_detail

MailSocketPtr NewMailSocket(MailSocket::Events events, std::string* why) {
  const mail_socket_detail::Module& module = mail_socket_detail::Loaded();
  if (module.create == nullptr) {
    if (why != nullptr) *why = module.failure;
    return nullptr;
  }
  // The events are this call's own parameter and end with it, so the module's entry has to take
  // over the callbacks before it returns.
  return MailSocketPtr(module.create(&events));
}

bool MailSocketSupportsTls() {
  const mail_socket_detail::Module& module = mail_socket_detail::Loaded();
  return module.supportsTls != nullptr && module.supportsTls();
}

}  // namespace qen::mail
