#include "table/pushfield.h"

// Pushfield has no behaviour of its own; its singleton base does the work.
