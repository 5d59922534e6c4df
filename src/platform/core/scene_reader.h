#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class Asset;
class Engine;
class SceneObject;

// One top-level object read from a scene file: a detached template tree, not live yet.
struct SceneRoot {
  std::unique_ptr<SceneObject> object;
  // The file asks for the object to be kept when other scenes load.
  bool keepAcrossLoads = false;
};

// The top-level objects of a scene file, in file order.
struct SceneContents {
  std::vector<SceneRoot> roots;
};

// Turns scene JSON (see README.md, "Scene files") into detached object trees.
//
// Reading is all-or-nothing. The trees are built first (objects, then components by class
// name, none of which awake because template objects are never live), and every field is set
// in a second pass once all objects exist, so references may point forward in the file. On any
// problem the half-built trees are freed and SceneLoadError is thrown; its message starts with
// `source` and names the object path, component type and field concerned. A JSON syntax error
// is reported as "source:line:column: ...".
//
// The reader never makes objects live: handing the roots to a scene is the caller's job.
class SceneReader {
 public:
  // Finds the asset a scene file names in {"asset": "name"}; null when there is none.
  using AssetResolver = std::function<std::shared_ptr<Asset>(std::string_view name)>;

  // An empty resolver makes every asset reference a load error.
  SceneReader(Engine& engine, AssetResolver resolver);

  // A whole scene document: {"objects": [...]}.
  SceneContents ReadScene(std::string_view json, std::string_view source) const;
  // One object in the scene object format (not wrapped in "objects"). Reference paths start
  // with the root's own name.
  std::unique_ptr<SceneObject> ReadTemplate(std::string_view json, std::string_view source) const;

 private:
  Engine& engine_;
  AssetResolver resolver_;
};

}  // namespace engine
