#pragma once

#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/math/vector2.h"
#include "platform/ui/pointer_event_data.h"

namespace engine {

class Component;
class Engine;
class Graphic;
class SceneObject;

// Which UI graphics are under a screen point, and the pointer events of the UI, an engine
// service (engine.Service<UiEventSystem>()). Pointer code asks it before it treats a press as a
// press on the game world.
//
// Hit testing. A graphic (Image, Text) can be hit when it is active and enabled, has
// raycastTarget set, has a RectTransform, sits under an active and enabled canvas whose root
// canvas is a screen-space one (ScreenSpaceOverlay, or ScreenSpaceCamera), no active and
// enabled CanvasGroup on it or its parents has blocksRaycasts cleared, and the point lies inside
// the rectangle of every active and enabled Mask on it and its parents. It is hit when its
// rectangle contains the point, edges included. Hits are ordered top-most first, the reverse of
// the drawing order (platform/ui/ui_draw_order.h): overlay canvases above camera canvases, then
// the higher sorting order, then the later graphic in hierarchy order.
//
// Pointer events. Once per frame, right after the input is sampled, the system runs the
// events of every pointer: the mouse's three buttons (while no finger is down) or each touch.
// An event goes to the first object, from the top-most hit graphic's object up through its
// parents, that has an active and enabled component taking it (pointer_handlers.h); enter and
// exit go to every object of that chain that takes them.
// - enter / exit as the top-most hit changes (for touches: from the touch down to its end);
// - down on press (the press object is the one that took it, else the one that takes clicks),
//   and the drag object (the first that takes drags) gets the potential-drag event;
// - once the pointer is more than dragThreshold pixels from where it was pressed, begin drag
//   on the drag object, then drag on every move; a press object that is not the drag object
//   then gets its up and no click;
// - on release: up on the press object; click when the release is over the same object that
//   takes clicks; end drag on the object the drag began on, wherever the pointer is now. A
//   cancelled touch releases without a click.
// - scroll: the wheel's delta on the first object under the mouse that takes it;
// - typing: the frame's typed text, then Backspace, Return and Escape, go to the selected
//   widget (the last pressed one that takes selection; a press elsewhere deselects it).
// A handler that throws is logged with the object and the event, and the events go on. Objects
// are held by id between frames, so one destroyed meanwhile is skipped.
class UiEventSystem {
 public:
  explicit UiEventSystem(Engine& engine);
  ~UiEventSystem();
  UiEventSystem(const UiEventSystem&) = delete;
  UiEventSystem& operator=(const UiEventSystem&) = delete;

  // How far (screen pixels) a pressed pointer moves before a drag begins. With
  // scaleDragThresholdWithDpi the threshold is for a 160 dpi screen and grows with the
  // screen's dpi, so a finger needs the same distance on every phone.
  float dragThreshold = 10.0f;
  bool scaleDragThresholdWithDpi = false;
  // Presses closer in time than this count as one multi-click (clickCount).
  double multiClickTime = 0.3;

  std::vector<Graphic*> RaycastAll(Vector2 screen) const;
  bool IsPointOverUi(Vector2 screen) const;
  // pointerId -1 (or any negative id): the mouse pointer (Input::mousePosition). Otherwise the
  // touch with that finger id in this frame; false when that finger is not down.
  bool IsPointerOverUi(int pointerId = -1) const;

  float DragThresholdPixels() const;
  // The widget last pressed that takes selection (an input field being typed into); null when
  // none.
  SceneObject* selectedObject() const;
  // Selects another object (null: none), deselecting the current one first.
  void SetSelectedObject(SceneObject* object);

  // Runs this frame's pointer events; the system's input hook calls it.
  void Process();

 private:
  struct Pointer {
    int id = -1;
    PointerEventData data;
    std::vector<int> hovered;  // ids of the objects of the hovered chain, top-most first
    int pressId = 0;
    int dragId = 0;
    bool pressed = false;
    int lastClickId = 0;
    double lastClickTime = -1.0;
    bool seen = false;
  };
  Pointer& PointerFor(int id, int button);
  void ProcessMouse(const class Input& input);
  void ProcessTouches(const class Input& input);
  void ProcessTyping(const class Input& input);
  // One pointer in one frame: where it is, whether it went down or up this frame.
  void Run(Pointer& p, Vector2 position, bool down, bool up, bool cancelled, bool hover);
  void UpdateHover(Pointer& p, SceneObject* hit);
  void Press(Pointer& p, SceneObject* hit);
  void Move(Pointer& p);
  void Release(Pointer& p, SceneObject* hit, bool cancelled);
  void ExitAll(Pointer& p);
  void FillObjects(Pointer& p);

  // What a component is to the hit test, sorted once per class.
  enum class ComponentKind { Rect, Graphic, Canvas, Group, Mask, Other };
  ComponentKind KindOf(const Component& c) const;

  Engine& engine_;
  mutable std::unordered_map<const std::type_info*, ComponentKind> kinds_;
  int hook_ = 0;
  std::vector<Pointer> pointers_;
  int selectedId_ = 0;
  // While fingers drive the pointer, the mouse waits until it really moves, so the position a
  // touch left behind does not raise hover events of its own.
  bool mouseHeldBackByTouch_ = false;
  Vector2 touchLeftPointerAt_;
};

}  // namespace engine
