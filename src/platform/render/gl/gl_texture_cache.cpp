/*
 * Maps texture objects to GL texture ids and decides at each lookup whether the copy still matches
 * its source. Get stamps the entry with the current frame, uploads when something differs and
 * returns the id, the placeholder or plain white. EndFrame advances the frame counter that those
 * stamps are measured against, so it has to run once per frame for idle copies to go.
 */
#include "platform/render/gl/gl_texture_cache.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

#include "platform/core/log.h"
#include "platform/render/texture.h"

namespace engine {
namespace {

constexpr const char* kLogDomain = "render";

// Leaves the new texture bound, which callers rely on for further parameters or row uploads. Null
// pixels only reserve storage.
unsigned MakeTexture(int width, int height, const std::uint8_t* rgba, bool smooth) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
  // The default minifying filter expects mipmaps; with just level 0 present, the texture would be
  // incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// Texture pixels come with rows from the top; GL wants the bottom row first, so a picture's
// (0, 0) texture coordinate is its bottom-left as everywhere else in the engine.
void UploadFlipped(const Texture& texture) {
  const auto rowBytes = static_cast<std::size_t>(texture.width) * 4;
  for (int y = 0; y < texture.height; ++y) {
    // With a height of 4, GL row 0 takes source row 3 and GL row 3 takes source row 0.
    const std::uint8_t* row =
        texture.pixels.data() + static_cast<std::size_t>(texture.height - 1 - y) * rowBytes;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, texture.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
  }
}

}  // namespace

GlTextureCache::GlTextureCache(Log& log) : log_(log) {
  const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
  white_ = MakeTexture(1, 1, white.data(), false);
  // A 2 x 2 magenta and black check, impossible to miss.
  const std::array<std::uint8_t, 16> check{255, 0, 255, 255, 0,   0, 0,   255,
                                           0,   0, 0,   255, 255, 0, 255, 255};
  placeholder_ = MakeTexture(2, 2, check.data(), false);
  // Repeating applies to the placeholder, still bound from MakeTexture, so coordinates beyond 0 to
  // 1 continue the check.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

GlTextureCache::~GlTextureCache() {
  for (auto& [texture, entry] : entries_) {
    if (entry.id != 0) glDeleteTextures(1, &entry.id);
  }
  glDeleteTextures(1, &white_);
  glDeleteTextures(1, &placeholder_);
}

void GlTextureCache::Upload(const Texture& texture, Entry& entry) {
  // Recorded before the checks, so a refused texture also counts as seen and is not tried again
  // until one of these values changes.
  entry.revision = texture.revision;
  entry.width = texture.width;
  entry.height = texture.height;
  entry.storage = texture.pixels.data();
  // Widened before multiplying, so large sizes do not overflow int. A 2 x 2 texture needs 16
  // bytes.
  const auto expected =
      static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (texture.width < 1 || texture.height < 1 || texture.pixels.size() != expected ||
      texture.width > maxSize || texture.height > maxSize) {
    // Logs only on the change from good to bad; further failed uploads of the same entry stay
    // silent.
    if (!entry.bad) {
      log_.Error(kLogDomain,
                 "texture '{}' cannot be drawn: {} x {} with {} bytes of pixels (not decoded?); "
                 "drawing a placeholder",
                 texture.name(), texture.width, texture.height, texture.pixels.size());
    }
    entry.bad = true;
    if (entry.id != 0) glDeleteTextures(1, &entry.id);
    entry.id = 0;
    return;
  }
  entry.bad = false;
  ++uploads_;
  if (entry.id == 0) {
    entry.id = MakeTexture(texture.width, texture.height, nullptr, true);
  } else {
    // Reuses the id and redefines its storage, since the size may have changed; filters and
    // wrapping stay as set.
    glBindTexture(GL_TEXTURE_2D, entry.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  UploadFlipped(texture);
}

unsigned GlTextureCache::Get(const Texture* texture) {
  if (texture == nullptr) return white_;
  auto [it, added] = entries_.try_emplace(texture);
  Entry& entry = it->second;
  entry.lastUsed = frame_;
  if (added || entry.revision != texture->revision || entry.width != texture->width ||
      entry.height != texture->height || entry.storage != texture->pixels.data()) {
    Upload(*texture, entry);
  }
  return entry.bad ? placeholder_ : entry.id;
}

void GlTextureCache::EndFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A texture last drawn in frame 0 survives until the counter reaches 121, as 120 is not yet
    // over the limit.
    if (frame_ - it->second.lastUsed > kIdleFrames) {
      if (it->second.id != 0) glDeleteTextures(1, &it->second.id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
