// The built-in primitive meshes and meshes decoded from glTF bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render/built_in_meshes.h"
#include "platform/render/mesh_decode.h"

namespace engine::testing {
namespace {

// Each primitive goes through the same checks: whole triangles, indices inside the vertex list,
// the expected half sizes, a centre at the origin and unit normals. The two lookups after the loop
// pin down that names match by exact case and that an unknown name gives null.
TEST(BuiltInMeshes, EachPrimitiveHasItsDocumentedSizeAndWholeTriangles) {
  const BuiltInMeshes meshes;
  struct Expect {
    const char* name;
    Vector3 extents;
  };
  // Extents are half sizes, so 0.5 means a box one unit wide and the plane's 5 means ten units.
  // Quad and Plane are flat, hence a zero on one axis.
  for (const Expect& e : {Expect{"Box", {0.5f, 0.5f, 0.5f}}, Expect{"Cylinder", {0.5f, 0.5f, 0.5f}},
                          Expect{"Sphere", {0.5f, 0.5f, 0.5f}}, Expect{"Quad", {0.5f, 0.5f, 0}},
                          Expect{"Plane", {5, 0, 5}}}) {
    SCOPED_TRACE(e.name);
    const std::shared_ptr<Mesh> mesh = meshes.Find(e.name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->indices.size() % 3, 0u);
    for (const std::uint32_t i : mesh->indices) ASSERT_LT(i, mesh->vertices.size());
    EXPECT_NEAR(mesh->boundsExtents().x, e.extents.x, 1e-4f);
    EXPECT_NEAR(mesh->boundsExtents().y, e.extents.y, 1e-4f);
    EXPECT_NEAR(mesh->boundsExtents().z, e.extents.z, 1e-4f);
    EXPECT_NEAR(mesh->boundsCenter().magnitude(), 0.0f, 1e-4f);
    for (const MeshVertex& v : mesh->vertices) EXPECT_NEAR(v.normal.magnitude(), 1.0f, 1e-4f);
  }
  EXPECT_EQ(meshes.Find("box"), nullptr);
  EXPECT_EQ(meshes.Find("Capsule"), nullptr);
}

// Turns each three bytes into four digits and pads the last group with '='. The 44 bytes of
// TriangleBuffer give 14 full groups and one of two bytes: 60 characters ending in a single '='.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end count as zero, so the shifts below need no special case. A lone byte 1
    // gives n = 0x010000, whose digits are 'A' and 'Q', then "==".
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// One triangle (x from 0 to 2, y from 0 to 1) with unsigned short indices; `lastIndex` is the
// third index (2 is valid).
std::vector<std::uint8_t> TriangleBuffer(std::uint16_t lastIndex) {
  const float positions[9] = {0, 0, 0, 2, 0, 0, 0, 1, 0};
  // The fourth index is padding: it brings the buffer from 42 to 44 bytes, a multiple of four as a
  // GLB chunk must be. The index view in TriangleJson covers only the first three.
  const std::uint16_t indices[4] = {0, 1, lastIndex, 0};
  std::vector<std::uint8_t> bytes(sizeof positions + sizeof indices);
  std::memcpy(bytes.data(), positions, sizeof positions);
  std::memcpy(bytes.data() + sizeof positions, indices, sizeof indices);
  return bytes;
}

// The view offsets and lengths are fixed to TriangleBuffer's layout, 36 bytes of positions and
// then 6 of indices, so the two must change together. An empty `uri` leaves the key out, which is
// how glTF points a buffer at the binary chunk of a GLB.
std::string TriangleJson(const std::string& uri, std::size_t length) {
  return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(length) +
         (uri.empty() ? std::string() : R"(,"uri":")" + uri + "\"") +
         R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},
         {"buffer":0,"byteOffset":36,"byteLength":6}],
         "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
                       "min":[0,0,0],"max":[2,1,0]},
                      {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
         "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})";
}

// The whole file as JSON, with the buffer inside it as a data URI. Passing a `lastIndex` above 2
// keeps the file well formed but names a vertex that is not there.
std::vector<std::uint8_t> Gltf(std::uint16_t lastIndex = 2) {
  const std::vector<std::uint8_t> buffer = TriangleBuffer(lastIndex);
  const std::string json =
      TriangleJson("data:application/octet-stream;base64," + Base64(buffer), buffer.size());
  return {json.begin(), json.end()};
}

std::vector<std::uint8_t> Glb() {
  const std::vector<std::uint8_t> buffer = TriangleBuffer(2);
  // The JSON chunk must also end on a multiple of four, and spaces are the padding that leaves it
  // valid JSON. This comes before the lengths are written, since both count the padding.
  std::string json = TriangleJson("", buffer.size());
  while (json.size() % 4 != 0) json += ' ';
  std::vector<std::uint8_t> out;
  // Writes the low byte first, as GLB requires: 2 becomes 02 00 00 00.
  auto put32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(0x46546C67);  // "glTF"
  put32(2);
  // The total covers the 12-byte file header and an 8-byte header in front of each of the two
  // chunks.
  put32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + buffer.size()));
  put32(static_cast<std::uint32_t>(json.size()));
  put32(0x4E4F534A);  // "JSON"
  out.insert(out.end(), json.begin(), json.end());
  put32(static_cast<std::uint32_t>(buffer.size()));
  put32(0x004E4942);  // "BIN"
  out.insert(out.end(), buffer.begin(), buffer.end());
  return out;
}

TEST(DecodeMesh, ReadsATriangleFromEmbeddedAndBinaryGltf) {
  // Both containers hold the same triangle, so one set of expectations serves for the two.
  for (const auto& [name, bytes] : {std::pair{"gltf", Gltf()}, std::pair{"glb", Glb()}}) {
    SCOPED_TRACE(name);
    std::string error;
    const std::shared_ptr<Mesh> mesh = DecodeMesh(bytes, error);
    ASSERT_NE(mesh, nullptr) << error;
    ASSERT_EQ(mesh->vertices.size(), 3u);
    EXPECT_EQ(mesh->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->vertices[1].position, (Vector3{2, 0, 0}));
    // No normals in the file: the triangle's own, from its winding.
    EXPECT_NEAR(mesh->vertices[0].normal.z, 1.0f, 1e-5f);
    // The bounds follow from the positions: x from 0 to 2 has its centre at 1, and y from 0 to 1
    // has a half size of 0.5.
    EXPECT_NEAR(mesh->boundsCenter().x, 1.0f, 1e-5f);
    EXPECT_NEAR(mesh->boundsExtents().y, 0.5f, 1e-5f);
  }
}

TEST(DecodeMesh, RefusesWhatIsNotADrawableMeshWithAReason) {
  // The length is the 44 bytes a real buffer would have, which leaves the path as the reason to
  // refuse.
  const std::vector<std::uint8_t> external = [] {
    const std::string json = TriangleJson("../../etc/passwd", 44);
    return std::vector<std::uint8_t>(json.begin(), json.end());
  }();
  const std::string noMesh = R"({"asset":{"version":"2.0"}})";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // Each `reason` is a fragment the error must contain, so the rest of the wording can change
  // freely.
  for (const Case& c : {Case{"empty", {}, "empty"}, Case{"text", {'h', 'e', 'l', 'l', 'o'}, "glTF"},
                        Case{"outside file", external, "outside file"},
                        Case{"no mesh", {noMesh.begin(), noMesh.end()}, "no mesh"},
                        Case{"index past the vertices", Gltf(9), "names no vertex"}}) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(DecodeMesh(c.bytes, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The reason has to fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine::testing
