#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector3.h"
#include "platform/render/matrix4.h"
#include "platform/render/mesh.h"
#include "platform/render/text_mesh_source.h"
#include "platform/render/world_canvas_source.h"

namespace engine {

class Camera;
class Engine;
class Material;
class TextMesh;
class Texture;

// What one object puts on screen for one camera: a mesh with a transform, a material's values
// and, for sprites and particles, a part of a texture and a tint.
struct DrawItem {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;  // null: plain white
  const Texture* texture = nullptr;    // null: the material's colour alone
  Matrix4 model;
  Color tint = Color::white();
  // The part of the texture drawn: x, y, width, height in texture space (0..1).
  Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  int renderQueue = 2000;
  int sortingOrder = 0;
  bool transparent = false;
  // How the item is shaded: 0 lit, 1 unlit (sprites, "Unlit" shaders), 2 a round particle,
  // 3 text (the texture's alpha is coverage).
  std::uint8_t mode = 0;
  // Distance from the camera along its view, for back-to-front order.
  float depth = 0.0f;
};

// Items drawn together in one instanced draw: same mesh, material, texture and blending.
struct DrawBatch {
  std::uint32_t first = 0;  // into DrawQueue::items (after sorting)
  std::uint32_t count = 0;
};

// The directional light and ambient of a frame (from the first enabled Light component).
struct FrameLight {
  Vector3 direction{0.3f, -0.8f, 0.5f};  // where the light shines to, normalised
  Color color = Color::white();
  Color ambient{0.35f, 0.35f, 0.38f, 1.0f};
};

// One camera's part of the frame.
struct CameraView {
  const Camera* camera = nullptr;
  Matrix4 view;
  Matrix4 projection;
  Matrix4 viewProjection;
  Rect pixelRect;  // in drawable pixels, from the bottom-left
  int clearFlags = 1;
  Color background;
  std::uint32_t firstBatch = 0;  // into DrawQueue::batches
  std::uint32_t batchCount = 0;
};

// The CPU side of drawing the 3D view: finds the enabled cameras (in depth order, ties in scene
// order) and, for each, the renderers it sees (active, enabled, on a layer of its culling mask,
// inside its view volume), then orders them: opaque items first by render queue and grouped by
// mesh, material and texture; then transparent items by render queue, sorting order and
// farthest first. World-space canvases (WorldCanvasSource) join the transparent items, one item
// per part, all of a canvas at the canvas's distance so that its parts keep their order.
// Neighbouring items that can share a draw form one batch. Nothing here calls
// GL, so culling, sorting and batching are measured and tested without a context. The vectors
// keep their capacity: once warm, building a frame allocates nothing.
class DrawQueue {
 public:
  // Rebuilds the queue for the engine's current scene state. Sprites and particles are drawn
  // as `quad` (1 x 1, centred).
  void Build(Engine& engine, const Mesh& quad);

  const std::vector<CameraView>& cameras() const { return cameras_; }
  const std::vector<DrawItem>& items() const { return items_; }
  const std::vector<DrawBatch>& batches() const { return batches_; }
  const FrameLight& light() const { return light_; }

 private:
  void Collect(Engine& engine);
  void CollectWorldCanvases(Engine& engine);
  void BuildCamera(CameraView& view, const Mesh& quad);

  // Everything the cameras may draw, gathered once a frame.
  struct Candidate {
    DrawItem item;
    int layer = 0;
    Vector3 centre;  // world bounds: centre and radius
    float radius = 0.0f;
    int kind = 0;  // 0 mesh, 1 sprite, 2 particles
    const void* source = nullptr;
  };

  std::vector<const Camera*> cameraList_;
  std::vector<Candidate> candidates_;
  std::vector<CameraView> cameras_;
  std::vector<DrawItem> items_;
  std::vector<std::uint32_t> order_;
  std::vector<DrawItem> sorted_;
  std::vector<DrawBatch> batches_;
  // The glyph meshes of the text meshes, kept from frame to frame while they are drawn.
  struct TextEntry {
    Mesh mesh;
    TextMeshGlyphs glyphs;
    std::uint64_t frame = 0;
  };
  std::unordered_map<const TextMesh*, std::unique_ptr<TextEntry>> texts_;
  // The world-space canvases of the frame, one mesh per part, reused from frame to frame.
  WorldCanvasDrawList worldCanvases_;
  std::vector<std::unique_ptr<Mesh>> worldMeshes_;
  std::uint64_t frame_ = 0;
  std::uint64_t textRevision_ = 0;
  FrameLight light_;
  bool lightFound_ = false;
};

}  // namespace engine
