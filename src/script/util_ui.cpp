#include <unordered_map>

#include "platform/ui/button.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

// The scroll-rect listeners added for Lua functions, so that they can be removed by function.
// One per engine, reached as engine.Service<ScrollListeners>().
class ScrollListeners {
 public:
  struct Entry {
    engine::ScriptFunction function;
    engine::Event<engine::Vector2>::ListenerId id;
  };
  std::unordered_map<int, std::vector<Entry>> byScrollRect;  // component instance id -> entries
};

engine::Button* ButtonOf(engine::Engine& engine, engine::SceneObject* go, const char* error) {
  if (go == nullptr) return nullptr;
  auto* button = go->GetComponent<engine::Button>();
  if (button == nullptr) ENGINE_LOG_ERROR(engine.log(), "{}", error);
  return button;
}

}  // namespace

int Util::ButtonBindClick(engine::Engine& engine, engine::SceneObject* go) {
  engine::Button* button =
      ButtonOf(engine, go, "Util.ButtonBindClick: SceneObject is not a button");
  if (button == nullptr) return 0;
  const int id = GetButtonBindingID(button);
  button->onClick.AddListener(
      [&engine, id] { CallMethod(engine, "Panel", "OnButtonClick", {engine::Value(id)}); });
  return id;
}

int Util::ButtonUnbindClick(engine::Engine& engine, engine::SceneObject* go) {
  engine::Button* button =
      ButtonOf(engine, go, "Util.ButtonUnbindClick: SceneObject is not a button");
  if (button == nullptr) return 0;
  button->onClick.RemoveAllListeners();
  return GetButtonBindingID(button);
}

int Util::GetButtonBindingID(const engine::Button* btn) {
  return btn != nullptr ? btn->instanceId() : 0;
}

void Util::RemoveButtonListener(engine::Engine& engine, engine::SceneObject* go) {
  engine::Button* button =
      ButtonOf(engine, go, "Util.RemoveButtonListener: SceneObject is not a button");
  if (button != nullptr) button->onClick.RemoveAllListeners();
}

void Util::AddSliderChangeCallBack(engine::Slider* slider, engine::ScriptFunction luaFunc) {
  if (slider == nullptr || !luaFunc.ref()) return;
  slider->onValueChanged.AddListener(
      [luaFunc = std::move(luaFunc)](float value) { luaFunc.Call({engine::Value(value)}); });
}

void Util::AddScrollRectChangeCallBack(engine::ScrollRect* scrollRect,
                                       engine::ScriptFunction luaFunc) {
  if (scrollRect == nullptr || !luaFunc.ref()) return;
  engine::Engine& engine = scrollRect->engine();
  auto& listeners = engine.Service<ScrollListeners>().byScrollRect;
  // Forget the entries of scroll rects that are gone.
  for (auto it = listeners.begin(); it != listeners.end();) {
    it = engine.ComponentById(it->first) == nullptr ? listeners.erase(it) : std::next(it);
  }
  const auto id = scrollRect->onValueChanged.AddListener(
      [luaFunc](engine::Vector2 position) { luaFunc.Call({engine::Value(position)}); });
  listeners[scrollRect->instanceId()].push_back({std::move(luaFunc), id});
}

void Util::RemoveScrollRectChangeCallBack(engine::ScrollRect* scrollRect,
                                          const engine::ScriptFunction& luaFunc) {
  if (scrollRect == nullptr) return;
  auto& listeners = scrollRect->engine().Service<ScrollListeners>().byScrollRect;
  const auto found = listeners.find(scrollRect->instanceId());
  if (found == listeners.end()) return;
  auto& entries = found->second;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->function.SameFunction(luaFunc)) {
      scrollRect->onValueChanged.RemoveListener(it->id);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  if (entries.empty()) listeners.erase(found);
}
