#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace engine {

class Log;
class Mesh;

// The GL copies of the meshes drawn (a vertex array with its vertex and index buffers), made the
// first time a mesh is drawn and again when its `revision` changed. The per-instance attributes
// (locations 3 to 8: a model matrix in four columns, a tint, a texture rectangle) are pointed at
// the instance buffer per draw by the caller. A mesh whose indices name missing vertices is
// refused with one log line naming it; the caller then draws its placeholder. Needs a current
// context.
class GlMeshCache {
 public:
  static constexpr std::uint64_t kIdleFrames = 120;

  struct Entry {
    unsigned vao = 0;
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
    unsigned colorBuffer = 0;
    int indexCount = 0;
    std::uint64_t revision = 0;
    const void* storage = nullptr;
    std::size_t vertexCount = 0;
    std::uint64_t lastUsed = 0;
    bool bad = false;
  };

  explicit GlMeshCache(Log& log);
  ~GlMeshCache();
  GlMeshCache(const GlMeshCache&) = delete;
  GlMeshCache& operator=(const GlMeshCache&) = delete;

  // Null when the mesh cannot be drawn.
  const Entry* Get(const Mesh& mesh);
  void EndFrame();

 private:
  void Upload(const Mesh& mesh, Entry& entry);
  static void Release(Entry& entry);

  Log& log_;
  std::unordered_map<const Mesh*, Entry> entries_;
  std::uint64_t frame_ = 0;
};

}  // namespace engine
