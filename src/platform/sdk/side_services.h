#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

// The install attribution SDK as an engine service (engine.FindService<AttributionSdk>()).
class AttributionSdk {
 public:
  virtual ~AttributionSdk() = default;
  virtual void SetDebugLog(bool on) = 0;
  virtual void Init(const std::string& developerKey, const std::string& appId) = 0;
  virtual void Start() = 0;
  // The SDK's id of this install ("" before Start).
  virtual std::string GetAttributionId() const = 0;
  virtual void UpdateUninstallToken(const std::string& token) = 0;
  // The SDK's own log.
  virtual void Log(const std::string& text) = 0;
};

// The help-desk SDK as an engine service (engine.FindService<HelpDesk>()).
class HelpDesk {
 public:
  virtual ~HelpDesk() = default;
  virtual void Install(const std::string& apiKey, const std::string& domain,
                       const std::string& platformId) = 0;
  virtual void Login(const std::string& identifier, const std::string& email,
                     const std::string& name) = 0;
  virtual void ShowFAQs() = 0;
  virtual void ShowConversation() = 0;
};

}  // namespace engine
