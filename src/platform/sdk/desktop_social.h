#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/delayed_calls.h"
#include "platform/sdk/social_sdk.h"

namespace engine {

// The desktop social login stand-in. The profile and the outcomes come from the settings,
// under "services.social" (every key optional):
//
//   "login": ["success"]     one entry per login, in order, the last repeating: "success",
//                            "cancel" or "error"
//   "refresh": ["success"]   one entry per token refresh: "success" (a new token) or
//                            "loggedOut" (the SDK has no user any more)
//   "answerSeconds": 0.2     real seconds until the SDK answers
//   "profile": {"userId": "10001", "token": "", "permissions": ["public_profile", "email"]}
//                            the logged-in user; the token default is one made per login
//   "pictureUrl": "social/UserPhoto.png"
//                            the profile picture, relative to the game server's base URL (or a
//                            full http:// URL); GraphPicture downloads it
//
// Main thread only.
class DesktopSocial : public SocialSdk {
 public:
  DesktopSocial(Engine& engine, const Settings& settings, std::string serverBaseUrl);
  ~DesktopSocial() override;
  DesktopSocial(const DesktopSocial&) = delete;
  DesktopSocial& operator=(const DesktopSocial&) = delete;

  bool IsInitialized() const override { return state_->initialized; }
  void Init(std::function<void()> initialized, std::function<void(bool)> gameShown) override;
  void ActivateApp() override { ++state_->activations; }
  bool IsLoggedIn() const override { return state_->token != nullptr; }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> done) override;
  void RefreshCurrentAccessToken(std::function<void(const LoginResult&)> done) override;
  void LogOut() override { state_->token.reset(); }
  void GraphPicture(const std::string& path,
                    std::function<void(const PictureResult&)> done) override;

  int activations() const { return state_->activations; }
  int pictureRequests() const { return state_->pictureRequests; }
  // Shows or hides the SDK's own screens over the game, as its login dialog would.
  void CoverGame(bool covered);

  static void Install(Engine& engine, const Settings& settings, std::string serverBaseUrl);

 private:
  struct State {
    bool alive = true;
    Engine::HookId hook = 0;
    bool initialized = false;
    int activations = 0;
    int pictureRequests = 0;
    std::vector<std::string> login;
    std::size_t nextLogin = 0;
    std::vector<std::string> refresh;
    std::size_t nextRefresh = 0;
    double answerSeconds = 0.2;
    std::string userId;
    std::string fixedToken;
    std::vector<std::string> permissions;
    std::string pictureUrl;
    std::shared_ptr<AccessToken> token;
    std::function<void(bool)> gameShown;
    stand_in::DelayedCalls timed;
  };

  void After(double seconds, std::function<void()> fire);
  std::shared_ptr<AccessToken> NewToken() const;

  Engine& engine_;
  std::string serverBaseUrl_;
  std::shared_ptr<State> state_;
};

}  // namespace engine
