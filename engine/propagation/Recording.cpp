#include "engine/propagation/Recording.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/expressions/SolveContext.h"

namespace tamrix {

void Recording::ReadPoint(const std::vector<double>& numbers) {
  basePoint_.resize(static_cast<size_t>(unknowns_));
  for (int32_t i = 0; i < unknowns_; ++i) basePoint_[i] = numbers[Number(i)];
}

void Recording::Clear() {
  recording_ = false;
  usable_ = false;
  last_ = Held::kSet;
  steps_.clear();
  values_.clear();
  initial_.clear();
}

int32_t Recording::NewSlot(Value* value, double number, double scale) {
  const auto slot = static_cast<int32_t>(values_.size());
  values_.push_back(value);
  initial_.push_back(number);
  initial_.push_back(scale);
  return slot;
}

int32_t Recording::SlotOf(Value* value) {
  if (!value) return -1;
  const int32_t hint = value->RecordedSlot();
  if (hint >= 0 && hint < static_cast<int32_t>(values_.size()) && values_[hint] == value) {
    return hint;
  }
  const int32_t slot = NewSlot(value, value->numberval, value->scale);
  value->NoteRecordedSlot(slot);
  return slot;
}

void Recording::Begin(SolveContext& set, const std::vector<ValuePtr>& unknowns,
                      const std::vector<ValuePtr>& residuals) {
  Clear();
  set_ = &set;
  recording_ = true;
  usable_ = true;
  tolerance_ = set.settings().constraintTolerance;
  unknowns_ = static_cast<int32_t>(unknowns.size());
  unknownValues_.clear();
  // The unknowns take the first slots, in their order.
  for (const ValuePtr& unknown : unknowns) {
    const auto slot = static_cast<int32_t>(values_.size());
    if (SlotOf(unknown.get()) != slot) usable_ = false;  // listed twice
    unknownValues_.push_back(unknown.get());
  }
  residualSlots_.clear();
  residuals_.clear();
  for (const ValuePtr& residual : residuals) {
    residualSlots_.push_back(SlotOf(residual.get()));
    residuals_.push_back(residual.get());
  }
  columnsListed_ = false;
}

void Recording::Put(rules::Row row, Value* a, Value* b, Value* r, Value* out, double number) {
  if (!usable_) return;
  // A number that is not finite is refused by the rule, which decides by
  // value what becomes of it.
  if (!std::isfinite(number)) {
    usable_ = false;
    return;
  }
  Step step{row,       false,     false,       false, SlotOf(a),
            SlotOf(b), SlotOf(r), SlotOf(out), -1,    set_->Pass().visitingNode};
  initial_[Number(step.out)] = number;
  initial_[Scale(step.out)] = out->scale;
  steps_.push_back(step);
}

void Recording::Test(rules::Row row, Value* a, Value* b, Value* r, Value* residual, bool disagree) {
  if (!usable_) return;
  Step step{row,
            true,
            disagree,
            false,
            SlotOf(a),
            SlotOf(b),
            SlotOf(r),
            SlotOf(residual),
            NewSlot(nullptr, disagree ? 1.0 : 0.0, 0.0),
            set_->Pass().visitingNode};
  if (step.out >= 0) {
    initial_[Number(step.out)] = residual->numberval;
    initial_[Scale(step.out)] = residual->scale;
  }
  steps_.push_back(step);
}

void Recording::End() {
  recording_ = false;
  ++recorded_;
  if (!usable_) return;
  // A test may answer otherwise in a replay when no rule of its line fired
  // after it.
  const SolveContext& set = *set_;
  std::vector<uint8_t> later(static_cast<size_t>(set.nodes.nequations) + 1, 0);
  testLines_.clear();
  for (size_t i = steps_.size(); i-- > 0;) {
    Step& step = steps_[i];
    const int32_t line = set.nodes.oplineno[step.node];
    if (line < 1 || line > set.nodes.nequations) {
      usable_ = false;
      return;
    }
    if (step.test) {
      step.mayFlip = !later[line];
      if (later[line] != 2) testLines_.push_back(line);
      later[line] = 2;
    } else if (!later[line]) {
      later[line] = 1;
    }
  }
  // A role a node lacks reads a slot that holds 0, and a test without a
  // residual writes its difference into one nothing reads: a replay reads
  // and writes without asking.
  const int32_t none = NewSlot(nullptr, 0.0, 0.0);
  const int32_t unread = NewSlot(nullptr, 0.0, 0.0);
  for (Step& step : steps_) {
    if (step.a < 0) step.a = none;
    if (step.b < 0) step.b = none;
    if (step.r < 0) step.r = none;
    if (step.out < 0) step.out = unread;
  }
  // initial_ holds the pass's numbers now: each slot written took what was
  // written, and the others (the unknowns, the inputs and literals read)
  // hold what they held when it started, which is what a replay starts from
  // (it writes every slot the pass wrote).
  base_ = initial_;
  ReadPoint(base_);
  columnFresh_ = false;
  columnApplied_ = -1;
  last_ = Held::kSet;
}

bool Recording::Run(double* numbers, const int32_t* list, size_t count) const {
  const Step* steps = steps_.data();
  for (size_t i = 0; i < count; ++i) {
    const Step& step = steps[list ? list[i] : i];
    const double A = numbers[Number(step.a)];
    const double B = numbers[Number(step.b)];
    const double R = numbers[Number(step.r)];
    const double sA = numbers[Scale(step.a)];
    const double sB = numbers[Scale(step.b)];
    const double sR = numbers[Scale(step.r)];
    if (step.test) {
      double d = 0.0;
      double scale = 0.0;
      const bool disagree =
          rules::TestDisagrees(step.row, A, B, R, sA, sB, sR, tolerance_, d, &scale);
      numbers[Number(step.out)] = d;
      numbers[Scale(step.out)] = scale;
      numbers[Number(step.flag)] = disagree ? 1.0 : 0.0;
      if (disagree != step.disagree && !step.mayFlip) return false;
    } else {
      if (!rules::Computes(step.row, A, B, R, sA)) return false;
      const double number = rules::Computed(step.row, A, B, R);
      // A number the rule would not keep leaves its value undetermined.
      if (rules::Judge(step.row, A, B, R, number) != rules::Verdict::kKept) return false;
      numbers[Number(step.out)] = number;
      numbers[Scale(step.out)] = rules::ComputedScale(step.row, A, B, R, sA, sB, sR, number);
    }
  }
  return true;
}

bool Recording::RunAll(double* numbers) const { return Run(numbers, nullptr, steps_.size()); }

const std::vector<int32_t>& Recording::ColumnSteps(int32_t j) {
  if (!columnsListed_) {
    // Which unknowns each slot depends on, as bit sets, in one sweep.
    const size_t words = (static_cast<size_t>(unknowns_) + 63) / 64;
    std::vector<uint64_t>& depends = depends_;
    depends.assign(values_.size() * words, 0);
    for (int32_t u = 0; u < unknowns_; ++u) depends[u * words + u / 64] |= uint64_t{1} << (u % 64);
    // The lists keep their storage from one recording to the next.
    columnSteps_.resize(static_cast<size_t>(unknowns_));
    for (std::vector<int32_t>& list : columnSteps_) list.clear();
    for (size_t i = 0; i < steps_.size(); ++i) {
      const Step& step = steps_[i];
      uint64_t* out = &depends[step.out * words];
      for (size_t w = 0; w < words; ++w) {
        uint64_t bits = 0;
        for (const int32_t role : {step.a, step.b, step.r}) {
          if (role >= 0) bits |= depends[role * words + w];
        }
        if (out) out[w] |= bits;
        while (bits) {
          const int bit = std::countr_zero(bits);
          bits &= bits - 1;
          columnSteps_[w * 64 + bit].push_back(static_cast<int32_t>(i));
        }
      }
    }
    columnsListed_ = true;
  }
  return columnSteps_[j];
}

void Recording::RestoreColumn() {
  if (!columnFresh_) {
    column_ = base_;
    columnFresh_ = true;
  } else if (columnApplied_ >= 0) {
    auto restore = [this](int32_t slot) {
      column_[Number(slot)] = base_[Number(slot)];
      column_[Scale(slot)] = base_[Scale(slot)];
    };
    restore(columnApplied_);
    for (const int32_t i : ColumnSteps(columnApplied_)) {
      const Step& step = steps_[i];
      restore(step.out);
      if (step.flag >= 0) restore(step.flag);
    }
  }
  columnApplied_ = -1;
}

bool Recording::ApplyColumn(int32_t j, double input) {
  RestoreColumn();
  const std::vector<int32_t>& list = ColumnSteps(j);
  columnApplied_ = j;
  column_[Number(j)] = input;
  column_[Scale(j)] = std::fabs(input);
  return Run(column_.data(), list.data(), list.size());
}

void Recording::ReadResiduals(const std::vector<double>& numbers) const {
  for (size_t k = 0; k < residuals_.size(); ++k) {
    residuals_[k]->numberval = numbers[Number(residualSlots_[k])];
    residuals_[k]->scale = numbers[Scale(residualSlots_[k])];
  }
}

bool Recording::Replay(const std::vector<double>& point, int32_t shifted, double h) {
  if (!Usable()) return false;
  auto same = [](double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  };
  bool atBase = shifted >= 0 && shifted < unknowns_;
  for (int32_t i = 0; atBase && i < unknowns_; ++i) atBase = same(point[i], basePoint_[i]);
  if (atBase) {
    // A Jacobian column at the base point: only what its unknown reaches.
    const double input = point[shifted] + h;
    if (!ApplyColumn(shifted, input)) {
      RestoreColumn();
      return false;
    }
    last_ = Held::kColumn;
    heldColumn_ = shifted;
    heldInput_ = input;
    ReadResiduals(column_);
  } else {
    trial_ = initial_;
    for (int32_t i = 0; i < unknowns_; ++i) {
      const double input = i == shifted ? point[i] + h : point[i];
      trial_[Number(i)] = input;
      trial_[Scale(i)] = std::fabs(input);
    }
    if (!RunAll(trial_.data())) return false;
    base_.swap(trial_);
    ReadPoint(base_);
    columnFresh_ = false;
    columnApplied_ = -1;
    last_ = Held::kBase;
    ReadResiduals(base_);
  }
  ++replayed_;
  return true;
}

void Recording::WriteBack(const std::vector<double>& numbers) const {
  SolveContext& set = *set_;
  for (int32_t i = 0; i < unknowns_; ++i) {
    unknownValues_[i]->numberval = numbers[Number(i)];
    unknownValues_[i]->scale = numbers[Scale(i)];
  }
  bool contradicted = false;
  for (const Step& step : steps_) {
    if (Value* value = values_[step.out]) {
      value->numberval = numbers[Number(step.out)];
      value->scale = numbers[Scale(step.out)];
    }
    if (step.test) {
      const bool disagree = numbers[Number(step.flag)] != 0;
      set.nodes.operations[step.node]->overdetermined = disagree;
      contradicted = contradicted || disagree;
    }
  }
  // The lines the tests are on, marked as the pass marks them: those with
  // a test that found its node contradicted, the others with their parse
  // errors.
  lineMarks_.assign(static_cast<size_t>(set.nodes.nequations) + 1, 0);
  for (const Step& step : steps_) {
    if (step.test && numbers[Number(step.flag)] != 0) lineMarks_[set.nodes.oplineno[step.node]] = 1;
  }
  for (const int32_t line : testLines_) {
    std::string& text = set.nodes.eqerrors[line - 1];
    if (lineMarks_[line]) text = kLineOverdetermined;
    else if (static_cast<size_t>(line) <= set.nodes.parseErrors.size())
      text = set.nodes.parseErrors[line - 1];
    else text.clear();
  }
  set.overDetermined = contradicted;
}

void Recording::Commit() {
  switch (last_) {
    case Held::kSet: return;
    case Held::kBase: WriteBack(base_); break;
    case Held::kColumn:
      // A column replay that gave up since has put the base back: the
      // column held is made again (it replayed once, so it does again).
      if (columnApplied_ != heldColumn_ && !ApplyColumn(heldColumn_, heldInput_)) break;
      WriteBack(column_);
      break;
  }
  last_ = Held::kSet;
}

}  // namespace tamrix
