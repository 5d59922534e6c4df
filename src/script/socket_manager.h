#pragma once

// The manager of the game server connection, registered as "SocketManager".
//
// Scripts connect (SendConnect), send framed messages (SendMessage) and close (Close). What the
// network thread hears (connected, a message, the connection lost through an error or closed
// by the server) is queued under a lock (AddEvent) and handed to the scripts on the main thread,
// in arrival order, once a frame in the engine's completion phase: each event goes through the
// framework command "DispatchMessage", which calls the script function Network.OnSocket with
// the event code and a ByteBuffer:
//   104 (a message): the message id, the body's length and the body;
//   102 (error), 103 (disconnected): the code as a 16-bit value;
//   101 (connected): empty.
//
// Settings: "socket.connectTimeoutMs" (a connect that takes longer fails as an error; default
// 5000), "socket.maxFrameLength" (the longest frame taken from the server, 2 to 65535; default
// 65535).
//
// After a dispatch the manager moves the scripts' collector on by as much as the dispatch added
// to their heap (at most kMaxCollectStepKb), so the garbage of a steady stream of messages is
// collected a slice a frame rather than in bursts; not while the scripts keep it stopped.
//
// The connection, the queued events and the writes not finished yet count as outside work in
// flight (PendingWork), so the fast mode waits for them. Main thread only, except AddEvent.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/pending_work.h"
#include "platform/framework/framework_component.h"
#include "script/socket_event_queue.h"

class SocketClient;
namespace engine {
class LuaState;
}

class SocketManager : public engine::Manager {
 public:
  static constexpr int SOCKET_MSG_TYPE_LEN = 2;
  static constexpr const char* kRegistryName = "SocketManager";
  // The largest collector step one dispatch takes, in kilobytes of the scripts' heap.
  static constexpr int kMaxCollectStepKb = 64;

  SocketManager();
  ~SocketManager() override;

  void Awake() override;
  void OnDestroy() override;

  // Resolves `ip` and starts connecting to its first address family; "host invalid" (an
  // error line, no event) when it names no address, and an error line naming the port when
  // that is not from 1 to 65535. The name is resolved on the calling thread, as the game's
  // servers are given by address.
  void SendConnect(std::string_view ip, int port);
  // Sends one frame with `msgid` and the bytes of `str`; "client.connected----->>false" (an
  // error line, nothing sent) while not connected.
  void SendMessage(int msgid, std::string_view str);
  void Close();
  // Queues an event for the next dispatch; safe from any thread.
  void AddEvent(int event, std::shared_ptr<engine::ByteBuffer> data);
  // The script-visible form: queues on the engine's SocketManager (none: nothing happens).
  static void AddEvent(engine::Engine& engine, int event, std::shared_ptr<engine::ByteBuffer> data);

  // What the "DispatchMessage" command does with a socket event: calls Network.OnSocket(code,
  // buffer) through Util.CallMethod. False when the message holds no socket event.
  static bool CallScripts(engine::Engine& engine, const engine::FrameworkMessage& message);

  // Hands every queued event to "DispatchMessage"; the engine runs it once a frame.
  void DispatchEvents();
  bool connected() const;
  std::size_t queuedEvents() const { return mEvents->size(); }
  // The client, made on first use; null before.
  SocketClient* socket() const { return socket_.get(); }

 private:
  SocketClient& Client();
  // The scripts' state, through the engine's LuaManager; null when there is none.
  engine::LuaState* ScriptState();

  std::shared_ptr<SocketEventQueue> mEvents;  // guarded by its own lock
  std::unique_ptr<SocketClient> socket_;
  engine::PendingWork::Registration pending_;
  int hook_ = 0;
};
