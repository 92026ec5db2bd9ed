/*
 * Checks that the runtime's thread can lend the interpreter lock to another thread and gets it
 * back at the end of the scope. The second test covers the two refusals: releasing twice, and
 * releasing from a thread that did not start the runtime. Both tests must begin on the runtime's
 * thread with the lock held.
 */
#include "tarvelo/python/released_interpreter_lock.hpp"

#include "error_of.hpp"

#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/python/python_object.hpp"

#include <pybind11/eval.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::callPython;
namespace {

constexpr const char* notTheHolder =
    "Could not release the Python interpreter lock:\nOnly the thread that started the PythonRuntime can "
    "release "
    "the lock, and only while it holds the lock.";

TEST(ReleasedInterpreterLock, AnotherThreadRunsPythonMeanwhileAndTheLockComesBack) {
  // release() gives up the new reference without dropping it, and adopt takes it over.
  PythonObject kept = PythonObject::adopt(py::int_(7).release().ptr());
  PythonObject dropped = PythonObject::adopt(py::str("dropped on the other thread").release().ptr());
  {
    const ReleasedInterpreterLock released;
    EXPECT_FALSE(PyGILState_Check());
    int sum = 0;
    int seen = 0;
    std::string error;
    // Failures are carried out as text, because an exception leaving the thread function would end
    // the process.
    std::thread worker([&] {
      try {
        {
          const py::gil_scoped_acquire gil;
          sum = callPython("Failed to add", [] { return py::eval("sum(range(5))").cast<int>(); });
          seen = py::reinterpret_borrow<py::int_>(static_cast<PyObject*>(kept.get("Failed to look")))
                     .cast<int>();
        }
        dropped = PythonObject();  // takes the lock itself
      } catch (const std::exception& failure) {
        error = failure.what();
      }
    });
    // Joining has to happen inside this block: with the lock held again, the worker would wait for
    // it forever.
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(sum, 10);
    EXPECT_EQ(seen, 7);
  }
  EXPECT_TRUE(PyGILState_Check());
  EXPECT_EQ(py::eval("2 + 3").cast<int>(), 5);
  EXPECT_TRUE(kept.isUsable());
}

TEST(ReleasedInterpreterLock, OnlyTheRuntimeThreadHoldingTheLockCanReleaseIt) {
  const ReleasedInterpreterLock released;
  // Released already: the runtime's thread no longer holds the lock.
  EXPECT_EQ(errorOf([] { const ReleasedInterpreterLock again; }), notTheHolder);
  // Another thread that holds the lock did not start the runtime.
  std::string fromWorker;
  // The worker can take the lock only because the outer object has released it.
  std::thread worker([&] {
    const py::gil_scoped_acquire gil;
    fromWorker = errorOf([] { const ReleasedInterpreterLock other; });
  });
  worker.join();
  EXPECT_EQ(fromWorker, notTheHolder);
}

}  // namespace
}  // namespace tarvelo::test
