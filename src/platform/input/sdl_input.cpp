/*
 * Translates SDL events into calls on the Input service. Handle picks the branch by event type,
 * drops the copies SDL makes between mouse and touch, filters by window, converts positions to
 * screen pixels and queues the result, which the getters show after the next Input::Sample.
 * Between a finger's down and up, fingers_ maps its SDL device and finger pair to a small id, so
 * the two lists of touches have to be cleared together.
 */
#include "platform/input/sdl_input.h"

#include <algorithm>
#include <optional>

#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace engine {
namespace {

std::optional<KeyCode> KeyFor(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return KeyCode::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    default:
      return std::nullopt;
  }
}

// SDL numbers the middle button 2 and the right one 3, so subtracting 1 would swap them; hence the
// explicit mapping.
int ButtonFor(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

SdlInput::SdlInput(Engine& engine) : engine_(engine) {}

void SdlInput::SetWindow(std::uint32_t windowId, int width, int height) {
  windowId_ = windowId;
  // Negative sizes become 0, which FromWindow takes as unknown.
  windowWidth_ = std::max(width, 0);
  windowHeight_ = std::max(height, 0);
}

bool SdlInput::ForWindow(std::uint32_t windowId) const {
  // An id of 0 means no window was set, and then events of every window pass.
  if (windowId_ == 0) return true;
  return windowId == windowId_;
}

Vector2 SdlInput::FromWindow(int x, int y) const {
  const Screen& screen = engine_.screen();
  // An unknown window size falls back to the screen size, which gives a scale of 1 and avoids
  // dividing by a zero window size.
  const float w =
      windowWidth_ > 0 ? static_cast<float>(windowWidth_) : static_cast<float>(screen.width());
  const float h =
      windowHeight_ > 0 ? static_cast<float>(windowHeight_) : static_cast<float>(screen.height());
  const float sx = static_cast<float>(screen.width()) / w;
  // With a window 400 high on a screen 800 high, sy is 2: row 399 lands on 0 and row 0 on 798.
  const float sy = static_cast<float>(screen.height()) / h;
  // SDL counts rows from the top; the engine's pixel rows count from the bottom.
  return {static_cast<float>(x) * sx, (h - 1.0f - static_cast<float>(y)) * sy};
}

Vector2 SdlInput::FromTouch(float x, float y) const {
  const Screen& screen = engine_.screen();
  // Clamped so a touch reported slightly outside the window stays within the screen's bounds. On a
  // screen 800 high, a y of 0.25 gives 600.
  const float nx = std::clamp(x, 0.0f, 1.0f);
  const float ny = std::clamp(y, 0.0f, 1.0f);
  return {nx * static_cast<float>(screen.width()),
          (1.0f - ny) * static_cast<float>(screen.height())};
}

const SdlInput::Finger* SdlInput::FindFinger(SDL_TouchID device, SDL_FingerID finger) const {
  for (const Finger& f : fingers_) {
    // Both parts are compared, because finger ids from two touch devices may be equal.
    if (f.device == device && f.finger == finger) return &f;
  }
  return nullptr;
}

int SdlInput::FreeFingerId() const {
  // Ends after at most one more try than there are fingers down. With ids 0 and 2 in use it
  // returns 1.
  for (int id = 0;; ++id) {
    const bool used =
        std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    if (!used) return id;
  }
}

bool SdlInput::HandleTouch(const SDL_TouchFingerEvent& e, Uint32 type) {
  if (e.touchId == SDL_MOUSE_TOUCHID) return false;  // the mouse, already seen as the mouse
  // Not every touch driver names the window under the finger; 0 means it did not.
  if (e.windowID != 0 && !ForWindow(e.windowID)) {
    ++ignored_;
    return false;
  }
  Input& input = engine_.Service<Input>();
  const Vector2 position = FromTouch(e.x, e.y);
  const Finger* known = FindFinger(e.touchId, e.fingerId);
  if (type == SDL_FINGERDOWN) {
    // Passing a repeated down on would give one finger two ids, and its lift would free only one
    // of them.
    if (known != nullptr) {
      ++ignored_;
      return false;
    }
    const int id = FreeFingerId();
    fingers_.push_back({e.touchId, e.fingerId, id});
    input.TouchBegin(id, position);
    return true;
  }
  if (known == nullptr) {
    ++ignored_;
    return false;
  }
  // Copied out because known points into fingers_, and the erase below would invalidate it.
  const int id = known->id;
  if (type == SDL_FINGERMOTION) {
    input.TouchMove(id, position);
    return true;
  }
  // Handle passes three finger types here, so what remains is the lift. The id is free again at
  // once, even before Input has sampled the end; Input::Find skips ended touches, so reuse in the
  // same frame works.
  input.TouchEnd(id, position);
  std::erase_if(fingers_, [id](const Finger& f) { return f.id == id; });
  return true;
}

bool SdlInput::HandleKey(const SDL_KeyboardEvent& e) {
  if (!ForWindow(e.windowID)) {
    ++ignored_;
    return false;
  }
  const std::optional<KeyCode> key = KeyFor(e.keysym.sym);
  // Keys the engine does not track are not counted in ignored_.
  if (!key) return false;
  Input& input = engine_.Service<Input>();
  if (e.type == SDL_KEYDOWN) {
    // A repeat queues nothing but still returns true, as it belongs to this window's input.
    if (e.repeat == 0) input.InjectKeyDown(*key);
  } else {
    input.InjectKeyUp(*key);
  }
  return true;
}

bool SdlInput::HandleWindow(const SDL_WindowEvent& e) {
  if (!ForWindow(e.windowID)) return false;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Keeps the scale in FromWindow right after a resize. Without a chosen window the sizes stay
      // as they are. The result is false because a resize is not input.
      if (windowId_ != 0) SetWindow(windowId_, e.data1, e.data2);
      return false;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      engine_.Service<Input>().InjectReleaseAll();
      // Input cancels its touches, so the ids are forgotten too. Later moves or lifts of those
      // fingers are then unknown and ignored until they go down again.
      fingers_.clear();
      return true;
    default:
      return false;
  }
}

bool SdlInput::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      const SDL_MouseMotionEvent& e = event.motion;
      // Checked before the window, so these copies do not raise ignored_.
      if (e.which == SDL_TOUCH_MOUSEID) return false;
      if (!ForWindow(e.windowID)) {
        ++ignored_;
        return false;
      }
      engine_.Service<Input>().InjectPointerMove(FromWindow(e.x, e.y));
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const SDL_MouseButtonEvent& e = event.button;
      if (e.which == SDL_TOUCH_MOUSEID) return false;
      if (!ForWindow(e.windowID)) {
        ++ignored_;
        return false;
      }
      const int button = ButtonFor(e.button);
      if (button < 0) return false;
      Input& input = engine_.Service<Input>();
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        // Moves the pointer as well, so the press lands correctly even if no motion event came
        // before it.
        input.PressAt(FromWindow(e.x, e.y), button);
      } else {
        input.ReleaseAt(FromWindow(e.x, e.y), button);
      }
      return true;
    }
    case SDL_MOUSEWHEEL: {
      const SDL_MouseWheelEvent& e = event.wheel;
      if (e.which == SDL_TOUCH_MOUSEID) return false;
      if (!ForWindow(e.windowID)) {
        ++ignored_;
        return false;
      }
      // The precise values keep the fractions of a step that smooth wheels and trackpads report.
      Vector2 delta{e.preciseX, e.preciseY};
      if (e.direction == SDL_MOUSEWHEEL_FLIPPED) delta = Vector2{-delta.x, -delta.y};
      engine_.Service<Input>().InjectScroll(delta);
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      return HandleTouch(event.tfinger, event.type);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return HandleKey(event.key);
    case SDL_TEXTINPUT:
      if (!ForWindow(event.text.windowID)) {
        ++ignored_;
        return false;
      }
      // The text sits in a buffer inside the event; the std::string parameter copies it, so the
      // queued text outlives the event.
      engine_.Service<Input>().InjectText(event.text.text);
      return true;
    case SDL_WINDOWEVENT:
      return HandleWindow(event.window);
    default:
      return false;
  }
}

}  // namespace engine
