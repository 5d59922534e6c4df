#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneObject;

// A loaded scene: a name, its index in the build list (-1 when not from the list) and the
// top-level objects it owns, in order.
class Scene {
 public:
  Scene(int handle, std::string name, int buildIndex, std::string path)
      : handle_(handle), name_(std::move(name)), buildIndex_(buildIndex), path_(std::move(path)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  int handle() const { return handle_; }
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  // The file the scene was read from; empty for scenes made in code.
  const std::string& path() const { return path_; }
  bool isLoaded() const { return loaded_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  std::vector<SceneObject*> GetRootObjects() const;
  // The top-level object at `index` (0 to rootCount() - 1), for walks that must not allocate.
  SceneObject& rootAt(int index) const { return *roots_[static_cast<std::size_t>(index)]; }

 private:
  friend class Engine;
  friend class Transform;

  int handle_;
  std::string name_;
  int buildIndex_;
  std::string path_;
  bool loaded_ = true;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace engine
