/*
 * Turns the scene tree into sorted draw items and batches in two stages. Collect walks the scenes
 * once a frame, storing cameras, the light and one camera-independent candidate per drawable
 * thing; BuildCamera then runs once per camera, filters those candidates, copies the survivors,
 * sorts them and cuts them into batches. The cameras append to the same item and batch vectors, so
 * a view is a range of batches and a batch is a range of items. Items hold raw pointers to meshes,
 * including the text and canvas meshes owned here, which the next Build rewrites or frees, so the
 * results are to be read before then.
 */
#include "platform/render/draw_queue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/text_mesh.h"

namespace engine {
namespace {

// Sprites, particles, text and world canvases share this queue, so sorting order and then depth
// decide among them. With different queues the queue number would win before either was looked at.
constexpr int kSpriteQueue = 3000;

// The world centre and radius of a box given in the object's space.
void WorldBounds(const Matrix4& model, Vector3 centre, Vector3 extents, Vector3& worldCentre,
                 float& radius) {
  // The columns of the model matrix are the object's axes in world space, so their lengths are its
  // scales. Taking the largest keeps the sphere around a rotated, unevenly scaled box: extents of
  // 0.5 each have length 0.866, and with scales 1, 2 and 3 the radius becomes about 2.6.
  worldCentre = model.MultiplyPoint(centre);
  const Vector3 ax{model.at(0, 0), model.at(1, 0), model.at(2, 0)};
  const Vector3 ay{model.at(0, 1), model.at(1, 1), model.at(2, 1)};
  const Vector3 az{model.at(0, 2), model.at(1, 2), model.at(2, 2)};
  const float scale = std::max({ax.magnitude(), ay.magnitude(), az.magnitude()});
  radius = extents.magnitude() * scale;
}

// The six planes of the view volume of `vp` (from its clip-space rows), normalised, so that a
// point's signed distance to each is one dot product; made once per camera. A degenerate plane
// is all zeros and keeps nothing out.
struct Frustum {
  std::array<std::array<float, 4>, 6> planes{};

  // A point is inside the clip volume when each of x, y and z lies between -w and w. Written with
  // matrix rows, x >= -w is (r3 + r0) . p >= 0 and x <= w is (r3 - r0) . p >= 0, and the same
  // holds for r1 and r2.
  explicit Frustum(const Matrix4& vp) {
    auto row = [&](int i) {
      return std::array<float, 4>{vp.at(i, 0), vp.at(i, 1), vp.at(i, 2), vp.at(i, 3)};
    };
    const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    for (int i = 0; i < 6; ++i) {
      // Planes come in pairs: i = 0 and 1 use r0, 2 and 3 use r1, 4 and 5 use r2. The even one
      // adds the row and the odd one subtracts it, so i = 3 gives r3 - r1, the upper limit of y.
      const auto& a = i < 2 ? r0 : (i < 4 ? r1 : r2);
      const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
      std::array<float, 4> p{r3[0] + sign * a[0], r3[1] + sign * a[1], r3[2] + sign * a[2],
                             r3[3] + sign * a[3]};
      // Dividing by the length of the normal part turns the plane's value into a distance in world
      // units; without it the comparison with a radius in Contains would mean nothing.
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      if (len > 0.0f) {
        for (float& v : p) v /= len;
        planes[static_cast<std::size_t>(i)] = p;
      }
    }
  }

  // True when a sphere lies at least partly inside.
  bool Contains(Vector3 c, float r) const {
    // The sphere is rejected only when it lies wholly behind one plane. Near a corner a sphere can
    // pass all six tests and still miss the volume, which costs a draw but loses nothing visible.
    for (const auto& p : planes) {
      if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -r) return false;
    }
    return true;
  }
};

// Transform, tint and texture rectangle are not compared, so items in one batch may differ in
// them. Sorting order is left out too: it has done its work once the items are sorted.
bool BatchesWith(const DrawItem& a, const DrawItem& b) {
  return a.mesh == b.mesh && a.material == b.material && a.texture == b.texture &&
         a.transparent == b.transparent && a.renderQueue == b.renderQueue && a.mode == b.mode;
}

template <class F>
void Walk(SceneObject& object, const Matrix4& parent, F& visit) {
  if (!object.activeInHierarchy() || object.destroyed()) return;
  const Transform& t = object.transform();
  // The parent's matrix goes on the left, so a point is first placed by the local transform and
  // then carried along by the ancestors.
  const Matrix4 world = parent * Matrix4::TRS(t.localPosition(), t.localRotation(), t.localScale());
  visit(object, world);
  for (int i = 0; i < t.childCount(); ++i) Walk(t.GetChild(i)->sceneObject(), world, visit);
}

}  // namespace

// Gives each canvas part a small mesh of its own, cut out of the vertex and index arrays the
// canvases share. Meshes are taken from a pool in order of use, and their vectors are cleared
// rather than freed, so their capacity serves again next frame.
void DrawQueue::CollectWorldCanvases(Engine& engine) {
  const WorldCanvasSource* source = engine.FindService<WorldCanvasSource>();
  if (source == nullptr || !source->fill) return;
  worldCanvases_.Clear();
  source->fill(worldCanvases_);
  std::size_t used = 0;
  for (const WorldCanvas& canvas : worldCanvases_.canvases) {
    for (std::uint32_t p = canvas.firstPart; p < canvas.firstPart + canvas.partCount; ++p) {
      const WorldCanvasPart& part = worldCanvases_.parts[p];
      // The pool holds pointers because candidates keep the address of a mesh: growing the vector
      // moves the pointers, not the meshes.
      if (used == worldMeshes_.size()) worldMeshes_.push_back(std::make_unique<Mesh>());
      Mesh& mesh = *worldMeshes_[used++];
      mesh.vertices.clear();
      mesh.colors.clear();
      mesh.indices.clear();
      // Part-local indices over the part's own vertices.
      const std::uint32_t end = part.firstIndex + part.indexCount;
      // Finds the span of shared vertices the part uses. Indices 10, 11, 12, 10, 12, 13 give low
      // 10 and high 13, so four vertices are copied and the indices become 0, 1, 2, 0, 2, 3.
      std::uint32_t low = UINT32_MAX, high = 0;
      for (std::uint32_t k = part.firstIndex; k < end; ++k) {
        low = std::min(low, worldCanvases_.indices[k]);
        high = std::max(high, worldCanvases_.indices[k]);
      }
      // An empty part would leave low above high, and an index past the vertices would make the
      // copy below read out of range. Such a part gives no candidate, though it has already used
      // up a pool mesh.
      if (part.indexCount == 0 || high >= worldCanvases_.vertices.size()) continue;
      for (std::uint32_t v = low; v <= high; ++v) {
        const WorldCanvasVertex& in = worldCanvases_.vertices[v];
        mesh.vertices.push_back({in.position, {0.0f, 0.0f, -1.0f}, in.uv});
        mesh.colors.push_back(in.color);
      }
      for (std::uint32_t k = part.firstIndex; k < end; ++k) {
        mesh.indices.push_back(worldCanvases_.indices[k] - low);
      }
      // The pool mesh keeps its address from frame to frame, so the new revision is what tells the
      // GL mesh cache to upload the new contents.
      mesh.revision = ++textRevision_;
      Candidate& c = candidates_.emplace_back();
      c.kind = 0;
      c.layer = canvas.layer;
      c.item.mesh = &mesh;
      c.item.texture = part.texture;
      c.item.renderQueue = kSpriteQueue;
      c.item.sortingOrder = canvas.sortingOrder;
      c.item.transparent = true;
      c.item.mode = part.alphaOnly ? 3 : 1;
      // Culling and depth use the bounds of the whole canvas, so a part is not culled by its own
      // extent and the mesh needs no bounds of its own.
      c.centre = canvas.centre;
      c.radius = canvas.radius;
    }
  }
}

// Clears last frame's results, walks all scenes, adds the world canvases and finally drops stale
// text entries. Nothing here depends on a camera, so the work is done once however many cameras
// there are.
void DrawQueue::Collect(Engine& engine) {
  cameraList_.clear();
  candidates_.clear();
  lightFound_ = false;
  light_ = FrameLight{};
  ++frame_;
  const TextMeshSource* textSource = engine.FindService<TextMeshSource>();
  // A service without a layout function counts as no service, so the text branch below has a
  // single test to make.
  if (textSource != nullptr && !textSource->layout) textSource = nullptr;
  auto visit = [&](SceneObject& object, const Matrix4& world) {
    for (const std::unique_ptr<Component>& owned : object.components()) {
      Component* component = owned.get();
      if (!component->enabled() || component->destroyed()) continue;
      if (auto* camera = dynamic_cast<Camera*>(component)) {
        cameraList_.push_back(camera);
      } else if (auto* mesh = dynamic_cast<MeshRenderer*>(component)) {
        // A mesh without indices has nothing to draw, unless it failed to load: then it goes on,
        // so that a placeholder can be shown in its place.
        if (mesh->mesh == nullptr || (mesh->mesh->indices.empty() && !mesh->mesh->failed)) {
          continue;
        }
        Candidate& c = candidates_.emplace_back();
        c.kind = 0;
        c.layer = object.layer();
        c.item.mesh = mesh->mesh.get();
        c.item.material = mesh->sharedMaterial.get();
        c.item.texture = c.item.material != nullptr ? c.item.material->mainTexture.get() : nullptr;
        c.item.model = world;
        c.item.renderQueue = c.item.material != nullptr ? c.item.material->renderQueue : 2000;
        c.item.transparent = c.item.material != nullptr && c.item.material->transparent();
        c.item.sortingOrder = mesh->sortingOrder;
        c.item.mode = c.item.material != nullptr &&
                              c.item.material->shaderName.find("Unlit") != std::string::npos
                          ? 1
                          : 0;
        // A placeholder is the unit box.
        WorldBounds(world, mesh->mesh->boundsCenter(),
                    mesh->mesh->failed ? Vector3{0.5f, 0.5f, 0.5f} : mesh->mesh->boundsExtents(),
                    c.centre, c.radius);
      } else if (auto* sprite = dynamic_cast<SpriteRenderer*>(component)) {
        const Sprite* s = sprite->sprite.get();
        if (s == nullptr || s->pixelsPerUnit <= 0.0f) continue;
        Candidate& c = candidates_.emplace_back();
        c.kind = 1;
        c.layer = object.layer();
        c.item.material = sprite->sharedMaterial.get();
        c.item.texture = s->texture.get();
        const Vector2 size = s->worldSize();
        // The quad is centred on its origin, so it is shifted until the pivot lands on the
        // object's position. For a 2 x 1 sprite with pivot (0, 0) the offset is (1, 0.5), which
        // puts the lower left corner there.
        const Vector2 offset{(0.5f - s->pivot.x) * size.x, (0.5f - s->pivot.y) * size.y};
        // A flip makes the scale negative, which mirrors the picture within the same rectangle
        // because the offset is left alone.
        const Vector3 scale{size.x * (sprite->flipX ? -1.0f : 1.0f),
                            size.y * (sprite->flipY ? -1.0f : 1.0f), 1.0f};
        c.item.model =
            world * Matrix4::TRS({offset.x, offset.y, 0.0f}, Quaternion::identity(), scale);
        c.item.tint = sprite->color;
        // Turns the sprite's rectangle into fractions of the texture: x 64 and width 32 in a
        // texture 256 wide give 0.25 and 0.125. Without a known texture size the item keeps the
        // default rectangle, the whole texture.
        if (s->textureSize.x > 0.0f && s->textureSize.y > 0.0f) {
          c.item.uvRect = {s->rect.x / s->textureSize.x, s->rect.y / s->textureSize.y,
                           s->rect.width / s->textureSize.x, s->rect.height / s->textureSize.y};
        }
        // A material can move a sprite later but not earlier: a queue of 2000 is raised to 3000,
        // while 3100 stays.
        c.item.renderQueue = c.item.material != nullptr
                                 ? std::max(c.item.material->renderQueue, kSpriteQueue)
                                 : kSpriteQueue;
        c.item.transparent = true;
        c.item.mode = 1;
        c.item.sortingOrder = sprite->sortingOrder;
        // The item's model already contains size and pivot offset, so the bounds are those of the
        // flat unit quad. An unscaled 2 x 1 sprite gets radius 0.707 * 2, about 1.41.
        WorldBounds(c.item.model, Vector3::zero(), {0.5f, 0.5f, 0.0f}, c.centre, c.radius);
      } else if (auto* particles = dynamic_cast<ParticleSystem*>(component)) {
        // Each particle is a candidate of its own. Its position is used as a world position: the
        // object's matrix is not applied to it.
        for (const ParticleSystem::Particle& p : particles->particles()) {
          Candidate& c = candidates_.emplace_back();
          c.kind = 2;
          c.layer = object.layer();
          c.source = particles;
          c.item.tint = particles->ColorOf(p);
          const float size = particles->SizeOf(p);
          c.centre = p.position;
          // The full size serves as radius, more than the 0.707 * size a turned square needs.
          // BuildCamera also reads the particle's size back from this field, so padding it for
          // culling would enlarge the particle on screen.
          c.radius = size;
          // The rotation is the camera's, set per camera.
          c.item.model = Matrix4::TRS(p.position, Quaternion::identity(), {size, size, size});
          c.item.renderQueue = kSpriteQueue;
          c.item.transparent = true;
          c.item.mode = 2;
        }
      } else if (auto* text = dynamic_cast<TextMesh*>(component)) {
        if (textSource == nullptr || text->text.empty()) continue;
        std::unique_ptr<TextEntry>& entry = texts_[text];
        if (entry == nullptr) entry = std::make_unique<TextEntry>();
        // Stamped before the layout runs, so a text whose layout yields nothing this frame keeps
        // its entry and buffers, while one that is not reached or is empty loses them at the end
        // of Collect.
        entry->frame = frame_;
        entry->glyphs.vertices.clear();
        entry->glyphs.indices.clear();
        entry->glyphs.atlas = nullptr;
        if (!textSource->layout(*text, entry->glyphs) || entry->glyphs.indices.empty()) continue;
        Mesh& mesh = entry->mesh;
        mesh.vertices.assign(entry->glyphs.vertices.begin(), entry->glyphs.vertices.end());
        mesh.indices.assign(entry->glyphs.indices.begin(), entry->glyphs.indices.end());
        // Revisions from one counter: a new entry never takes up an old one's GL copy.
        mesh.revision = ++textRevision_;
        mesh.RecalculateBounds();
        Candidate& c = candidates_.emplace_back();
        c.kind = 0;
        c.layer = object.layer();
        c.item.mesh = &mesh;
        c.item.texture = entry->glyphs.atlas;
        c.item.model = world;
        c.item.tint = text->color;
        c.item.renderQueue = kSpriteQueue;
        c.item.transparent = true;
        c.item.mode = 3;
        WorldBounds(world, mesh.boundsCenter(), mesh.boundsExtents(), c.centre, c.radius);
      } else if (auto* light = dynamic_cast<Light*>(component); light != nullptr && !lightFound_) {
        // The first light in walking order wins; later ones are ignored for the frame.
        lightFound_ = true;
        // The third column of the world matrix is the object's forward axis. It carries the
        // object's scale, hence the normalising, and it is zero when that axis is scaled to
        // nothing.
        const Vector3 forward{world.at(0, 2), world.at(1, 2), world.at(2, 2)};
        light_.direction = forward.sqrMagnitude() > 0.0f ? forward.normalized() : light_.direction;
        // A negative intensity counts as 0 and one that is not finite as 1. The colour is scaled
        // but not capped: 0.8 at intensity 2 gives 1.6.
        const float k = std::isfinite(light->intensity) ? std::max(light->intensity, 0.0f) : 1.0f;
        light_.color = {light->color.r * k, light->color.g * k, light->color.b * k, 1.0f};
        light_.ambient = light->ambient;
      }
    }
  };
  const Matrix4 identity;
  for (const std::unique_ptr<Scene>& scene : engine.loadedScenes()) {
    for (int i = 0; i < scene->rootCount(); ++i) Walk(scene->rootAt(i), identity, visit);
  }
  // The kept scene comes last, so its cameras follow the others at equal depth and its light
  // counts only when the loaded scenes have none.
  Scene& kept = engine.keptScene();
  for (int i = 0; i < kept.rootCount(); ++i) Walk(kept.rootAt(i), identity, visit);
  // The default direction (0.3, -0.8, 0.5) has a length of about 0.99, so it is normalised when no
  // light replaces it.
  if (!lightFound_) light_.direction = light_.direction.normalized();
  CollectWorldCanvases(engine);
  // Text meshes not seen this frame (gone, hidden or emptied) let their glyph meshes go.
  std::erase_if(texts_, [this](const auto& entry) { return entry.second->frame != frame_; });
}

void DrawQueue::Build(Engine& engine, const Mesh& quad) {
  Collect(engine);
  // Cameras in depth order; equal depths keep the scene order. An insertion sort: there are few
  // cameras, and std::stable_sort would take a buffer from the heap every frame.
  for (std::size_t i = 1; i < cameraList_.size(); ++i) {
    const Camera* camera = cameraList_[i];
    std::size_t j = i;
    for (; j > 0 && camera->depth < cameraList_[j - 1]->depth; --j) {
      cameraList_[j] = cameraList_[j - 1];
    }
    cameraList_[j] = camera;
  }
  // Cleared once for all cameras, since each BuildCamera call appends to what the previous ones
  // left.
  cameras_.clear();
  items_.clear();
  batches_.clear();
  for (const Camera* camera : cameraList_) {
    // This reference is good only until the next emplace_back, which may move the vector;
    // BuildCamera is done with it by then.
    CameraView& view = cameras_.emplace_back();
    view.camera = camera;
    BuildCamera(view, quad);
  }
}

// Works out the camera's matrices, then culls, sorts and batches the candidates for it. It touches
// only the items and batches it appends, so the ranges of earlier cameras stay valid.
void DrawQueue::BuildCamera(CameraView& view, const Mesh& quad) {
  const Camera& camera = *view.camera;
  const Transform& t = camera.transform();
  const Quaternion rotation = t.rotation();
  const Vector3 position = t.position();
  view.pixelRect = camera.pixelRect();
  view.clearFlags = static_cast<int>(camera.clearFlags);
  view.background = camera.backgroundColor;
  const float aspect = camera.aspectRatio();
  float nearPlane = std::isfinite(camera.nearClipPlane) ? camera.nearClipPlane : 0.3f;
  float farPlane = std::isfinite(camera.farClipPlane) ? camera.farClipPlane : 1000.0f;
  // Keeps the depth range from collapsing whatever the camera holds: the near plane stays above
  // zero and the far plane beyond it. Near 10 with far 5 gives a far plane of 10.01.
  nearPlane = std::max(nearPlane, 1e-3f);
  farPlane = std::max(farPlane, nearPlane * 1.001f);
  view.view = Matrix4::View(position, rotation);
  if (camera.orthographic) {
    // The size is half the height of the view, and the width follows from the aspect: size 5 at
    // aspect 1.6 shows 8 units to each side and 5 up and down.
    float half = std::isfinite(camera.orthographicSize) && camera.orthographicSize > 0.0f
                     ? camera.orthographicSize
                     : 5.0f;
    view.projection = Matrix4::Orthographic(half * aspect, half, nearPlane, farPlane);
  } else {
    // The tangent of half the angle grows without bound towards 180 degrees and is zero at 0, so
    // the angle is held between the two. At 60 degrees half is tan(30), about 0.577.
    const float fov =
        std::clamp(std::isfinite(camera.fieldOfView) ? camera.fieldOfView : 60.0f, 1e-3f, 179.9f);
    const float half = std::tan(fov * 0.5f * 3.14159265f / 180.0f);
    view.projection = Matrix4::Perspective(half * aspect, half, nearPlane, farPlane);
  }
  view.viewProjection = view.projection * view.view;
  const Vector3 forward = rotation * Vector3::forward();
  const Matrix4 facing = Matrix4::TRS(Vector3::zero(), rotation, Vector3::one());

  const Frustum frustum(view.viewProjection);
  const auto firstItem = static_cast<std::uint32_t>(items_.size());
  // Unsigned, so that shifting a mask with the top bit set brings in zeros.
  const unsigned mask = static_cast<unsigned>(camera.cullingMask);
  for (const Candidate& c : candidates_) {
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined.
    if (c.layer < 0 || c.layer > 31 || ((mask >> c.layer) & 1u) == 0) continue;
    if (!frustum.Contains(c.centre, c.radius)) continue;
    DrawItem& item = items_.emplace_back(c.item);
    if (c.kind == 2) {
      // A particle faces the camera: the camera's rotation, at the particle's place and size.
      const float size = c.radius;
      Matrix4 m = facing;
      // Scales the three axis columns of the rotation, then puts the centre in the fourth. This
      // replaces the unrotated model made in Collect.
      for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) m.at(row, col) *= size;
      }
      m.at(0, 3) = c.centre.x;
      m.at(1, 3) = c.centre.y;
      m.at(2, 3) = c.centre.z;
      item.model = m;
    }
    // Sprites and particles leave Collect without a mesh; the shared quad lets them batch with one
    // another.
    if (c.kind != 0) item.mesh = &quad;
    // Measured along the view direction, not in a straight line: something 4 ahead and 3 to the
    // side has depth 4, not 5.
    item.depth = Vector3::Dot(c.centre - position, forward);
  }
  // Sort this camera's items by index, then lay them out in order.
  const auto count = static_cast<std::uint32_t>(items_.size()) - firstItem;
  order_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order_[i] = firstItem + i;
  const std::vector<DrawItem>& items = items_;
  // std::sort does not keep equal elements in order, so the index is the last key and makes the
  // result repeatable. Parts of one canvas have equal depths and rely on it to stay in the order
  // they were listed. For opaque items the pointer comparisons only bring equal resources
  // together; sorting order and depth play no part there.
  std::sort(order_.begin(), order_.end(), [&items](std::uint32_t ia, std::uint32_t ib) {
    const DrawItem& a = items[ia];
    const DrawItem& b = items[ib];
    if (a.transparent != b.transparent) return !a.transparent;
    if (a.renderQueue != b.renderQueue) return a.renderQueue < b.renderQueue;
    if (a.transparent) {
      if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
      if (a.depth != b.depth) return a.depth > b.depth;
      return ia < ib;
    }
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.material != b.material) return a.material < b.material;
    if (a.texture != b.texture) return a.texture < b.texture;
    return ia < ib;
  });
  // The items are gathered in a second vector, since copying them straight into place would
  // overwrite some not yet read. Afterwards a batch can name its items by a first index and a
  // count.
  sorted_.clear();
  for (std::uint32_t index : order_) sorted_.push_back(items_[index]);
  std::copy(sorted_.begin(), sorted_.end(), items_.begin() + firstItem);

  view.firstBatch = static_cast<std::uint32_t>(batches_.size());
  for (std::uint32_t i = firstItem; i < items_.size(); ++i) {
    // Comparing with the batch's first item is enough, as all its members match that one. Items A,
    // A, B, A give batches of 2, 1 and 1: the last A is not pulled forward, which would break the
    // sorted order. A batch does not reach across cameras.
    if (!batches_.empty() && i > firstItem && batches_.back().count > 0 &&
        batches_.size() > view.firstBatch &&
        BatchesWith(items_[batches_.back().first], items_[i])) {
      ++batches_.back().count;
    } else {
      batches_.push_back({i, 1});
    }
  }
  view.batchCount = static_cast<std::uint32_t>(batches_.size()) - view.firstBatch;
}

}  // namespace engine
