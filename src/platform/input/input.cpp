/*
 * Collects injected pointer, button, touch, key, scroll and text events and turns them into one
 * frame's state for the getters to read. The Inject, Press, Release and Touch calls only append to
 * queue_. Sample, run by the Input frame hook, clears what lasts a single frame, ages the touches
 * and then replays the queue in arrival order, each event acting on the state left by the one
 * before it. Touches can also drive the pointer and button 0, tracked through primaryFinger_.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/render/camera.h"

#define ENGINE_LOG_DOMAIN "input"

namespace engine {

Input::Input(Engine& engine) : engine_(engine) {
  hook_ = engine_.AddHook(FramePhase::Input, [this] { Sample(); });
}

Input::~Input() {
  // The hooked lambda holds this, so the hook has to go before the object does. The engine must
  // still be alive here.
  engine_.RemoveHook(hook_);
}

int Input::ButtonByName(std::string_view name) {
  if (name == "Fire1") return 0;
  if (name == "Fire2") return 1;
  if (name == "Fire3") return 2;
  return -1;
}

bool Input::GetMouseButtonDown(int button) const {
  // The range check comes first because -1, the answer of ButtonByName for an unknown name, would
  // become a huge index once cast to size_t.
  return ValidButton(button) && down_[static_cast<std::size_t>(button)];
}

bool Input::GetMouseButton(int button) const {
  return ValidButton(button) && held_[static_cast<std::size_t>(button)];
}

bool Input::GetMouseButtonUp(int button) const {
  return ValidButton(button) && up_[static_cast<std::size_t>(button)];
}

bool Input::GetButtonDown(std::string_view name) const {
  const int b = ButtonByName(name);
  if (b < 0) {
    // After logging, b is still -1 and GetMouseButtonDown turns it into false. The key holds the
    // button name but not the getter, so GetButton and GetButtonUp share it.
    engine_.log().ErrorOnce("input.button." + std::string(name), ENGINE_LOG_DOMAIN,
                            "input button '" + std::string(name) + "' is not set up");
  }
  return GetMouseButtonDown(b);
}

bool Input::GetButton(std::string_view name) const {
  const int b = ButtonByName(name);
  if (b < 0) {
    engine_.log().ErrorOnce("input.button." + std::string(name), ENGINE_LOG_DOMAIN,
                            "input button '" + std::string(name) + "' is not set up");
  }
  return GetMouseButton(b);
}

bool Input::GetButtonUp(std::string_view name) const {
  const int b = ButtonByName(name);
  if (b < 0) {
    engine_.log().ErrorOnce("input.button." + std::string(name), ENGINE_LOG_DOMAIN,
                            "input button '" + std::string(name) + "' is not set up");
  }
  return GetMouseButtonUp(b);
}

Touch Input::GetTouch(int index) const {
  // The default Touch has finger id 0 and phase Began, so only the index range tells it apart from
  // a real touch.
  if (index < 0 || index >= touchCount()) return {};
  return touches_[static_cast<std::size_t>(index)];
}

std::optional<Touch> Input::FindTouch(int fingerId) const {
  for (const Touch& t : touches_) {
    if (t.fingerId == fingerId) return t;
  }
  return std::nullopt;
}

bool Input::GetKeyDown(KeyCode key) const {
  return ValidKey(key) && keyDown_[static_cast<std::size_t>(key)];
}

bool Input::GetKey(KeyCode key) const {
  return ValidKey(key) && keyHeld_[static_cast<std::size_t>(key)];
}

bool Input::GetKeyUp(KeyCode key) const {
  return ValidKey(key) && keyUp_[static_cast<std::size_t>(key)];
}

std::optional<Ray> Input::MainCameraRay(Vector2 screen) const {
  const Camera* camera = Camera::main(engine_);
  if (camera == nullptr) return std::nullopt;
  return camera->ScreenPointToRay(screen);
}

void Input::InjectPointerMove(Vector2 position) {
  queue_.push_back({Event::Move, 0, position});
}

void Input::InjectButtonDown(int button) {
  // Bad buttons are dropped before queueing, since PressButton and ReleaseButton index their
  // arrays without a check.
  if (ValidButton(button)) queue_.push_back({Event::Down, button, {}});
}

void Input::InjectButtonUp(int button) {
  if (ValidButton(button)) queue_.push_back({Event::Up, button, {}});
}

void Input::PressAt(Vector2 position, int button) {
  // Both events enter the queue back to back, so one Sample applies both and the press is seen
  // with its own position.
  InjectPointerMove(position);
  InjectButtonDown(button);
}

void Input::ReleaseAt(Vector2 position, int button) {
  InjectPointerMove(position);
  InjectButtonUp(button);
}

void Input::TouchBegin(int fingerId, Vector2 position) {
  queue_.push_back({Event::TouchBegin, fingerId, position});
}

void Input::TouchMove(int fingerId, Vector2 position) {
  queue_.push_back({Event::TouchMove, fingerId, position});
}

void Input::TouchEnd(int fingerId, Vector2 position) {
  queue_.push_back({Event::TouchEnd, fingerId, position});
}

void Input::TouchCancel(int fingerId) {
  // A cancel has no position; EndTouch does not read the one passed along with it.
  queue_.push_back({Event::TouchCancel, fingerId, {}});
}

void Input::InjectKeyDown(KeyCode key) {
  // Sample uses the id as an array index unchecked, so the key is validated here.
  if (ValidKey(key)) queue_.push_back({Event::KeyDown, static_cast<int>(key), {}});
}

void Input::InjectKeyUp(KeyCode key) {
  if (ValidKey(key)) queue_.push_back({Event::KeyUp, static_cast<int>(key), {}});
}

void Input::InjectScroll(Vector2 delta) {
  queue_.push_back({Event::Scroll, 0, delta});
}

void Input::InjectText(std::string text) {
  if (!text.empty()) queue_.push_back({Event::Text, 0, {}, std::move(text)});
}

void Input::InjectReleaseAll() {
  // Queued like the rest: presses injected before it are let go, presses injected after it stay
  // held.
  queue_.push_back({Event::ReleaseAll, 0, {}});
}

Touch* Input::Find(int fingerId) {
  for (Touch& t : touches_) {
    // Ended touches stay in touches_ until the next Sample. Skipping them lets the same finger id
    // begin again in the frame it was lifted, as a second entry.
    if (t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
      return &t;
    }
  }
  return nullptr;
}

void Input::PressButton(int button) {
  auto b = static_cast<std::size_t>(button);
  // A second press while held raises no new down flag.
  if (held_[b]) return;
  held_[b] = true;
  down_[b] = true;
}

void Input::ReleaseButton(int button) {
  auto b = static_cast<std::size_t>(button);
  // Without a press there is no up flag, so ReleaseAll can call this for the three buttons
  // whatever their state.
  if (!held_[b]) return;
  held_[b] = false;
  up_[b] = true;
}

void Input::EndTouch(Touch& t, bool ended, Vector2 position) {
  if (ended) {
    // Added to the moves already made this frame: a touch going from x 10 to 14 and lifted at 15
    // reports 4 + 1 = 5.
    t.deltaPosition = t.deltaPosition + (position - t.position);
    t.position = position;
  }
  t.phase = ended ? TouchPhase::Ended : TouchPhase::Canceled;
  if (t.fingerId == primaryFinger_) {
    if (ended) pointer_ = position;
    // Frees the role for the next TouchBegin. Fingers already down do not take it over.
    primaryFinger_ = -1;
    ReleaseButton(0);
  }
}

void Input::Sample() {
  // Only the down and up flags are cleared; held_ and keyHeld_ carry over. A second Sample in the
  // same frame would therefore wipe that frame's presses and releases.
  down_.fill(false);
  up_.fill(false);
  keyDown_.fill(false);
  keyUp_.fill(false);
  scroll_ = Vector2{};
  text_.clear();
  // Runs before the replay, so a touch that ends below is still reported until the next Sample.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vector2{};
  }

  std::vector<Event> events;
  // Leaves queue_ empty for the next frame while this batch is replayed from a local vector.
  events.swap(queue_);
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Move:
        pointer_ = e.position;
        break;
      case Event::Down:
        PressButton(e.id);
        break;
      case Event::Up:
        ReleaseButton(e.id);
        break;
      case Event::TouchBegin: {
        if (Find(e.id) != nullptr) break;
        touches_.push_back({e.id, e.position, Vector2{}, TouchPhase::Began});
        // Only one finger at a time drives the pointer; later fingers are plain touches until it
        // is lifted or cancelled.
        if (simulateMouseWithTouches && primaryFinger_ < 0) {
          primaryFinger_ = e.id;
          pointer_ = e.position;
          PressButton(0);
        }
        break;
      }
      case Event::TouchMove: {
        Touch* t = Find(e.id);
        if (t == nullptr) break;
        t->deltaPosition = t->deltaPosition + (e.position - t->position);
        t->position = e.position;
        // Began outlasts moves in the same frame, otherwise a finger that lands and slides between
        // two samples would never be seen to begin.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        if (e.id == primaryFinger_) pointer_ = e.position;
        break;
      }
      case Event::TouchEnd:
      case Event::TouchCancel: {
        Touch* t = Find(e.id);
        if (t != nullptr) EndTouch(*t, e.kind == Event::TouchEnd, e.position);
        break;
      }
      case Event::KeyDown: {
        auto k = static_cast<std::size_t>(e.id);
        // Tested before keyHeld_ is set, so a repeated down is no new press. Down, up, down in one
        // batch leaves the down, up and held flags all true.
        if (!keyHeld_[k]) keyDown_[k] = true;
        keyHeld_[k] = true;
        break;
      }
      case Event::KeyUp: {
        auto k = static_cast<std::size_t>(e.id);
        if (keyHeld_[k]) keyUp_[k] = true;
        keyHeld_[k] = false;
        break;
      }
      case Event::Scroll:
        scroll_ = scroll_ + e.position;
        break;
      case Event::Text:
        text_ += e.text;
        break;
      case Event::ReleaseAll:
        for (int b = 0; b < 3; ++b) ReleaseButton(b);
        for (std::size_t k = 0; k < keyHeld_.size(); ++k) {
          if (keyHeld_[k]) keyUp_[k] = true;
          keyHeld_[k] = false;
        }
        for (Touch& t : touches_) {
          // Touches that already ended in this batch keep the phase Ended instead of turning into
          // Canceled.
          if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
            // For the primary finger this calls ReleaseButton(0) again, which does nothing because
            // the loop above already released it.
            EndTouch(t, false, t.position);
          }
        }
        break;
    }
  }
}

}  // namespace engine
