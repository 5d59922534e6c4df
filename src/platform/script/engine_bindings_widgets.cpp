// What scripts do with widgets beyond their described fields: the widgets' events (clicks, value
// changes) and the few behaviours that are not plain values.
//
// A widget event reaches scripts as a small handle holding the widget's instance id, resolved on
// every use like any engine object: a script that keeps `button.onClick` after the button is
// destroyed gets an error naming the event, never a dangling pointer. Lua listeners are held by
// the widget's event and released with it (RemoveListener, RemoveAllListeners, or the widget's
// destruction); they receive the event's value (the slider's number, the field's text, the
// scroll position) as their argument.

#include <fmt/format.h>

#include <cstddef>
#include <string>

#include "platform/core/engine.h"
#include "platform/meta/class_registry.h"
#include "platform/script/class_binder.h"
#include "platform/script/script_error.h"
#include "platform/ui/button.h"
#include "platform/ui/event.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace engine {

// One event of one widget, by the widget's instance id.
template <class... Args>
struct WidgetEvent {
  Engine* engine = nullptr;
  int widgetId = 0;
  // The event inside the widget; null when the component is not of the expected class.
  Event<Args...>* (*select)(Component&) = nullptr;
  // "Button.onClick", for messages (a literal).
  const char* label = "";
};

template <class... Args>
struct IsScriptClass<WidgetEvent<Args...>> : std::true_type {};

void BindWidgetEvents(LuaState& state);
void ExtendWidgetClass(LuaState& state, const ClassInfo& info);

namespace {

template <class... Args>
Event<Args...>& Resolve(const WidgetEvent<Args...>& e) {
  Component* c = e.engine != nullptr ? e.engine->ComponentById(e.widgetId) : nullptr;
  Event<Args...>* event = c != nullptr ? e.select(*c) : nullptr;
  if (event == nullptr) {
    throw ScriptError(fmt::format("{}: the widget (id {}) was destroyed", e.label, e.widgetId));
  }
  return *event;
}

template <class... Args>
int AddListener(WidgetEvent<Args...>& e, ScriptFunction fn) {
  if (!fn) throw ScriptError(fmt::format("{}:AddListener needs a function", e.label));
  Event<Args...>& event = Resolve(e);
  return event.AddListener(
      [fn = std::move(fn)](Args... args) { fn.Call(ValueList{Value(args)...}); });
}

template <class... Args>
bool RemoveListener(WidgetEvent<Args...>& e, int id) {
  return Resolve(e).RemoveListener(id);
}

template <class... Args>
void RemoveAllListeners(WidgetEvent<Args...>& e) {
  Resolve(e).RemoveAllListeners();
}

template <class... Args>
std::size_t ListenerCount(WidgetEvent<Args...>& e) {
  return Resolve(e).listenerCount();
}

// Raises the event as the widget would (scripts and tests driving the interface).
template <class... Args>
void InvokeEvent(WidgetEvent<Args...>& e, Args... args) {
  Resolve(e).Invoke(args...);
}

template <class... Args>
void BindEventClass(LuaState& state, std::string_view name) {
  using E = WidgetEvent<Args...>;
  BindClass<E>(state, name)
      .template Extension<&AddListener<Args...>>("AddListener")
      .template Extension<&RemoveListener<Args...>>("RemoveListener")
      .template Extension<&RemoveAllListeners<Args...>>("RemoveAllListeners")
      .template Extension<&InvokeEvent<Args...>>("Invoke")
      .template Property<&ListenerCount<Args...>>("listenerCount");
}

// The event `Member` of widget class W, as a handle.
template <class W, auto Member, class... Args>
Event<Args...>* SelectEvent(Component& c) {
  W* w = dynamic_cast<W*>(&c);
  return w != nullptr ? &(w->*Member) : nullptr;
}

WidgetEvent<> ButtonOnClick(Button& b) {
  return {&b.engine(), b.instanceId(), &SelectEvent<Button, &Button::onClick>, "Button.onClick"};
}

WidgetEvent<float> SliderOnValueChanged(Slider& s) {
  return {&s.engine(), s.instanceId(), &SelectEvent<Slider, &Slider::onValueChanged, float>,
          "Slider.onValueChanged"};
}

WidgetEvent<std::string> InputFieldOnValueChanged(InputField& f) {
  return {&f.engine(), f.instanceId(),
          &SelectEvent<InputField, &InputField::onValueChanged, std::string>,
          "InputField.onValueChanged"};
}

WidgetEvent<std::string> InputFieldOnEndEdit(InputField& f) {
  return {&f.engine(), f.instanceId(),
          &SelectEvent<InputField, &InputField::onEndEdit, std::string>, "InputField.onEndEdit"};
}

WidgetEvent<Vector2> ScrollRectOnValueChanged(ScrollRect& s) {
  return {&s.engine(), s.instanceId(),
          &SelectEvent<ScrollRect, &ScrollRect::onValueChanged, Vector2>,
          "ScrollRect.onValueChanged"};
}

}  // namespace

void BindWidgetEvents(LuaState& state) {
  BindEventClass<>(state, "WidgetEvent");
  BindEventClass<float>(state, "WidgetNumberEvent");
  BindEventClass<std::string>(state, "WidgetTextEvent");
  BindEventClass<Vector2>(state, "WidgetVector2Event");
}

// Called right after each described class is registered (before its subclasses, which start
// with a copy of its members).
void ExtendWidgetClass(LuaState& state, const ClassInfo& info) {
  if (info.type == typeid(InteractiveWidget)) {
    BindClass<InteractiveWidget>(state, "InteractiveWidget")
        .Method<&InteractiveWidget::IsInteractable>("IsInteractable");
  } else if (info.type == typeid(Button)) {
    BindClass<Button>(state, "Button")
        .Property<&ButtonOnClick>("onClick")
        .Method<&Button::Click>("Click");
  } else if (info.type == typeid(Slider)) {
    BindClass<Slider>(state, "Slider")
        .Property<&SliderOnValueChanged>("onValueChanged")
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify");
  } else if (info.type == typeid(InputField)) {
    BindClass<InputField>(state, "InputField")
        .Property<&InputFieldOnValueChanged>("onValueChanged")
        .Property<&InputFieldOnEndEdit>("onEndEdit")
        .Method<&InputField::SetTextWithoutNotify>("SetTextWithoutNotify")
        .Method<&InputField::EndEdit>("EndEdit");
  } else if (info.type == typeid(ScrollRect)) {
    BindClass<ScrollRect>(state, "ScrollRect")
        .Property<&ScrollRectOnValueChanged>("onValueChanged")
        .Property<&ScrollRect::horizontalNormalizedPosition,
                  &ScrollRect::SetHorizontalNormalizedPosition>("horizontalNormalizedPosition")
        .Property<&ScrollRect::verticalNormalizedPosition,
                  &ScrollRect::SetVerticalNormalizedPosition>("verticalNormalizedPosition");
  } else if (info.type == typeid(Text)) {
    BindClass<Text>(state, "Text").Property<&Text::preferredHeight>("preferredHeight");
  } else if (info.type == typeid(RectTransform)) {
    BindClass<RectTransform>(state, "RectTransform").Property<&RectTransform::rect>("rect");
  }
}

}  // namespace engine
