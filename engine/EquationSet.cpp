#include "engine/EquationSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Explainer.h"
#include "engine/Parser.h"
#include "engine/ShortText.h"
#include "engine/SolveState.h"
#include "platform/core/BinaryStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {
constexpr char kLineEnd = '\r';
constexpr const char* kNoTopLevelEqual = "Equation does not have a top level equal sign";
const std::string kNoText;
constexpr std::string_view kOverdetermined = "Equations are overdetermined";

// Releases the nodes in list order, as clear() would. A large parsed set
// spreads its nodes and values over more memory than the caches hold, so
// each release would wait for the node and then for every value and operand
// it drops: the nodes a little further on are fetched ahead, and the values
// and operands of nodes already fetched.
void ReleaseNodes(std::vector<OperatorPtr>& nodes) {
  constexpr size_t kNodeAhead = 16;
  constexpr size_t kPartsAhead = 8;
  auto fetch = [](const void* object, size_t bytes) {
    // The shared object's counts sit just before it.
    const char* start = static_cast<const char*>(object) - 16;
    for (size_t offset = 0; offset < bytes + 16; offset += 64) {
      __builtin_prefetch(start + offset, 1);
    }
  };
  const size_t count = nodes.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kNodeAhead < count && nodes[i + kNodeAhead]) {
      fetch(nodes[i + kNodeAhead].get(), sizeof(Operator));
    }
    if (i + kPartsAhead < count && nodes[i + kPartsAhead]) {
      const Operator& ahead = *nodes[i + kPartsAhead];
      for (const ValuePtr& value : ahead.values) {
        if (value) fetch(value.get(), 64);
      }
      for (const OperandPtr& operand : ahead.operands) {
        if (operand) fetch(operand.get(), 64);
      }
    }
    nodes[i].reset();
  }
  nodes.clear();
}
}  // namespace

EquationSet::~EquationSet() { ReleaseNodes(operations); }

std::string EquationSet::Parse(const std::string& text) {
  Parser parser;
  parser.Initialize();
  parser.ParsePrefersLeft = false;

  noperations = 0;
  nequations = 0;
  bodyDepth_ = 0;
  openCalls_.clear();
  slotValuesValid_ = false;
  ReleaseNodes(operations);
  oplineno.clear();
  eqlineno.clear();
  eqerrors.clear();
  int32_t errorCount = 0;

  variables = std::make_shared<VariableSet>();
  parser.names_ = variables;

  source = text;
  if (source.empty() || source.back() != kLineEnd) source.push_back(kLineEnd);

  size_t lineCount = 0;
  const char* at = source.data();
  const char* const stop = source.data() + source.size();
  while (
      (at = static_cast<const char*>(std::memchr(at, kLineEnd, static_cast<size_t>(stop - at))))) {
    ++lineCount;
    ++at;
  }
  eqlineno.reserve(lineCount);
  eqerrors.reserve(lineCount);

  int32_t lineNumber = 0;
  int32_t lastErrorLine = 0;
  size_t position = 0;
  std::string errorText;
  while (true) {
    BackgroundTasks();
    const size_t end = source.find(kLineEnd, position);
    if (end == std::string::npos) break;
    const std::string_view line(source.data() + position, end - position);
    position = end + 1;
    ++lineNumber;

    OperandPtr tree = parser.ParseLine(line, errorText);
    if (tree && (!tree->kind.Is(kOperatorKind) || !tree->operatorval ||
                 !TextEquals(tree->operatorval->operator_, "="))) {
      errorText = kNoTopLevelEqual;
    }
    if (!errorText.empty()) {
      ++errorCount;
      lastErrorLine = lineNumber;
    }

    // Every line starts from the empty scope, given as none (bindings go into
    // child sets).
    TraverseEquation(tree, lineNumber, variables, nullptr);
    eqlineno.push_back(lineNumber);
    eqerrors.push_back(errorText);
    ++nequations;
  }
  // The parse errors up to the last line that has one; the lines after it
  // read as having none.
  if (lastErrorLine == 0) std::vector<std::string>().swap(parseErrors_);
  else parseErrors_.assign(eqerrors.begin(), eqerrors.begin() + lastErrorLine);

  if (errorCount == 0) return "";
  if (errorCount == 1) return "1 error detected";
  return Str(errorCount) + " errors detected";
}

ValuePtr EquationSet::TraverseEquation(const OperandPtr& operand, int32_t lineNumber,
                                       const VariableSetPtr& variableSet,
                                       const VariableSetPtr& scope) {
  if (!operand) return nullptr;
  if (operand->kind.Is(kIdentifierKind)) {
    ValuePtr named = scope ? scope->Lookup(operand->stringval) : nullptr;
    if (!named) named = variableSet->Add(operand->stringval);
    if (!openCalls_.empty()) NoteBodyInput(named);
    return named;
  }
  if (operand->kind.Is(kNumberKind)) {
    auto literal = MakeShared<Value>(operand->numberval);
    literal->tag = kConstantTag;
    return literal;
  }
  if (operand->kind.Is(kStringKind)) {
    auto literal = MakeShared<Value>(operand->stringval);
    literal->tag = kConstantTag;
    return literal;
  }
  if (!operand->kind.Is(kOperatorKind) || !operand->operatorval) return nullptr;

  const OperatorPtr& node = operand->operatorval;
  if (TextEquals(node->operator_, "u(") || TextEquals(node->operator_, "u+")) {
    return TraverseEquation(node->operands[0], lineNumber, variableSet, scope);
  }

  node->values.resize(static_cast<size_t>(std::max<int32_t>(node->noperands, 0)) + 1);

  int32_t start = 0;
  if (TextEquals(node->operator_, "(")) {
    const OperandPtr& name = node->operands[0];
    const bool isIntegral = name && TextEquals(name->stringval, "integral") && node->noperands == 5;
    const bool isDerivative =
        name && TextEquals(name->stringval, "derivative") && node->noperands == 4;
    if (isIntegral || isDerivative) {
      start = 3;
      node->nesting_ = static_cast<int8_t>(std::min<int32_t>(bodyDepth_ + 1, 127));
      const OperandPtr& bound = node->operands[2];
      if (bound && bound->kind.Is(kIdentifierKind)) {
        auto boundValue = MakeShared<Value>();
        node->values[2] = boundValue;
        node->call_ = std::make_unique<Operator::CallInfo>();
        node->call_->bodyFirst = noperations;
        openCalls_.push_back({node->call_.get(), boundValue.get()});
        ++bodyDepth_;
        node->values[1] = TraverseEquation(node->operands[1], lineNumber, variableSet,
                                           (scope ? scope : std::make_shared<VariableSet>())
                                               ->withBinding(bound->stringval, boundValue));
        --bodyDepth_;
        openCalls_.pop_back();
        node->call_->self = noperations;
        if (!openCalls_.empty()) {
          int32_t& height = openCalls_.back().info->height;
          height = std::max(height, node->call_->height + 1);
        }
      }
    } else {
      start = 1;
    }
  }

  operations.push_back(node);
  oplineno.push_back(lineNumber);
  ++noperations;

  for (int32_t j = start; j < node->noperands; ++j) {
    BackgroundTasks();
    node->values[j] = TraverseEquation(node->operands[j], lineNumber, variableSet, scope);
  }
  auto result = MakeShared<Value>();
  node->values[node->noperands] = result;
  return result;
}

void EquationSet::NoteBodyInput(const ValuePtr& value) {
  // The calls around (and inside) the one that binds the value read it from
  // outside their bodies; a variable is read from outside by all of them.
  size_t first = 0;
  for (size_t k = openCalls_.size(); k-- > 0;) {
    if (openCalls_[k].bound == value.get()) {
      first = k + 1;
      break;
    }
  }
  for (size_t k = first; k < openCalls_.size(); ++k) {
    std::vector<ValuePtr>& inputs = openCalls_[k].info->freeValues;
    if (inputs.empty() || inputs.back() != value) inputs.push_back(value);
  }
}

std::shared_ptr<EquationSet> EquationSet::copy() const {
  auto duplicate = std::make_shared<EquationSet>();
  duplicate->copyFrom(*this);
  return duplicate;
}

void EquationSet::copyFrom(const EquationSet& other) {
  if (&other == this) return;
  static_cast<SolverSettings&>(*this) = other;
  overDetermined = other.overDetermined;
  source = other.source;
  trace = other.trace;

  eqerrors.assign(other.eqerrors.begin(), other.eqerrors.begin() + other.nequations);
  eqlineno.assign(other.eqlineno.begin(), other.eqlineno.begin() + other.nequations);
  nequations = other.nequations;
  parseErrors_ = other.parseErrors_;

  // The copy gets values of its own: every Value of the other set (those of
  // its variables, its literals and its nodes' results) is copied once and
  // the copied nodes and variables are linked to those copies, so that work
  // on the copy never touches the other set.
  size_t count = other.variables ? static_cast<size_t>(other.variables->nvariables) : 0;
  for (int32_t i = 0; i < other.noperations; ++i) {
    const Operator& original = *other.operations[i];
    count += original.values.size();
    if (original.call_) count += original.call_->freeValues.size();
  }
  ValueIds ids(count);
  std::vector<ValuePtr> copies;
  // Enters the copy of `original` unless one is entered already.
  auto enter = [&](const Value* original, ValuePtr duplicate) {
    if (ids.Insert(original, static_cast<int32_t>(copies.size()))) {
      copies.push_back(std::move(duplicate));
    }
  };
  if (other.variables) {
    variables = other.variables->copy();
    for (int32_t i = 0; i < other.variables->nvariables; ++i) {
      BackgroundTasks();
      const ValuePtr& original = other.variables->variables[i]->value;
      if (original) enter(original.get(), variables->variables[i]->value);
    }
  }
  auto copyOf = [&](const ValuePtr& original) -> ValuePtr {
    if (!original) return nullptr;
    const int32_t found = ids.Find(original.get());
    if (found >= 0) return copies[found];
    enter(original.get(), original->copy());
    return copies.back();
  };

  slotValuesValid_ = false;
  operations.clear();
  oplineno.clear();
  for (int32_t i = 0; i < other.noperations; ++i) {
    BackgroundTasks();
    const Operator& original = *other.operations[i];
    OperatorPtr node = original.copy();
    node->values.resize(static_cast<size_t>(std::max<int32_t>(original.noperands, 0)) + 1);
    for (int32_t j = 0; j <= original.noperands; ++j) {
      node->values[j] =
          j < static_cast<int32_t>(original.values.size()) ? copyOf(original.values[j]) : nullptr;
    }
    if (node->call_) {
      for (ValuePtr& input : node->call_->freeValues) input = copyOf(input);
    }
    operations.push_back(std::move(node));
    oplineno.push_back(other.oplineno[i]);
  }
  noperations = other.noperations;
}

void EquationSet::ResetErrors() {
  hasBeenCancelled = false;
  stopped_.clear();
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    operations[i]->errorValue = nullptr;
  }
}

void EquationSet::NoteStopped(const Value* value, Stopped why) {
  for (auto& [noted, reason] : stopped_) {
    if (noted == value) {
      reason = why;
      return;
    }
  }
  stopped_.emplace_back(value, why);
}

EquationSet::Stopped EquationSet::WhyStopped(const Value* value) const {
  for (const auto& [noted, reason] : stopped_) {
    if (noted == value) return reason;
  }
  return Stopped::kNothingNoted;
}

void EquationSet::CollectSlotValues() {
  // A value shared by several slots is listed once.
  size_t slots = 0;
  for (int32_t i = 0; i < noperations; ++i) slots += operations[i]->values.size();
  ValueIds ids(slots);
  slotValues_.clear();
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    const Operator& node = *operations[i];
    const int32_t first = TextEquals(node.operator_, "(") ? 1 : 0;
    const int32_t last =
        std::min<int32_t>(node.noperands, static_cast<int32_t>(node.values.size()) - 1);
    for (int32_t j = first; j <= last; ++j) {
      Value* value = node.values[j].get();
      if (value && ids.Insert(value, static_cast<int32_t>(slotValues_.size()))) {
        slotValues_.push_back(value);
      }
    }
  }
  slotValuesValid_ = true;
  CollectDriverIndex(ids);
}

void EquationSet::CollectDriverIndex(const ValueIds& ids) {
  driverGroups_.clear();
  restlessGroups_.clear();
  for (int32_t start = 0; start < noperations;) {
    int32_t end = start + 1;
    while (end < noperations && oplineno[end] == oplineno[start]) ++end;
    bool quiet = true;
    for (int32_t i = start; i < end; ++i) {
      Operator& node = *operations[i];
      if (node.rule_ < 0) node.Classify();
      quiet = quiet && node.ReadsOnlyItsValues();
    }
    if (!quiet) restlessGroups_.push_back(static_cast<int32_t>(driverGroups_.size()));
    driverGroups_.push_back({start, end, quiet});
    start = end;
  }
  // Each node's values (all its slots, the function name's excepted) and
  // the groups referring to each value, in group order, each once.
  nodeValuesStart_.assign(1, 0);
  nodeValues_.clear();
  std::vector<int32_t> counts(slotValues_.size() + 1, 0);
  std::vector<int32_t> lastGroup(slotValues_.size(), -1);
  for (int32_t g = 0; g < static_cast<int32_t>(driverGroups_.size()); ++g) {
    for (int32_t i = driverGroups_[g].start; i < driverGroups_[g].end; ++i) {
      const Operator& node = *operations[i];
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
  for (int32_t g = 0; g < static_cast<int32_t>(driverGroups_.size()); ++g) {
    for (int32_t i = driverGroups_[g].start; i < driverGroups_[g].end; ++i) {
      for (int32_t at = nodeValuesStart_[i]; at < nodeValuesStart_[i + 1]; ++at) {
        const int32_t v = nodeValues_[at];
        if (lastGroup[v] == g) continue;
        lastGroup[v] = g;
        valueGroups_[counts[v]++] = g;
      }
    }
  }
}

void EquationSet::ResetTriggers() {
  for (int32_t k = 0; k < nequations; ++k) {
    BackgroundTasks();
    // A line that failed to parse keeps showing why until the next parse.
    const std::string& parsed =
        k < static_cast<int32_t>(parseErrors_.size()) ? parseErrors_[k] : kNoText;
    std::string& text = eqerrors[k];
    if (parsed.empty()) {
      if (!text.empty()) text.clear();
    } else if (text != parsed) {
      text = parsed;
    }
  }
  if (!slotValuesValid_) CollectSlotValues();
  for (Value* value : slotValues_) {
    if (!value->tag.Is(kInputTag) && !value->tag.Is(kConstantTag)) {
      Undefine(*value);
    }
  }
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    Operator& node = *operations[i];
    node.triggered = false;
    node.overdetermined = false;
    if (!node.errorMessage.empty()) node.errorMessage.clear();
  }
  overDetermined = false;
  trace.clear();
}

std::string EquationSet::Solve(bool numeric) { return Propagate(numeric, nullptr); }

int32_t EquationSet::NextEvaluation(const std::vector<Waiting>& waiting, bool numeric) const {
  int32_t ready = -1;
  int32_t untried = -1;
  for (const Waiting& entry : waiting) {
    const Operator& node = *operations[entry.index];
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
    if (evaluating_) {
      const Operator::CallInfo* body = evaluating_->call_.get();
      if (!body || entry.index < body->bodyFirst || entry.index >= body->self) continue;
    }
    untried = entry.index;
  }
  return ready >= 0 ? ready : untried;
}

std::string EquationSet::Propagate(bool numeric, const Value* watch) {
  // The result text, made once at the end from a constant of known length.
  bool contradicted = false;
  const bool fromTop = evaluationDepth_ == 0;
  if (fromTop && stoppedByLimit_) stoppedByLimit_ = nullptr;
  auto result = [&contradicted, this]() {
    if (contradicted) return std::string(std::string_view(kOverdetermined));
    if (stoppedByLimit_ && evaluationDepth_ == 0) return std::string(stoppedByLimit_);
    return std::string(std::string_view(kSolved));
  };
  const int32_t count = noperations;
  ++propagationPasses_;
  static uint64_t calls = 0;
  const uint64_t call = ++calls;
  if (!slotValuesValid_) CollectSlotValues();

  // Working lists of this call; an integral evaluated inside it runs nested
  // calls on the same set, each with lists of its own.
  const size_t depth = propagationDepth_++;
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
  } depthScope{propagationDepth_, holdEvaluations_, holdEvaluations_};
  if (!holdEvaluations_) holdEvaluations_ = true;
  auto& levels = propagationScratch_.levels;
  while (levels.size() <= depth) levels.push_back(std::make_unique<PropagationScratch>());
  PropagationScratch& scratch = *levels[depth];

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
  const auto groupCount = static_cast<int32_t>(driverGroups_.size());
  std::vector<uint8_t>& done = scratch.done;
  // The groups to visit in the pass under way, in order: those listed when
  // it started, and those marked since, beyond the group being visited;
  // and the groups marked for the next pass. Each group is in each at most
  // once (bit 0 of queued: in this pass, bit 1: in the next).
  std::vector<int32_t>& now = scratch.now;
  std::vector<int32_t>& later = scratch.later;
  std::vector<int32_t>& next = scratch.next;
  std::vector<uint8_t>& queued = scratch.queued;
  done.assign(static_cast<size_t>(groupCount), 0);
  queued.assign(static_cast<size_t>(groupCount), 0);
  later.clear();
  next.clear();
  // The first pass visits every group.
  now.resize(static_cast<size_t>(groupCount));
  for (int32_t g = 0; g < groupCount; ++g) {
    now[g] = g;
    queued[g] = 1;
  }
  bool firstPass = true;
  // Whether the pass under way is the first. It lists every group, so no
  // write during it needs a group marked: when it ends, the groups to visit
  // again are those with a value written since their visit began (as the
  // marks would list them; any more would fire nothing).
  bool inFirstPass = true;
  std::vector<uint64_t>& visitStamps = scratch.visitStamps;
  visitStamps.resize(static_cast<size_t>(groupCount));
  auto listWrittenSinceVisit = [&] {
    for (int32_t g = 0; g < groupCount; ++g) {
      if (done[g] || (queued[g] & 2)) continue;
      const int32_t first = nodeValuesStart_[driverGroups_[g].start];
      const int32_t last = nodeValuesStart_[driverGroups_[g].end];
      for (int32_t at = first; at < last; ++at) {
        if (slotValues_[nodeValues_[at]]->WriteStamp() > visitStamps[g]) {
          queued[g] |= 2;
          next.push_back(g);
          break;
        }
      }
    }
  };
  // The group being visited, or the group count between passes.
  int32_t position = groupCount;
  auto mark = [&](int32_t g) {
    if (done[g]) return;
    if (g > position) {
      if (queued[g] & 1) return;
      queued[g] |= 1;
      later.push_back(g);
      std::push_heap(later.begin(), later.end(), std::greater<>());
    } else if (!(queued[g] & 2)) {
      queued[g] |= 2;
      next.push_back(g);
    }
  };
  // After node i's rule was applied: the groups that refer to a value it
  // wrote (since the write count stood at `before`).
  auto marksWrites = [&](int32_t i, uint64_t before) {
    const ValuePtr* held = operations[i]->values.data();
    const int32_t* ids = nodeValues_.data();
    int32_t j = 0;
    for (int32_t at = nodeValuesStart_[i]; at < nodeValuesStart_[i + 1]; ++at, ++j) {
      while (!held[j]) ++j;
      if (held[j]->WriteStamp() <= before) continue;
      for (int32_t k = valueGroupsStart_[ids[at]]; k < valueGroupsStart_[ids[at] + 1]; ++k) {
        mark(valueGroups_[k]);
      }
    }
  };
  // Integral and derivative calls wait until the passes have settled: then
  // everything their bodies can read without their variables is known (and
  // stays known while they sample), and they are evaluated one at a time,
  // each followed by passes over what its value determines. The outcome
  // does not depend on the order of the lines.
  std::vector<Waiting>& waiting = scratch.waiting;
  if (!waiting.empty()) waiting.clear();

  // A node found overdetermined: the set, its line and the result say so.
  // Inside an evaluation only the result does (the evaluation answers for
  // its trial and puts the nodes back).
  auto contradiction = [&](int32_t line) __attribute__((always_inline)) {
    if (fromTop) {
      overDetermined = true;
      if (line >= 1 && line <= static_cast<int32_t>(eqerrors.size())) {
        SetShortText(eqerrors[line - 1], kLineOverdetermined);
      }
    }
    contradicted = true;
  };

  // A long pass asks now and then whether the user wants it stopped.
  constexpr uint32_t kStepsBetweenPolls = 4096;
  uint32_t stepsToPoll = kStepsBetweenPolls;
  auto step = [&]() {
    if (--stepsToPoll != 0) return false;
    stepsToPoll = kStepsBetweenPolls;
    if (!UserCancelled()) return false;
    hasBeenCancelled = true;
    return true;
  };

  // The visits a plain loop would make, counted: every group once per pass,
  // and again for each further pass over it.
  uint64_t visits = 0;
  int32_t counted = 0;  // nodes of this pass counted so far
  // One pass over the groups that need a visit; true when the call is to
  // end (the watched value has its number, or the user cancelled).
  auto pass = [&](bool& anyProgress) {
    if (!firstPass) {
      now.clear();
      auto list = [&](int32_t g) {
        if (done[g] || (queued[g] & 1)) return;
        queued[g] |= 1;
        now.push_back(g);
      };
      for (const int32_t g : next) {
        queued[g] &= uint8_t{1};
        list(g);
      }
      next.clear();
      for (const int32_t g : restlessGroups_) list(g);
      std::sort(now.begin(), now.end());
    }
    inFirstPass = firstPass;
    firstPass = false;
    counted = 0;
    size_t cursor = 0;
    while (cursor < now.size() || !later.empty()) {
      int32_t g;
      if (!later.empty() && (cursor == now.size() || later.front() < now[cursor])) {
        g = later.front();
        std::pop_heap(later.begin(), later.end(), std::greater<>());
        later.pop_back();
      } else {
        g = now[cursor++];
      }
      queued[g] &= uint8_t{2};
      {
        position = g;
        if (done[g]) continue;
        if (inFirstPass) visitStamps[g] = value_detail::writes;
        const int32_t start = driverGroups_[g].start;
        const int32_t end = driverGroups_[g].end;
        const uint64_t size = static_cast<uint64_t>(end - start);
        visits += static_cast<uint64_t>(start - counted);
        counted = end;
        bool progress = true;
        while (progress) {
          BackgroundTasks();
          progress = false;
          visits += size;
          bool allFired = true;
          for (int32_t i = start; i < end; ++i) {
            Operator& node = *operations[i];
            if (node.triggered) continue;
            node.tolerance = constraintTolerance;
            // A node that fired nothing earlier in this call, with none of
            // its values written since, would fire nothing again.
            if (node.QuietSince(call)) {
              allFired = false;
              continue;
            }
            ++ruleApplications_;
            visitingNode_ = i;
            const uint64_t before = value_detail::writes;
            node.Solve(numeric, *this);
            if (!inFirstPass && value_detail::writes != before) marksWrites(i, before);
            if (node.deferred_) {
              node.deferred_ = false;
              if (node.call_->waitingCall != call) {
                node.call_->waitingCall = call;
                waiting.push_back({i, 0});
              }
            }
            if (node.overdetermined) {
              contradiction(oplineno[start]);
              allFired = false;
              // The line's later nodes wait for the next pass.
              mark(g);
              break;
            }
            if (node.triggered) {
              progress = true;
              anyProgress = true;
              if (watch && watch->type.Is(kNumberType)) {
                position = groupCount;
                return true;
              }
            } else {
              allFired = false;
              if (node.ReadsOnlyItsValues()) {
                node.quietCall_ = call;
                node.quietStamp_ = value_detail::writes;
              }
            }
            if (step()) return true;
          }
          if (allFired) {
            done[g] = 1;
            // The repeated pass that progress asks for would find every
            // node fired.
            if (progress) {
              BackgroundTasks();
              visits += size;
            }
            break;
          }
        }
        if (step()) return true;
      }
    }
    position = groupCount;
    visits += static_cast<uint64_t>(count - counted);
    if (inFirstPass) {
      listWrittenSinceVisit();
      inFirstPass = false;
    }
    counted = count;
    return false;
  };

  bool anyProgress = true;
  while (true) {
    while (anyProgress) {
      anyProgress = false;
      if (pass(anyProgress)) {
        // The watched value has its number, or the user cancelled.
        nodeVisits_ += visits;
        return result();
      }
    }

    // The passes have settled: evaluate one waiting call.
    if (waiting.empty()) break;
    const int32_t chosen = NextEvaluation(waiting, numeric);
    if (chosen < 0) break;
    Operator& node = *operations[chosen];
    const bool ready = node.BodyInputsKnown(numeric);
    node.tolerance = constraintTolerance;
    holdEvaluations_ = false;
    ++ruleApplications_;
    visitingNode_ = chosen;
    const uint64_t before = value_detail::writes;
    node.Solve(numeric, *this);
    if (value_detail::writes != before) marksWrites(chosen, before);
    holdEvaluations_ = true;
    if (node.overdetermined) {
      contradiction(oplineno[chosen]);
    } else if (!node.triggered) {
      for (Waiting& entry : waiting) {
        if (entry.index == chosen) entry.answered = ready ? 2 : 1;
      }
    }
    if (node.triggered) {
      anyProgress = true;
      if (watch && watch->type.Is(kNumberType)) break;
    }
  }
  nodeVisits_ += visits;
  return result();
}

bool EquationSet::CancelledBetweenPivots() {
  BackgroundTasks();
  if (!UserCancelled()) return false;
  hasBeenCancelled = true;
  return true;
}

void EquationSet::SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                              const VariableSetPtr& candidates, const VariableSetPtr& chosen) {
  Explainer(*this).SetsToUnset(count, sets, depth, candidates, chosen);
}

bool EquationSet::ConflictsWithoutInputs() { return Explainer(*this).ConflictsWithoutInputs(); }

int32_t EquationSet::WouldDetermineValue(const std::string& name, std::vector<std::string>& sets) {
  return Explainer(*this).WouldDetermineValue(name, sets);
}

bool EquationSet::WouldOverdetermine(const std::string& name) {
  return Explainer(*this).WouldOverdetermine(name);
}

VariableSetPtr EquationSet::WouldFixOverdetermine(const std::string& name) {
  return Explainer(*this).WouldFixOverdetermine(name);
}

std::string EquationSet::ProcessErrors() {
  std::string message;
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    const std::string& text = operations[i]->errorMessage;
    if (text.empty()) continue;
    message += text;
    message += kLineEnd;
    const int32_t line = oplineno[i];
    if (line >= 1 && line <= static_cast<int32_t>(eqerrors.size())) eqerrors[line - 1] = text;
  }
  return message;
}

bool EquationSet::IsOverdetermined() const {
  for (int32_t i = 0; i < noperations; ++i) {
    if (operations[i]->overdetermined) return true;
  }
  return false;
}

namespace {

int16_t ToInt16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// A setting read from a document, brought into the preferences dialog's
// range; not a finite number gives the default.
double Setting(double value, double low, double high, double fallback) {
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, low, high);
}
}  // namespace

std::string_view EquationSet::StoredSource() const {
  std::string_view text = source;
  if (text.size() == kMaxShortText + 1 && text.back() == kLineEnd) text.remove_suffix(1);
  return text;
}

void EquationSet::writeTo(BinaryStream& stream, int32_t /*version*/) const {
  // Refuses (throwing, before anything is written) a text too long for the
  // record's 16-bit length.
  WriteShortText(stream, std::string(StoredSource()));
  stream.WriteInt16(ToInt16(maxIterations));
  stream.WriteDouble(derivativeFraction);
  stream.WriteDouble(constraintTolerance);
  stream.WriteDouble(IterationTolerance);
  stream.WriteInt16(ToInt16(maxToRemove));
  stream.WriteInt16(ToInt16(integrationSteps));
}

void EquationSet::readFrom(BinaryStream& stream, int32_t version) {
  // Everything is read before anything changes, so a damaged record (a
  // negative length, or one beyond the bytes left) changes nothing.
  const std::string text = ReadShortText(stream);
  SolverSettings defaults;
  defaults.SetDefaults();
  int32_t iterations = maxIterations;
  double fraction = derivativeFraction;
  double constraint = constraintTolerance;
  double iteration = IterationTolerance;
  int32_t toRemove = maxToRemove;
  int32_t steps = integrationSteps;
  if (version > 2) {
    iterations = std::clamp<int32_t>(stream.ReadInt16(), 1, 1000);
    fraction = Setting(stream.ReadDouble(), 1e-12, 1, defaults.derivativeFraction);
    constraint = Setting(stream.ReadDouble(), 1e-12, 1, defaults.constraintTolerance);
    iteration = Setting(stream.ReadDouble(), 1e-12, 1, defaults.IterationTolerance);
  }
  if (version > 3) toRemove = std::clamp<int32_t>(stream.ReadInt16(), 0, 9);
  if (version > 5) steps = std::clamp<int32_t>(stream.ReadInt16(), 3, 1000);

  Parse(text);
  maxIterations = iterations;
  derivativeFraction = fraction;
  constraintTolerance = constraint;
  IterationTolerance = iteration;
  maxToRemove = toRemove;
  integrationSteps = steps;
}

}  // namespace tamrix
