// The main thread's share of the game socket and the log console, per frame of a 60 fps game:
//   BM_SocketDispatchFrame: 167 queued messages of 64 bytes (10,000 a second) handed through
//     "DispatchMessage" to a Lua Network.OnSocket that reads each buffer (id, body); the timed
//     dispatch includes the collector step the manager takes after it, and the collections that
//     happen during it;
//   BM_ConsoleScrollFrame: a frame of the engine with the log console open on 10,000 entries,
//     scrolled by a few rows every frame (argument 1: a new log line arrives every frame too).
//   BM_SocketEchoFrameOverTcp: the same traffic through a real connection to the dev server's
//     echo endpoint (the network thread builds the events; C++ reads them, no scripts);
// Counter ms_per_frame (dispatch_ms_per_frame) is the mean to hold under the goals (0.5 ms and 1
// ms); p99_ms and max_ms are the slowest frames (the 99th percentile and the worst), and
// frames_over_goal counts the frames above the socket goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/devserver/game_protocol.h"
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

// The mean, 99th percentile and worst of the timed frames, in milliseconds, as counters.
void ReportFrames(benchmark::State& state, std::vector<double> seconds, const char* prefix) {
  if (seconds.empty()) return;
  double total = 0;
  for (double s : seconds) total += s;
  const std::string p(prefix);
  state.counters[p + "ms_per_frame"] = total * 1000.0 / static_cast<double>(seconds.size());
  const std::size_t rank = seconds.size() * 99 / 100;
  std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(rank),
                   seconds.end());
  state.counters[p + "p99_ms"] = seconds[rank] * 1000.0;
  state.counters[p + "max_ms"] = *std::max_element(seconds.begin(), seconds.end()) * 1000.0;
}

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
  std::vector<double> frames;
  long long over = 0;  // frames above the 0.5 ms goal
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
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames.push_back(took);
    if (took > 0.0005) ++over;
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
  ReportFrames(state, std::move(frames), "");
  state.counters["frames_over_goal"] = static_cast<double>(over);
  state.counters["messages_per_frame"] = kMessagesPerFrame;
}
BENCHMARK(BM_SocketDispatchFrame)->Unit(benchmark::kMicrosecond);

// The same over a real connection: each frame the script side sends 167 messages of 64 bytes to
// the dev server's game-protocol endpoint, which echoes them; once the network thread has
// queued all the answers, the frame's dispatch is timed (and, apart, the sends).
void BM_SocketEchoFrameOverTcp(benchmark::State& state) {
  engine::Engine engine;
  engine.CreateObject("GameManager");
  auto& registry = engine.Service<engine::ManagerRegistry>();
  std::size_t heard = 0;
  registry.RegisterCommand("DispatchMessage", [&](const engine::FrameworkMessage& m) {
    const auto* event = std::any_cast<SocketEvent>(&m.body);
    if (event != nullptr && event->code == kSocketMessage) {
      event->data->ReadShort();
      heard += event->data->ReadString().size() == 64 ? 1 : 0;
    }
  });
  std::ostringstream serverLog;
  devserver::GameProtocolServer server({}, serverLog);
  server.Start(0);
  auto* socket = registry.AddManager<SocketManager>("SocketManager");
  socket->SendConnect("127.0.0.1", server.port());
  const auto waitFor = [&](std::size_t queued) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (socket->queuedEvents() < queued && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    return socket->queuedEvents() >= queued;
  };
  if (!waitFor(1)) {
    state.SkipWithError("no connection to the dev server");
    return;
  }
  socket->DispatchEvents();
  const std::string body(64, 'm');
  std::vector<double> dispatchFrames;
  double sendSeconds = 0;
  for (auto _ : state) {
    const auto sendStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessagesPerFrame; ++i) socket->SendMessage(1000 + i, body);
    sendSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sendStart).count();
    state.PauseTiming();
    const bool all = waitFor(kMessagesPerFrame);
    state.ResumeTiming();
    if (!all) {
      static std::string why;
      why = "the echoes did not all come back: " + std::to_string(socket->queuedEvents()) +
            " queued, " + std::to_string(server.framesEchoed()) + " echoed, " +
            std::to_string(heard) + " heard";
      state.SkipWithError(why.c_str());
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    socket->DispatchEvents();
    dispatchFrames.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (heard != static_cast<std::size_t>(state.iterations()) * kMessagesPerFrame) {
    state.SkipWithError("not every echo was dispatched");
  }
  const double frames = static_cast<double>(state.iterations());
  ReportFrames(state, std::move(dispatchFrames), "dispatch_");
  state.counters["send_ms_per_frame"] = sendSeconds * 1000.0 / frames;
  state.counters["messages_per_frame"] = kMessagesPerFrame;
  socket->Close();
  server.Stop();
}
// A fixed count of frames (10 s of a 60 fps game): the paused wait for the echoes is real time
// that the library does not count, so its own choice of iterations would run for minutes.
BENCHMARK(BM_SocketEchoFrameOverTcp)->Iterations(600)->Unit(benchmark::kMicrosecond);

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
  double worst = 0;
  for (auto _ : state) {
    y += 3 * RuntimeLog::kRowHeight + 7;
    if (y > 9000 * RuntimeLog::kRowHeight) y = 0;
    console.content->SetAnchoredPosition({0, y});
    if (chatty) engine.log().Info("bench", "new line {}", line++);
    const auto start = std::chrono::steady_clock::now();
    engine.Step(1.0 / 60);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += took;
    worst = std::max(worst, took);
  }
  // The rows really follow the scroll position.
  const std::size_t first = static_cast<std::size_t>(y / RuntimeLog::kRowHeight);
  if (console.firstShown() != first || console.item_list.empty() ||
      console.item_list[0]->index != static_cast<int>(first)) {
    state.SkipWithError("the rows do not show the scrolled-to entries");
  }
  state.counters["ms_per_frame"] = seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst * 1000.0;
  state.counters["rows"] = static_cast<double>(console.item_list.size());
  state.counters["entries"] = static_cast<double>(console.log_list().size());
}
BENCHMARK(BM_ConsoleScrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
