// Runs a document through the window's solve cycle from a table of cases:
// the equations and Input cells it is given, and what it must show then
// (the Output and St cells of named rows, each equation's status cell and
// the status line).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/Document.h"
#include "model/SolveCycle.h"

namespace tamrix::testing {

struct Shown {
  std::string name;
  std::string output;
  std::string mark = "";  // the St cell
};

struct Case {
  std::vector<std::string> equations;
  std::vector<std::pair<std::string, std::string>> inputs;  // name, Input cell
  std::vector<Shown> shown;
  std::vector<std::string> lines;  // the equations' status cells
  std::string status;
};

inline constexpr const char* kNoRealSolution = "No real solution";

// The status line when the first "???" row's variable stopped for
// `reason`, and when it stopped at `error` on line `line`.
inline std::string StoppedFor(const std::string& reason) { return reason + kClickTheMarks; }
inline std::string StoppedOnLine(const std::string& error, int line) {
  return StoppedFor(error + " on line " + std::to_string(line));
}
inline constexpr const char* kLogOfZero = "Attempt to take the logarithm of zero";

// Gives `document` the Input cells and the equations and parses them (which
// solves), as the window does; `status` follows the status line.
inline void TypeIn(Document& document, const std::vector<std::string>& equations,
                   const std::vector<std::pair<std::string, std::string>>& inputs,
                   std::string& status) {
  document.ShowStatus = [&status](const std::string& text) { status = text; };
  for (const auto& [name, input] : inputs) {
    VariableRow& row = document.variableRows.emplace_back();
    row[kColName] = name;
    row[kColInput] = input;
  }
  for (const std::string& line : equations) {
    document.equationRows.emplace_back()[kColEquation] = line;
  }
  document.ParseEquations();
}

inline void RunShownCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string context;
    for (const std::string& line : c.equations) context += line + " / ";
    for (const auto& [name, input] : c.inputs) context += name + " " + input + "; ";

    Document document;
    std::string status;
    TypeIn(document, c.equations, c.inputs, status);

    for (const Shown& shown : c.shown) {
      const VariableRow* row = nullptr;
      for (const VariableRow& candidate : document.variableRows) {
        if (candidate[kColName] == shown.name) row = &candidate;
      }
      ASSERT_TRUE(row) << context << shown.name;
      EXPECT_EQ((*row)[kColOutput], shown.output) << context << shown.name;
      EXPECT_EQ((*row)[kColStatus], shown.mark) << context << shown.name;
    }
    ASSERT_GE(document.equationRows.size(), c.lines.size()) << context;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(document.equationRows[i][kColLineStatus], c.lines[i]) << context << i;
    }
    EXPECT_EQ(status, c.status) << context;
  }
}

}  // namespace tamrix::testing
