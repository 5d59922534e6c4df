#include "ui/ui_toolkit_classes.h"

#include "platform/meta/class_builder.h"
#include "platform/ui/text.h"
#include "ui/count_down.h"
#include "ui/delay.h"
#include "ui/multi_delay.h"

void RegisterUiToolkitClasses(engine::ClassRegistry& registry) {
  engine::Describe<MultiDelay>(registry, "MultiDelay", "Component")
      .Field("monos", &MultiDelay::monos)
      .Field("delay_sceond_list", &MultiDelay::delay_sceond_list);
  engine::Describe<Delay>(registry, "Delay", "Component").Field("delayTime", &Delay::delayTime);
  engine::Describe<CountDown>(registry, "CountDown", "Component")
      .Field("txtCountDown", &CountDown::txtCountDown)
      .Field("counting", &CountDown::counting)
      .Field("mode", &CountDown::mode);
}
