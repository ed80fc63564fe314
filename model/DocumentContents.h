#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/EquationSet.h"
#include "model/DisplayPreferences.h"

namespace tamrix {

// Columns of the variables table, as shown and as stored.
inline constexpr int kColStatus = 0;
inline constexpr int kColInput = 1;
inline constexpr int kColName = 2;
inline constexpr int kColOutput = 3;
inline constexpr int kColComment = 4;
inline constexpr int kVariableColumns = 5;
// Columns of the equations list.
inline constexpr int kColLineStatus = 0;
inline constexpr int kColEquation = 1;
inline constexpr int kEquationColumns = 2;

// The Y rows of the graphing tab.
inline constexpr int kGraphRows = 4;

// One row of a document's table: its cells in column order, and whether it
// was opened as the row for the next entry (the row whose editable cells
// take typing in place).
template <int Columns>
struct TableRow {
  std::array<std::string, Columns> cells;
  bool entry = false;

  std::string& operator[](int column) { return cells[static_cast<size_t>(column)]; }
  const std::string& operator[](int column) const { return cells[static_cast<size_t>(column)]; }
  friend bool operator==(const TableRow&, const TableRow&) = default;
};
using VariableRow = TableRow<kVariableColumns>;
using EquationRow = TableRow<kEquationColumns>;

// One Y row of the graphing tab.
struct GraphRow {
  std::string expression;
  std::string constraintVbl;
  std::string constraintExpr;
  std::string color;  // "red,green,blue", as stored
};

// The graphing tab's fields and colours.
struct GraphSettings {
  std::string xVbl, xStart, xFinish, xStep;
  std::array<GraphRow, kGraphRows> rows;
};

// The contents of a document file, apart from any window: the equation set's
// record, the variables table, the display preferences and the graphing
// tab's settings. A document fills one before saving and applies one after
// a complete, checked read.
struct DocumentContents {
  static constexpr int32_t kVersion = 8;

  int32_t version = kVersion;
  // Written from, and read into, a set that has parsed its source.
  std::shared_ptr<EquationSet> equations;
  std::vector<VariableRow> variableRows;
  // Present from version 5.
  bool hasDisplayPreferences = false;
  DisplayPreferences dispPrefs;
  // Present from version 8. `graphRowsRead` is how many of the graph rows
  // the file held (the stored last row index plus one, at most four).
  bool hasGraphSettings = false;
  int graphRowsRead = 0;
  GraphSettings graph;
};

}  // namespace tamrix
