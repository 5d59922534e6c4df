#pragma once

// The axis named by the one-axis scale tweens. Scripts read the three values by name and may turn
// any integer into a Direction; a value other than these three names no axis, and the operations
// that take one then start nothing.
enum class Direction : int {
  x = 0,
  y = 1,
  z = 2,
};
