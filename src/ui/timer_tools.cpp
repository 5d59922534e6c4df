#include "ui/timer_tools.h"

namespace Com::Zq::Utils {

TimerTools::~TimerTools() = default;

}  // namespace Com::Zq::Utils
