/*
 * Plays a social login from outcomes listed in the settings, with a delay before each answer.
 * Init, login and refresh put a callback in the timed queue, and the Completions hook runs the due
 * ones, so their answers never arrive inside the call that asked for them. The current token lives
 * in the shared State: login sets it, refresh replaces or clears it, and LogOut drops it. Pictures
 * take another path, a real HTTP request whose callback holds the State weakly, since the request
 * can outlast this object.
 */
#include "platform/sdk/desktop_social.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "platform/net/http_client.h"
#include "platform/sdk/sdk_files.h"
#include "platform/sdk/stand_in_settings.h"

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

// This is 5,184,000 seconds: a token refreshed at 1,700,000,000 expires at 1,705,184,000.
constexpr std::int64_t kTokenLifetimeSeconds = 60 * 24 * 3600;

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DesktopSocial::DesktopSocial(Engine& engine, const Settings& settings, std::string serverBaseUrl)
    : engine_(engine), serverBaseUrl_(std::move(serverBaseUrl)), state_(std::make_shared<State>()) {
  State& s = *state_;
  s.login = stand_in::ReadOutcomes(settings, "services.social.login", {"success"},
                                   {"success", "cancel", "error"});
  s.refresh = stand_in::ReadOutcomes(settings, "services.social.refresh", {"success"},
                                     {"success", "loggedOut"});
  s.answerSeconds = settings.GetDouble("services.social.answerSeconds", 0.2);
  // The finite test is needed as well, because NaN compares false with 0.0 and would pass the
  // second test alone.
  if (!std::isfinite(s.answerSeconds) || s.answerSeconds < 0.0) {
    throw SettingsError(settings.SourceOf("services.social.answerSeconds") +
                        ": key 'services.social.answerSeconds' must be a non-negative number");
  }
  s.userId = settings.GetString("services.social.profile.userId", "10001");
  s.fixedToken = settings.GetString("services.social.profile.token");
  s.permissions = settings.GetStringList("services.social.profile.permissions");
  // A missing list and an empty one both give the default permissions.
  if (s.permissions.empty()) s.permissions = {"public_profile", "email"};
  s.pictureUrl = settings.GetString("services.social.pictureUrl", "social/UserPhoto.png");
  // The hook captures the State and not this object, so it can run once more after the destructor,
  // see alive false and remove itself. The engine is captured by reference and must outlive the
  // hook.
  s.hook = engine_.AddHook(FramePhase::Completions, [&engine, state = state_] {
    if (!state->alive) {
      engine.RemoveHook(state->hook);
      return;
    }
    state->timed.RunDue(engine, state->alive, "social SDK callback");
  });
}

DesktopSocial::~DesktopSocial() {
  state_->alive = false;
  // The waiting callbacks capture this object, so they are dropped here and their callers get no
  // answer.
  state_->timed.Clear();
}

void DesktopSocial::Install(Engine& engine, const Settings& settings, std::string serverBaseUrl) {
  engine.SetService<SocialSdk>(
      std::make_shared<DesktopSocial>(engine, settings, std::move(serverBaseUrl)));
}

void DesktopSocial::After(double seconds, std::function<void()> fire) {
  state_->timed.After(engine_.time(), seconds, std::move(fire));
}

// Builds a new object each time and does not store it. With a token fixed in the settings, a
// refresh therefore gives the same string with new times.
std::shared_ptr<AccessToken> DesktopSocial::NewToken() const {
  auto token = std::make_shared<AccessToken>();
  token->TokenString =
      state_->fixedToken.empty() ? "desktop." + sdk_files::RandomHex(32) : state_->fixedToken;
  token->UserId = state_->userId;
  token->LastRefresh = UnixNow();
  token->ExpirationTime = token->LastRefresh + kTokenLifetimeSeconds;
  token->Permissions = state_->permissions;
  token->GraphDomain = "desktop";
  return token;
}

void DesktopSocial::Init(std::function<void()> initialized, std::function<void(bool)> gameShown) {
  state_->gameShown = std::move(gameShown);
  // gameShown can be used at once, but the initialized flag changes only when the hook runs this
  // callback. It is set before the caller hears of it, so IsInitialized is already true there.
  After(0.0, [this, initialized = std::move(initialized)] {
    state_->initialized = true;
    if (initialized) initialized();
  });
}

void DesktopSocial::CoverGame(bool covered) {
  if (state_->gameShown) state_->gameShown(!covered);
}

void DesktopSocial::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                             std::function<void(const LoginResult&)> done) {
  (void)permissions;
  State& s = *state_;
  // The outcome is drawn when the call is made, not when the answer is due, so overlapping logins
  // take the entries in call order.
  const std::string outcome = stand_in::NextOutcome(s.login, s.nextLogin);
  After(s.answerSeconds, [this, outcome, done = std::move(done)] {
    LoginResult result;
    if (outcome == "success") {
      state_->token = NewToken();
      // The result and the State share one token object; LogOut drops only the reference held by
      // the State.
      result.token = state_->token;
    } else if (outcome == "cancel") {
      result.cancelled = true;
    } else {
      // A failed or cancelled login leaves an earlier token in place.
      result.error = "desktop login refused";
    }
    if (done) done(result);
  });
}

void DesktopSocial::RefreshCurrentAccessToken(std::function<void(const LoginResult&)> done) {
  State& s = *state_;
  const std::string outcome = stand_in::NextOutcome(s.refresh, s.nextRefresh);
  After(s.answerSeconds, [this, outcome, done = std::move(done)] {
    LoginResult result;
    // After "loggedOut" the token is gone and the error branch below answers. The same branch
    // answers "success" when nobody is logged in, or when LogOut was called during the wait.
    if (outcome == "loggedOut") state_->token.reset();
    if (state_->token) {
      state_->token = NewToken();
      result.token = state_->token;
    } else {
      result.error = "no user is logged in";
    }
    if (done) done(result);
  });
}

void DesktopSocial::GraphPicture(const std::string& path,
                                 std::function<void(const PictureResult&)> done) {
  (void)path;
  // Requests are counted when they are made, whether or not a picture arrives.
  ++state_->pictureRequests;
  // A full URL is used as it is. Anything else is appended to the base URL with no separator, so
  // the base must end with its own slash.
  const std::string url =
      state_->pictureUrl.rfind("http://", 0) == 0 || state_->pictureUrl.rfind("https://", 0) == 0
          ? state_->pictureUrl
          : serverBaseUrl_ + state_->pictureUrl;
  auto request =
      HttpRequest::Make(url, HttpMethod::Get,
                        [weak = std::weak_ptr<State>(state_), done = std::move(done)](
                            HttpRequest& r, HttpResponse* response) {
                          auto s = weak.lock();
                          // Once the service is gone, the response is dropped and done is not
                          // called.
                          if (!s || !s->alive) return;
                          PictureResult result;
                          // This comes first because the response may be null; only past this test
                          // are its status and data read.
                          if (r.State() != HttpRequestState::Finished || response == nullptr) {
                            result.error = "the picture could not be downloaded: " + r.Exception();
                          } else if (!response->IsSuccess()) {
                            result.error = "the picture could not be downloaded: status " +
                                           std::to_string(response->StatusCode);
                          } else {
                            result.imageBytes = response->Data();
                          }
                          if (done) done(result);
                        });
  engine_.Service<HttpClient>().Send(std::move(request));
}

}  // namespace engine
