#pragma once

#include "platform/framework/framework_component.h"

// The manager of the game server connection, registered as "SocketManager"; its messages go to
// the framework command "DispatchMessage".
// Stand-in: the connection comes with a later release; today the manager holds nothing.
class SocketManager : public engine::Manager {
 public:
  ~SocketManager() override;
};
