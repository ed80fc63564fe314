#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/VariableSet.h"

namespace tamrix {

class Propagator;

// How the last explanation search ended: stopped before trying everything
// (the user cancelled, or too many combinations), and with it, stopped at
// its limit of combinations.
struct SearchEnd {
  bool incomplete = false;
  bool atLimit = false;
};

// The equation set's explanations: which given values to remove to cure an
// overdetermined set, which variables would determine an undetermined one,
// and the two single-variable queries. All work by trial on the set itself
// and leave it exactly as they found it: every value, flag and text. (See
// the operations of the same names on EquationSet.) The searches note how
// they ended in `end`.
class Explainer {
 public:
  // How many combinations of other variables WouldDetermineValue tries at
  // most.
  static constexpr int64_t kMaxExplainedCombinations = int64_t{1} << 20;

  Explainer(Propagator& set, SearchEnd& end) : set_(set), end_(end) {}

  void SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                   const VariableSetPtr& candidates, const VariableSetPtr& chosen);
  bool ConflictsWithoutInputs();
  int32_t WouldDetermineValue(const std::string& name, std::vector<std::string>& sets);
  bool WouldOverdetermine(const std::string& name);
  VariableSetPtr WouldFixOverdetermine(const std::string& name);

 private:
  // One trial of SetsToUnset: the set without `candidate`'s value.
  void TryUnsetting(const VariablePtr& candidate, int32_t& count, std::vector<VariableSetPtr>& sets,
                    int32_t depth, const VariableSetPtr& candidates, const VariableSetPtr& chosen);
  // WouldDetermineValue's steps: the next combination of the variables but
  // `target` (false once every one was made), and whether the variables
  // flagged, given their numbers, determine the target's value.
  static bool NextCombination(std::vector<uint8_t>& flags, int32_t target);
  bool Determines(const std::vector<uint8_t>& flags, const std::vector<double>& numbers,
                  int32_t target);
  // The names of the variables flagged (but `target`), joined by ", ".
  std::string Names(const std::vector<uint8_t>& flags, int32_t target) const;

  Propagator& set_;
  SearchEnd& end_;
  // SetsToUnset calls under way (the outermost one clears the flag and
  // puts the set back).
  int32_t unsetNesting_ = 0;
};

}  // namespace tamrix
