/*
 * Keeps the view in the registry from Awake to OnDestroy, and records every message before logging
 * it.
 */
#include "platform/framework/app_view.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "framework"

namespace engine {

void AppView::Awake() {
  registry().AddView(*this);
}

void AppView::OnDestroy() {
  registry().RemoveView(*this);
}

void AppView::OnMessage(const FrameworkMessage& message) {
  lastMessage_ = message.name;
  ++messageCount_;
  ENGINE_LOG_INFO(engine().log(), "application view heard '{}'", message.name);
}

}  // namespace engine
