#include "staged_paths.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelo::tools {
namespace {

struct StagedPaths {
  std::recursive_mutex mutex;
  std::vector<std::string> paths;  ///< in the order they were made: a directory before its files
};

StagedPaths& staged() {
  static StagedPaths paths;
  return paths;
}

}  // namespace

void noteStagedPath(const std::string& path) {
  StagedPaths& s = staged();
  const std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.paths.push_back(path);
}

void forgetStagedPath(const std::string& path) {
  StagedPaths& s = staged();
  const std::lock_guard<std::recursive_mutex> lock(s.mutex);
  const auto found = std::find(s.paths.rbegin(), s.paths.rend(), path);
  if (found != s.paths.rend()) s.paths.erase(std::next(found).base());
}

std::unique_lock<std::recursive_mutex> holdStagedPaths() {
  return std::unique_lock<std::recursive_mutex>(staged().mutex);
}

void removeStagedPathsOnSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t endings;
  sigemptyset(&endings);
  // The faults a thread raises itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) reach
  // that thread alone and cannot be waited for; blocked, they would only bypass the sanitizers'
  // reports. SIGABRT stays deliverable to a thread that aborts, which unblocks it first.
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR})
    sigaddset(&endings, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&endings, signal);
  if (::pthread_sigmask(SIG_BLOCK, &endings, nullptr) != 0) return;
  const auto waitForASignal = [endings] {
    int signal = 0;
    if (::sigwait(&endings, &signal) != 0) return;
    {
      StagedPaths& s = staged();
      // Held to the end: no output is made or committed while the run is ending.
      s.mutex.lock();
      for (auto path = s.paths.rbegin(); path != s.paths.rend(); ++path)
        if (::unlink(path->c_str()) != 0) ::rmdir(path->c_str());
    }
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
  };
  try {
    std::thread(waitForASignal).detach();
  } catch (const std::system_error&) {
    // No thread to spare (a limit on threads): the signals end the run as they always did, and the
    // run itself says that it cannot start its threads.
    ::pthread_sigmask(SIG_UNBLOCK, &endings, nullptr);
  }
}

}  // namespace tarvelo::tools
