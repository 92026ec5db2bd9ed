/*
 * Carries the runtime's id from release to restore, so an object that outlives its runtime takes
 * no lock back.
 */
#include "tarvelo/python/released_interpreter_lock.hpp"

#include "tarvelo/python/detail/live_runtime.hpp"

namespace tarvelo::core {
using detail::releaseRuntimeLock;
using detail::restoreRuntimeLock;

ReleasedInterpreterLock::ReleasedInterpreterLock() : runtime_(releaseRuntimeLock()) {}

ReleasedInterpreterLock::~ReleasedInterpreterLock() { restoreRuntimeLock(runtime_); }

}  // namespace tarvelo::core
