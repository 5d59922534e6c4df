/*
 * Passes login, token refresh and profile picture requests from scripts to the social SDK and
 * turns each answer into arguments for a stored script function. Each kind of request has one
 * member slot for its callback, so a newer request of the same kind replaces the function that the
 * answer will reach. The SDK is looked up again at each use and may be absent. A picture is sought
 * in memory, then in the stored file, then on the network, and the last two fill the memory copy
 * for later requests.
 */
#include "services/social_util.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <span>

#include "platform/core/engine.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/render/texture_decode.h"
#include "platform/sdk/sdk_files.h"
#include "platform/sdk/social_sdk.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

engine::SocialSdk* Sdk(engine::Engine& engine) {
  return engine.FindService<engine::SocialSdk>();
}

}  // namespace

SocialUtil::SocialUtil(engine::Engine& engine) : engine_(engine) {}

SocialUtil& SocialUtil::Instance(engine::Engine& engine) {
  return engine.Service<SocialUtil>();
}

// False both when the engine has no social SDK and when the SDK exists but is not ready yet.
bool SocialUtil::initialized() const {
  const engine::SocialSdk* sdk = Sdk(engine_);
  return sdk != nullptr && sdk->IsInitialized();
}

std::string SocialUtil::PhotoPath() const {
  return engine_.application().persistentDataPath() + "/UserPhoto.png";
}

void SocialUtil::Init() {
  // Set before the SDK is looked up, so the code is 1 even without an SDK. Cancelled answers pass
  // 0 in its place.
  m_Platform = 1;
  engine::SocialSdk* sdk = Sdk(engine_);
  if (sdk == nullptr) {
    ENGINE_LOG_INFO(engine_.log(), "no social SDK: login is not available");
    return;
  }
  if (sdk->IsInitialized()) {
    sdk->ActivateApp();
    return;
  }
  // Both functions hold a plain this, so this object must still exist whenever the SDK calls them.
  sdk->Init([this] { InitCallback(); }, [this](bool shown) { OnHideGame(shown); });
}

void SocialUtil::InitCallback() {
  engine::SocialSdk* sdk = Sdk(engine_);
  if (sdk != nullptr && sdk->IsInitialized()) {
    sdk->ActivateApp();
  } else {
    ENGINE_LOG_ERROR(engine_.log(), "the social SDK did not initialise");
  }
}

void SocialUtil::OnHideGame(bool isGameShown) {
  // Hiding the game sets the time scale to 0. Showing it again sets 1, not the scale that was in
  // force before.
  engine_.time().SetTimeScale(isGameShown ? 1.0f : 0.0f);
}

void SocialUtil::Login(engine::ScriptFunction callback) {
  // Read before Init can change it, because the log line at the end tells the two cases apart.
  const bool wasInitialized = initialized();
  if (!wasInitialized) Init();
  engine::SocialSdk* sdk = Sdk(engine_);
  // Stored before the request goes out, so an answer delivered during the call already finds it.
  m_LuaLoginCallBackFunc = std::move(callback);
  if (sdk == nullptr) return;
  sdk->LogInWithReadPermissions({"public_profile", "email"},
                                [this](const engine::LoginResult& r) { LoginCallback(r); });
  ENGINE_LOG_ERROR(engine_.log(), "social login: the SDK {}",
                   wasInitialized ? "was initialised" : "was initialised first");
}

void SocialUtil::LoginCallback(const engine::LoginResult& result) {
  ENGINE_LOG_ERROR(engine_.log(), "登陆回调");
  engine::SocialSdk* sdk = Sdk(engine_);
  // The text is replaced only when the SDK reports a login and the answer carries a token;
  // otherwise the earlier text stays.
  if (sdk != nullptr && sdk->IsLoggedIn() && result.token) accessToken = result.token->TokenString;
  // Only a cancellation ends here, with nil and 0. An answer with an error but no cancellation
  // goes on below and gives nil with m_Platform if it has no token.
  if (result.cancelled) {
    ENGINE_LOG_ERROR(engine_.log(), "social login failed: cancelled by the user");
    m_LuaLoginCallBackFunc.Call({engine::Value(), 0});
    return;
  }
  if (m_LuaLoginCallBackFunc) {
    engine::Value token;
    if (result.token) token = std::static_pointer_cast<engine::Asset>(result.token);
    m_LuaLoginCallBackFunc.Call({token, m_Platform});
    // The user id is an identifier of the player: only whether there is one is written.
    ENGINE_LOG_ERROR(engine_.log(), "social login: error '{}' platform {} user {}", result.error,
                     m_Platform, result.token && !result.token->UserId.empty() ? "set" : "none");
  }
}

void SocialUtil::RefreshAccessToken(engine::ScriptFunction callback) {
  m_RefreshTokenCallback = std::move(callback);
  if (engine::SocialSdk* sdk = Sdk(engine_)) {
    sdk->RefreshCurrentAccessToken([this](const engine::LoginResult& r) { RefreshCallback(r); });
  }
}

// Success is judged by the SDK's login state, not by the answer's cancelled flag. A logged-in
// player whose answer has no token gets nil with m_Platform; a player who is not logged in gets
// nil with 0.
void SocialUtil::RefreshCallback(const engine::LoginResult& result) {
  engine::SocialSdk* sdk = Sdk(engine_);
  if (sdk != nullptr && sdk->IsLoggedIn()) {
    if (!m_RefreshTokenCallback) {
      ENGINE_LOG_INFO(engine_.log(), "Refresh Token Callback is Null");
      return;
    }
    engine::Value token;
    if (result.token) token = std::static_pointer_cast<engine::Asset>(result.token);
    m_RefreshTokenCallback.Call({token, m_Platform});
    return;
  }
  ENGINE_LOG_ERROR(engine_.log(), "Login Cancelled");
  m_RefreshTokenCallback.Call({engine::Value(), 0});
}

void SocialUtil::LogOut() {
  if (engine::SocialSdk* sdk = Sdk(engine_)) sdk->LogOut();
}

// userPhoto_ must be set before this is called. The cache holds the texture, and the sprite is
// asked for at each answer.
void SocialUtil::AnswerPhoto() {
  m_UserPhotoCallback.Call(
      {std::static_pointer_cast<engine::Asset>(Util::Texture2Sprite(userPhoto_))});
}

void SocialUtil::RequestUserPhoto(engine::ScriptFunction callback) {
  ENGINE_LOG_INFO(engine_.log(), "请求头像");
  if (!callback) {
    ENGINE_LOG_ERROR(engine_.log(), "未注册回调 请求取消");
    return;
  }
  m_UserPhotoCallback = std::move(callback);
  if (userPhoto_) {
    ENGINE_LOG_INFO(engine_.log(), "从内存读取头像");
    AnswerPhoto();
    return;
  }
  const std::string path = PhotoPath();
  if (std::filesystem::exists(path)) {
    ENGINE_LOG_INFO(engine_.log(), "从文件读取头像");
    std::string error;
    // A file that cannot be read or decoded leaves userPhoto_ null. The request then goes on to
    // the network, and a good answer replaces the file.
    if (auto bytes = engine::sdk_files::ReadAll(path)) {
      userPhoto_ = engine::DecodeTexture(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), error);
    }
    if (userPhoto_) {
      userPhoto_->SetName("UserPhoto");
      AnswerPhoto();
      return;
    }
    ENGINE_LOG_ERROR(engine_.log(), "the stored profile picture cannot be read: {}", error);
  }
  engine::SocialSdk* sdk = Sdk(engine_);
  if (sdk == nullptr) {
    m_UserPhotoCallback.Call({engine::Value()});
    return;
  }
  ENGINE_LOG_INFO(engine_.log(), "profile picture requested from the social network");
  sdk->GraphPicture("/me/picture", [this](const engine::PictureResult& result) {
    ENGINE_LOG_INFO(engine_.log(), "profile picture answer received");
    std::string error = result.error;
    std::shared_ptr<engine::Texture> texture;
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested first, so the comparison cannot read past the end: a 5-byte answer
    // fails on size alone. An answer that already has an error skips the test and keeps its own
    // message.
    if (error.empty() &&
        (result.imageBytes.size() < sizeof kPng ||
         !std::equal(std::begin(kPng), std::end(kPng), result.imageBytes.begin()))) {
      error = "the picture is not a PNG file";
    }
    if (error.empty()) texture = engine::DecodeTexture(result.imageBytes, error);
    if (!texture) {
      ENGINE_LOG_ERROR(engine_.log(), "头像数据错误 {}", error);
      m_UserPhotoCallback.Call({engine::Value()});
      return;
    }
    ENGINE_LOG_INFO(engine_.log(), "头像数据正确");
    texture->SetName("UserPhoto");
    // The memory copy is set before the file is written, so a failed write costs only the stored
    // copy and the script still gets its picture.
    userPhoto_ = texture;
    const std::string file(result.imageBytes.begin(), result.imageBytes.end());
    if (auto problem = engine::sdk_files::WriteReplacing(PhotoPath(), file)) {
      ENGINE_LOG_ERROR(engine_.log(), "the profile picture is not kept: {}", *problem);
    }
    AnswerPhoto();
  });
}
