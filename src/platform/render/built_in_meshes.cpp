/*
 * Generates a fixed set of primitive meshes in code and hands them out by name. Each builder
 * starts from an empty named mesh, appends vertices, joins them into triangles by the indices it
 * got back, and recalculates the bounds last, once the vertices are in place. The constructor runs
 * all the builders, so a lookup only compares names and shares a mesh that already exists.
 */
#include "platform/render/built_in_meshes.h"

#include <cmath>
#include <numbers>
#include <string>

namespace engine {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr int kCylinderSides = 32;
constexpr int kSphereRings = 16;
constexpr int kSphereSegments = 24;

// The name given here is also the key that BuiltInMeshes::Find compares, so changing it changes
// what callers must ask for.
std::shared_ptr<Mesh> Named(std::string name) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetName(std::move(name));
  return mesh;
}

std::uint32_t Add(Mesh& mesh, Vector3 p, Vector3 n, Vector2 uv) {
  mesh.vertices.push_back({p, n, uv});
  return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
}

void Triangle(Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// A flat rectangle: centre, two half-size edge vectors and the normal.
void Face(Mesh& mesh, Vector3 centre, Vector3 u, Vector3 v, Vector3 normal) {
  // The edge vectors are half sizes, so a `u` of length 5 gives a side of 10. Texture coordinates
  // grow from 0 to 1 along `u` and `v`, and the two triangles share the diagonal from a to c.
  const std::uint32_t a = Add(mesh, centre - u - v, normal, {0, 0});
  const std::uint32_t b = Add(mesh, centre + u - v, normal, {1, 0});
  const std::uint32_t c = Add(mesh, centre + u + v, normal, {1, 1});
  const std::uint32_t d = Add(mesh, centre - u + v, normal, {0, 1});
  Triangle(mesh, a, b, c);
  Triangle(mesh, a, c, d);
}

// Faces share no vertices, because each corner needs a different normal on each of its three
// faces: 6 faces of 4 give 24 vertices.
std::shared_ptr<Mesh> MakeBox() {
  auto mesh = Named("Box");
  const float h = 0.5f;
  Face(*mesh, {h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
  Face(*mesh, {-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
  Face(*mesh, {0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
  Face(*mesh, {0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
  Face(*mesh, {0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
  Face(*mesh, {0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Mesh> MakeCylinder() {
  auto mesh = Named("Cylinder");
  const float r = 0.5f;
  const float h = 0.5f;
  for (const float side : {1.0f, -1.0f}) {
    const Vector3 normal{0, side, 0};
    const std::uint32_t centre = Add(*mesh, {0, side * h, 0}, normal, {0.5f, 0.5f});
    // Taken after the centre was added, so it is the first rim vertex: 1 for the first cap, 35 for
    // the second.
    const std::uint32_t first = static_cast<std::uint32_t>(mesh->vertices.size());
    for (int i = 0; i <= kCylinderSides; ++i) {
      const float a = kTwoPi * static_cast<float>(i) / kCylinderSides;
      const float c = std::cos(a), s = std::sin(a);
      Add(*mesh, {r * c, side * h, r * s}, normal, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
    }
    for (int i = 0; i < kCylinderSides; ++i) {
      const auto k = first + static_cast<std::uint32_t>(i);
      Triangle(*mesh, centre, k, k + 1);
    }
  }
  const std::uint32_t first = static_cast<std::uint32_t>(mesh->vertices.size());
  // One more step than there are sides: the last pair repeats the first position with t = 1, so
  // the texture does not run backwards across the seam.
  for (int i = 0; i <= kCylinderSides; ++i) {
    const float t = static_cast<float>(i) / kCylinderSides;
    const float a = kTwoPi * t;
    const Vector3 normal{std::cos(a), 0, std::sin(a)};
    Add(*mesh, {r * normal.x, -h, r * normal.z}, normal, {t, 0});
    Add(*mesh, {r * normal.x, h, r * normal.z}, normal, {t, 1});
  }
  for (int i = 0; i < kCylinderSides; ++i) {
    const auto k = first + static_cast<std::uint32_t>(2 * i);
    // Each step added a bottom and then a top vertex, so k and k + 1 are one edge of the side and
    // k + 2 and k + 3 the next. The caps hold 68 vertices, so the first side uses 68 to 71.
    Triangle(*mesh, k, k + 1, k + 3);
    Triangle(*mesh, k, k + 3, k + 2);
  }
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Mesh> MakeSphere() {
  auto mesh = Named("Sphere");
  for (int ring = 0; ring <= kSphereRings; ++ring) {
    const float v = static_cast<float>(ring) / kSphereRings;
    const float polar = std::numbers::pi_v<float> * v;
    for (int seg = 0; seg <= kSphereSegments; ++seg) {
      const float u = static_cast<float>(seg) / kSphereSegments;
      const float a = kTwoPi * u;
      // The minus sign starts the rings at the bottom pole, so v grows upwards. The vector has
      // unit length and serves as both normal and, halved, position.
      const Vector3 n{std::sin(polar) * std::cos(a), -std::cos(polar),
                      std::sin(polar) * std::sin(a)};
      Add(*mesh, n * 0.5f, n, {u, v});
    }
  }
  const std::uint32_t stride = kSphereSegments + 1;
  for (std::uint32_t ring = 0; ring < kSphereRings; ++ring) {
    for (std::uint32_t seg = 0; seg < kSphereSegments; ++seg) {
      const std::uint32_t a = ring * stride + seg;
      // A row holds 25 vertices, so ring 1, segment 2 gives a = 27 and joins 27, 52, 53 and 28. At
      // the poles a whole row falls on one point, and one triangle of each pair there has no area.
      Triangle(*mesh, a, a + stride, a + stride + 1);
      Triangle(*mesh, a, a + stride + 1, a + 1);
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Mesh> MakeQuad() {
  auto mesh = Named("Quad");
  Face(*mesh, Vector3::zero(), {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1});
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Mesh> MakePlane() {
  auto mesh = Named("Plane");
  Face(*mesh, Vector3::zero(), {5, 0, 0}, {0, 0, 5}, {0, 1, 0});
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace

BuiltInMeshes::BuiltInMeshes()
    : box_(MakeBox()),
      cylinder_(MakeCylinder()),
      sphere_(MakeSphere()),
      quad_(MakeQuad()),
      plane_(MakePlane()) {}

std::shared_ptr<Mesh> BuiltInMeshes::Find(std::string_view name) const {
  // Looping over pointers avoids copying the shared pointers into the list; only the match is
  // copied. Callers receive the same mesh, so a change to it shows everywhere it is used.
  for (const std::shared_ptr<Mesh>* mesh : {&box_, &cylinder_, &sphere_, &quad_, &plane_}) {
    if ((*mesh)->name() == name) return *mesh;
  }
  return nullptr;
}

}  // namespace engine
