#pragma once

#include <string_view>

// Where the table editing tool keeps the table data, and the layout of its editing grid. Nothing
// at run time reads the paths; the editor data and its grid use the layout numbers.
struct CoinConstants {
  // The table data written by the editing tool, under the tool's folder.
  static constexpr std::string_view EditorDataPath = "/PushfieldTools/CoinEditorData.json";
  // The tool's template object (template objects are scene object JSON files).
  static constexpr std::string_view PushfieldToolsPath = "/PushfieldTools/PushfieldTools.json";

  // Editing grid layout, in the tool's screen units.
  static constexpr int CellSize = 100;
  static constexpr int GridWidth = 300;
  static constexpr int GridHeight = 300;
  static constexpr int TopPadding = 300;
  static constexpr int LeftPadding = 30;
  static constexpr int TextValuePadding = 20;
};
