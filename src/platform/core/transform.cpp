/*
 * Derives world values by walking up the parents, and turns world values given to the setters back
 * into local ones. Nothing is cached, so a moved parent shows in its children at the next read.
 * The position getter and setter rest on the two point conversions, which undo each other except
 * on an axis whose scale is zero. Reparenting and sibling lists go through the engine.
 */
#include "platform/core/transform.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace engine {

Transform::~Transform() = default;

Vector3 Transform::position() const {
  return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
  localPosition_ = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
  return parent_ != nullptr ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion world) {
  world = world.normalized();
  // Solves parent * local = world for the local rotation; the product is normalized again so that
  // rounding does not pull it away from unit length.
  localRotation_ =
      parent_ != nullptr ? (parent_->rotation().inverse() * world).normalized() : world;
}

Vector3 Transform::lossyScale() const {
  return parent_ != nullptr ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  // Scale, then rotation, then offset: with scale 2, no rotation and local position (5, 0, 0), the
  // point (1, 0, 0) becomes (7, 0, 0).
  const Vector3 p = localRotation_ * Vector3::Scale(localScale_, local) + localPosition_;
  return parent_ != nullptr ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // The parents are undone first, from the root down, then this transform's offset, rotation and
  // scale, the reverse of TransformPoint.
  const Vector3 p = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
  const Vector3 unrotated = localRotation_.inverse() * (p - localPosition_);
  // A zero scale flattens its axis, so the original coordinate is lost; 0 stands in for it and
  // keeps infinities and NaN out of local positions.
  auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
  return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
          safeDiv(unrotated.z, localScale_.z)};
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_ != nullptr) t = t->parent_;
  return *t;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  return owner_.engine().Reparent(owner_, parent, worldPositionStays);
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->parent_) {
    if (t == &ancestor) return true;
  }
  return false;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return &children_[static_cast<std::size_t>(index)]->transform();
}

int Transform::GetSiblingIndex() const {
  const auto& siblings = owner_.engine().SiblingsOf(owner_);
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == &owner_) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto& siblings = owner_.engine().SiblingsOf(owner_);
  const int from = GetSiblingIndex();
  const int last = static_cast<int>(siblings.size()) - 1;
  // An index out of range on either side means the last place, which is how SetAsLastSibling can
  // pass -1.
  const int to = (index < 0 || index > last) ? last : index;
  if (from == to || siblings.empty()) return;
  auto begin = siblings.begin();
  if (from < to) {
    // Rotating moves one entry and keeps the order of the others: in A B C D, moving 0 to 2 gives
    // B C A D, and moving 3 to 1 gives A D B C.
    std::rotate(begin + from, begin + from + 1, begin + to + 1);
  } else {
    std::rotate(begin + to, begin + from, begin + from + 1);
  }
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty steps are skipped, so "a//b" and "/a/b/" find the same child as "a/b", and an empty
    // path gives this transform itself.
    if (step.empty()) continue;
    const Transform* next = nullptr;
    for (const auto& child : current->children_) {
      if (child->name() == step) {
        // The first child with the name wins and there is no going back: if two children are named
        // "a", "a/b" looks for "b" only under the first.
        next = &child->transform();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    current = next;
  }
  return const_cast<Transform*>(current);
}

}  // namespace engine
