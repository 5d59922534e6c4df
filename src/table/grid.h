#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/physics/physic_material.h"

// A line of the editing grid's drawing, in the editing tool's screen units.
struct Segment {
  engine::Vector2 PointA;
  engine::Vector2 PointB;
};

// One platform of the table as the editing tool shows it: its place on the grid and its
// physic material. PhysicMaterial is the live material of the platform's collider once the
// configuration record picked it up (see PushfieldEditorData::InitPhysics).
struct Cell {
  int Id = 0;
  std::string Name;  // "Platform" followed by Id, the name of the platform's scene object
  engine::Rect Rect;
  std::shared_ptr<engine::PhysicMaterial> PhysicMaterial;
  float StaticFriction = 0.0f;
  float DynamicFriction = 0.0f;
  float Bounciness = 0.0f;
  engine::PhysicMaterialCombine FrictionType = engine::PhysicMaterialCombine::Average;
};

// The editor-space layout of the table's ten platforms. A new grid holds the fixed layout of
// CoinConstants (a cell size of 100 from the corner (LeftPadding, TopPadding)):
// - cell 1 spans the whole first row, (30, 300, 300, 100);
// - cells 2 to 10 fill the three rows below it, three per row, left to right:
//   cell 2 + 3(r - 1) + c at (30 + 100c, 300 + 100r, 100, 100) for r = 1..3, c = 0..2;
// - the segments draw it: the five horizontal lines y = 300..700 from x = 30 to 330, the four
//   vertical lines x = 30..330 from y = 400 to 700, then the two outer edges of the first row.
class Grid {
 public:
  Grid();

  std::vector<Segment> Segments;
  std::vector<Cell> Cells;
  // Index in Cells of the selected cell, or -1 for none.
  int SelectedCellIndex = -1;

  // The selected cell, or null.
  Cell* SelectedCell();
  const Cell* SelectedCell() const;
  // Selects the first cell (in list order) whose rectangle holds the point (left and top
  // edges inside, right and bottom edges outside); keeps the selection when none does.
  void SelectCell(float x, float y);
  // The first cell with that id, or null.
  Cell* FindCell(int id);
};
