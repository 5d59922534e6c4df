/*
 * Keeps a GL copy of each mesh that is drawn, keyed by the mesh's address. Get uploads on first
 * use and again when the mesh has changed, and returns null for a mesh that cannot be drawn.
 * EndFrame advances the frame counter that Get stamps on entries and frees those left unused for
 * too long.
 */
#include "platform/render/gl/gl_mesh_cache.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "platform/core/log.h"
#include "platform/render/mesh.h"

namespace engine {
namespace {

constexpr const char* kLogDomain = "render";

}  // namespace

GlMeshCache::GlMeshCache(Log& log) : log_(log) {}

GlMeshCache::~GlMeshCache() {
  for (auto& [mesh, entry] : entries_) Release(entry);
}

void GlMeshCache::Release(Entry& entry) {
  if (entry.vao != 0) glDeleteVertexArrays(1, &entry.vao);
  if (entry.vertexBuffer != 0) glDeleteBuffers(1, &entry.vertexBuffer);
  if (entry.indexBuffer != 0) glDeleteBuffers(1, &entry.indexBuffer);
  if (entry.colorBuffer != 0) glDeleteBuffers(1, &entry.colorBuffer);
  // With the names back at zero, Release can run again without harm and Upload knows to generate
  // new objects.
  entry.vao = entry.vertexBuffer = entry.indexBuffer = entry.colorBuffer = 0;
}

void GlMeshCache::Upload(const Mesh& mesh, Entry& entry) {
  // Recorded before the check, so a mesh that fails it is not examined again on each Get, only
  // once it changes.
  entry.revision = mesh.revision;
  entry.storage = mesh.vertices.data();
  entry.vertexCount = mesh.vertices.size();
  // The indices must form whole triangles and stay within the vertices; an index beyond them would
  // have GL read outside the buffer. Six indices over four vertices pass if the largest is 3.
  bool fits = !mesh.indices.empty() && mesh.indices.size() % 3 == 0;
  for (const std::uint32_t index : mesh.indices) {
    if (index >= mesh.vertices.size()) {
      fits = false;
      break;
    }
  }
  if (!fits) {
    // Reported once: further bad uploads stay silent until a good one clears the flag.
    if (!entry.bad) {
      log_.Error(kLogDomain,
                 "mesh '{}' cannot be drawn: {} indices over {} vertices; drawing a placeholder",
                 mesh.name(), mesh.indices.size(), mesh.vertices.size());
    }
    entry.bad = true;
    Release(entry);
    return;
  }
  entry.bad = false;
  if (entry.vao == 0) {
    glGenVertexArrays(1, &entry.vao);
    glGenBuffers(1, &entry.vertexBuffer);
    glGenBuffers(1, &entry.indexBuffer);
  }
  glBindVertexArray(entry.vao);
  glBindBuffer(GL_ARRAY_BUFFER, entry.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
               mesh.vertices.data(), GL_STATIC_DRAW);
  // The index buffer binding is stored in the vertex array object, so it has to be made while that
  // object is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  // Vertex tints at location 9; without them the attribute's constant (white, set by the scene
  // pass) applies.
  if (!mesh.colors.empty() && mesh.colors.size() == mesh.vertices.size()) {
    if (entry.colorBuffer == 0) glGenBuffers(1, &entry.colorBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, entry.colorBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.colors.size() * sizeof(Color)),
                 mesh.colors.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(Color)), nullptr);
  } else {
    // An entry is reused across uploads, so the array may still be on from a time when the mesh
    // had colours.
    glDisableVertexAttribArray(9);
  }
  // These locations advance once per instance instead of once per vertex. Only that is set here,
  // not where their data lies.
  for (GLuint location = 3; location <= 8; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  glBindVertexArray(0);
  entry.indexCount = static_cast<int>(mesh.indices.size());
}

const GlMeshCache::Entry* GlMeshCache::Get(const Mesh& mesh) {
  if (mesh.failed) return nullptr;
  auto [it, added] = entries_.try_emplace(&mesh);
  Entry& entry = it->second;
  entry.lastUsed = frame_;
  // Any difference in revision, storage address or vertex count triggers an upload. An edit in
  // place that keeps all three goes unnoticed, so code that rewrites a mesh must change its
  // revision.
  if (added || entry.revision != mesh.revision || entry.storage != mesh.vertices.data() ||
      entry.vertexCount != mesh.vertices.size()) {
    Upload(mesh, entry);
  }
  return entry.bad ? nullptr : &entry;
}

void GlMeshCache::EndFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An entry last used in frame 10 goes when the counter reaches 11 + kIdleFrames. Its GL
    // objects are released first, since erasing the entry would lose their names.
    if (frame_ - it->second.lastUsed > kIdleFrames) {
      Release(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
