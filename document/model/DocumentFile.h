#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/model/DisplayPreferences.h"
#include "engine/EquationSet.h"
#include "platform/core/BinaryStream.h"
#include "platform/core/Color.h"

namespace tamrix {

// The contents of a document file, apart from any window: the equation set's
// record, the variables table as shown, the display preferences and the
// graphing tab's settings. The window fills one before saving and applies
// one after a complete, checked read.
struct DocumentContents {
  static constexpr int32_t kVersion = 8;
  static constexpr int kGraphRows = 4;
  static constexpr int kVariableColumns = 5;

  using VariableRow = std::array<std::string, kVariableColumns>;
  struct GraphRow {
    std::string expression;
    std::string constraintVbl;
    std::string constraintExpr;
    std::string color;  // "red,green,blue"
  };

  int32_t version = kVersion;
  // Written from, and read into, a set that has parsed its source.
  std::shared_ptr<EquationSet> equations;
  std::vector<VariableRow> variableRows;
  // Present from version 5.
  bool hasDisplayPreferences = false;
  DisplayPreferences dispPrefs;
  // Present from version 8. `graphRowsRead` is how many of `graphRows` the
  // file held (the stored last row index plus one, at most four).
  bool hasGraphSettings = false;
  std::string xVbl, xStart, xFinish, xStep;
  int graphRowsRead = 0;
  std::array<GraphRow, kGraphRows> graphRows;
};

// A file that is not a document of a version this program reads, or whose
// records are damaged or cut short.
class InvalidDocument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole document. Every count and length is checked against the
// bytes that remain before anything is allocated; the equation set is a new
// one with the default settings that reads its own record (and so parses
// the equation text). Throws InvalidDocument for a version outside 1 to 8 or
// a record that is incomplete or damaged.
DocumentContents ReadDocument(BinaryStream& stream);

// The reason `contents` cannot be stored exactly (a text or a count beyond
// what the format holds), naming what is too long; empty when it fits.
std::string DocumentTooLarge(const DocumentContents& contents);

// Writes `contents` at the current version. Call DocumentTooLarge first: a
// text that does not fit throws StreamError part way.
void WriteDocument(BinaryStream& stream, const DocumentContents& contents);

}  // namespace tamrix
