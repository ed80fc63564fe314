#include "engine/propagation/Trace.h"

namespace tamrix {

void Trace::Clear() {
  steps_.clear();
  values_.clear();
  slots_.clear();
}

int32_t Trace::SlotOf(Value* value) {
  if (!value) return -1;
  const auto [at, added] = slots_.emplace(value, static_cast<int32_t>(values_.size()));
  if (added) values_.push_back(value);
  return at->second;
}

void Trace::Put(rules::Row row, Value* a, Value* b, Value* r, Value* out, double number,
                int32_t node) {
  steps_.push_back(
      {row, Kind::kPut, SlotOf(a), SlotOf(b), SlotOf(r), SlotOf(out), node, number, 0.0});
}

void Trace::Test(rules::Row row, Value* a, Value* b, Value* r, int32_t node) {
  steps_.push_back({row, Kind::kTest, SlotOf(a), SlotOf(b), SlotOf(r), -1, node, 0.0, 0.0});
}

void Trace::Given(Value* out, double number, double error, int32_t node) {
  steps_.push_back(
      {rules::Row::kEqualA, Kind::kGiven, -1, -1, -1, SlotOf(out), node, number, error});
}

void Trace::GivenTest(Value* r, double number, double error, int32_t node) {
  steps_.push_back(
      {rules::Row::kEqualTest, Kind::kGivenTest, -1, -1, SlotOf(r), -1, node, number, error});
}

}  // namespace tamrix
