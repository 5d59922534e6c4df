/*
 * Runs a frame from scene to pixels: it sizes an offscreen target, clears it, builds the draw
 * queue, draws the scene and then the UI over it, and lets the caches age. Present and ReadPixels
 * work from that target and do nothing until Render has run once. Both passes share the texture
 * cache and add to the same statistics.
 */
#include "platform/render/gl/frame_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/frame_stats.h"
#include "platform/render/ui_draw_source.h"

namespace engine {

FrameRenderer::FrameRenderer(Engine& engine)
    : engine_(engine), textures_(engine.log()), meshes_(engine.log()) {
  // The passes are given references to the caches. The caches are declared before them in the
  // class, so they are built earlier and destroyed later.
  scenePass_ = std::make_unique<ScenePass>(engine.log(), textures_, meshes_);
  uiPass_ = std::make_unique<UiPass>(engine.log(), textures_);
}

FrameRenderer::~FrameRenderer() {
  ReleaseTarget();
}

void FrameRenderer::ReleaseTarget() {
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (colour_ != 0) glDeleteRenderbuffers(1, &colour_);
  if (depthStencil_ != 0) glDeleteRenderbuffers(1, &depthStencil_);
  // Zeroed names make a second call harmless and tell EnsureTarget that there is no target.
  framebuffer_ = colour_ = depthStencil_ = 0;
  width_ = height_ = 0;
}

void FrameRenderer::EnsureTarget(int width, int height) {
  // The storage has a fixed size, so a change of either dimension means building the target anew;
  // otherwise the old one is kept.
  if (framebuffer_ != 0 && width == width_ && height == height_) return;
  ReleaseTarget();
  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &colour_);
  glGenRenderbuffers(1, &depthStencil_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthStencil_);
  width_ = width;
  height_ = height;
}

void FrameRenderer::Render() {
  // A screen reported as 0 wide or high still gets one pixel, because a framebuffer with an empty
  // attachment is not complete.
  const int width = std::max(engine_.screen().width(), 1);
  const int height = std::max(engine_.screen().height(), 1);
  EnsureTarget(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  stats_ = DrawStats{};
  // What no camera covers is black.
  glDisable(GL_SCISSOR_TEST);
  // The clear obeys the scissor test and the write masks, so whatever earlier drawing left in them
  // has to be reset first.
  glViewport(0, 0, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  BuiltInMeshes& meshes = engine_.Service<BuiltInMeshes>();
  queue_.Build(engine_, *meshes.quad());
  scenePass_->Draw(queue_, *meshes.box(), stats_);

  // An override is drawn as it is and leaves uiList_ untouched. Otherwise the list is emptied
  // first, so without a source the UI pass gets an empty list, not last frame's.
  const UiDrawList* list = uiOverride_;
  if (list == nullptr) {
    uiList_.Clear();
    if (auto* source = engine_.FindService<UiDrawSource>(); source != nullptr && source->fill) {
      source->fill(uiList_);
    }
    list = &uiList_;
  }
  uiPass_->Draw(*list, width, height, stats_);
  // The frame-rate overlay reads the last frame's count.
  engine_.Service<FrameStats>().drawCalls = stats_.drawCalls;
  // Ends the frame for the caches only after both passes have used them, so that what was drawn
  // just now counts as recent.
  textures_.EndFrame();
  meshes_.EndFrame();
  drawn_ = true;
}

void FrameRenderer::Present(int width, int height) {
  if (!drawn_ || width < 1 || height < 1) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Equal sizes are copied pixel for pixel; linear filtering is needed only when the picture is
  // scaled.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    width == width_ && height == height_ ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

bool FrameRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
  if (!drawn_) return false;
  width = width_;
  height = height_;
  const auto rowBytes = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(height_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  rgba.resize(raw.size());
  // GL returns the bottom row first, so the rows are turned over: with height 3, output row 0
  // comes from raw row 2 and row 2 from raw row 0.
  for (int y = 0; y < height_; ++y) {
    std::copy_n(raw.data() + static_cast<std::size_t>(height_ - 1 - y) * rowBytes, rowBytes,
                rgba.data() + static_cast<std::size_t>(y) * rowBytes);
  }
  // Alpha is every fourth byte, from index 3. Drawing may leave other values there, which would
  // make a saved image see-through.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

}  // namespace engine
