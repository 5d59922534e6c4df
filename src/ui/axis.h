#pragma once

// The axis along which a scrolling list lays out and moves its cells.
enum class Axis {
  Vertical = 0,
  Horizontal = 1,
};
