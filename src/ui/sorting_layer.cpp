/*
 * Copies the order once at start; later changes to the field don't reach the renderer.
 */
#include "ui/sorting_layer.h"

#include "platform/core/scene_object.h"
#include "platform/render/mesh_renderer.h"

void SortingLayer::Start() {
  if (auto* renderer = sceneObject().GetComponent<engine::MeshRenderer>()) {
    renderer->sortingOrder = sortingOrder;
  }
}
