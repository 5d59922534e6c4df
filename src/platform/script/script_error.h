#pragma once

#include <stdexcept>

namespace engine {

// An error meant for the calling script. A bound C++ function throws it (or any std::exception)
// to raise a Lua error with its message in the script that called the function; the binding
// layer catches it at the boundary, leaves every C++ scope and only then raises the Lua error.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
