#include "platform/sdk/stand_in_settings.h"

#include <algorithm>
#include <cmath>

namespace engine::stand_in {

double ReadSeconds(const Settings& settings, const std::string& key, double def, bool positive) {
  const double value = settings.GetDouble(key, def);
  if (!std::isfinite(value) || value < 0.0 || (positive && value == 0.0)) {
    throw SettingsError(settings.SourceOf(key) + ": key '" + key + "' must be a " +
                        (positive ? "positive" : "non-negative") + " number of seconds");
  }
  return value;
}

std::vector<std::string> ReadOutcomes(const Settings& settings, const std::string& key,
                                      std::vector<std::string> def,
                                      const std::vector<std::string>& allowed) {
  std::vector<std::string> list = settings.GetStringList(key);
  if (list.empty()) list = std::move(def);
  for (const std::string& entry : list) {
    if (entry.empty()) {
      throw SettingsError(settings.SourceOf(key) + ": key '" + key + "' holds an empty outcome");
    }
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), entry) == allowed.end()) {
      std::string names;
      for (const std::string& a : allowed) names += (names.empty() ? "" : ", ") + a;
      throw SettingsError(settings.SourceOf(key) + ": key '" + key + "' entry '" + entry +
                          "' is not one of " + names);
    }
  }
  return list;
}

const std::string& NextOutcome(const std::vector<std::string>& list, std::size_t& cursor) {
  const std::string& entry = list[std::min(cursor, list.size() - 1)];
  ++cursor;
  return entry;
}

}  // namespace engine::stand_in
