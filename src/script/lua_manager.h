#pragma once

#include "platform/framework/framework_component.h"

// The manager that hosts the game's Lua state, registered as "LuaManager".
// Stand-in: the Lua state comes with a later release; today it logs and records the calls.
class LuaManager : public engine::Manager {
 public:
  // Starts the game's scripts once the resources are ready.
  void InitStart();
  // Shuts the scripts down (the game manager calls it when it is destroyed).
  void Close();

  bool started() const { return initStartCalls_ > 0; }
  int initStartCalls() const { return initStartCalls_; }
  bool closed() const { return closed_; }

 private:
  int initStartCalls_ = 0;
  bool closed_ = false;
};
