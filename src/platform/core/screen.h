#pragma once

namespace engine {

// The screen the game draws on, in pixels. Without a window it keeps the size given by the
// settings (a portrait phone screen by default), so layout code and screen-point conversions
// behave the same headless.
class Screen {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  float dpi() const { return dpi_; }
  // Sizes below 1 pixel are refused.
  bool SetSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    width_ = width;
    height_ = height;
    return true;
  }
  void SetDpi(float dpi) { dpi_ = dpi > 0.0f ? dpi : dpi_; }

 private:
  int width_ = 1080;
  int height_ = 1920;
  float dpi_ = 440.0f;
};

}  // namespace engine
