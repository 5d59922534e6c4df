#pragma once

#include "boot/zq_singleton.h"
#include "platform/framework/framework_component.h"

namespace Com::Zq::Utils {

// The user interface's timers, a lazily made singleton registered as "Com.Zq.Utils.TimerTools".
// (The singleton base is a header-only template of the boot folder; nothing here links to it.)
// Stand-in: the timers come with a later release; today it does nothing beyond the singleton.
class TimerTools : public Singleton<TimerTools, engine::Manager> {
 public:
  ~TimerTools() override;
};

}  // namespace Com::Zq::Utils
