// qenstore: a command-line front end of the element store library.
//
// Exit codes: 0 done; 1 the operation failed (or, for check, problems were found);
// 2 bad arguments or a file that cannot be opened.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "qenstore_words.h"
#include "vaultrin.h"

namespace {

// Stands in for the store's message boxes without waiting for anybody. The low four bits of the
// style tell the kind: 0x24 gives 4 and is answered with 7, other kinds with 1. The text goes to
// stderr, so stdout carries only results.
int32_t PrintBox(int32_t style, const char* text, const char* title) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  return (style & 0xF) == 4 ? 7 : 1;  // questions are answered No
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "qenstore: %s (usage: qenstore create|put|get|update|del|info|check|defrag|copy FILE [ID|OUT], or share/connect)\n",
               why);
  return 2;
}

using qenstore::LastError;

// The whole word must be a number, so "12x" is refused, and so is a negative one.
bool ParseId(const char* s, int32_t* id) { return qenstore::ParseWhole(s, id) && *id >= 0; }

bool ReadStdin(std::vector<uint8_t>* out) {
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    // A signal that interrupts the read is no error; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->insert(out->end(), buf, buf + n);
    // The store takes lengths as int32, so input is refused before the casts in Put and Update
    // could overflow.
    if (out->size() > 0x7fffff00u) return false;
  }
}

// Writes straight to the descriptor and loops, because a pipe may take only part of the bytes at a
// time. A write of 0 bytes counts as failure, so the loop cannot spin.
bool WriteStdout(const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(1, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

int Fail(const std::string& what) {
  const std::string why = LastError();
  std::fprintf(stderr, "qenstore: %s%s%s\n", what.c_str(), why.empty() ? "" : ": ", why.c_str());
  return 1;
}

int Put(const std::vector<uint8_t>& bytes) {
  const int32_t n = static_cast<int32_t>(bytes.size());
  int32_t id = 0;
  // A begin that fails is still followed by its end call, here and in Update.
  if (!ffCreateElBegin()) {
    ffCreateElEnd(&id);
    return Fail("the element could not be created");
  }
  ffOutArr(bytes.data(), &n);
  if (!ffCreateElEnd(&id)) return Fail("the element could not be created");
  std::printf("%d\n", id);
  return 0;
}

// Unlike a read, the begin call takes no id: the element to rewrite is named only at the end.
int Update(int32_t id, const std::vector<uint8_t>& bytes) {
  const int32_t n = static_cast<int32_t>(bytes.size());
  if (!ffUpdateElBegin()) {
    ffUpdateElEnd(&id);
    return Fail("the element could not be rewritten");
  }
  ffOutArr(bytes.data(), &n);
  if (!ffUpdateElEnd(&id)) return Fail("the element could not be rewritten");
  return 0;
}

int Get(int32_t id) {
  int32_t ok = 0;
  ffReadElBegin(&id, &ok);
  if (!ok) return Fail("element " + std::to_string(id) + " could not be read");
  // Asked right after the begin, this is the element's full length. The bytes are copied out and
  // the read is ended before any output, so a slow or broken pipe does not hold the read open.
  const int32_t n = ffInBytesLeft();
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  ffInArr(bytes.data(), &n);
  ffReadElEnd();
  if (WriteStdout(bytes.data(), bytes.size())) return 0;
  // Here the system failed and not the store, so the reason comes from errno instead of Fail.
  std::fprintf(stderr, "qenstore: element %d could not be written to the output: %s\n", id, std::strerror(errno));
  return 1;
}

int Info() {
  int32_t slots = 0, next = 0, empty = 0;
  uint32_t size = 0;
  ffProGetSlotN(&slots);
  ffProGetElN(&next);
  ffProGetKnownEmptyN(&empty);
  ffProGetFileSize(&size);
  // Elements stored in more than one piece (each piece beyond the first is read apart).
  int32_t elements = 0, split = 0;
  for (int32_t id = 1; id < slots; ++id) {
    int32_t sz = 0, slack = 0, previous = 0, following = 0, address = 0;
    // Only the first piece of an element has no previous one, so a chain is counted once, at its
    // head. With pieces 5, 9 and 12, slot 5 adds one to both counters and the other two are
    // skipped.
    if (ffProGetLayoutEl(&id, &sz, &slack, &previous, &following, &address) == 0 || address == 0 || previous != 0)
      continue;
    ++elements;
    if (following != 0) ++split;
  }
  std::printf("slots %d\nnext_id %d\nknown_empty %d\nfile_size %u\nelements %d\nelements_in_pieces %d\n", slots,
              next, empty, size, elements, split);
  return 0;
}

int Check() {
  // The buffer starts zeroed, so it reads as an empty text if nothing is put in it.
  std::vector<char> report(1 << 20);
  const int32_t cap = static_cast<int32_t>(report.size());
  int32_t problems = 0;
  if (ffCheckStore(report.data(), &cap, &problems)) return 0;
  std::fputs(report.data(), stdout);
  return 1;
}

int Run(int argc, char** argv) {
  if (argc < 3) return Usage("missing arguments");
  const std::string cmd = argv[1];
  const char* file = argv[2];
  struct Shape {
    const char* name;
    int args;  // after FILE
  } shapes[] = {{"create", 0}, {"put", 0}, {"get", 1},    {"update", 1}, {"del", 1},
                {"info", 0},   {"check", 0}, {"defrag", 1}, {"copy", 1}};
  const Shape* shape = nullptr;
  for (const auto& s : shapes)
    if (cmd == s.name) shape = &s;
  if (!shape) return Usage(("unknown command '" + cmd + "'").c_str());
  // Program name, command and FILE make 3, so "get FILE 12" needs argc 4. The reads of argv[3]
  // below rely on this check.
  if (argc != 3 + shape->args) return Usage(("wrong number of arguments for " + cmd).c_str());
  int32_t id = 0;
  if ((cmd == "get" || cmd == "update" || cmd == "del") && !ParseId(argv[3], &id))
    return Usage(("not an element id: '" + std::string(argv[3]) + "'").c_str());

  // Creating leaves before the common open, which is for a store that exists.
  if (cmd == "create") {
    if (!ffCreate(file)) {
      std::fprintf(stderr, "qenstore: cannot create %s: %s\n", file, LastError().c_str());
      return 2;
    }
    ffClose();
    return 0;
  }
  // Looking at a file never changes it.
  const bool look = cmd == "get" || cmd == "info" || cmd == "check" || cmd == "copy";
  if (!(look ? ffOpenReadOnly(file) : ffOpen(file))) {
    std::fprintf(stderr, "qenstore: cannot open %s: %s\n", file, LastError().c_str());
    return 2;
  }
  int rc = 0;
  if (cmd == "put" || cmd == "update") {
    std::vector<uint8_t> bytes;
    // Input is read completely before the store is touched, so a failed read stores no partial
    // element.
    if (!ReadStdin(&bytes)) {
      std::fprintf(stderr, "qenstore: standard input could not be read\n");
      rc = 1;
    } else {
      rc = cmd == "put" ? Put(bytes) : Update(id, bytes);
    }
  } else if (cmd == "get") {
    rc = Get(id);
  } else if (cmd == "del") {
    rc = ffDeleteEl(&id) ? 0 : Fail("element " + std::to_string(id) + " could not be removed");
  } else if (cmd == "info") {
    rc = Info();
  } else if (cmd == "check") {
    rc = Check();
  } else {
    // Starts as a failure, so a call that leaves it unset is not taken for success.
    int32_t result = -1;
    if (cmd == "defrag")
      ffProDefragment2(argv[3], nullptr, &result);
    else
      ffProMakeCopy(argv[3], nullptr, &result);
    if (result != 0) rc = Fail(cmd + " ended with result " + std::to_string(result));
  }
  ffClose();
  return rc;
}

}  // namespace


namespace {

// What was printed and could not be written (a full device, a closed pipe) fails the
// command, with the reason on stderr, rather than going missing without a word.
int FinishOutput(int rc) {
  // Cleared so that an old error is not reported. If an earlier write failed, ferror still tells
  // it but its errno is gone, and EIO stands in. A code that is already non-zero is kept.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qenstore: the output could not be written: %s\n", std::strerror(errno != 0 ? errno : EIO));
    if (rc == 0) rc = 1;
  }
  // A message that could not be told makes no success either.
  if ((std::fflush(stderr) != 0 || std::ferror(stderr)) && rc == 0) rc = 1;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any command runs, so messages raised while opening a store are caught too.
  ffSetMessageCallback(&PrintBox);
  // Each family returns -1 for a command that is not its own, which passes the words on. Run comes
  // last and rejects unknown commands.
  int rc = RunShareCommand(argc, argv);
  if (rc < 0) rc = RunQueryCommand(argc, argv);
  if (rc < 0) rc = Run(argc, argv);
  return FinishOutput(rc);
}
