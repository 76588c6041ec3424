// A program run to its end as a whole process, its output dropped: its wall time, its CPU
// time, its minor page faults (each a page of a library or of the heap touched for the first
// time: on a loaded machine a steadier measure of start-up work than the clock) and its own
// peak resident memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qen::bench {

struct ChildRun {
  double seconds = 0, cpuSeconds = 0, peakMb = 0;
  long minorFaults = 0;
  bool ok = false;
};

// args[0] is looked up in PATH; env entries NAME=VALUE replace or add to this process's;
// dropErrors sends the standard error to /dev/null too.
inline ChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         bool dropErrors = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> vars;
  for (char** v = environ; *v != nullptr; ++v) vars.emplace_back(*v);
  for (const std::string& extra : env) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    vars.erase(std::remove_if(vars.begin(), vars.end(), [&](const std::string& v) { return v.rfind(name, 0) == 0; }),
               vars.end());
    vars.push_back(extra);
  }
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (dropErrors) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  ChildRun p;
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    // The program's own peak: VmHWM of its memory after exec, read every half millisecond
    // while it runs (the rusage maximum would take in this process's memory, which the
    // spawned child shares until exec; a finished process has no memory left to ask about).
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) break;
      std::ifstream status(statusPath);
      for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) p.peakMb = std::max(p.peakMb, std::atof(line.c_str() + 6) / 1024.0);
      ::usleep(500);
    }
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      p.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      p.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      p.minorFaults = usage.ru_minflt;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  return p;
}

}  // namespace qen::bench
