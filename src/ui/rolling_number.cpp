/*
 * Constructs the text mesh counter with kPrefix before every formatted number.
 */
#include "ui/rolling_number.h"

RollingNumber::RollingNumber() : RollCounter(kPrefix) {}
