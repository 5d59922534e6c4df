#pragma once

#include <string>

#include "platform/framework/framework_component.h"

namespace engine {

// The framework's application view: the view the startup command puts on the scene object
// named "GlobalGenerator" (when there is one). It joins the registry's views in Awake and
// leaves them in OnDestroy. Each framework message it hears is counted, remembered by name and
// logged at info level. Main thread only.
class AppView : public View {
 public:
  static constexpr const char* kObjectName = "GlobalGenerator";

  void Awake() override;
  void OnDestroy() override;
  void OnMessage(const FrameworkMessage& message) override;

  // The name of the last message heard; "" before the first one.
  const std::string& lastMessage() const { return lastMessage_; }
  int messageCount() const { return messageCount_; }

 private:
  std::string lastMessage_;
  int messageCount_ = 0;
};

}  // namespace engine
