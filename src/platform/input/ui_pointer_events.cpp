// The pointer events half of UiEventSystem: pointers, presses, drags, clicks and the wheel.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/input/ui_event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_handlers.h"

// Turns the sampled input into pointer, drag, wheel, selection and typing events on scene objects.
// A hook in the Input phase calls Process, which handles either the fingers or the mouse and then
// passes typed text to the selected object. A pointer's state goes through Run, which updates
// hover, then presses, moves and releases in that order. Between calls the state names objects by
// instance id, and FillObjects turns the ids back into live objects before handlers are called,
// because a handler may destroy what an id refers to.
#define ENGINE_LOG_DOMAIN "ui"

namespace engine {
namespace {

// Mouse pointers get the ids -1, -2 and -3 for buttons 0, 1 and 2, so the sign of an id tells them
// from fingers, which are tested as id >= 0.
constexpr int kMouseLeft = -1;

// Calls `call` on every active and enabled component of `object` that takes the handler H;
// true when there was one. A handler that throws is logged and the others still run.
template <class H, class F>
bool Execute(Engine& engine, SceneObject* object, const char* event, F&& call) {
  if (object == nullptr || object->destroyed() || !object->activeInHierarchy()) return false;
  bool any = false;
  for (H* handler : object->GetComponents<H>()) {
    // H is a handler interface, so the cast crosses over to the Component side to reach its
    // enabled state. The test runs just before each call, so a component that an earlier handler
    // disabled is skipped.
    auto* component = dynamic_cast<Component*>(handler);
    if (component == nullptr || !component->isActiveAndEnabled() || component->destroyed()) {
      continue;
    }
    // Set before the call, so a handler that throws still counts as one that took the event.
    any = true;
    try {
      call(*handler);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine.log(), "{} on '{}': {} failed: {}", component->typeName(),
                           object->path(), event, e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(engine.log(), "{} on '{}': {} failed: unknown exception",
                           component->typeName(), object->path(), event);
    }
  }
  return any;
}

// Applies the same component test as Execute but calls nothing, so a search can look for a
// receiver without side effects.
template <class H>
bool Takes(const SceneObject& object) {
  for (H* handler : object.GetComponents<H>()) {
    auto* component = dynamic_cast<Component*>(handler);
    if (component != nullptr && component->isActiveAndEnabled() && !component->destroyed()) {
      return true;
    }
  }
  return false;
}

// The first object from `start` up through its parents that takes H; null when none.
template <class H>
SceneObject* FindHandler(SceneObject* start) {
  for (SceneObject* o = start; o != nullptr;) {
    if (Takes<H>(*o)) return o;
    Transform* parent = o->transform().parent();
    o = parent != nullptr ? &parent->sceneObject() : nullptr;
  }
  return nullptr;
}

// Null becomes 0, the value that pressId and dragId also use for "no object".
int IdOf(const SceneObject* o) {
  return o != nullptr ? o->instanceId() : 0;
}

}  // namespace

UiEventSystem::UiEventSystem(Engine& engine) : engine_(engine) {
  // The input must be sampled before the events are worked out, so its hook comes first.
  engine_.Service<Input>();
  hook_ = engine_.AddHook(FramePhase::Input, [this] { Process(); });
}

UiEventSystem::~UiEventSystem() {
  // The hook's lambda holds `this`, so it must not outlive the system.
  engine_.RemoveHook(hook_);
}

// The threshold is given in pixels at 160 dpi: a value of 10 becomes 20 on a 320 dpi screen.
// Negative, infinite and NaN settings count as 0.
float UiEventSystem::DragThresholdPixels() const {
  const float base = std::isfinite(dragThreshold) ? std::max(dragThreshold, 0.0f) : 0.0f;
  if (!scaleDragThresholdWithDpi) return base;
  return base * engine_.screen().dpi() / 160.0f;
}

// The id is looked up on each call, so a selected object that has been destroyed reads as no
// selection.
SceneObject* UiEventSystem::selectedObject() const {
  SceneObject* o = engine_.ObjectById(selectedId_);
  return o != nullptr && !o->destroyed() ? o : nullptr;
}

void UiEventSystem::SetSelectedObject(SceneObject* object) {
  if (IdOf(object) == selectedId_) return;
  SceneObject* old = selectedObject();
  // The old object is resolved before the id is overwritten, and the id changes before the
  // handlers run, so OnDeselect already sees the new selection.
  selectedId_ = IdOf(object);
  Execute<DeselectHandler>(engine_, old, "OnDeselect", [](DeselectHandler& h) { h.OnDeselect(); });
  Execute<SelectHandler>(engine_, object, "OnSelect", [](SelectHandler& h) { h.OnSelect(); });
}

// Finds the pointer by id or appends a new one. `button` is stored just on creation and ignored
// for a pointer that exists.
UiEventSystem::Pointer& UiEventSystem::PointerFor(int id, int button) {
  for (Pointer& p : pointers_) {
    if (p.id == id) return p;
  }
  Pointer& p = pointers_.emplace_back();
  p.id = id;
  p.data.pointerId = id;
  p.data.button = button;
  return p;
}

void UiEventSystem::FillObjects(Pointer& p) {
  auto live = [this](int id) -> SceneObject* {
    SceneObject* o = engine_.ObjectById(id);
    return o != nullptr && !o->destroyed() ? o : nullptr;
  };
  // The hovered list runs from the innermost object outwards, so its front is the object directly
  // under the pointer.
  p.data.pointerEnter = p.hovered.empty() ? nullptr : live(p.hovered.front());
  p.data.pointerPress = live(p.pressId);
  p.data.pointerDrag = live(p.dragId);
  p.data.used = false;
}

void UiEventSystem::Process() {
  const Input* input = engine_.FindService<Input>();
  if (input == nullptr) return;
  for (Pointer& p : pointers_) p.seen = false;
  // Finger pointers can remain after the last touch has gone from the input. The touch path must
  // then run once more to cancel them.
  const bool touchPointers =
      std::any_of(pointers_.begin(), pointers_.end(), [](const Pointer& p) { return p.id >= 0; });
  if (input->touchCount() > 0 || touchPointers) {
    ProcessTouches(*input);
    mouseHeldBackByTouch_ = true;
    // Remembers where the mouse stands during touch, so ProcessMouse can tell whether it has moved
    // since.
    touchLeftPointerAt_ = input->mousePosition();
  } else {
    ProcessMouse(*input);
  }
  ProcessTyping(*input);
}

// Runs after the pointers, so text typed in the frame of a press goes to the newly selected
// object. The receiver is fetched once: text comes first, then Backspace, Return and Escape, and
// they go to that same object even if a handler moves the selection.
void UiEventSystem::ProcessTyping(const Input& input) {
  SceneObject* selected = selectedObject();
  if (selected == nullptr) return;
  if (!input.inputString().empty()) {
    Execute<TextInputHandler>(engine_, selected, "OnTextInput",
                              [&](TextInputHandler& h) { h.OnTextInput(input.inputString()); });
  }
  const std::pair<KeyCode, EditKey> keys[] = {{KeyCode::Backspace, EditKey::Backspace},
                                              {KeyCode::Return, EditKey::Submit},
                                              {KeyCode::Escape, EditKey::Cancel}};
  for (const auto& [code, key] : keys) {
    if (!input.GetKeyDown(code)) continue;
    Execute<TextInputHandler>(engine_, selected, "OnEditKey",
                              [&](TextInputHandler& h) { h.OnEditKey(key); });
  }
}

void UiEventSystem::ProcessTouches(const Input& input) {
  for (const Touch& t : input.touches()) {
    Pointer& p = PointerFor(t.fingerId, 0);
    p.seen = true;
    const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    // A finger reported while its pointer is not pressed is a new press, also when it went
    // down and up between two frames (then it is reported as ended at once).
    Run(p, t.position, !p.pressed, ended, t.phase == TouchPhase::Canceled, true);
    // A lifted finger hovers over nothing. Emptying its hover list also lets the erase below drop
    // the pointer.
    if (ended) ExitAll(p);
  }
  // A pointer whose finger is no longer reported (the input was reset) ends as cancelled; the
  // mouse's pointers, untouched while fingers are down, are let go of the same way.
  for (Pointer& p : pointers_) {
    if (p.seen) continue;
    // Reusing the last position makes the delta zero, so Move sends no drag on the way to the
    // cancelled release.
    if (p.pressed) Run(p, p.data.position, false, true, true, false);
    ExitAll(p);
  }
  std::erase_if(pointers_,
                [](const Pointer& p) { return p.id >= 0 && !p.pressed && p.hovered.empty(); });
  // Dropping the mouse pointers means the mouse later starts with fresh state, including its click
  // count.
  std::erase_if(pointers_, [](const Pointer& p) { return p.id < 0; });
}

void UiEventSystem::ProcessMouse(const Input& input) {
  const Vector2 position = input.mousePosition();
  bool anyButton = false;
  for (int b = 0; b < 3; ++b)
    anyButton = anyButton || input.GetMouseButton(b) || input.GetMouseButtonUp(b);
  // After touch, the mouse is ignored until it moves or a button is used. Otherwise hover would
  // come back at a place the user is no longer pointing at. The early return holds back the wheel
  // too.
  if (mouseHeldBackByTouch_) {
    if (!anyButton && position == touchLeftPointerAt_) return;
    mouseHeldBackByTouch_ = false;
  }
  for (int b = 0; b < 3; ++b) {
    Pointer& p = PointerFor(kMouseLeft - b, b);
    const bool down = input.GetMouseButtonDown(b);
    const bool up = input.GetMouseButtonUp(b);
    // Only the left pointer hovers; the others exist for presses and drags of their button.
    if (b != 0 && !p.pressed && !down) continue;
    Run(p, position, down, up, false, b == 0);
  }
  const Vector2 wheel = input.mouseScrollDelta();
  if (wheel.x != 0.0f || wheel.y != 0.0f) {
    // The wheel belongs to the left pointer because that is the one that hovers. The event goes to
    // the hovered object or its nearest parent that takes it.
    Pointer& p = PointerFor(kMouseLeft, 0);
    SceneObject* under = p.hovered.empty() ? nullptr : engine_.ObjectById(p.hovered.front());
    FillObjects(p);
    p.data.scrollDelta = wheel;
    Execute<ScrollHandler>(engine_, FindHandler<ScrollHandler>(under), "OnScroll",
                           [&](ScrollHandler& h) { h.OnScroll(p.data); });
    // Cleared so that later events of this pointer don't carry an old wheel movement.
    p.data.scrollDelta = Vector2{};
  }
}

// Moves one pointer through a frame. A press and release within the same frame pass through Press,
// Move and Release in one call, so a quick tap still gives both down and up. With `hover` false
// the hovered list stays as it was.
void UiEventSystem::Run(Pointer& p, Vector2 position, bool down, bool up, bool cancelled,
                        bool hover) {
  const std::vector<Graphic*> hits = RaycastAll(position);
  SceneObject* hit = hits.empty() ? nullptr : &hits.front()->sceneObject();
  // Must come before the position is overwritten, since it needs the previous one.
  p.data.delta = position - p.data.position;
  p.data.position = position;
  if (hover) UpdateHover(p, hit);
  if (down && !p.pressed) Press(p, hit);
  if (p.pressed) Move(p);
  if (up && p.pressed) Release(p, hit, cancelled);
}

// Compares the new chain of hit object and parents with the old one and reports just the
// difference. Going from button A to button B in panel P changes [A, P] to [B, P]: A exits, B
// enters and P hears nothing.
void UiEventSystem::UpdateHover(Pointer& p, SceneObject* hit) {
  std::vector<int> chain;
  for (SceneObject* o = hit; o != nullptr;) {
    chain.push_back(o->instanceId());
    Transform* parent = o->transform().parent();
    o = parent != nullptr ? &parent->sceneObject() : nullptr;
  }
  if (chain == p.hovered) return;
  const std::vector<int> before = p.hovered;
  // Stored before the handlers run, so the event data already describes the new hover.
  p.hovered = chain;
  FillObjects(p);
  for (int id : before) {
    if (std::find(chain.begin(), chain.end(), id) != chain.end()) continue;
    Execute<PointerExitHandler>(engine_, engine_.ObjectById(id), "OnPointerExit",
                                [&](PointerExitHandler& h) { h.OnPointerExit(p.data); });
  }
  // Walks backwards so that parents are entered before their children; exits above go from child
  // to parent.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (std::find(before.begin(), before.end(), *it) != before.end()) continue;
    Execute<PointerEnterHandler>(engine_, engine_.ObjectById(*it), "OnPointerEnter",
                                 [&](PointerEnterHandler& h) { h.OnPointerEnter(p.data); });
  }
}

void UiEventSystem::ExitAll(Pointer& p) {
  if (p.hovered.empty()) return;
  const std::vector<int> before = p.hovered;
  // Cleared first, so the exit events report no entered object and a nested call finds nothing
  // left to exit.
  p.hovered.clear();
  FillObjects(p);
  for (int id : before) {
    Execute<PointerExitHandler>(engine_, engine_.ObjectById(id), "OnPointerExit",
                                [&](PointerExitHandler& h) { h.OnPointerExit(p.data); });
  }
}

void UiEventSystem::Press(Pointer& p, SceneObject* hit) {
  p.pressed = true;
  p.data.pressPosition = p.data.position;
  // Button pointers that don't hover keep an old position while idle. Without this reset, the jump
  // to the press position would count as movement when Move runs straight afterwards.
  p.data.delta = Vector2{};
  p.data.dragging = false;
  p.data.eligibleForClick = true;
  // Restored on each press before OnInitializePotentialDrag is sent. Move reads it, and false
  // makes the drag distance 0.
  p.data.useDragThreshold = true;

  // Pressing anywhere moves the selection: onto the pressed widget that takes it, else off.
  SetSelectedObject(FindHandler<SelectHandler>(hit));

  SceneObject* press = FindHandler<PointerDownHandler>(hit);
  SceneObject* clicker = FindHandler<PointerClickHandler>(hit);
  // An object that takes clicks but not presses is still remembered as pressed, so Release can
  // match it.
  if (press == nullptr) press = clicker;
  const double now = engine_.time().unscaledTime();
  // Counts quick presses on the same object, each timed from the one before. With a limit of 0.3
  // s, presses at 1.0, 1.2 and 1.4 count 1, 2 and 3, and one at 1.8 starts again at 1. A negative
  // last time means there was no earlier press.
  if (press != nullptr && IdOf(press) == p.lastClickId && p.lastClickTime >= 0.0 &&
      now - p.lastClickTime < multiClickTime) {
    ++p.data.clickCount;
  } else {
    p.data.clickCount = 1;
  }
  p.lastClickTime = now;
  p.lastClickId = IdOf(press);
  p.pressId = IdOf(press);
  p.dragId = IdOf(FindHandler<DragHandler>(hit));
  FillObjects(p);
  Execute<PointerDownHandler>(engine_, FindHandler<PointerDownHandler>(hit), "OnPointerDown",
                              [&](PointerDownHandler& h) { h.OnPointerDown(p.data); });
  // OnPointerDown may have destroyed the drag target, so the objects are looked up again.
  FillObjects(p);
  Execute<InitializePotentialDragHandler>(
      engine_, p.data.pointerDrag, "OnInitializePotentialDrag",
      [&](InitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p.data); });
}

// Runs in each frame while the pointer is pressed, including the frame of the press. Without a
// live drag target it does nothing.
void UiEventSystem::Move(Pointer& p) {
  FillObjects(p);
  SceneObject* drag = p.data.pointerDrag;
  if (drag == nullptr) return;
  const bool moved = p.data.delta.x != 0.0f || p.data.delta.y != 0.0f;
  if (!p.data.dragging) {
    const Vector2 d = p.data.position - p.data.pressPosition;
    const float threshold = p.data.useDragThreshold ? DragThresholdPixels() : 0.0f;
    // With a threshold of 10, an offset of (6, 8) has length 10 and starts the drag. The pointer
    // must also have moved this frame, so a threshold of 0 doesn't start one on the press itself.
    if (std::sqrt(d.x * d.x + d.y * d.y) < threshold || !moved) return;
    p.data.dragging = true;
    Execute<BeginDragHandler>(engine_, drag, "OnBeginDrag",
                              [&](BeginDragHandler& h) { h.OnBeginDrag(p.data); });
    // A drag by another object takes the press away: a button inside a dragged list gets its up
    // event now and no click later. If the same object takes both, it stays pressed and may still
    // be clicked.
    if (p.data.pointerPress != nullptr && p.data.pointerPress != drag) {
      Execute<PointerUpHandler>(engine_, p.data.pointerPress, "OnPointerUp",
                                [&](PointerUpHandler& h) { h.OnPointerUp(p.data); });
      p.data.eligibleForClick = false;
      p.pressId = 0;
    }
    FillObjects(p);
  }
  if (!moved) return;
  // The frame that starts a drag gets here too, so OnBeginDrag is followed at once by the first
  // OnDrag.
  Execute<DragHandler>(engine_, p.data.pointerDrag, "OnDrag",
                       [&](DragHandler& h) { h.OnDrag(p.data); });
}

void UiEventSystem::Release(Pointer& p, SceneObject* hit, bool cancelled) {
  FillObjects(p);
  SceneObject* press = p.data.pointerPress;
  SceneObject* drag = p.data.pointerDrag;
  const bool wasDragging = p.data.dragging;
  // The nearest click handler under the release point must be the pressed object. Pressing a
  // button's label and releasing on its icon still clicks, because both searches climb to the
  // button.
  const bool click = !cancelled && p.data.eligibleForClick && press != nullptr &&
                     FindHandler<PointerClickHandler>(hit) == press;
  // The pointer is free before the handlers run, so one that presses again starts afresh.
  p.pressed = false;
  p.pressId = 0;
  p.dragId = 0;
  // Up comes first, then click, then end of drag. They use the objects saved above, since the ids
  // are already cleared. A cancelled pointer still gets up and end of drag, so receivers can undo
  // their pressed state.
  Execute<PointerUpHandler>(engine_, press, "OnPointerUp",
                            [&](PointerUpHandler& h) { h.OnPointerUp(p.data); });
  if (click) {
    Execute<PointerClickHandler>(engine_, press, "OnPointerClick",
                                 [&](PointerClickHandler& h) { h.OnPointerClick(p.data); });
  }
  if (wasDragging) {
    Execute<EndDragHandler>(engine_, drag, "OnEndDrag",
                            [&](EndDragHandler& h) { h.OnEndDrag(p.data); });
  }
  p.data.dragging = false;
  p.data.eligibleForClick = false;
  p.data.pointerPress = nullptr;
  p.data.pointerDrag = nullptr;
}

}  // namespace engine
