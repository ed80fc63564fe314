#include "engine/propagation/Propagation.h"

#include <algorithm>
#include <functional>

#include "engine/expressions/ShortText.h"
#include "engine/expressions/SolveContext.h"
#include "platform/core/Hooks.h"

namespace tamrix {

namespace {
// A long pass asks now and then whether the user wants it stopped.
constexpr uint32_t kStepsBetweenPolls = 4096;
}  // namespace

void Propagation::IndexGroups(const EquationNodes& set) {
  groups_.clear();
  restlessGroups_.clear();
  const int32_t count = set.noperations;
  for (int32_t start = 0; start < count;) {
    int32_t end = start + 1;
    while (end < count && set.oplineno[end] == set.oplineno[start]) ++end;
    bool quiet = true;
    for (int32_t i = start; i < end; ++i) {
      Operator& node = *set.operations[i];
      if (!node.Classified()) node.Classify();
      quiet = quiet && node.ReadsOnlyItsValues();
    }
    if (!quiet) restlessGroups_.push_back(static_cast<int32_t>(groups_.size()));
    groups_.push_back({start, end, quiet});
    start = end;
  }
}

void Propagation::Index(const EquationNodes& set, const std::vector<Value*>& slotValues,
                        const ValueIds& ids) {
  IndexGroups(set);
  // Each node's values (all its slots, the function name's excepted) and
  // the groups referring to each value, in group order, each once.
  nodeValuesStart_.assign(1, 0);
  nodeValues_.clear();
  std::vector<int32_t> counts(slotValues.size() + 1, 0);
  std::vector<int32_t> lastGroup(slotValues.size(), -1);
  const auto groupCount = static_cast<int32_t>(groups_.size());
  for (int32_t g = 0; g < groupCount; ++g) {
    for (int32_t i = groups_[g].start; i < groups_[g].end; ++i) {
      const Operator& node = *set.operations[i];
      const int32_t last =
          std::min<int32_t>(node.noperands, static_cast<int32_t>(node.values.size()) - 1);
      for (int32_t j = 0; j <= last; ++j) {
        const int32_t found = ids.Find(node.values[j].get());
        if (found < 0) continue;
        nodeValues_.push_back(found);
        if (lastGroup[found] != g) {
          lastGroup[found] = g;
          ++counts[found + 1];
        }
      }
      nodeValuesStart_.push_back(static_cast<int32_t>(nodeValues_.size()));
    }
  }
  for (size_t v = 1; v < counts.size(); ++v) counts[v] += counts[v - 1];
  valueGroupsStart_ = counts;
  valueGroups_.assign(static_cast<size_t>(counts.back()), 0);
  std::fill(lastGroup.begin(), lastGroup.end(), -1);
  for (int32_t g = 0; g < groupCount; ++g) {
    for (int32_t i = groups_[g].start; i < groups_[g].end; ++i) {
      for (int32_t at = nodeValuesStart_[i]; at < nodeValuesStart_[i + 1]; ++at) {
        const int32_t v = nodeValues_[at];
        if (lastGroup[v] == g) continue;
        lastGroup[v] = g;
        valueGroups_[counts[v]++] = g;
      }
    }
  }
}

int32_t Propagation::NextEvaluation(const SolveContext& set, const std::vector<Waiting>& waiting,
                                    bool numeric) {
  int32_t ready = -1;
  int32_t untried = -1;
  const Operator* evaluating = set.Pass().evaluating;
  for (const Waiting& entry : waiting) {
    const Operator& node = *set.nodes.operations[entry.index];
    if (node.triggered || entry.answered == 2) continue;
    if (node.BodyInputsKnown(numeric)) {
      if (ready < 0 || entry.index < ready) ready = entry.index;
      continue;
    }
    if (entry.answered != 0 || (untried >= 0 && entry.index > untried)) continue;
    // Inside an evaluation only the calls written in the body being
    // evaluated are tried before they are ready: any other call reads
    // nothing that the evaluation's variable gives, so the pass that
    // started the evaluation decides about it.
    if (evaluating) {
      const Operator::CallInfo* body = evaluating->Call();
      if (!body || entry.index < body->bodyFirst || entry.index >= body->self) continue;
    }
    untried = entry.index;
  }
  return ready >= 0 ? ready : untried;
}

// One call of the driver: its passes and evaluations, over the working
// lists of its depth.
//
// The passes of the plain loop go over every group of nodes (every line)
// in order, again and again until no node fires. Here a pass visits only
// the groups that a visit could make fire something: those never visited
// in this call, those holding a node whose values were written since the
// group was last visited (or a node that is not quiet while its values
// keep theirs), and a group whose last pass stopped at an overdetermined
// node. A visit to any other group would fire nothing and write nothing,
// so the firing order, the writes and the results are the plain loop's.
// A group whose nodes have all fired stays so for the rest of the call
// (an integral's evaluation restores the flags it found).
class Propagation::Call {
 public:
  [[gnu::always_inline]] Call(Propagation& driver, SolveContext& set,
                              const std::vector<Value*>& slotValues, Scratch& scratch, bool numeric,
                              const Value* watch, uint64_t id)
      : driver_(driver),
        set_(set),
        pass_(set.Pass()),
        slotValues_(slotValues),
        numeric_(numeric),
        watch_(watch),
        id_(id),
        fromTop_(set.Pass().evaluationDepth == 0),
        count_(set.nodes.noperations),
        groupCount_(static_cast<int32_t>(driver.groups_.size())),
        position_(groupCount_),
        done_(scratch.done),
        now_(scratch.now),
        later_(scratch.later),
        next_(scratch.next),
        queued_(scratch.queued),
        visitStamps_(scratch.visitStamps),
        waiting_(scratch.waiting) {}

  std::string Run();

 private:
  void Start();
  std::string Result() const;
  // A node found overdetermined: the set, its line and the result say so.
  // Inside an evaluation only the result does (the evaluation answers for
  // its trial and puts the nodes back).
  void Contradiction(int32_t line);
  // Counts a step; true when the user wants the call stopped (asked now
  // and then).
  bool Poll();
  // Marks group g for a visit: later in this pass when it comes after the
  // group being visited, else in the next pass.
  void Mark(int32_t g);
  // After node i's rule was applied: marks the groups that refer to a
  // value it wrote (since the write count stood at `before`).
  void MarksWrites(int32_t i, uint64_t before);
  // When the first pass ends (it lists every group, so no write during it
  // needs a group marked): the groups with a value written since their
  // visit began, as the marks would list them (any more would fire
  // nothing).
  void ListWrittenSinceVisit();
  // The groups of the pass about to start, in order.
  void ListNextPass();
  // The next group of the pass under way.
  int32_t NextGroup(size_t& cursor);
  // One pass over the groups that need a visit; true when the call is to
  // end (the watched value has its number, or the user cancelled).
  bool Pass(bool& anyProgress);
  bool VisitGroup(int32_t g, bool& anyProgress);
  // Node i of group g, visited: its rule applied unless it has fired or
  // would fire nothing.
  enum class Visit { kNext, kStopGroup, kEndCall };
  Visit VisitNode(int32_t i, int32_t g, bool& progress, bool& allFired, bool& anyProgress);
  // The waiting call `chosen` evaluated once the passes settled; true when
  // the watched value has its number.
  bool Evaluate(int32_t chosen, bool& anyProgress);
  [[gnu::always_inline]] bool Watched() const { return watch_ && watch_->type.Is(kNumberType); }

  Propagation& driver_;
  SolveContext& set_;
  PassContext& pass_;
  const std::vector<Value*>& slotValues_;
  const bool numeric_;
  const Value* const watch_;
  const uint64_t id_;
  const bool fromTop_;
  const int32_t count_;
  const int32_t groupCount_;
  bool contradicted_ = false;
  // The groups to visit in the pass under way, in order: those listed when
  // it started, and those marked since, beyond the group being visited;
  // and the groups marked for the next pass. Each group is in each at most
  // once (bit 0 of queued: in this pass, bit 1: in the next).
  // Whether the pass under way is the first.
  bool firstPass_ = true;
  bool inFirstPass_ = true;
  // The group being visited, or the group count between passes.
  int32_t position_;
  uint32_t stepsToPoll_ = kStepsBetweenPolls;
  // The visits a plain loop would make, counted: every group once per
  // pass, and again for each further pass over it; and the nodes of this
  // pass counted so far.
  uint64_t visits_ = 0;
  int32_t counted_ = 0;
  std::vector<uint8_t>& done_;
  std::vector<int32_t>& now_;
  std::vector<int32_t>& later_;
  std::vector<int32_t>& next_;
  std::vector<uint8_t>& queued_;
  std::vector<uint64_t>& visitStamps_;
  // Integral and derivative calls wait until the passes have settled: then
  // everything their bodies can read without their variables is known (and
  // stays known while they sample), and they are evaluated one at a time,
  // each followed by passes over what its value determines. The outcome
  // does not depend on the order of the lines.
  std::vector<Waiting>& waiting_;
};

[[gnu::always_inline]] inline std::string Propagation::Call::Result() const {
  // The result text, made once at the end from a constant of known length.
  if (contradicted_) return std::string(std::string_view(kOverdeterminedResult));
  if (pass_.stoppedByLimit && pass_.evaluationDepth == 0) return std::string(pass_.stoppedByLimit);
  return std::string(std::string_view(kSolved));
}

[[gnu::always_inline]] inline void Propagation::Call::Contradiction(int32_t line) {
  if (fromTop_) {
    set_.overDetermined = true;
    if (line >= 1 && line <= static_cast<int32_t>(set_.nodes.eqerrors.size())) {
      SetShortText(set_.nodes.eqerrors[line - 1], kLineOverdetermined);
    }
  }
  contradicted_ = true;
}

[[gnu::always_inline]] inline bool Propagation::Call::Poll() {
  if (--stepsToPoll_ != 0) return false;
  stepsToPoll_ = kStepsBetweenPolls;
  return set_.PollCancel();
}

[[gnu::always_inline]] inline void Propagation::Call::Mark(int32_t g) {
  if (done_[g]) return;
  if (g > position_) {
    if (queued_[g] & 1) return;
    queued_[g] |= 1;
    later_.push_back(g);
    std::push_heap(later_.begin(), later_.end(), std::greater<>());
  } else if (!(queued_[g] & 2)) {
    queued_[g] |= 2;
    next_.push_back(g);
  }
}

[[gnu::always_inline]] inline void Propagation::Call::MarksWrites(int32_t i, uint64_t before) {
  const ValuePtr* held = set_.nodes.operations[i]->values.data();
  const int32_t* ids = driver_.nodeValues_.data();
  const int32_t* groupsStart = driver_.valueGroupsStart_.data();
  int32_t j = 0;
  for (int32_t at = driver_.nodeValuesStart_[i]; at < driver_.nodeValuesStart_[i + 1]; ++at, ++j) {
    while (!held[j]) ++j;
    if (held[j]->WriteStamp() <= before) continue;
    for (int32_t k = groupsStart[ids[at]]; k < groupsStart[ids[at] + 1]; ++k) {
      Mark(driver_.valueGroups_[k]);
    }
  }
}

[[gnu::always_inline]] inline void Propagation::Call::ListWrittenSinceVisit() {
  for (int32_t g = 0; g < groupCount_; ++g) {
    if (done_[g] || (queued_[g] & 2)) continue;
    const int32_t first = driver_.nodeValuesStart_[driver_.groups_[g].start];
    const int32_t last = driver_.nodeValuesStart_[driver_.groups_[g].end];
    for (int32_t at = first; at < last; ++at) {
      if (slotValues_[driver_.nodeValues_[at]]->WriteStamp() > visitStamps_[g]) {
        queued_[g] |= 2;
        next_.push_back(g);
        break;
      }
    }
  }
}

[[gnu::always_inline]] inline void Propagation::Call::Start() {
  done_.assign(static_cast<size_t>(groupCount_), 0);
  queued_.assign(static_cast<size_t>(groupCount_), 0);
  later_.clear();
  next_.clear();
  // The first pass visits every group.
  now_.resize(static_cast<size_t>(groupCount_));
  for (int32_t g = 0; g < groupCount_; ++g) {
    now_[g] = g;
    queued_[g] = 1;
  }
  visitStamps_.resize(static_cast<size_t>(groupCount_));
  if (!waiting_.empty()) waiting_.clear();
}

[[gnu::always_inline]] inline void Propagation::Call::ListNextPass() {
  now_.clear();
  auto list = [this](int32_t g) {
    if (done_[g] || (queued_[g] & 1)) return;
    queued_[g] |= 1;
    now_.push_back(g);
  };
  for (const int32_t g : next_) {
    queued_[g] &= uint8_t{1};
    list(g);
  }
  next_.clear();
  for (const int32_t g : driver_.restlessGroups_) list(g);
  std::sort(now_.begin(), now_.end());
}

[[gnu::always_inline]] inline int32_t Propagation::Call::NextGroup(size_t& cursor) {
  if (!later_.empty() && (cursor == now_.size() || later_.front() < now_[cursor])) {
    const int32_t g = later_.front();
    std::pop_heap(later_.begin(), later_.end(), std::greater<>());
    later_.pop_back();
    return g;
  }
  return now_[cursor++];
}

[[gnu::always_inline]] inline Propagation::Call::Visit Propagation::Call::VisitNode(
    int32_t i, int32_t g, bool& progress, bool& allFired, bool& anyProgress) {
  Operator& node = *set_.nodes.operations[i];
  if (node.triggered) return Visit::kNext;
  node.tolerance = set_.settings().constraintTolerance;
  // A node that fired nothing earlier in this call, with none of its
  // values written since, would fire nothing again.
  if (node.QuietSince(id_)) {
    allFired = false;
    return Visit::kNext;
  }
  ++driver_.ruleApplications;
  pass_.visitingNode = i;
  const uint64_t before = value_detail::writes;
  node.Solve(numeric_, set_);
  if (!inFirstPass_ && value_detail::writes != before) MarksWrites(i, before);
  if (node.TakeDeferred() && node.ListWaiting(id_)) waiting_.push_back({i, 0});
  if (node.overdetermined) {
    Contradiction(set_.nodes.oplineno[driver_.groups_[g].start]);
    allFired = false;
    // The line's later nodes wait for the next pass.
    Mark(g);
    return Visit::kStopGroup;
  }
  if (node.triggered) {
    progress = true;
    anyProgress = true;
    if (Watched()) {
      position_ = groupCount_;
      return Visit::kEndCall;
    }
  } else {
    allFired = false;
    if (node.ReadsOnlyItsValues()) node.NoteQuiet(id_, value_detail::writes);
  }
  return Poll() ? Visit::kEndCall : Visit::kNext;
}

[[gnu::always_inline]] inline bool Propagation::Call::VisitGroup(int32_t g, bool& anyProgress) {
  position_ = g;
  if (done_[g]) return false;
  if (inFirstPass_) visitStamps_[g] = value_detail::writes;
  const int32_t start = driver_.groups_[g].start;
  const int32_t end = driver_.groups_[g].end;
  const auto size = static_cast<uint64_t>(end - start);
  visits_ += static_cast<uint64_t>(start - counted_);
  counted_ = end;
  bool progress = true;
  while (progress) {
    BackgroundTasks();
    progress = false;
    visits_ += size;
    bool allFired = true;
    for (int32_t i = start; i < end; ++i) {
      const Visit visit = VisitNode(i, g, progress, allFired, anyProgress);
      if (visit == Visit::kEndCall) return true;
      if (visit == Visit::kStopGroup) break;
    }
    if (allFired) {
      done_[g] = 1;
      // The repeated pass that progress asks for would find every node
      // fired.
      if (progress) {
        BackgroundTasks();
        visits_ += size;
      }
      break;
    }
  }
  return Poll();
}

[[gnu::always_inline]] inline bool Propagation::Call::Pass(bool& anyProgress) {
  if (!firstPass_) ListNextPass();
  inFirstPass_ = firstPass_;
  firstPass_ = false;
  counted_ = 0;
  size_t cursor = 0;
  while (cursor < now_.size() || !later_.empty()) {
    const int32_t g = NextGroup(cursor);
    queued_[g] &= uint8_t{2};
    if (VisitGroup(g, anyProgress)) return true;
  }
  position_ = groupCount_;
  visits_ += static_cast<uint64_t>(count_ - counted_);
  if (inFirstPass_) {
    ListWrittenSinceVisit();
    inFirstPass_ = false;
  }
  counted_ = count_;
  return false;
}

[[gnu::always_inline]] inline bool Propagation::Call::Evaluate(int32_t chosen, bool& anyProgress) {
  Operator& node = *set_.nodes.operations[chosen];
  const bool ready = node.BodyInputsKnown(numeric_);
  node.tolerance = set_.settings().constraintTolerance;
  pass_.holdEvaluations = false;
  ++driver_.ruleApplications;
  pass_.visitingNode = chosen;
  const uint64_t before = value_detail::writes;
  node.Solve(numeric_, set_);
  if (value_detail::writes != before) MarksWrites(chosen, before);
  pass_.holdEvaluations = true;
  if (node.overdetermined) {
    Contradiction(set_.nodes.oplineno[chosen]);
  } else if (!node.triggered) {
    for (Waiting& entry : waiting_) {
      if (entry.index == chosen) entry.answered = ready ? 2 : 1;
    }
  }
  if (!node.triggered) return false;
  anyProgress = true;
  return Watched();
}

[[gnu::always_inline]] inline std::string Propagation::Call::Run() {
  Start();
  bool anyProgress = true;
  while (true) {
    while (anyProgress) {
      anyProgress = false;
      if (Pass(anyProgress)) {
        // The watched value has its number, or the user cancelled.
        driver_.nodeVisits += visits_;
        return Result();
      }
    }
    // The passes have settled: evaluate one waiting call.
    if (waiting_.empty()) break;
    const int32_t chosen = NextEvaluation(set_, waiting_, numeric_);
    if (chosen < 0 || Evaluate(chosen, anyProgress)) break;
  }
  driver_.nodeVisits += visits_;
  return Result();
}

std::string Propagation::Run(SolveContext& set, const std::vector<Value*>& slotValues, bool numeric,
                             const Value* watch) {
  PassContext& pass = set.Pass();
  if (pass.evaluationDepth == 0 && pass.stoppedByLimit) pass.stoppedByLimit = nullptr;
  ++passes;
  static uint64_t calls = 0;
  const uint64_t call = ++calls;

  // Working lists of this call; an integral evaluated inside it runs nested
  // calls on the same set, each with lists of its own.
  const auto depth = static_cast<size_t>(depth_++);
  // Integral and derivative calls wait while the passes run (the flag is
  // put back for the evaluation that may have started this call).
  struct DepthScope {
    int32_t& counter;
    bool& hold;
    bool held;
    ~DepthScope() {
      --counter;
      if (!held) hold = false;
    }
  } depthScope{depth_, pass.holdEvaluations, pass.holdEvaluations};
  if (!pass.holdEvaluations) pass.holdEvaluations = true;
  while (levels_.list.size() <= depth) levels_.list.push_back(std::make_unique<Scratch>());
  Call run(*this, set, slotValues, *levels_.list[depth], numeric, watch, call);
  return run.Run();
}

}  // namespace tamrix
