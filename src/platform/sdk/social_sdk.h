#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

// A login's access token as the social SDK hands it over, a shared object scripts hold like an
// asset. The token text is a secret: it goes to the scripts and is never logged.
struct AccessToken : Asset {
  std::string_view kind() const override { return "AccessToken"; }
  std::string TokenString;
  std::string UserId;
  std::int64_t ExpirationTime = 0;  // Unix seconds
  std::int64_t LastRefresh = 0;     // Unix seconds
  std::vector<std::string> Permissions;
  std::string GraphDomain;
};

struct LoginResult {
  bool cancelled = false;
  std::string error;                   // empty on success
  std::shared_ptr<AccessToken> token;  // set when a user is logged in
};

struct PictureResult {
  std::string error;                     // empty on success
  std::vector<std::uint8_t> imageBytes;  // the picture file as downloaded (PNG)
};

// The social login SDK as an engine service (engine.FindService<SocialSdk>()). Every callback
// runs on the main thread in a later frame than the call that started it. Main thread only.
class SocialSdk {
 public:
  virtual ~SocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  virtual void Init(std::function<void()> initialized,
                    std::function<void(bool isGameShown)> gameShown) = 0;
  virtual void ActivateApp() = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const LoginResult&)> done) = 0;
  virtual void RefreshCurrentAccessToken(std::function<void(const LoginResult&)> done) = 0;
  virtual void LogOut() = 0;
  // GET of a graph path, e.g. "/me/picture".
  virtual void GraphPicture(const std::string& path,
                            std::function<void(const PictureResult&)> done) = 0;
};

}  // namespace engine
