/*
 * Builds the fixed editing layout once in the constructor, as drawn lines and as cells, and then
 * answers lookups by point, index or id. Lines and cells are computed from the same constants but
 * stored apart, so a layout change must be made to both.
 */
#include "table/grid.h"

#include "table/coin_constants.h"

namespace {

Cell MakeCell(int id, engine::Rect rect) {
  Cell cell;
  cell.Id = id;
  cell.Name = "Platform" + std::to_string(id);
  cell.Rect = rect;
  return cell;
}

}  // namespace

Grid::Grid() {
  constexpr float left = CoinConstants::LeftPadding;
  constexpr float top = CoinConstants::TopPadding;
  constexpr float size = CoinConstants::CellSize;
  constexpr float right = left + CoinConstants::GridWidth;
  constexpr int rows = 3;  // rows of three cells below the wide first row

  for (int row = 0; row <= rows + 1; ++row) {
    const float y = top + size * static_cast<float>(row);
    Segments.push_back({{left, y}, {right, y}});
  }
  // These lines start one cell lower, since the wide first row is not divided.
  for (int column = 0; column <= 3; ++column) {
    const float x = left + size * static_cast<float>(column);
    Segments.push_back({{x, top + size}, {x, top + size + CoinConstants::GridHeight}});
  }
  Segments.push_back({{left, top}, {left, top + size}});
  Segments.push_back({{right, top}, {right, top + size}});

  Cells.push_back(MakeCell(1, {left, top, CoinConstants::GridWidth, size}));
  for (int r = 1; r <= rows; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Row 2, column 1 gives id 6 at (130, 500). Ids start at 1, so a cell's index in Cells is
      // its id minus one.
      const int id = 2 + 3 * (r - 1) + c;
      Cells.push_back(MakeCell(id, {left + size * static_cast<float>(c),
                                    top + size * static_cast<float>(r), size, size}));
    }
  }
}

Cell* Grid::SelectedCell() {
  // The index is a public field, so it is checked against the list on each call.
  if (SelectedCellIndex < 0 || SelectedCellIndex >= static_cast<int>(Cells.size())) return nullptr;
  return &Cells[static_cast<std::size_t>(SelectedCellIndex)];
}

const Cell* Grid::SelectedCell() const {
  // Dropping const is harmless because the other overload changes nothing.
  return const_cast<Grid*>(this)->SelectedCell();
}

void Grid::SelectCell(float x, float y) {
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    if (Cells[i].Rect.Contains({x, y})) {
      SelectedCellIndex = static_cast<int>(i);
      return;
    }
  }
}

Cell* Grid::FindCell(int id) {
  for (Cell& cell : Cells) {
    if (cell.Id == id) return &cell;
  }
  return nullptr;
}
