// The main thread's share of the game socket and the log console, per frame of a 60 fps game:
//   BM_SocketDispatchFrame: 167 queued messages of 64 bytes (10,000 a second) handed through
//     "DispatchMessage" to a Lua Network.OnSocket that reads each buffer (id, body);
//   BM_ConsoleScrollFrame: a frame of the engine with the log console open on 10,000 entries,
//     scrolled by a few rows every frame (argument 1: a new log line arrives every frame too).
// Counter ms_per_frame is the figure to hold under the goals (0.5 ms and 1 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "diagnostics/runtime_log.h"
#include "diagnostics/runtime_log_console.h"
#include "diagnostics/runtime_log_item.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/framework/byte_buffer.h"
#include "platform/framework/manager_registry.h"
#include "platform/script/lua_state.h"
#include "platform/ui/rect_transform.h"
#include "script/lua_manager.h"
#include "script/socket_manager.h"

namespace {

constexpr int kMessagesPerFrame = 10000 / 60 + 1;

void BM_SocketDispatchFrame(benchmark::State& state) {
  engine::Engine engine;
  shell::RegisterShellClasses(engine.classes());
  shell::AddShellBindings(engine.Service<engine::ScriptBindings>());
  engine.CreateObject("GameManager");
  auto& registry = engine.Service<engine::ManagerRegistry>();
  auto* lua = registry.AddManager<LuaManager>("LuaManager");
  lua->lua()->Start();
  lua->lua()->DoString(R"(
    Network = {count = 0, bytes = 0}
    function Network.OnSocket(code, buffer)
      if code == 104 then
        local id = buffer:ReadShort()
        local body = buffer:ReadString()
        Network.count = Network.count + 1
        Network.bytes = Network.bytes + #body
        Network.lastId = id
      end
    end
    function Count() return Network.count end
  )",
                       "=bench");
  registry.RegisterCommand("DispatchMessage", [&](const engine::FrameworkMessage& m) {
    SocketManager::CallScripts(engine, m);
    registry.NotifyViews(m);
  });
  auto* socket = registry.AddManager<SocketManager>("SocketManager");
  const std::string body(64, 'm');
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kMessagesPerFrame; ++i) {
      auto buffer = std::make_shared<engine::ByteBuffer>();
      buffer->WriteShort(static_cast<std::uint16_t>(1000 + i));
      buffer->WriteShort(static_cast<std::uint16_t>(body.size()));
      buffer->WriteBytes(body);
      socket->AddEvent(104, std::move(buffer));
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    socket->DispatchEvents();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Every message reached the script.
  const auto count = lua->lua()->CallFunction("Count", {});
  const double* heard = count && !count->empty() ? (*count)[0].get_if<double>() : nullptr;
  const std::int64_t* heardInt =
      count && !count->empty() ? (*count)[0].get_if<std::int64_t>() : nullptr;
  const double n = heard != nullptr      ? *heard
                   : heardInt != nullptr ? static_cast<double>(*heardInt)
                                         : -1;
  if (n != static_cast<double>(state.iterations()) * kMessagesPerFrame) {
    state.SkipWithError("the script did not hear every message");
  }
  state.counters["ms_per_frame"] = seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["messages_per_frame"] = kMessagesPerFrame;
}
BENCHMARK(BM_SocketDispatchFrame)->Unit(benchmark::kMicrosecond);

void BM_ConsoleScrollFrame(benchmark::State& state) {
  const bool chatty = state.range(0) != 0;
  engine::Engine engine;
  engine.SetService(std::make_shared<engine::Settings>(engine::Settings::FromJson(
      nlohmann::json{{"console", {{"maxEntries", 10000}}}}, "bench settings")));
  shell::RegisterShellClasses(engine.classes());
  RuntimeLog& console = BuildRuntimeLogConsole(engine);
  engine.Step(1.0 / 60);
  for (int i = 0; i < 10000; ++i)
    engine.log().Info("bench", "entry {} {}", i, std::string(40, 'x'));
  console.OnBtnShowLog();
  engine.Step(1.0 / 60);
  float y = 0;
  int line = 0;
  double seconds = 0;
  for (auto _ : state) {
    y += 3 * RuntimeLog::kRowHeight + 7;
    if (y > 9000 * RuntimeLog::kRowHeight) y = 0;
    console.content->SetAnchoredPosition({0, y});
    if (chatty) engine.log().Info("bench", "new line {}", line++);
    const auto start = std::chrono::steady_clock::now();
    engine.Step(1.0 / 60);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The rows really follow the scroll position.
  const std::size_t first = static_cast<std::size_t>(y / RuntimeLog::kRowHeight);
  if (console.firstShown() != first || console.item_list.empty() ||
      console.item_list[0]->index != static_cast<int>(first)) {
    state.SkipWithError("the rows do not show the scrolled-to entries");
  }
  state.counters["ms_per_frame"] = seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(console.item_list.size());
  state.counters["entries"] = static_cast<double>(console.log_list().size());
}
BENCHMARK(BM_ConsoleScrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
