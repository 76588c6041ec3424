// A shared library loaded the first time one of its calls is made, not when the program
// starts: for libraries that bring many others with them and that most runs never use. The
// program is linked without the library and defines the calls it uses under their own
// names; each finds the real function here on its first use.
#pragma once

#include <dlfcn.h>

#include <mutex>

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

}  // namespace platform
