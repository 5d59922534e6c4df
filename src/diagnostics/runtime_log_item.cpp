/*
 * Fills a reused row from its index and entry and forwards clicks to the console; without a text
 * or manager the call does nothing.
 */
#include "diagnostics/runtime_log_item.h"

#include "diagnostics/runtime_log.h"
#include "platform/ui/text.h"

void RuntimeLogItem::ShowContent() {
  if (text != nullptr) text->text = RowText(index, content.message);
}

void RuntimeLogItem::ShowDetail() {
  if (manager != nullptr) manager->ShowItemDetail(index, content);
}
