/*
 * Describes the toolkit's components to the class registry: each gets a registry name, a parent
 * class name and the members that scene files and template copies may fill in.
 * RegisterUiToolkitClasses runs once through the classes, and the two rolling counters share a
 * template because their settings come from a common base. Order matters for the scrolling lists,
 * where the engine's UI classes must be known before a class that extends one of them.
 */
#include "ui/ui_toolkit_classes.h"

#include "platform/core/class_builder.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_classes.h"
#include "ui/auto_scroll_window.h"
#include "ui/count_down.h"
#include "ui/delay.h"
#include "ui/infinite_scroller.h"
#include "ui/multi_delay.h"
#include "ui/roll_num.h"
#include "ui/rolling_number.h"
#include "ui/scroll_rect_drag_listener.h"
#include "ui/scroll_reuse.h"
#include "ui/sorting_layer.h"
#include "ui/sorting_order_base.h"
#include "ui/sorting_order_batch.h"
#include "ui/sorting_order_offset.h"
#include "ui/super_win_number.h"
#include "ui/timer_tools.h"
#include "ui/unlimit_scroll.h"

namespace {

// A member of a base class, seen as a member of the described class D.
template <class D, class M, class B>
M D::*Own(M B::*member) {
  // Taking &D::autoScale of an inherited member yields a pointer typed on the base, not on D. The
  // language converts it implicitly to a pointer to member of D, provided the base is accessible
  // and unambiguous, so the return does the whole job.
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
  // The strings name the fields in the registry and match the members letter for letter; scene
  // data relies on them, so renaming one needs the data changed too.
  engine::Describe<MultiDelay>(registry, "MultiDelay", "Component")
      .Field("monos", &MultiDelay::monos)
      .Field("delay_sceond_list", &MultiDelay::delay_sceond_list);
  engine::Describe<Delay>(registry, "Delay", "Component").Field("delayTime", &Delay::delayTime);
  engine::Describe<CountDown>(registry, "CountDown", "Component")
      .Field("txtCountDown", &CountDown::txtCountDown)
      .Field("counting", &CountDown::counting)
      .Field("mode", &CountDown::mode);
  // textComp is described for both counters but is not among the properties that ui_bindings.cpp
  // gives to scripts.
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
  // Without fields, the entry gives the registry just the name and the parent.
  engine::Describe<SortingOrderBase>(registry, "SortingOrderBase", "Component");
  engine::Describe<SortingLayer>(registry, "SortingLayer", "Component")
      .Field("sortingOrder", &SortingLayer::sortingOrder);
  engine::Describe<SortingOrderBatch>(registry, "SortingOrderBatch", "Component");

  // Scrolling lists. ScrollRectDragListener extends the engine's ScrollRect, so the UI classes
  // are described first (a second call does nothing).
  engine::RegisterUiClasses(registry);
  // These are settings; the running state, CurrentIndex and CellCount, is bound for scripts in
  // ui_bindings_scrolling_lists.cpp instead.
  engine::Describe<AutoScrollWindow>(registry, "AutoScrollWindow", "Component")
      .Field("CellSize", &AutoScrollWindow::CellSize)
      .Field("Spacing", &AutoScrollWindow::Spacing)
      .Field("MoveAxis", &AutoScrollWindow::MoveAxis)
      .Field("TweenStepCount", &AutoScrollWindow::TweenStepCount)
      .Field("AutoLoop", &AutoScrollWindow::AutoLoop)
      .Field("LoopSpace", &AutoScrollWindow::LoopSpace)
      .Field("LoopDir", &AutoScrollWindow::LoopDir)
      .Field("Drag", &AutoScrollWindow::Drag);
  engine::Describe<InfiniteScroller>(registry, "InfiniteScroller", "Component");
  // The one class here whose parent is not Component.
  engine::Describe<ScrollRectDragListener>(registry, "ScrollRectDragListener", "ScrollRect");
  engine::Describe<ScrollReuse>(registry, "ScrollReuse", "Component")
      .Field("m_Rect", &ScrollReuse::m_Rect)
      .Field("m_ItemPosY", &ScrollReuse::m_ItemPosY);
  // UnlimitScroll::Start reads these six, so they must be filled in before it runs. It adds
  // m_ItemHeight and m_ItemSpace into a stored pitch and creates the rows from m_MaxShowedItem;
  // changing those three later has no effect on the list.
  engine::Describe<UnlimitScroll>(registry, "UnlimitScroll", "Component")
      .Field("m_Content", &UnlimitScroll::m_Content)
      .Field("m_MaxItem", &UnlimitScroll::m_MaxItem)
      .Field("m_MaxShowedItem", &UnlimitScroll::m_MaxShowedItem)
      .Field("m_ItemHeight", &UnlimitScroll::m_ItemHeight)
      .Field("m_ItemSpace", &UnlimitScroll::m_ItemSpace)
      .Field("m_TopOffset", &UnlimitScroll::m_TopOffset);
}
