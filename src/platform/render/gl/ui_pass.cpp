/*
 * Draws a list of UI commands with one shader, one vertex array and two streamed buffers. The
 * constructor builds these once; each Draw uploads the whole list, then walks the commands in
 * order, since masks change the stencil that later commands test against. Buffer capacities carry
 * over between frames, so storage is reallocated only when a list outgrows it. Draw sets the GL
 * state it needs and turns blending, the stencil test and the colour mask back at the end.
 */
#include "platform/render/gl/ui_pass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/core/log.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/gl/shader_sources.h"
#include "platform/render/ui_draw_list.h"

namespace engine {
namespace {

constexpr const char* kLogDomain = "render";

// True when b can be added to a by lengthening a's index range. Masks do not merge, because each
// one changes the stencil.
bool SameState(const UiDrawCommand& a, const UiDrawCommand& b) {
  return a.kind == UiDrawCommand::Kind::Draw && b.kind == UiDrawCommand::Kind::Draw &&
         a.texture == b.texture && a.alphaOnly == b.alphaOnly && a.stencilRef == b.stencilRef &&
         a.firstIndex + a.indexCount == b.firstIndex;
}

// Grows a GL buffer to hold `bytes` (doubling), then uploads.
void Upload(GLenum target, unsigned buffer, std::size_t& capacity, const void* data,
            std::size_t bytes) {
  glBindBuffer(target, buffer);
  if (bytes > capacity) {
    // With a capacity of 1000, a need for 1200 gives 2000 and a need for 5000 gives 5000. Doubling
    // keeps a slowly growing list from reallocating every frame.
    capacity = std::max(bytes, capacity * 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

UiPass::UiPass(Log& log, GlTextureCache& textures) : log_(log), textures_(textures) {
  std::string error;
  program_ = GlProgram::Build(shader_sources::kUiVertex, shader_sources::kUiFragment, error);
  if (!program_) {
    log_.Error(kLogDomain, "the UI shader was refused by the driver ({}); the UI is not drawn",
               error);
  }
  uScreen_ = program_.Uniform("uScreen");
  uTexture_ = program_.Uniform("uTexture");
  uAlphaOnly_ = program_.Uniform("uAlphaOnly");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // The index buffer binding is stored in the vertex array, so it has to be made while vao_ is
  // bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(UiVertex, color)));
  // Unbound so that index buffer bindings made elsewhere do not change this vertex array.
  glBindVertexArray(0);
}

UiPass::~UiPass() {
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vertexBuffer_);
  glDeleteBuffers(1, &indexBuffer_);
}

void UiPass::Draw(const UiDrawList& list, int width, int height, DrawStats& stats) {
  if (!program_ || list.commands.empty() || width < 1 || height < 1) return;
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Must be off before the stencil clear below, which a scissor rectangle would limit.
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage adds up: 0.5 over an opaque pixel gives 0.5 + 1 *
  // 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_STENCIL_TEST);
  // glClear obeys the stencil write mask, so all bits are opened first.
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);

  glUseProgram(program_.id());
  glUniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
  glUniform1i(uTexture_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  // Both uploads come after vao_ is bound, as binding the index buffer changes the bound vertex
  // array.
  Upload(GL_ARRAY_BUFFER, vertexBuffer_, vertexCapacity_, list.vertices.data(),
         list.vertices.size() * sizeof(UiVertex));
  Upload(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_, indexCapacity_, list.indices.data(),
         list.indices.size() * sizeof(std::uint32_t));

  const std::size_t indexTotal = list.indices.size();
  for (std::size_t i = 0; i < list.commands.size(); ++i) {
    UiDrawCommand command = list.commands[i];
    // Runs of commands that differ only in their triangles draw together.
    while (i + 1 < list.commands.size() && SameState(command, list.commands[i + 1])) {
      // The grown count moves the end of the range, so the next comparison tests against the run's
      // new end.
      command.indexCount += list.commands[++i].indexCount;
    }
    const std::size_t end =
        static_cast<std::size_t>(command.firstIndex) + static_cast<std::size_t>(command.indexCount);
    if (end > indexTotal || command.indexCount % 3 != 0) {
      // Logged once per pass object, as a bad list would otherwise fill the log every frame.
      if (!reportedBadRange_) {
        reportedBadRange_ = true;
        log_.Error(kLogDomain,
                   "UI draw command {} names indices {} to {} of {} (or a partial triangle); "
                   "skipped",
                   i, command.firstIndex, end, indexTotal);
      }
      continue;
    }
    if (command.indexCount == 0) continue;
    // The stencil test compares 8 bits, hence the limit of 0 to 255.
    const auto ref = static_cast<GLint>(std::clamp(command.stencilRef, 0, 255));
    switch (command.kind) {
      case UiDrawCommand::Kind::Draw:
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, ref, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glUniform1i(uAlphaOnly_, command.alphaOnly ? 1 : 0);
        // Get runs before the bind, so a binding it may make itself does not replace this one.
        glBindTexture(GL_TEXTURE_2D, textures_.Get(command.texture));
        break;
      case UiDrawCommand::Kind::PushMask:
      case UiDrawCommand::Kind::PopMask:
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_EQUAL, ref, 0xFF);
        // A push with reference 0 turns 0 into 1 under its triangles, draws with reference 1 then
        // show only there, and a pop with reference 1 turns it back to 0. Overlapping triangles
        // within one push count once, because a raised pixel no longer equals the reference.
        glStencilOp(GL_KEEP, GL_KEEP,
                    command.kind == UiDrawCommand::Kind::PushMask ? GL_INCR : GL_DECR);
        break;
    }
    // With a buffer bound, the pointer argument is a byte offset: first index 6 starts at byte 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(command.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::size_t>(command.firstIndex) *
                                                 sizeof(std::uint32_t)));
    ++stats.drawCalls;
    ++stats.uiDrawCalls;
    stats.uiTriangles += static_cast<int>(command.indexCount / 3);
  }
  // A mask as the last command leaves colour writes off, which would blank whatever is drawn next.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace engine
