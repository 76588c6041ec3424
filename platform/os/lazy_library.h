// A shared library loaded the first time one of its calls is made, not when the program
// starts: for libraries that bring many others with them and that most runs never use. The
// program is linked without the library and defines the calls it uses under their own
// names; each finds the real function here on its first use.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace platform {

class LazyLibrary {
 public:
  // `soname`: the run-time name of the library, as its package installs it.
  explicit LazyLibrary(const char* soname) : soname_(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The library's handle, opened on the first call; nullptr when it cannot be loaded.
  void* Handle() {
    std::call_once(once_, [this] { handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL); });
    return handle_;
  }

  // The library's function `name`, or nullptr when the library or the function is missing.
  template <typename Fn>
  Fn Find(const char* name) {
    void* lib = Handle();
    return lib == nullptr ? nullptr : reinterpret_cast<Fn>(::dlsym(lib, name));
  }

 private:
  const char* soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
};

// The path of `fileName` beside the executable or library that holds `anchor`; "" when that
// file is unknown. The loader names the program's own file as it was started, which may be
// relative to a folder the program has left since (it changes into its own folder at start):
// a relative name is the program's, taken from the kernel instead.
inline std::string PathBeside(const void* anchor, const char* fileName) {
  Dl_info self{};
  if (::dladdr(anchor, &self) == 0 || self.dli_fname == nullptr) return {};
  std::string path = self.dli_fname;
  if (path.empty() || path.front() != '/') {
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return {};
    path.assign(exe, static_cast<size_t>(length));
  }
  return path.substr(0, path.rfind('/') + 1) + fileName;
}

// Opens one of the program's own modules, `fileName`: beside the executable or library that
// holds `anchor` first (the build and the installation put it there), then along the
// library search path. nullptr when it cannot be loaded, with the reason in *why.
inline void* OpenModule(const void* anchor, const char* fileName, std::string* why) {
  void* module = nullptr;
  const std::string beside = PathBeside(anchor, fileName);
  if (!beside.empty()) module = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) module = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && why != nullptr) {
    const char* error = ::dlerror();
    *why = error != nullptr ? error : "cannot be loaded";
  }
  return module;
}

}  // namespace platform

// Inside a library's own namespace (platform::zip, ...): Library(), its LazyLibrary opened from
// `soname` on the first call, and Loaded(), which its header declares.
#define QEN_LAZY_LIBRARY(soname)        \
  static LazyLibrary& Library() {       \
    static LazyLibrary library(soname); \
    return library;                     \
  }                                     \
  bool Loaded() { return Library().Handle() != nullptr; }

// Inside a call defined in place of the library's own `name`: `fn`, the real function, looked
// up in `library` (a LazyLibrary) once, on the call's first use; nullptr when it is missing.
#define QEN_LAZY_FN(library, name) static const auto fn = (library).Find<decltype(&::name)>(#name)
