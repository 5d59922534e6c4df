#include "diagnostics/diagnostics_classes.h"

#include "diagnostics/fps_shower.h"
#include "diagnostics/runtime_log.h"
#include "diagnostics/runtime_log_item.h"
#include "diagnostics/screen_log.h"
#include "platform/core/class_builder.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

void RegisterDiagnosticsClasses(engine::ClassRegistry& registry) {
  engine::Describe<RuntimeLog>(registry, "RuntimeLog", "Component")
      .Field("log_window", &RuntimeLog::log_window)
      .Field("content", &RuntimeLog::content)
      .Field("scrollRect", &RuntimeLog::scrollRect)
      .Field("itemTemplate", &RuntimeLog::itemTemplate)
      .Field("detailContent", &RuntimeLog::detailContent)
      .Field("txtDetail", &RuntimeLog::txtDetail)
      .Field("txtLogMailTitle", &RuntimeLog::txtLogMailTitle)
      .Field("canvas", &RuntimeLog::canvas)
      .Field("LOG_MAX_COUNT", &RuntimeLog::LOG_MAX_COUNT)
      .Field("TXT_MAX_LENGTH", &RuntimeLog::TXT_MAX_LENGTH);
  engine::Describe<RuntimeLogItem>(registry, "RuntimeLogItem", "Component")
      .Field("index", &RuntimeLogItem::index)
      .Field("text", &RuntimeLogItem::text)
      .Field("manager", &RuntimeLogItem::manager);
  engine::Describe<FPSShower>(registry, "FPSShower", "Component")
      .Field("m_UpdateShowDeltaTime", &FPSShower::m_UpdateShowDeltaTime);
  engine::Describe<ScreenLog>(registry, "ScreenLog", "Component")
      .Field("toggleKey", &ScreenLog::toggleKey)
      .Field("shakeToOpen", &ScreenLog::shakeToOpen)
      .Field("shakeAcceleration", &ScreenLog::shakeAcceleration)
      .Field("restrictLogCount", &ScreenLog::restrictLogCount)
      .Field("maxLogs", &ScreenLog::maxLogs);
}
