/*
 * Turns glTF bytes, text or binary, into a single Mesh by way of tinygltf. DecodeMesh loads the
 * model with callbacks that skip images and refuse outside files, then passes each primitive of
 * the first mesh to AppendPrimitive, which adds to the same vertex and index lists. Buffer reads
 * go through Element, which finds an element's bytes by view, offset and stride. A failure sets
 * the error and returns null, so a partly filled mesh is not handed out. Node transforms are not
 * applied.
 */
#include "platform/render/mesh_decode.h"

#include <tiny_gltf.h>

#include <cstring>
#include <limits>

namespace engine {
namespace {

// Textures of the file are not the mesh's business; they come as bundle textures.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
  // Reports success without decoding; false would make the loader treat the image as failed.
  return true;
}

// Remembers the first outside file the mesh names (user data: a std::string).
bool NoFileExists(const std::string& path, void* named) {
  // Only the first path is kept, as the loader may ask about several. Answering false tells it
  // that the file does not exist.
  auto* first = static_cast<std::string*>(named);
  if (first != nullptr && first->empty()) *first = path;
  return false;
}
std::string KeepPath(const std::string& path, void*) {
  return path;
}
// Backs up NoFileExists: a read that is tried anyway fails with the path in the loader's message.
bool RefuseRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err != nullptr) *err += "the mesh names an outside file '" + path + "'";
  return false;
}
bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err += "writing is not allowed";
  return false;
}

// The `size` bytes of element `i` of an accessor, or null when they lie outside its buffer view
// or its buffer.
const unsigned char* Element(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                             std::size_t i, std::size_t size) {
  if (accessor.bufferView < 0 ||
      static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
    return nullptr;
  }
  const tinygltf::BufferView& view =
      model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
    return nullptr;
  }
  const std::vector<unsigned char>& data =
      model.buffers[static_cast<std::size_t>(view.buffer)].data;
  // ByteStride falls back to the packed element size when the view names no stride, and is -1 for
  // an invalid one.
  const int stride = accessor.ByteStride(view);
  if (stride <= 0) return nullptr;
  // In a view at byte 100 with stride 32, element 2 of an accessor at offset 12 starts at 100 + 12
  // + 64 = 176.
  const std::size_t offset =
      view.byteOffset + accessor.byteOffset + i * static_cast<std::size_t>(stride);
  // The view may end before its buffer does, so the element's end is compared with both.
  if (offset + size > data.size() || offset + size > view.byteOffset + view.byteLength) {
    return nullptr;
  }
  return data.data() + offset;
}

// Element `i` of a float accessor of `components` components, or false when it does not fit.
bool ReadFloats(const tinygltf::Model& model, const tinygltf::Accessor& accessor, int components,
                std::size_t i, float* out) {
  // Attributes stored as normalised integers are not converted; they make the decode fail.
  if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) return false;
  const std::size_t size = sizeof(float) * static_cast<std::size_t>(components);
  const unsigned char* p = Element(model, accessor, i, size);
  if (p == nullptr) return false;
  // Copied rather than cast, since the bytes need not be aligned for a float.
  std::memcpy(out, p, size);
  return true;
}

// Widens the three index widths glTF allows, 1, 2 and 4 bytes, to 32 bits. Other component types
// return false.
bool ReadIndex(const tinygltf::Model& model, const tinygltf::Accessor& accessor, std::size_t i,
               std::uint32_t& out) {
  std::size_t size = 0;
  switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      size = 1;
      break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      size = 2;
      break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      size = 4;
      break;
    default:
      return false;
  }
  const unsigned char* p = Element(model, accessor, i, size);
  if (p == nullptr) return false;
  if (size == 1) {
    out = *p;
  } else if (size == 2) {
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    out = v;
  } else {
    std::memcpy(&out, p, 4);
  }
  return true;
}

// Finds a named attribute of the wanted shape. Null covers absent, out of range and wrongly shaped
// alike, so an optional attribute of another type is treated as if it were not there.
const tinygltf::Accessor* Attribute(const tinygltf::Model& model,
                                    const tinygltf::Primitive& primitive, const char* name,
                                    int type) {
  auto it = primitive.attributes.find(name);
  if (it == primitive.attributes.end() || it->second < 0 ||
      static_cast<std::size_t>(it->second) >= model.accessors.size()) {
    return nullptr;
  }
  const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(it->second)];
  return accessor.type == type ? &accessor : nullptr;
}

// Adds one primitive's vertices and triangles to the mesh. On failure the mesh keeps what was
// added so far, so the caller has to discard it.
bool AppendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, Mesh& mesh,
                     std::string& error) {
  // -1 is tinygltf's value for an unset mode, and glTF's default is triangles.
  if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) {
    error = "only triangle meshes are drawn";
    return false;
  }
  const tinygltf::Accessor* positions = Attribute(model, primitive, "POSITION", TINYGLTF_TYPE_VEC3);
  if (positions == nullptr) {
    error = "a primitive has no POSITION of three floats";
    return false;
  }
  const tinygltf::Accessor* normals = Attribute(model, primitive, "NORMAL", TINYGLTF_TYPE_VEC3);
  const tinygltf::Accessor* uvs = Attribute(model, primitive, "TEXCOORD_0", TINYGLTF_TYPE_VEC2);
  // Each primitive numbers its vertices from 0, so its indices are shifted by what is already
  // there: after 24 vertices, index 3 becomes 27.
  const std::size_t base = mesh.vertices.size();
  // Mesh indices are 32 bits wide, so the combined vertex count has to fit them.
  if (base + positions->count > std::numeric_limits<std::uint32_t>::max()) {
    error = "too many vertices";
    return false;
  }
  for (std::size_t i = 0; i < positions->count; ++i) {
    MeshVertex v;
    float p[3], n[3] = {0, 0, 0}, t[2] = {0, 0};
    // Normals and uvs are read only when there is one per position. Otherwise the zeros stay:
    // normals are computed further down, and the uv becomes (0, 1) after the flip.
    if (!ReadFloats(model, *positions, 3, i, p) ||
        (normals != nullptr && normals->count == positions->count &&
         !ReadFloats(model, *normals, 3, i, n)) ||
        (uvs != nullptr && uvs->count == positions->count && !ReadFloats(model, *uvs, 2, i, t))) {
      error = "a vertex attribute lies outside its buffer";
      return false;
    }
    v.position = {p[0], p[1], p[2]};
    v.normal = {n[0], n[1], n[2]};
    // glTF puts (0, 0) at the texture's top-left.
    v.uv = {t[0], 1.0f - t[1]};
    mesh.vertices.push_back(v);
  }
  const std::size_t firstIndex = mesh.indices.size();
  // A negative accessor number means that the primitive has no indices.
  if (primitive.indices >= 0) {
    if (static_cast<std::size_t>(primitive.indices) >= model.accessors.size()) {
      error = "the index accessor does not exist";
      return false;
    }
    const tinygltf::Accessor& indices =
        model.accessors[static_cast<std::size_t>(primitive.indices)];
    for (std::size_t i = 0; i < indices.count; ++i) {
      std::uint32_t index = 0;
      // Checked against this primitive's own count before the shift, so an index cannot reach
      // another primitive's vertices. The normals code below relies on this when it looks vertices
      // up unchecked.
      if (!ReadIndex(model, indices, i, index) || index >= positions->count) {
        error = "an index lies outside its buffer or names no vertex";
        return false;
      }
      mesh.indices.push_back(static_cast<std::uint32_t>(base) + index);
    }
  } else {
    // Without indices, each three vertices in file order form a triangle.
    for (std::size_t i = 0; i < positions->count; ++i) {
      mesh.indices.push_back(static_cast<std::uint32_t>(base + i));
    }
  }
  // Leftover indices would shift the grouping of every triangle appended after them.
  if ((mesh.indices.size() - firstIndex) % 3 != 0) {
    error = "the index count is not a multiple of three";
    return false;
  }
  if (normals == nullptr || normals->count != positions->count) {
    // Flat normals from each triangle's winding.
    for (std::size_t i = firstIndex; i + 2 < mesh.indices.size(); i += 3) {
      MeshVertex& a = mesh.vertices[mesh.indices[i]];
      MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
      MeshVertex& c = mesh.vertices[mesh.indices[i + 2]];
      // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1): the normal points to the side from which
      // the corners run counter-clockwise.
      const Vector3 n =
          Vector3::Cross(b.position - a.position, c.position - a.position).normalized();
      a.normal = b.normal = c.normal = n;
    }
  }
  return true;
}

}  // namespace

// Decodes the first mesh of a glTF file held in memory; error is set whenever the result is null.
std::shared_ptr<Mesh> DecodeMesh(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.empty()) {
    error = "the mesh file is empty";
    return nullptr;
  }
  // The loader takes the length as an unsigned int, so a larger size would be cut short by the
  // cast below.
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) {
    error = "the mesh file is too large";
    return nullptr;
  }
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&SkipImage, nullptr);
  std::string outsideFile;
  // The loader writes to outsideFile through this pointer, so the string has to live until loading
  // is done.
  loader.SetFsCallbacks({&NoFileExists, &KeepPath, &RefuseRead, &RefuseWrite, &outsideFile});
  tinygltf::Model model;
  std::string err, warn;
  const auto size = static_cast<unsigned int>(bytes.size());
  // Binary files begin with the four characters glTF; everything else is tried as JSON text.
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  const bool ok =
      binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), size, "")
             : loader.LoadASCIIFromString(&model, &err, &warn,
                                          reinterpret_cast<const char*>(bytes.data()), size, "");
  // Tested before the general failure because it names the cause more plainly. A path noted during
  // a load that still succeeded is ignored.
  if (!ok && !outsideFile.empty()) {
    error = "the mesh names an outside file '" + outsideFile +
            "' (only embedded buffers and .glb are read)";
    return nullptr;
  }
  if (!ok) {
    // The loader's messages may run over several lines.
    for (char& c : err) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    while (!err.empty() && err.back() == ' ') err.pop_back();
    error = err.empty() ? "not a glTF file" : "not a readable glTF file: " + err;
    return nullptr;
  }
  if (model.meshes.empty() || model.meshes.front().primitives.empty()) {
    error = "the glTF file holds no mesh";
    return nullptr;
  }
  auto mesh = std::make_shared<Mesh>();
  // The primitives are merged into one mesh, and their materials are not kept.
  for (const tinygltf::Primitive& primitive : model.meshes.front().primitives) {
    if (!AppendPrimitive(model, primitive, *mesh, error)) return nullptr;
  }
  // Primitives with zero vertices or indices pass every check above, so an empty result is caught
  // here.
  if (mesh->indices.empty()) {
    error = "the glTF mesh has no triangles";
    return nullptr;
  }
  // Mesh does not update its bounds when vertices are added, so they are computed once all are in.
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace engine
