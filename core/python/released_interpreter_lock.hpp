#pragma once

// Lets other threads run Python while the thread that started the interpreter does other work.

#include "tarvelo/python_export.hpp"

#include <cstdint>

namespace tarvelo::core {

/// Releases the interpreter lock (the GIL) that the thread which created the live PythonRuntime
/// holds, and takes it back on destruction. Meanwhile Python-backed operations may run on other
/// threads that take the lock themselves (AseFrameSource does), and the releasing thread must
/// not call Python. Make and destroy it on the runtime's thread. A runtime that ends while the lock
/// is released takes it back first, so the interpreter still ends cleanly; the object then has
/// nothing left to do.
class TARVELO_PYTHON_EXPORT ReleasedInterpreterLock {
 public:
  /// Throws std::runtime_error when no PythonRuntime is live, or when the calling thread is not
  /// the runtime's thread holding the lock (for example while another ReleasedInterpreterLock is out).
  ReleasedInterpreterLock();
  /// Takes the lock back, unless its runtime has ended meanwhile.
  ~ReleasedInterpreterLock();
  ReleasedInterpreterLock(const ReleasedInterpreterLock&) = delete;
  ReleasedInterpreterLock& operator=(const ReleasedInterpreterLock&) = delete;

 private:
  std::uint64_t runtime_ = 0;  ///< id of the runtime whose lock was released
};

}  // namespace tarvelo::core
