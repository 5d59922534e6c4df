/*
 * Sends a queue of batched draw items to GL, camera by camera. Draw first copies all items into
 * one instance buffer in queue order, so a batch's first index also gives its byte offset there.
 * For each camera it sets the rect, clears, sets the shared uniforms and issues the batches,
 * taking vertex arrays and texture ids from the two caches. RebuildProgram must have filled the
 * program and its uniform locations beforehand, which the constructor sees to.
 */
#include "platform/render/gl/scene_pass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/render/draw_queue.h"
#include "platform/render/gl/gl_mesh_cache.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/gl/shader_sources.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace engine {
namespace {

constexpr const char* kLogDomain = "render";

// Rounds the edges, not the size, so adjoining rects meet without a gap. With x 10.4 and width
// 10.4 the edges are 10 and 21, giving 11 pixels, and a neighbour starting at 20.8 begins at 21.
// The scissor gets the same box because glClear ignores the viewport.
void SetViewport(const Rect& r) {
  const auto x = static_cast<GLint>(std::lround(r.x));
  const auto y = static_cast<GLint>(std::lround(r.y));
  const auto w = static_cast<GLsizei>(std::lround(r.x + r.width)) - x;
  const auto h = static_cast<GLsizei>(std::lround(r.y + r.height)) - y;
  glViewport(x, y, w, h);
  glScissor(x, y, w, h);
}

}  // namespace

ScenePass::ScenePass(Log& log, GlTextureCache& textures, GlMeshCache& meshes)
    : log_(log), textures_(textures), meshes_(meshes) {
  glGenBuffers(1, &instanceBuffer_);
  RebuildProgram(shader_sources::kSceneVertex, shader_sources::kSceneFragment);
}

ScenePass::~ScenePass() {
  glDeleteBuffers(1, &instanceBuffer_);
}

void ScenePass::RebuildProgram(const char* vertexSource, const char* fragmentSource) {
  std::string error;
  program_ = GlProgram::Build(vertexSource, fragmentSource, error);
  // Set from the first attempt, so it stays true even if the placeholder program fails as well.
  placeholderProgram_ = !program_;
  if (!program_) {
    log_.Error(kLogDomain, "the scene shader was refused by the driver ({}); drawing placeholders",
               error);
    std::string fallbackError;
    program_ = GlProgram::Build(shader_sources::kSceneVertex, shader_sources::kPlaceholderFragment,
                                fallbackError);
    if (!program_) {
      log_.Error(kLogDomain, "the placeholder shader was refused too ({}); the 3D view stays empty",
                 fallbackError);
    }
  }
  // Locations belong to one linked program, so they are looked up again after each build. Uniforms
  // the placeholder shader lacks, or all of them when no program exists, become -1.
  uViewProjection_ = program_.Uniform("uViewProjection");
  uTexture_ = program_.Uniform("uTexture");
  uColor_ = program_.Uniform("uColor");
  uTextureOffset_ = program_.Uniform("uTextureOffset");
  uMode_ = program_.Uniform("uMode");
  uLightDirection_ = program_.Uniform("uLightDirection");
  uLightColor_ = program_.Uniform("uLightColor");
  uAmbient_ = program_.Uniform("uAmbient");
}

// Adds to `stats` without resetting it. GL state such as the depth mask and blending is changed
// along the way and set to fixed values at the end, not restored to what it was.
void ScenePass::Draw(const DrawQueue& queue, const Mesh& placeholder, DrawStats& stats) {
  const std::vector<DrawItem>& items = queue.items();
  // Every instance of the frame goes up in one upload; batches point into it.
  instances_.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    Instance& out = instances_[i];
    std::copy(item.model.m.begin(), item.model.m.end(), out.model);
    out.tint[0] = item.tint.r;
    out.tint[1] = item.tint.g;
    out.tint[2] = item.tint.b;
    out.tint[3] = item.tint.a;
    out.uvRect[0] = item.uvRect.x;
    out.uvRect[1] = item.uvRect.y;
    out.uvRect[2] = item.uvRect.width;
    out.uvRect[3] = item.uvRect.height;
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  const std::size_t bytes = instances_.size() * sizeof(Instance);
  if (bytes > instanceCapacity_) {
    // At least doubles, so a slowly growing scene seldom reallocates. An Instance is 24 floats, 96
    // bytes: after 10 items (960 bytes), an 11th needs 1056 and the buffer grows to 1920, room for
    // 20.
    instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                 GL_STREAM_DRAW);
  }
  if (bytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());
  }

  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  // Meshes without vertex tints read this constant.
  glVertexAttrib4f(9, 1.0f, 1.0f, 1.0f, 1.0f);
  const FrameLight& light = queue.light();
  for (const CameraView& view : queue.cameras()) {
    // A negative size would be a GL error, and an empty rect has nothing to show.
    if (view.pixelRect.width <= 0.0f || view.pixelRect.height <= 0.0f) continue;
    SetViewport(view.pixelRect);
    // glClear obeys the write masks, and a transparent batch of the previous camera may have left
    // depth writes off; the depth clear would then do nothing.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // 1 clears colour and depth, 2 clears depth only and keeps the picture beneath; other values
    // clear nothing.
    if (view.clearFlags == 1) {
      glClearColor(view.background.r, view.background.g, view.background.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (view.clearFlags == 2) {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Checked after the clear, so a camera without batches or a usable program still shows its
    // background.
    if (!program_ || view.batchCount == 0) continue;
    glUseProgram(program_.id());
    glUniformMatrix4fv(uViewProjection_, 1, GL_FALSE, view.viewProjection.m.data());
    glUniform3f(uLightDirection_, light.direction.x, light.direction.y, light.direction.z);
    glUniform3f(uLightColor_, light.color.r, light.color.g, light.color.b);
    glUniform3f(uAmbient_, light.ambient.r, light.ambient.g, light.ambient.b);
    glUniform1i(uTexture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    // Lets a later surface at exactly the same depth draw over an earlier one.
    glDepthFunc(GL_LEQUAL);
    for (std::uint32_t b = 0; b < view.batchCount; ++b) {
      const DrawBatch& batch = queue.batches()[view.firstBatch + b];
      // Mesh, material, texture, mode and blending are read from the first item alone, so all
      // items of a batch must agree on them. Only matrix, tint and texture rectangle vary per
      // instance.
      const DrawItem& first = items[batch.first];
      const GlMeshCache::Entry* mesh = meshes_.Get(*first.mesh);
      bool placeholderMesh = false;
      if (mesh == nullptr) {
        mesh = meshes_.Get(placeholder);
        placeholderMesh = true;
        if (mesh == nullptr) continue;
      }
      if (first.transparent) {
        glEnable(GL_BLEND);
        // Alpha has its own factors so that drawing over an opaque target keeps it opaque: source
        // alpha 0.5 over 1.0 gives 0.5 + 0.5 = 1.0, where the colour factors would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
      const Color color =
          placeholderMesh || first.material == nullptr ? Color::white() : first.material->color();
      glUniform4f(uColor_, color.r, color.g, color.b, color.a);
      const Vector2 offset =
          first.material != nullptr ? first.material->mainTextureOffset : Vector2::zero();
      glUniform2f(uTextureOffset_, offset.x, offset.y);
      // Placeholders are flat, so they show the same whatever the light.
      glUniform1i(uMode_, placeholderMesh ? 1 : first.mode);
      glBindTexture(GL_TEXTURE_2D,
                    placeholderMesh ? textures_.placeholder() : textures_.Get(first.texture));
      glBindVertexArray(mesh->vao);
      // glVertexAttribPointer records the buffer bound at the time of the call, so this must come
      // before the pointers below.
      glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
      // GL 3.3 has no base instance for draws, so the attribute pointers move instead. For a batch
      // starting at item 5 the base is 480; its matrix columns lie at 480, 496, 512 and 528, the
      // tint at 544 and the rectangle at 560.
      const std::size_t base = static_cast<std::size_t>(batch.first) * sizeof(Instance);
      const auto stride = static_cast<GLsizei>(sizeof(Instance));
      for (GLuint column = 0; column < 4; ++column) {
        glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + column * 4 * sizeof(float)));
      }
      glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + offsetof(Instance, tint)));
      glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + offsetof(Instance, uvRect)));
      glDrawElementsInstanced(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(batch.count));
      ++stats.drawCalls;
      ++stats.sceneDrawCalls;
      stats.instances += static_cast<int>(batch.count);
    }
    // Unbound so that later buffer or attribute calls do not alter the last mesh's vertex array.
    glBindVertexArray(0);
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace engine
