/*
 * Records a pass's steps over slots, each slot holding a quad-precision shadow of one value's
 * number. Shadow computes the quad result of a computing row and keeps it in shadow_. Put then
 * records the step and stores that result into its output slot, so each Put needs the Shadow call
 * for the same row just before it. Test, Given, Decision and GivenTest only append steps, and
 * Decision also marks the trace as decided.
 */
#include "engine/propagation/Trace.h"

namespace tamrix {

void Trace::Clear() {
  steps_.clear();
  values_.clear();
  numbers_.clear();
  slots_.clear();
  decided_ = false;
}

// A null value has no slot (-1). A value's first sight appends its number as given, numberval plus
// typedRest, and later calls return that slot unchanged.
int32_t Trace::SlotOf(Value* value) {
  if (!value) return -1;
  const auto [at, added] = slots_.emplace(value, static_cast<int32_t>(values_.size()));
  if (added) {
    // A number the pass did not compute: given, as typed.
    values_.push_back(value);
    numbers_.push_back(Quad(value->numberval) + value->typedRest);
  }
  return at->second;
}

Quad Trace::Role(Value* value) {
  const int32_t slot = SlotOf(value);
  // A missing role reads as 0.
  return slot >= 0 ? numbers_[slot] : Quad(0);
}

double Trace::Shadow(rules::Row row, Value* a, Value* b, Value* r, const Value* out,
                     double number) {
  using rules::Row;
  // When Correction has a number for out, it is taken as the result.
  if (const Quad* corrected = Correction(out)) {
    shadow_ = *corrected;
    return static_cast<double>(shadow_);
  }
  const Quad A = Role(a);
  const Quad B = Role(b);
  const Quad R = Role(r);
  if (row == Row::kSqrtZero || row == Row::kSqrtRoot) {
    // A square-root row gives 0 for a non-positive A instead of a root.
    shadow_ = A > 0 ? quad::Sqrt(A) : Quad(0);
  } else if (rules::MayHaveSeveralAnswers(row)) {
    shadow_ = rules::Nearest<Quad>(row, A, B, R, Quad(number));
  } else {
    shadow_ = rules::Computed<Quad>(row, A, B, R);
  }
  // A result that is not finite falls back to the pass's own double.
  if (!quad::IsFinite(shadow_)) shadow_ = number;
  return static_cast<double>(shadow_);
}

void Trace::Put(rules::Row row, Value* a, Value* b, Value* r, Value* out, double number,
                int32_t node) {
  steps_.push_back(
      {row, Kind::kPut, SlotOf(a), SlotOf(b), SlotOf(r), SlotOf(out), node, number, 0.0});
  // This stores the result of the Shadow call that came just before.
  numbers_[steps_.back().out] = shadow_;
}

void Trace::Test(rules::Row row, Value* a, Value* b, Value* r, int32_t node) {
  steps_.push_back({row, Kind::kTest, SlotOf(a), SlotOf(b), SlotOf(r), -1, node, 0.0, 0.0});
}

void Trace::Given(Value* out, double number, double error, int32_t node) {
  steps_.push_back(
      {rules::Row::kEqualA, Kind::kGiven, -1, -1, -1, SlotOf(out), node, number, error});
}

void Trace::Decision(Value* a, Value* b, Value* r, int32_t node) {
  steps_.push_back({rules::Row::kEqualTest, Kind::kDecision, SlotOf(a), SlotOf(b), SlotOf(r), -1,
                    node, 0.0, 0.0});
  decided_ = true;
}

void Trace::GivenTest(Value* r, double number, double error, int32_t node) {
  steps_.push_back(
      {rules::Row::kEqualTest, Kind::kGivenTest, -1, -1, SlotOf(r), -1, node, number, error});
}

}  // namespace tamrix
