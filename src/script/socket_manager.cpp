/*
 * Gives the connection manager its destructor, defaulted out of line here.
 */
#include "script/socket_manager.h"

SocketManager::~SocketManager() = default;
