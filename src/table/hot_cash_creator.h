#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"

// Fills a reel with copies of a template, stacked along the reel's y axis. Create is a public
// operation for scene events; nothing in the code calls it.
//
// Create destroys the objects listed in `items` and empties the list, then puts `count` active
// copies of `templateObject` under `reel`, copy k (from 0) at local position
// (0, offset + (k - 1) x (height + padding), 0) with local scale 1; the first copy thus sits one
// step below `offset`. The copies are not listed in `items`. Without a reel or a template it
// logs an error and does nothing.
class HotCashCreator : public engine::Component {
 public:
  // The reel's object (its transform is the copies' parent) and the template object to copy
  // (scene field "template"). Transforms are referenced through their objects; both are held by
  // instance id, so a destroyed one counts as missing.
  engine::ObjectRef<engine::SceneObject> reel;
  engine::ObjectRef<engine::SceneObject> templateObject;
  int count = 0;
  int height = 0;
  int padding = 0;
  int offset = 0;

  void Create();

  // Instance ids of the objects the next Create destroys.
  const std::vector<int>& items() const { return items_; }
  void AddItem(engine::SceneObject& item);

 private:
  std::vector<int> items_;
};
