// qenstore share / connect: two processes that talk over the store's network share.
//
//   qenstore share FILE --port P --password X [--bind ADDR] [--level L]
//     shares FILE until standard input closes or SIGTERM arrives, on 127.0.0.1 unless
//     --bind names another address (0.0.0.0: every interface); a share without a password
//     is refused. Prints "port N" (the
//     port value to give to connect) once listening, then one line per event:
//     "event CODE CLIENT DATA". Every client whose password passes gets access level L
//     (default 1).
//   qenstore connect HOST PORT [--password X] rget ID | info | upload FILE
//     rget: the element's bytes (type word and all) on standard output; info: the access
//     level the server gave; upload: stores FILE as a new element and prints its id.
//
// Events reach this program as the library's callback on its network thread; the
// callback only writes the serial and length into a pipe, and the main thread fetches
// them, as the program forwards them to its UI thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qenstore_words.h"
#include "vaultrin.h"

namespace qenstore_share {

int g_event_pipe[2] = {-1, -1};
int g_signal_pipe[2] = {-1, -1};

void OnEvent(int32_t serial, int32_t length, void*) {
  const int32_t pair[2] = {serial, length};
  (void)!::write(g_event_pipe[1], pair, sizeof pair);
}

void OnTerm(int) { (void)!::write(g_signal_pipe[1], "x", 1); }

struct Event {
  int32_t code = 0, client = 0;
  std::string data;
};

// Fetches the next announced event, waiting at most timeout_ms; false when none came.
bool NextEvent(int timeout_ms, Event* e) {
  pollfd p{g_event_pipe[0], POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  int32_t pair[2];
  if (::read(g_event_pipe[0], pair, sizeof pair) != sizeof pair) return false;
  e->data.assign(static_cast<size_t>(pair[1] > 0 ? pair[1] : 0), '\0');
  int32_t len = 0, missing = 0;
  ffnGetCallBackParams(&pair[0], &e->code, &e->client, e->data.data(), &len, &missing);
  return missing == 0;
}

// Waits (bounded) for an event with the code; events seen on the way are dropped.
bool WaitEvent(int32_t code, int seconds, Event* e) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end)
    if (NextEvent(100, e) && e->code == code) return true;
  return false;
}

using qenstore::LastError;
using qenstore::ParseWhole;

int Usage(const char* why) {
  std::fprintf(stderr,
               "qenstore: %s (usage: qenstore share FILE --port P --password X [--bind ADDR] [--level L] | "
               "qenstore connect HOST PORT [--password X] rget ID | info | upload FILE)\n",
               why);
  return 2;
}

bool Setup() {
  if (::pipe2(g_event_pipe, O_CLOEXEC) != 0 || ::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return false;
  ffnSetCallBack(&OnEvent, nullptr);
  return true;
}

int Share(int argc, char** argv) {
  if (argc < 3) return Usage("missing arguments");
  const char* file = argv[2];
  std::string password, bind = "127.0.0.1";
  int32_t port = -1, level = 1;
  for (int i = 3; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return Usage(("missing value of " + opt).c_str());
    if (opt == "--port" && ParseWhole(argv[i + 1], &port)) continue;
    if (opt == "--level" && ParseWhole(argv[i + 1], &level)) continue;
    if (opt == "--password") {
      password = argv[i + 1];
      continue;
    }
    if (opt == "--bind") {
      bind = argv[i + 1];
      continue;
    }
    return Usage(("bad option " + opt).c_str());
  }
  if (port < 0) return Usage("--port is required");
  if (password.empty()) return Usage("--password is required: a share without one lets anyone in");
  if (!Setup()) return 1;
  struct sigaction sa {};
  sa.sa_handler = &OnTerm;
  ::sigaction(SIGTERM, &sa, nullptr);
  if (!ffOpen(file)) {
    std::fprintf(stderr, "qenstore: cannot open %s: %s\n", file, LastError().c_str());
    return 2;
  }
  ffnSetShareAddress(bind.c_str());
  int32_t result = 1;
  ffnShare(password.c_str(), nullptr, &port, &result);
  if (result != 0) {
    std::fprintf(stderr, "qenstore: cannot share: %s\n", LastError().c_str());
    ffClose();
    return 1;
  }
  int32_t value = 0;
  ffnGetSharePort(&value);
  std::printf("port %d\n", value);
  std::fflush(stdout);

  // Serve: events, standard input (its end stops the share) and SIGTERM.
  bool stop = false;
  while (!stop) {
    pollfd fds[3] = {{g_event_pipe[0], POLLIN, 0}, {0, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    if (::poll(fds, 3, 1000) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      Event e;
      if (NextEvent(0, &e)) {
        std::printf("event %d %d %s\n", e.code, e.client, e.data.c_str());
        std::fflush(stdout);
        if (e.code == 106) {
          int32_t r = 1;
          ffnSetAccessLevel(&e.client, &level, &r);
        }
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) stop = true;
    }
    if (fds[2].revents & POLLIN) stop = true;
  }
  ffnDisShare(&result);
  Event e;
  const bool ended = WaitEvent(104, 30, &e);
  ffClose();
  return ended ? 0 : 1;
}

int Connect(int argc, char** argv) {
  if (argc < 5) return Usage("missing arguments");
  const char* host = argv[2];
  int32_t port = 0;
  if (!ParseWhole(argv[3], &port)) return Usage("bad port");
  std::string password;
  int i = 4;
  if (std::string(argv[i]) == "--password") {
    if (i + 1 >= argc) return Usage("missing value of --password");
    password = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage("missing command");
  const std::string cmd = argv[i];
  const int args = argc - i - 1;
  if (!((cmd == "rget" && args == 1) || (cmd == "info" && args == 0) || (cmd == "upload" && args == 1)))
    return Usage(("bad command for connect: " + cmd).c_str());
  if (!Setup()) return 1;
  int32_t result = 1;
  ffnConnect(host, nullptr, password.c_str(), nullptr, &port, &result);
  if (result != 0) {
    std::fprintf(stderr, "qenstore: cannot connect: %s\n", LastError().c_str());
    return 1;
  }
  // The server gives the access level after the password passed; a wrong password ends
  // the connection instead.
  std::string level;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool gone = false;
  while (level != "lev1" && !gone && std::chrono::steady_clock::now() < end) {
    Event e;
    if (!NextEvent(100, &e)) continue;
    if (e.code == 204) level = e.data;
    if (e.code == 202) gone = true;
  }
  int rc = 0;
  if (gone) {
    std::fprintf(stderr, "qenstore: the server closed the connection (wrong password?)\n");
    rc = 1;
  } else if (cmd == "info") {
    std::printf("level %s\n", level.empty() ? "none" : level.c_str());
  } else if (cmd == "rget") {
    int32_t id = 0, ok = 0;
    if (!ParseWhole(argv[i + 1], &id)) return Usage("bad element id");
    ffReadElBegin(&id, &ok);
    if (!ok) {
      std::fprintf(stderr, "qenstore: element %d could not be read from the server\n", id);
      rc = 1;
    } else {
      const int32_t n = ffInBytesLeft();
      std::vector<uint8_t> bytes(static_cast<size_t>(n));
      ffInArr(bytes.data(), &n);
      ffReadElEnd();
      if (n > 0 && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) rc = 1;
    }
  } else {
    int32_t op = 1, id = 0, r = -1;
    // At most one call per 10,000-byte chunk of the largest upload, and a few more.
    for (int calls = 0; calls < 7000 && (calls == 0 || r < 0); ++calls) ffnFileOperation(&op, argv[i + 1], &id, &r);
    if (r > 0) {
      std::printf("%d\n", r);
    } else {
      std::fprintf(stderr, "qenstore: the upload failed\n");
      rc = 1;
    }
  }
  std::fflush(stdout);
  ffnDisConnect(&result);
  Event e;
  if (!gone) WaitEvent(202, 30, &e);
  return rc;
}

}  // namespace qenstore_share

// Runs "share" and "connect"; -1 for any other command.
int RunShareCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string cmd = argv[1];
  if (cmd == "share") return qenstore_share::Share(argc, argv);
  if (cmd == "connect") return qenstore_share::Connect(argc, argv);
  return -1;
}
