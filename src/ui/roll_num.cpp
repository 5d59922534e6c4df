/*
 * Constructs the UI text counter, handing its prefix to RollCounter.
 */
#include "ui/roll_num.h"

RollNum::RollNum() : RollCounter("") {}
