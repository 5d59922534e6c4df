/*
 * Simulates an ad network on the desktop: lists in the settings decide how loads and shows turn
 * out, and plain canvases are drawn in place of ads. Answers are queued through After and run by a
 * frame hook in a later frame, so handlers do not run inside the call that caused them. A
 * full-screen unit goes from loading to ready; Show takes it out of ready, and the ad then
 * occupies the single `showing` slot until Close. The hook and the button listeners can outlive
 * the service, so they hold the shared State and check its alive flag before they touch anything
 * else.
 */
#include "platform/sdk/desktop_ad_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/sdk/stand_in_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

constexpr const char* kRoot = "services.ads";
// Absorbs rounding in summed frame times: when 4.9999999999 of 5 seconds have passed, the ad
// counts as finished.
constexpr double kTimeSlack = 1e-9;
// Above every canvas of the game.
constexpr int kPlaceholderSortingOrder = 32000;
constexpr float kBannerHeight = 160.0f;

// Anchors in opposite corners with a zero sizeDelta make the rectangle as large as its parent. An
// existing RectTransform is reused.
RectTransform& Stretch(SceneObject& object) {
  auto* rect = object.GetComponent<RectTransform>();
  if (rect == nullptr) rect = &object.AddComponent<RectTransform>();
  rect->SetAnchorMin({0.0f, 0.0f});
  rect->SetAnchorMax({1.0f, 1.0f});
  rect->sizeDelta = {0.0f, 0.0f};
  return *rect;
}

// The anchor also serves as the pivot, so `position` is measured between the same points of parent
// and child: anchor (1, 1) with (-24, -24) puts the top right corner 24 units inside the parent's.
// It adds a RectTransform without looking for one, so the object must be new.
RectTransform& Place(SceneObject& object, Vector2 anchor, Vector2 size, Vector2 position) {
  auto& rect = object.AddComponent<RectTransform>();
  rect.SetAnchorMin(anchor);
  rect.SetAnchorMax(anchor);
  rect.SetPivot(anchor);
  rect.sizeDelta = size;
  rect.SetAnchoredPosition(position);
  return rect;
}

Text& AddLabel(Engine& engine, SceneObject& parent, const char* name, std::string text,
               int fontSize, Vector2 anchor, Vector2 size, Vector2 position) {
  SceneObject& object = engine.CreateObject(name, &parent.transform());
  Place(object, anchor, size, position);
  auto& label = object.AddComponent<Text>();
  label.text = std::move(text);
  label.fontSize = fontSize;
  label.alignment = TextAlignment::Center;
  return label;
}

// An exception ends here, so the steps after it still run: `revenuePaid` is sent even if
// `displayed` has thrown.
template <class F, class... A>
void Fire(Engine& engine, const F& handler, const A&... args) {
  if (!handler) return;
  try {
    handler(args...);
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine.log(), "ad handler failed: {}", e.what());
  } catch (...) {
    ENGINE_LOG_EXCEPTION(engine.log(), "ad handler failed with an unknown exception");
  }
}

}  // namespace

DesktopAdService::DesktopAdService(Engine& engine, const Settings& settings)
    : engine_(engine), state_(std::make_shared<State>()) {
  const std::string root = kRoot;
  // Goes from the outer group to the inner ones, so the error names the outermost wrong key. A
  // missing or null group is accepted and leaves the defaults in force.
  for (const char* group : {"services", "services.ads", "services.ads.interstitial",
                            "services.ads.rewarded", "services.ads.banner"}) {
    const nlohmann::json* node = settings.Find(group);
    if (node != nullptr && !node->is_null() && !node->is_object()) {
      throw SettingsError(settings.SourceOf(group) + ": key '" + group + "' must be an object");
    }
  }
  State& s = *state_;
  s.initSeconds = stand_in::ReadSeconds(settings, root + ".initSeconds", 0.0);
  s.closeWithButton = settings.GetBool(root + ".closeWithButton", false);
  // Both full-screen kinds share the load defaults and timings; the show outcomes differ, because
  // a reward can be earned or missed only with a rewarded ad.
  auto readKind = [&](const std::string& kind, std::vector<std::string> showDefault,
                      const std::vector<std::string>& showAllowed) {
    KindConfig c;
    const std::string k = root + "." + kind;
    c.load = stand_in::ReadOutcomes(settings, k + ".load", {"fill"}, {});
    c.loadSeconds = stand_in::ReadSeconds(settings, k + ".loadSeconds", 1.0);
    c.show = stand_in::ReadOutcomes(settings, k + ".show", std::move(showDefault), showAllowed);
    c.showSeconds = stand_in::ReadSeconds(settings, k + ".showSeconds", 5.0);
    return c;
  };
  s.interstitial.config = readKind("interstitial", {"closed"}, {"closed", "displayFailed"});
  s.rewarded.config =
      readKind("rewarded", {"watched"}, {"watched", "clicked", "skipped", "displayFailed"});
  s.bannerConfig.load = stand_in::ReadOutcomes(settings, root + ".banner.load", {"fill"}, {});
  s.bannerConfig.loadSeconds = stand_in::ReadSeconds(settings, root + ".banner.loadSeconds", 1.0);

  // Added last, so a throw over bad settings leaves no hook behind. The lambda captures the State
  // and not `this`, because it may still be called after the service is gone.
  s.hook = engine_.AddHook(FramePhase::Completions,
                           [&engine, state = state_] { Deliver(engine, state); });
}

// Queued calls capture `this` and are dropped here; calls that RunDue has already taken from the
// queue are stopped by the alive flag. The hook stays until its next run, when Deliver removes it.
DesktopAdService::~DesktopAdService() {
  state_->alive = false;
  state_->events.Clear();
  state_->showing.reset();
}

void DesktopAdService::Install(Engine& engine, const Settings& settings) {
  engine.SetService<AdService>(std::make_shared<DesktopAdService>(engine, settings));
}

// Zero seconds still means a later frame. The code below relies on this to keep handlers out of
// the caller's own call.
void DesktopAdService::After(double seconds, std::function<void()> fire) {
  state_->events.After(engine_.time(), seconds, std::move(fire));
}

void DesktopAdService::Deliver(Engine& engine, const std::shared_ptr<State>& state) {
  if (!state->alive) {
    engine.RemoveHook(state->hook);
    return;
  }
  state->events.RunDue(engine, state->alive, "ad handler");
}

void DesktopAdService::SetInitializedHandler(std::function<void()> handler) {
  state_->initializedHandler = std::move(handler);
}

void DesktopAdService::SetSdkKey(const std::string& key) {
  // The key is only checked for presence: it is never logged or kept.
  state_->keySet = !key.empty();
}

void DesktopAdService::SetUserId(const std::string& userId) {
  state_->userId = userId;
}

// A missing key gives a warning and initialisation still completes. The handler is looked up when
// the call fires, so it may also be set after Initialize, as long as it is there by then.
void DesktopAdService::Initialize() {
  if (!state_->keySet) ENGINE_LOG_WARNING(engine_.log(), "ad service initialised without a key");
  After(state_->initSeconds, [this] {
    state_->initialized = true;
    Fire(engine_, state_->initializedHandler);
  });
}

void DesktopAdService::SetInterstitialHandlers(FullScreenAdHandlers handlers) {
  state_->interstitial.handlers = std::move(handlers);
}
void DesktopAdService::SetRewardedHandlers(FullScreenAdHandlers handlers) {
  state_->rewarded.handlers = std::move(handlers);
}
void DesktopAdService::LoadInterstitial(const std::string& unit) {
  Load(false, unit);
}
void DesktopAdService::LoadRewarded(const std::string& unit) {
  Load(true, unit);
}
// True from a filled load until Show accepts the unit, even if that show then fails.
bool DesktopAdService::IsInterstitialReady(const std::string& unit) const {
  return state_->interstitial.ready.count(unit) != 0;
}
bool DesktopAdService::IsRewardedReady(const std::string& unit) const {
  return state_->rewarded.ready.count(unit) != 0;
}
void DesktopAdService::ShowInterstitial(const std::string& unit) {
  Show(false, unit);
}
void DesktopAdService::ShowRewarded(const std::string& unit) {
  Show(true, unit);
}

// One path for both kinds; `rewarded` selects the handlers, settings and unit sets through Kind.
void DesktopAdService::Load(bool rewarded, const std::string& unit) {
  KindState& kind = Kind(rewarded);
  // Counts requests, including those ignored below.
  ++kind.loadsAsked;
  // A second load of a unit that is loading or ready changes nothing, as with the real thing.
  if (kind.ready.count(unit) != 0 || kind.loading.count(unit) != 0) return;
  kind.loading.insert(unit);
  // Drawn at the request and not at the answer, so outcomes follow the order of the calls. An
  // ignored repeat uses none up.
  const std::string outcome = stand_in::NextOutcome(kind.config.load, kind.nextLoad);
  After(kind.config.loadSeconds, [this, rewarded, unit, outcome] {
    KindState& k = Kind(rewarded);
    // Cleared before the handler runs, so a `loadFailed` handler can ask for the same unit again
    // at once.
    k.loading.erase(unit);
    if (outcome == "fill") {
      k.ready.insert(unit);
      Fire(engine_, k.handlers.loaded, unit);
    } else {
      // An outcome other than "fill" is itself the error code passed to the handler.
      Fire(engine_, k.handlers.loadFailed, unit, outcome);
    }
  });
}

void DesktopAdService::Show(bool rewarded, const std::string& unit) {
  KindState& kind = Kind(rewarded);
  // A refused show uses up no outcome and leaves a ready unit ready. If both reasons hold,
  // "AdAlreadyShowing" is reported.
  if (kind.ready.count(unit) == 0 || state_->showing) {
    const char* code = state_->showing ? "AdAlreadyShowing" : "AdNotReady";
    After(0.0, [this, rewarded, unit, code] {
      Fire(engine_, Kind(rewarded).handlers.displayFailed, unit, std::string(code));
    });
    return;
  }
  // From here the unit is spent, also when the outcome is "displayFailed": it has to be loaded
  // again before the next show.
  kind.ready.erase(unit);
  const std::string outcome = stand_in::NextOutcome(kind.config.show, kind.nextShow);
  if (outcome == "displayFailed") {
    After(0.0, [this, rewarded, unit] {
      Fire(engine_, Kind(rewarded).handlers.displayFailed, unit, std::string("DisplayFailed"));
    });
    return;
  }
  auto showing = std::make_unique<Showing>();
  showing->rewarded = rewarded;
  showing->unit = unit;
  showing->outcome = outcome;
  // The slot is taken now, although the ad appears in a later frame, so a second Show in the same
  // frame is refused.
  state_->showing = std::move(showing);
  After(0.0, [this] {
    Showing* s = state_->showing.get();
    if (s == nullptr) return;
    // The time runs from the frame in which the ad appears, not from the call to Show.
    s->endsAt = engine_.time().realtimeSinceStartup() + Kind(s->rewarded).config.showSeconds;
    BuildPlaceholder(*s);
    const FullScreenAdHandlers& h = Kind(s->rewarded).handlers;
    // A handler may lead to Close, which frees the Showing. The unit is therefore copied, and the
    // slot is tested again before `clicked` is sent.
    const std::string unitShown = s->unit;
    Fire(engine_, h.displayed, unitShown);
    Fire(engine_, h.revenuePaid, unitShown);
    if (state_->showing && state_->showing->outcome == "clicked")
      Fire(engine_, h.clicked, unitShown);
    UpdateCountdown();
  });
}

void DesktopAdService::BuildPlaceholder(Showing& showing) {
  SceneObject& root = engine_.CreateObject("DesktopAdPlaceholder");
  // Without this, a scene change during the ad would take the canvas away with the old scene.
  engine_.KeepAcrossLoads(root);
  Stretch(root);
  auto& canvas = root.AddComponent<Canvas>();
  canvas.SetRenderMode(Canvas::RenderMode::ScreenSpaceOverlay);
  canvas.sortingOrder = kPlaceholderSortingOrder;
  canvas.FitToScreen();
  SceneObject& backdrop = engine_.CreateObject("Backdrop", &root.transform());
  Stretch(backdrop);
  backdrop.AddComponent<Image>().color = Color(0.08f, 0.08f, 0.12f, 1.0f);
  AddLabel(engine_, root, "Title", showing.rewarded ? "Rewarded ad" : "Ad", 72, {0.5f, 0.5f},
           {900.0f, 120.0f}, {0.0f, 80.0f});
  Text& countdown =
      AddLabel(engine_, root, "Countdown", "", 56, {0.5f, 0.5f}, {600.0f, 100.0f}, {0.0f, -60.0f});
  SceneObject& close = engine_.CreateObject("Close", &root.transform());
  Place(close, {1.0f, 1.0f}, {120.0f, 120.0f}, {-24.0f, -24.0f});
  close.AddComponent<Image>().color = Color(0.3f, 0.3f, 0.35f, 1.0f);
  auto& button = close.AddComponent<Button>();
  AddLabel(engine_, close, "Text", "X", 64, {0.5f, 0.5f}, {120.0f, 120.0f}, {0.0f, 0.0f});
  // The button belongs to the scene and may outlive the service, so `this` is used only after the
  // State proves to be alive.
  std::weak_ptr<State> weak = state_;
  button.onClick.AddListener([this, weak] {
    if (auto s = weak.lock(); s && s->alive) PressClose();
  });
  // Ids are kept instead of pointers, because scene objects can be destroyed elsewhere. A nonzero
  // objectId also tells PressClose that the ad has been drawn.
  showing.objectId = root.instanceId();
  showing.countdownId = countdown.sceneObject().instanceId();
}

// Requeues itself once per delivery until the ad is closed. A lost label does not stop the timing.
void DesktopAdService::UpdateCountdown() {
  Showing* s = state_->showing.get();
  if (s == nullptr || s->closed) return;
  const double left = s->endsAt - engine_.time().realtimeSinceStartup();
  if (SceneObject* object = engine_.ObjectById(s->countdownId)) {
    if (auto* label = object->GetComponent<Text>()) {
      // Rounds up, so 4.2 seconds left reads "5". The slack keeps 4.0000000001 from reading "5" as
      // well, and the maximum with zero turns overdue times into 0, which selects the closing
      // text.
      const int seconds = static_cast<int>(std::ceil(std::max(0.0, left) - kTimeSlack));
      label->text = seconds > 0 ? std::to_string(seconds) : "You can close the ad";
    }
  }
  if (left <= kTimeSlack) {
    // With closeWithButton set, an ad that has run its time stays up until the button is pressed.
    if (!state_->closeWithButton) {
      Close(false);
      return;
    }
  }
  // Checked again next frame: the countdown and the closing follow real time.
  After(0.0, [this] { UpdateCountdown(); });
}

// False means there was nothing to close: no ad, or one accepted by Show but not yet drawn.
bool DesktopAdService::PressClose() {
  Showing* s = state_->showing.get();
  if (s == nullptr || s->closed || s->objectId == 0) return false;
  // With showSeconds at 5, a press after 3 seconds counts as skipped and loses the reward; a press
  // after 5 does not.
  const bool early = engine_.time().realtimeSinceStartup() + kTimeSlack < s->endsAt;
  Close(early);
  return true;
}

void DesktopAdService::Close(bool skipped) {
  // Moving the Showing out empties the slot first, so a second Close finds nothing and returns.
  std::unique_ptr<Showing> s = std::move(state_->showing);
  if (!s) return;
  s->closed = true;
  if (SceneObject* object = engine_.ObjectById(s->objectId)) engine_.Destroy(*object);
  const bool rewarded = s->rewarded;
  const std::string unit = s->unit;
  // A reward needs a rewarded ad, its full time and an outcome other than "skipped". That outcome
  // runs the whole countdown and still pays nothing.
  const bool reward = rewarded && !skipped && s->outcome != "skipped";
  // The values are copied because the Showing dies when this method returns. The reward goes out
  // before `hidden`, so a `hidden` handler already knows whether one was earned.
  After(0.0, [this, rewarded, unit, reward] {
    const FullScreenAdHandlers& h = Kind(rewarded).handlers;
    if (reward) Fire(engine_, h.reward, unit, std::string("coins"), 1);
    Fire(engine_, h.hidden, unit);
  });
}

SceneObject* DesktopAdService::placeholder() const {
  return state_->showing ? engine_.ObjectById(state_->showing->objectId) : nullptr;
}

void DesktopAdService::SetBannerHandlers(BannerAdHandlers handlers) {
  state_->bannerHandlers = std::move(handlers);
}

// One banner exists at a time: a new one replaces the old, whatever its unit. It starts inactive,
// and the load answer does not change that; ShowBanner makes it visible.
void DesktopAdService::CreateBanner(const std::string& unit, BannerPosition position) {
  if (SceneObject* old = banner()) engine_.Destroy(*old);
  SceneObject& root = engine_.CreateObject("DesktopBanner");
  engine_.KeepAcrossLoads(root);
  Stretch(root);
  auto& canvas = root.AddComponent<Canvas>();
  canvas.SetRenderMode(Canvas::RenderMode::ScreenSpaceOverlay);
  // One below the full-screen ad (31999 against 32000), so that ad covers the banner.
  canvas.sortingOrder = kPlaceholderSortingOrder - 1;
  canvas.FitToScreen();
  SceneObject& strip = engine_.CreateObject("Strip", &root.transform());
  auto& rect = strip.AddComponent<RectTransform>();
  // Used for both anchors and the pivot: 1 holds the strip to the top edge, 0 to the bottom. The
  // anchors span the full width, so sizeDelta adds no width and sets the height alone.
  const float y = position == BannerPosition::TopCenter ? 1.0f : 0.0f;
  rect.SetAnchorMin({0.0f, y});
  rect.SetAnchorMax({1.0f, y});
  rect.SetPivot({0.5f, y});
  rect.sizeDelta = {0.0f, kBannerHeight};
  strip.AddComponent<Image>().color = Color::black();
  AddLabel(engine_, strip, "Text", "Banner ad", 40, {0.5f, 0.5f}, {800.0f, kBannerHeight},
           {0.0f, 0.0f});
  auto& button = strip.AddComponent<Button>();
  std::weak_ptr<State> weak = state_;
  button.onClick.AddListener([this, weak, unit] {
    auto s = weak.lock();
    if (!s || !s->alive) return;
    // The click is queued as well, so the handler runs in a later frame and not inside the
    // button's own event.
    After(0.0, [this, unit] { Fire(engine_, state_->bannerHandlers.clicked, unit); });
  });
  root.SetActive(false);
  state_->bannerObjectId = root.instanceId();
  const std::string outcome =
      stand_in::NextOutcome(state_->bannerConfig.load, state_->nextBannerLoad);
  // A failed load reports its code and leaves the banner object in place.
  After(state_->bannerConfig.loadSeconds, [this, unit, outcome] {
    if (outcome == "fill") {
      Fire(engine_, state_->bannerHandlers.loaded, unit);
      Fire(engine_, state_->bannerHandlers.revenuePaid, unit);
    } else {
      Fire(engine_, state_->bannerHandlers.loadFailed, unit, outcome);
    }
  });
}

void DesktopAdService::SetBannerBackgroundColor(const std::string& unit, Color color) {
  (void)unit;
  if (SceneObject* root = banner()) {
    // The root has no Image of its own, so the search finds the strip's.
    if (auto* image = root->GetComponentInChildren<Image>(true)) image->color = color;
  }
}

// The unit is ignored because there is just one banner; without a banner the call does nothing.
// HideBanner works the same way.
void DesktopAdService::ShowBanner(const std::string& unit) {
  (void)unit;
  if (SceneObject* root = banner()) root->SetActive(true);
}

void DesktopAdService::HideBanner(const std::string& unit) {
  (void)unit;
  if (SceneObject* root = banner()) root->SetActive(false);
}

// Id 0 means no banner has been created; an id whose object has since been destroyed is left to
// the engine lookup.
SceneObject* DesktopAdService::banner() const {
  return state_->bannerObjectId != 0 ? engine_.ObjectById(state_->bannerObjectId) : nullptr;
}

// Reads the flag set by ShowBanner and HideBanner; it does not tell whether the load was filled.
bool DesktopAdService::bannerVisible() const {
  SceneObject* root = banner();
  return root != nullptr && root->activeSelf();
}

}  // namespace engine
