#pragma once

#include <cstdint>
#include <unordered_map>

namespace engine {

class Log;
class Texture;

// The GL copies of the textures drawn: a texture is uploaded the first time it is drawn and
// again when its `revision` (or its size or pixel storage) changed. A texture whose pixels do
// not match its size (one that did not decode) is drawn as a magenta placeholder, with one log
// line naming it. Copies not drawn for a while are deleted. Needs a current context.
class GlTextureCache {
 public:
  // Textures unused for this many frames lose their GL copy.
  static constexpr std::uint64_t kIdleFrames = 120;

  explicit GlTextureCache(Log& log);
  ~GlTextureCache();
  GlTextureCache(const GlTextureCache&) = delete;
  GlTextureCache& operator=(const GlTextureCache&) = delete;

  // The GL texture to bind for `texture`; white for null.
  unsigned Get(const Texture* texture);
  unsigned white() const { return white_; }
  unsigned placeholder() const { return placeholder_; }
  // Ends a frame: drops the copies idle too long.
  void EndFrame();
  std::size_t size() const { return entries_.size(); }
  // Uploads made so far (first uploads and re-uploads).
  std::uint64_t uploads() const { return uploads_; }

 private:
  struct Entry {
    unsigned id = 0;
    std::uint64_t revision = 0;
    int width = 0;
    int height = 0;
    const void* storage = nullptr;
    std::uint64_t lastUsed = 0;
    bool bad = false;
  };

  void Upload(const Texture& texture, Entry& entry);

  Log& log_;
  unsigned white_ = 0;
  unsigned placeholder_ = 0;
  std::unordered_map<const Texture*, Entry> entries_;
  std::uint64_t frame_ = 0;
  std::uint64_t uploads_ = 0;
};

}  // namespace engine
