#pragma once

#include <memory>
#include <string>

#include "platform/script/script_function.h"

namespace engine {
class Engine;
class Texture;
struct AccessToken;
struct LoginResult;
}  // namespace engine

// The bridge to the social login SDK (engine::SocialSdk): login, token refresh and the profile
// picture, which is cached in memory and as "/UserPhoto.png" under the persistent data path.
// One object per engine (Instance). Results reach the scripts' functions as data: the login and
// refresh functions get (access token or nil, platform code), the picture function a sprite or
// nil. The token text is never logged. Main thread only.
class SocialUtil {
 public:
  explicit SocialUtil(engine::Engine& engine);

  static SocialUtil& Instance(engine::Engine& engine);

  void Init();
  void Login(engine::ScriptFunction callback);
  void RefreshAccessToken(engine::ScriptFunction callback);
  void RequestUserPhoto(engine::ScriptFunction callback);
  void LogOut();

  // The SDK's answers.
  void LoginCallback(const engine::LoginResult& result);
  void RefreshCallback(const engine::LoginResult& result);
  void OnHideGame(bool isGameShown);
  void InitCallback();

  std::string accessToken;
  engine::ScriptFunction m_LuaLoginCallBackFunc;
  engine::ScriptFunction m_RefreshTokenCallback;
  engine::ScriptFunction m_UserPhotoCallback;
  int m_Platform = 0;

  bool initialized() const;
  const std::shared_ptr<engine::Texture>& m_UserPhoto() const { return userPhoto_; }
  // "<persistentDataPath>/UserPhoto.png".
  std::string PhotoPath() const;

 private:
  void AnswerPhoto();

  engine::Engine& engine_;
  std::shared_ptr<engine::Texture> userPhoto_;
};
