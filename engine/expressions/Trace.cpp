/*
 * Notes a numeric pass as steps over slots: a value gets a slot the first time a step names it,
 * and its Quad starts as its typed number. Shadow works a computing row out in quadruple
 * precision, and Put then stores that result in the output slot, so later rows read it. Clear
 * keeps the corrections.
 */
#include "engine/expressions/Trace.h"

namespace tamrix {

void Trace::Clear() {
  steps_.clear();
  values_.clear();
  numbers_.clear();
  decided_ = false;
}

int32_t Trace::Find(const Value* value) const {
  // (A recording of Newton's passes keeps its slots in the same hint: it
  // is checked before use.)
  const int32_t hint = value ? value->RecordedSlot() : -1;
  // The slot noted on the value counts only if it lies within this trace's slots and that slot
  // holds this very value; one left from another or a cleared trace gives -1.
  return hint >= 0 && hint < static_cast<int32_t>(values_.size()) && values_[hint] == value ? hint
                                                                                            : -1;
}

int32_t Trace::SlotOf(Value* value) {
  if (!value) return -1;
  const int32_t found = Find(value);
  if (found >= 0) return found;
  // A number the pass did not compute: given, as typed.
  const auto slot = static_cast<int32_t>(values_.size());
  values_.push_back(value);
  // A typed input keeps the part its Double could not hold, so its Quad is the Double plus that
  // rest.
  numbers_.push_back(value->typedRest == 0 ? Quad(value->numberval)
                                           : Quad(value->numberval) + value->typedRest);
  value->NoteRecordedSlot(slot);
  return slot;
}

Quad Trace::Role(Value* value) {
  const int32_t slot = SlotOf(value);
  return slot >= 0 ? numbers_[slot] : Quad(0);
}

double Trace::Shadow(rules::Row row, Value* a, Value* b, Value* r, const Value* out,
                     double number) {
  using rules::Row;
  // A correction of the output wins over working it out; the empty check skips the lookup on an
  // uncorrected pass.
  if (const Quad* corrected = corrections_.empty() ? nullptr : Correction(out)) {
    shadow_ = *corrected;
    return static_cast<double>(shadow_);
  }
  const Quad A = Role(a);
  const Quad B = Role(b);
  const Quad R = Role(r);
  if (row == Row::kSqrtZero || row == Row::kSqrtRoot) {
    shadow_ = A > 0 ? quad::Sqrt(A) : Quad(0);
  } else if (rules::MayHaveSeveralAnswers(row)) {
    shadow_ = rules::Nearest<Quad>(row, A, B, R, Quad(number));
  } else {
    shadow_ = rules::Computed<Quad>(row, A, B, R);
  }
  // (Where the Quad has no finite number, the pass goes on from its own.)
  return quad::IsFinite(shadow_) ? static_cast<double>(shadow_) : number;
}

void Trace::Put(rules::Row row, Value* a, Value* b, Value* r, Value* out, double number,
                int32_t node) {
  steps_.push_back(
      {row, Kind::kPut, SlotOf(a), SlotOf(b), SlotOf(r), SlotOf(out), node, number, 0.0});
  // Takes the last shadow, so Shadow for this row must come right before.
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
