#pragma once

#include "platform/core/component.h"

// Gives the mesh renderer on its object the sorting order set in the scene, when it starts.
class SortingLayer : public engine::Component {
 public:
  int sortingOrder = 0;

  void Start() override;
};
