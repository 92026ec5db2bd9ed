#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tarvelo::test {

/// Runs the action, which must throw a std::runtime_error; returns its message. An action that
/// throws nothing fails the test and gives "(no error)".
template <class Action>
std::string errorOf(Action&& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error";
  return "(no error)";
}

}  // namespace tarvelo::test
