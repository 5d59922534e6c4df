#include "ui/ui_toolkit_classes.h"

#include "platform/core/class_builder.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/text.h"
#include "ui/count_down.h"
#include "ui/delay.h"
#include "ui/multi_delay.h"
#include "ui/roll_num.h"
#include "ui/rolling_number.h"
#include "ui/sorting_layer.h"
#include "ui/sorting_order_base.h"
#include "ui/sorting_order_batch.h"
#include "ui/sorting_order_offset.h"
#include "ui/super_win_number.h"
#include "ui/timer_tools.h"

namespace {

// A member of a base class, seen as a member of the described class D.
template <class D, class M, class B>
M D::*Own(M B::*member) {
  return member;
}

// The settings and display of the two rolling counters, which share one base.
template <class D>
void DescribeRollCounter(engine::ClassRegistry& registry, const char* name) {
  engine::Describe<D>(registry, name, "Component")
      .Field("autoScale", Own<D>(&D::autoScale))
      .Field("maxLengthLarge", Own<D>(&D::maxLengthLarge))
      .Field("scaleSmall", Own<D>(&D::scaleSmall))
      .Field("scaleLarge", Own<D>(&D::scaleLarge))
      .Field("thousandComma", Own<D>(&D::thousandComma))
      .Field("textComp", Own<D>(&D::textComp));
}

}  // namespace

void RegisterUiToolkitClasses(engine::ClassRegistry& registry) {
  // Under its registry name, so that scripts find it on the host object.
  engine::Describe<Com::Zq::Utils::TimerTools>(registry, "Com.Zq.Utils.TimerTools", "Component");
  engine::Describe<MultiDelay>(registry, "MultiDelay", "Component")
      .Field("monos", &MultiDelay::monos)
      .Field("delay_sceond_list", &MultiDelay::delay_sceond_list);
  engine::Describe<Delay>(registry, "Delay", "Component").Field("delayTime", &Delay::delayTime);
  engine::Describe<CountDown>(registry, "CountDown", "Component")
      .Field("txtCountDown", &CountDown::txtCountDown)
      .Field("counting", &CountDown::counting)
      .Field("mode", &CountDown::mode);
  DescribeRollCounter<RollNum>(registry, "RollNum");
  DescribeRollCounter<RollingNumber>(registry, "RollingNumber");
  engine::Describe<SuperWinNumber>(registry, "SuperWinNumber", "Component")
      .Field("log", &SuperWinNumber::log)
      .Field("segmentCount", &SuperWinNumber::segmentCount)
      .Field("V0", &SuperWinNumber::V0)
      .Field("frameRate", &SuperWinNumber::frameRate)
      .Field("framePerTick", &SuperWinNumber::framePerTick)
      .Field("txt", &SuperWinNumber::txt);
  engine::Describe<SortingOrderOffset>(registry, "SortingOrderOffset", "Component")
      .Field("offset", &SortingOrderOffset::offset);
  engine::Describe<SortingOrderBase>(registry, "SortingOrderBase", "Component");
  engine::Describe<SortingLayer>(registry, "SortingLayer", "Component")
      .Field("sortingOrder", &SortingLayer::sortingOrder);
  engine::Describe<SortingOrderBatch>(registry, "SortingOrderBatch", "Component");
}
