#pragma once

#include <stdexcept>

namespace engine::pb {

// A failure meant for the calling script: the module's functions throw it with the full message
// and the Lua boundary (lua_pb.cpp) turns it into a Lua error after leaving every C++ scope.
class PbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine::pb
