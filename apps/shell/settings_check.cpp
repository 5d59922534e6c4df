/*
 * Checks the engine services' settings before those services read them, and throws on the first
 * bad value, so a run reports one bad key at a time. CheckServiceSettings first tests that the
 * groups are objects, then the keys inside them, through small helpers for each kind of value. A
 * missing or null key passes in every helper, which leaves the default to the service. The helpers
 * share no state and change nothing; failures go through FailSetting, except for the collision
 * matrix, which brings its own error text.
 */
#include "apps/shell/settings_check.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/framework/thread_manager.h"
#include "platform/physics/layer_collision_matrix.h"

namespace shell {
namespace {

// An explicit null counts as missing, so the callers can dereference Find's result once this
// returns true.
bool Present(const engine::Settings& settings, std::string_view key) {
  const nlohmann::json* node = settings.Find(key);
  return node != nullptr && !node->is_null();
}

void CheckGroup(const engine::Settings& settings, std::string_view key) {
  if (Present(settings, key) && !settings.Find(key)->is_object()) {
    FailSetting(settings, key, "an object");
  }
}

// Both bounds are inclusive. `highest` must not be negative, because it is also compared as an
// unsigned number.
void CheckWhole(const engine::Settings& settings, std::string_view key, std::int64_t lowest,
                std::int64_t highest, std::string_view requirement) {
  if (!Present(settings, key)) return;
  const nlohmann::json& value = *settings.Find(key);
  // A number written with a fraction is refused even when it is whole: 4 passes, 4.0 does not.
  // FailSetting never returns, so the reads below only ever see an integer.
  if (!value.is_number_integer()) FailSetting(settings, key, requirement);
  // Unsigned values above the signed range are out of every range checked here.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) {
    // Compared before the signed read below, where a value such as 18446744073709551615 would turn
    // into -1.
    FailSetting(settings, key, requirement);
  }
  const std::int64_t number = value.get<std::int64_t>();
  if (number < lowest || number > highest) FailSetting(settings, key, requirement);
}

// A number, finite also once narrowed to the float the physics world keeps.
bool IsFiniteFloat(const nlohmann::json& value) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  // 1e39 is finite as a double but above the largest float, about 3.4e38, so it would become
  // infinite once narrowed.
  return std::isfinite(number) && std::abs(number) <= std::numeric_limits<float>::max();
}

// `accepts` is a plain function pointer, so the lambdas passed in cannot capture anything.
void CheckNumber(const engine::Settings& settings, std::string_view key, bool (*accepts)(double),
                 std::string_view requirement) {
  if (!Present(settings, key)) return;
  const nlohmann::json& value = *settings.Find(key);
  // The order matters: get<double>() throws a JSON type error on a string or list, so it runs only
  // after the value is known to be a number. `accepts` therefore never sees an infinity or NaN.
  if (!IsFiniteFloat(value) || !accepts(value.get<double>()))
    FailSetting(settings, key, requirement);
}

// Tests only the form of the value; whether the file exists is not looked at here.
void CheckPath(const engine::Settings& settings, std::string_view key) {
  if (!Present(settings, key)) return;
  const nlohmann::json& value = *settings.Find(key);
  if (!value.is_string() || value.get<std::string>().empty()) {
    FailSetting(settings, key, "the path of a font file (a string)");
  }
}

void CheckBool(const engine::Settings& settings, std::string_view key) {
  if (Present(settings, key) && !settings.Find(key)->is_boolean()) {
    FailSetting(settings, key, "true or false");
  }
}

void CheckPhysics(const engine::Settings& settings, const engine::Engine& engine) {
  if (Present(settings, "physics.gravity")) {
    const nlohmann::json& g = *settings.Find("physics.gravity");
    // The size is tested before the elements are read, since indexing a constant JSON array past
    // its end is undefined. Whole numbers count as well: [0, -9.81, 0] passes.
    if (!g.is_array() || g.size() != 3 || !IsFiniteFloat(g[0]) || !IsFiniteFloat(g[1]) ||
        !IsFiniteFloat(g[2])) {
      FailSetting(settings, "physics.gravity", "a list of 3 numbers [x, y, z]");
    }
  }
  CheckWhole(settings, "physics.solverIterations", 1, std::numeric_limits<int>::max(),
             "a whole number of 1 and above");
  CheckWhole(settings, "physics.contactPoolSize", 64, 1 << 20, "a whole number from 64 to 1048576");
  CheckBool(settings, "physics.queriesHitTriggers");
  CheckBool(settings, "physics.tightPairBounds");
  CheckNumber(
      settings, "physics.splitImpulseThreshold", [](double v) { return v >= 0.0; },
      "a number of 0 or more (metres)");
  // The lower bound is exclusive and the upper inclusive: 0 is refused, 1 is accepted.
  CheckNumber(
      settings, "physics.splitImpulseErp", [](double v) { return v > 0.0 && v <= 1.0; },
      "a number above 0 and at most 1");
  if (Present(settings, "physics.layerCollisionMatrix")) {
    engine::LayerCollisionMatrix matrix;
    std::string error;
    // The matrix is a scratch object, parsed only to learn whether the value is valid, and dropped
    // afterwards.
    if (!matrix.FromJson(*settings.Find("physics.layerCollisionMatrix"), engine, error)) {
      // Thrown directly because the parser's message says what is wrong with the matrix, which
      // does not fit FailSetting's "must be" sentence.
      throw engine::SettingsError(fmt::format("{}: key 'physics.layerCollisionMatrix': {}",
                                              settings.SourceOf("physics.layerCollisionMatrix"),
                                              error));
    }
  }
}

}  // namespace

void FailSetting(const engine::Settings& settings, std::string_view key,
                 std::string_view requirement) {
  throw engine::SettingsError(
      fmt::format("{}: key '{}' must be {}", settings.SourceOf(key), key, requirement));
}

void CheckServiceSettings(const engine::Settings& settings, const engine::Engine& engine) {
  // Groups are checked before their keys, so "physics": 5 is reported against "physics" itself.
  for (std::string_view group : {"threadManager", "http", "physics", "table", "cipher", "text",
                                 "socket", "console", "mail"}) {
    CheckGroup(settings, group);
  }
  // The formatted text is a temporary that lives until the call ends, long enough for the
  // string_view parameter.
  CheckWhole(settings, "threadManager.workers", 1, engine::ThreadManager::kMaximumWorkers,
             fmt::format("a whole number of worker threads from 1 to {}",
                         engine::ThreadManager::kMaximumWorkers));
  CheckPhysics(settings, engine);
  for (std::string_view key : {"http.connectTimeoutSeconds", "http.stallTimeoutSeconds"}) {
    CheckNumber(
        settings, key, [](double v) { return v > 0.0; }, "a number of seconds above 0");
  }
  CheckWhole(settings, "http.maxRedirects", 0, std::numeric_limits<int>::max(),
             "a whole number of 0 or more");
  CheckPath(settings, "text.font");
  CheckPath(settings, "text.fallbackFont");
  CheckWhole(settings, "socket.connectTimeoutMs", 1, std::numeric_limits<int>::max(),
             "a whole number of milliseconds of 1 or more");
  CheckWhole(settings, "socket.maxFrameLength", 2, 65535, "a whole number from 2 to 65535");
  CheckBool(settings, "console.enabled");
  CheckWhole(settings, "console.maxEntries", 1, 1'000'000, "a whole number from 1 to 1000000");
  CheckWhole(settings, "mail.port", 0, 65535, "a port number from 0 to 65535 (0: the default)");
  CheckWhole(settings, "mail.timeoutSeconds", 1, 3600, "a whole number of seconds from 1 to 3600");
  for (std::string_view key :
       {"mail.host", "mail.user", "mail.password", "mail.to", "mail.caFile", "mail.subject"}) {
    // An empty string passes here, unlike the font paths above.
    if (Present(settings, key) && !settings.Find(key)->is_string()) {
      FailSetting(settings, key, "a string");
    }
  }
  if (Present(settings, "mail.tls")) {
    const nlohmann::json& tls = *settings.Find("mail.tls");
    // The match is exact and case-sensitive: "Auto" is refused.
    if (!tls.is_string() || (tls != "auto" && tls != "implicit" && tls != "starttls")) {
      FailSetting(settings, "mail.tls", "\"auto\", \"implicit\" or \"starttls\"");
    }
  }
}

}  // namespace shell
