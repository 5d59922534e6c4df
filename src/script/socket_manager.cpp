/*
 * Links the scripts to the game server connection. Outgoing calls go through a SocketClient made
 * on first use; incoming events gather in mEvents, which the client shares, until the frame hook
 * runs DispatchEvents. That sends each one as a framework command, whose handling in CallScripts
 * reaches the script function. Awake must run before events can be delivered, and OnDestroy
 * withdraws what Awake registered.
 */
#include "script/socket_manager.h"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/framework/manager_registry.h"
#include "platform/script/lua_state.h"
#include "script/lua_manager.h"
#include "script/socket_client.h"
#include "script/util.h"
#include "script/util_internal.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

constexpr std::string_view kConnectTimeoutKey = "socket.connectTimeoutMs";
constexpr std::string_view kMaxFrameKey = "socket.maxFrameLength";

// Each value is checked by itself, so one out of range falls back to its default with a warning
// and leaves the other alone. Client() calls this when it makes the client, so a setting changed
// later does not reach an existing one.
SocketClient::Options ReadOptions(engine::Engine& engine) {
  SocketClient::Options options;
  const engine::Settings* settings = engine.FindService<engine::Settings>();
  if (settings == nullptr) return options;
  try {
    const std::int64_t timeout =
        settings->GetInt(kConnectTimeoutKey, options.connectTimeout.count());
    if (timeout >= 1) {
      options.connectTimeout = std::chrono::milliseconds(timeout);
    } else {
      ENGINE_LOG_WARNING(engine.log(), "{}: {} is not 1 or above; using {}", kConnectTimeoutKey,
                         timeout, options.connectTimeout.count());
    }
    const std::int64_t maxFrame =
        settings->GetInt(kMaxFrameKey, static_cast<std::int64_t>(options.maxFrameLength));
    if (maxFrame >= 2 &&
        maxFrame <= static_cast<std::int64_t>(SocketFrameReader::kMaxFrameLength)) {
      options.maxFrameLength = static_cast<std::size_t>(maxFrame);
    } else {
      ENGINE_LOG_WARNING(engine.log(), "{}: {} is not from 2 to 65535; using {}", kMaxFrameKey,
                         maxFrame, options.maxFrameLength);
    }
  } catch (const engine::SettingsError& e) {
    ENGINE_LOG_WARNING(engine.log(), "{}; using the default socket settings", e.what());
  }
  return options;
}

}  // namespace

// The queue exists from construction on, so mEvents can be used without a null check, even before
// Awake.
SocketManager::SocketManager() : mEvents(std::make_shared<SocketEventQueue>()) {}

// Defined here because the unique_ptr to SocketClient needs the complete type to delete it, and
// the header only declares that class.
SocketManager::~SocketManager() = default;

void SocketManager::Awake() {
  hook_ = engine().AddHook(engine::FramePhase::Completions, [this] { DispatchEvents(); });
  // The count adds events waiting for dispatch to the client's unfinished work; 3 queued and 1 in
  // flight report 4. Before the first connect there is no client and only the queue counts.
  pending_ = engine().Service<engine::PendingWork>().Register(
      "socket", [this] { return mEvents->size() + (socket_ ? socket_->inFlight() : 0); });
}

// The hook and the pending-work callback both capture this, so they are withdrawn before the
// client goes. A hook_ of 0 means none is registered, which makes a second call skip the removal.
void SocketManager::OnDestroy() {
  if (hook_ != 0) engine().RemoveHook(hook_);
  hook_ = 0;
  pending_.Reset();
  socket_.reset();
  ENGINE_LOG_INFO(engine().log(), "~SocketManager was destroy");
}

SocketClient& SocketManager::Client() {
  if (!socket_) socket_ = std::make_unique<SocketClient>(ReadOptions(engine()), mEvents);
  return *socket_;
}

void SocketManager::SendConnect(std::string_view ip, int port) {
  if (port < 1 || port > 65535) {
    ENGINE_LOG_ERROR(engine().log(), "SendConnect: port {} is not from 1 to 65535", port);
    return;
  }
  std::vector<asio::ip::tcp::endpoint> endpoints;
  // A local context that is never run is enough, because this form of resolve is synchronous and
  // blocks the caller. numeric_service keeps the port text from being looked up as a service name.
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code ec;
  const auto results = resolver.resolve(std::string(ip), std::to_string(port),
                                        asio::ip::tcp::resolver::numeric_service, ec);
  if (!ec) {
    for (const auto& entry : results) {
      // If the results are IPv6, IPv4, IPv6, the two IPv6 endpoints are kept in their order.
      const asio::ip::tcp::endpoint endpoint = entry.endpoint();
      // Only the first address's family: the client is made for that family.
      if (!endpoints.empty() && endpoint.protocol() != endpoints.front().protocol()) continue;
      endpoints.push_back(endpoint);
    }
  }
  if (endpoints.empty()) {
    ENGINE_LOG_ERROR(engine().log(), "host invalid");
    return;
  }
  // Connect ends the current connection, so a bad port or an unresolved host, which return
  // earlier, leave that connection as it was.
  Client().Connect(std::move(endpoints));
}

void SocketManager::SendMessage(int msgid, std::string_view str) {
  if (!connected()) {
    ENGINE_LOG_ERROR(engine().log(), "client.connected----->>false");
    return;
  }
  // Only the low 16 bits of the id are sent: 65537 goes out as 1. Encode runs with its default
  // limit, not with the configured socket.maxFrameLength, so a body may have up to 65533 bytes.
  std::string frame = SocketFrameReader::Encode(static_cast<std::uint16_t>(msgid & 0xffff), str);
  if (frame.empty()) {
    ENGINE_LOG_ERROR(engine().log(),
                     "SendMessage: a body of {} bytes does not fit in a frame; nothing is sent",
                     str.size());
    return;
  }
  socket_->Send(std::move(frame));
}

void SocketManager::Close() {
  if (socket_) socket_->Close();
}

bool SocketManager::connected() const {
  return socket_ != nullptr && socket_->connected();
}

// A null buffer is replaced by an empty one, so an event queued here carries a buffer object in
// either case.
void SocketManager::AddEvent(int event, std::shared_ptr<engine::ByteBuffer> data) {
  mEvents->Add({event, data ? std::move(data) : std::make_shared<engine::ByteBuffer>(), {}});
}

void SocketManager::AddEvent(engine::Engine& engine, int event,
                             std::shared_ptr<engine::ByteBuffer> data) {
  auto* manager =
      engine.Service<engine::ManagerRegistry>().GetManager<SocketManager>(kRegistryName);
  if (manager != nullptr) manager->AddEvent(event, std::move(data));
}

engine::LuaState* SocketManager::ScriptState() {
  LuaManager* lua = util_detail::FindLuaManager(engine());
  return lua != nullptr ? lua->lua() : nullptr;
}

// Taking the whole queue first means that events added while handlers run wait for the next
// dispatch, so the loop always works on a fixed batch.
void SocketManager::DispatchEvents() {
  std::deque<SocketEvent> events = mEvents->TakeAll();
  if (events.empty()) return;
  // The state is looked up again after the loop, since a handler may have replaced or dropped it;
  // the old pointer is used for the collector step only if both lookups agree.
  engine::LuaState* lua = ScriptState();
  const int heapBefore = lua != nullptr ? lua->MemoryKb() : 0;
  auto& registry = engine().Service<engine::ManagerRegistry>();
  for (SocketEvent& event : events) {
    if (!event.reason.empty()) {
      if (event.code == kSocketError) {
        ENGINE_LOG_ERROR(engine().log(), "socket: {}", event.reason);
      } else {
        ENGINE_LOG_INFO(engine().log(), "socket: {}", event.reason);
      }
    }
    // The event is moved away here, so its reason has to be logged before this call.
    registry.SendCommand("DispatchMessage", std::move(event));
  }
  // Every message leaves a buffer object for the scripts' collector. Left to itself the
  // collector falls behind a steady stream of them and then catches up in one burst that can
  // take several times a whole frame's dispatch; a step the size of what this dispatch added
  // keeps it ahead, in slices of the dispatch's own time.
  if (lua != nullptr && lua == ScriptState()) {
    // Growth of 10 KB gives a step of 10 and growth of 200 KB a step of 64. If the heap shrank
    // during the dispatch, no step is taken.
    const int grown = lua->MemoryKb() - heapBefore;
    if (grown > 0) lua->StepGC(std::min(grown, kMaxCollectStepKb));
  }
}

// The pointer form of any_cast yields null for a body of another type instead of throwing. True
// means that an event was found and passed on; what CallMethod answers is not looked at.
bool SocketManager::CallScripts(engine::Engine& engine, const engine::FrameworkMessage& message) {
  const auto* event = std::any_cast<SocketEvent>(&message.body);
  if (event == nullptr) return false;
  std::shared_ptr<engine::Asset> data = event->data;
  Util::CallMethod(engine, "Network", "OnSocket",
                   engine::ValueList{engine::Value(event->code), engine::Value(std::move(data))});
  return true;
}
