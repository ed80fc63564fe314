#include "engine/EquationSet.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "engine/explanation/Explainer.h"
#include "engine/explanation/SolveState.h"
#include "engine/expressions/ShortText.h"
#include "engine/parsing/Parser.h"
#include "engine/propagation/DigitCheck.h"
#include "platform/core/BinaryStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {
constexpr char kLineEnd = '\r';
constexpr const char* kNoTopLevelEqual = "Equation does not have a top level equal sign";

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
// The copies of a set's values for a copy of the set, each made once: its
// range and the solver level that claimed it go with it (the copy of a
// single value leaves them out).
class ValueCopier {
 public:
  explicit ValueCopier(size_t count) : ids_(count) {}
  // Enters `duplicate` as the copy of `original` unless one is entered.
  void Enter(const Value* original, ValuePtr duplicate) {
    if (!ids_.Insert(original, static_cast<int32_t>(copies_.size()))) return;
    duplicate->hasRange = original->hasRange;
    duplicate->guess2 = original->guess2;
    duplicate->claimedBy = original->claimedBy;
    copies_.push_back(std::move(duplicate));
  }
  // The copy of `original`, made now when there is none yet.
  ValuePtr Of(const ValuePtr& original) {
    if (!original) return nullptr;
    const int32_t found = ids_.Find(original.get());
    if (found >= 0) return copies_[found];
    Enter(original.get(), original->copy());
    return copies_.back();
  }
  // The copy of `original`, or null when none was made.
  Value* Find(const Value* original) const {
    const int32_t found = ids_.Find(original);
    return found >= 0 ? copies_[found].get() : nullptr;
  }

 private:
  ValueIds ids_;
  std::vector<ValuePtr> copies_;
};

// Copies expression trees node by node for a copy of a set: a registered
// node becomes the copy made of it (Enter), any other node (a group, a
// unary plus) a new copy of its own, and every operand is new and links to
// the copy of the node it linked to. No operand or node of the copy is the
// original's, so nothing that walks the copy's trees reads the original's
// values.
class TreeCopier {
 public:
  void Enter(const Operator* original, OperatorPtr copy) { nodes_[original] = std::move(copy); }
  // Gives `copy` (a copy of a node, which shares that node's operands)
  // operands of its own.
  void CopyOperands(Operator& copy) {
    for (int32_t i = 0; i < copy.noperands && i < static_cast<int32_t>(copy.operands.size()); ++i) {
      copy.operands[i] = Copy(copy.operands[i]);
    }
  }

 private:
  OperandPtr Copy(const OperandPtr& original) {
    if (!original) return nullptr;
    auto copy = MakeShared<Operand>(*original);
    if (original->operatorval) copy->operatorval = Copy(original->operatorval);
    return copy;
  }
  OperatorPtr Copy(const OperatorPtr& original) {
    if (auto found = nodes_.find(original.get()); found != nodes_.end()) return found->second;
    OperatorPtr copy = original->copy();
    nodes_[original.get()] = copy;
    CopyOperands(*copy);
    return copy;
  }

  std::unordered_map<const Operator*, OperatorPtr> nodes_;
};

}  // namespace

EquationSet::EquationSet() : solve_(nodes_, settings_) {}

EquationSet::~EquationSet() { ReleaseNodes(nodes_.operations); }

EquationSet::Checking::Checking() = default;
EquationSet::Checking::~Checking() = default;
EquationSet::Checking::Checking(const Checking&) {}

std::string EquationSet::Parse(const std::string& text) {
  assert(solve_.Idle() && "a set is parsed while it is being solved");
  Parser parser;
  parser.Initialize();
  parser.ParsePrefersLeft = false;

  nodes_.noperations = 0;
  nodes_.nequations = 0;
  bodyDepth_ = 0;
  openCalls_.clear();
  solve_.NodesChanged();
  ReleaseNodes(nodes_.operations);
  nodes_.oplineno.clear();
  nodes_.eqlineno.clear();
  nodes_.eqerrors.clear();
  int32_t errorCount = 0;

  nodes_.variables = std::make_shared<VariableSet>();
  parser.LookUpNamesIn(nodes_.variables);

  nodes_.source = text;
  if (nodes_.source.empty() || nodes_.source.back() != kLineEnd) nodes_.source.push_back(kLineEnd);

  size_t lineCount = 0;
  const char* at = nodes_.source.data();
  const char* const stop = nodes_.source.data() + nodes_.source.size();
  while (
      (at = static_cast<const char*>(std::memchr(at, kLineEnd, static_cast<size_t>(stop - at))))) {
    ++lineCount;
    ++at;
  }
  nodes_.eqlineno.reserve(lineCount);
  nodes_.eqerrors.reserve(lineCount);

  int32_t lineNumber = 0;
  int32_t lastErrorLine = 0;
  size_t position = 0;
  std::string errorText;
  while (true) {
    BackgroundTasks();
    const size_t end = nodes_.source.find(kLineEnd, position);
    if (end == std::string::npos) break;
    const std::string_view line(nodes_.source.data() + position, end - position);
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
    TraverseEquation(tree, lineNumber, nodes_.variables, nullptr);
    nodes_.eqlineno.push_back(lineNumber);
    nodes_.eqerrors.push_back(errorText);
    ++nodes_.nequations;
  }
  // The parse errors up to the last line that has one; the lines after it
  // read as having none.
  if (lastErrorLine == 0) std::vector<std::string>().swap(nodes_.parseErrors);
  else nodes_.parseErrors.assign(nodes_.eqerrors.begin(), nodes_.eqerrors.begin() + lastErrorLine);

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
    auto literal = MakeShared<Value>(
        TypedNumber{operand->numberval, operand->numberRest, operand->numberText});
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
      node->SetNesting(bodyDepth_ + 1);
      const OperandPtr& bound = node->operands[2];
      if (bound && bound->kind.Is(kIdentifierKind)) {
        auto boundValue = MakeShared<Value>();
        node->values[2] = boundValue;
        Operator::CallInfo& call = node->MakeCall();
        call.bodyFirst = nodes_.noperations;
        openCalls_.push_back({&call, boundValue.get()});
        ++bodyDepth_;
        node->values[1] = TraverseEquation(node->operands[1], lineNumber, variableSet,
                                           (scope ? scope : std::make_shared<VariableSet>())
                                               ->withBinding(bound->stringval, boundValue));
        --bodyDepth_;
        openCalls_.pop_back();
        call.self = nodes_.noperations;
        if (!openCalls_.empty()) {
          int32_t& height = openCalls_.back().info->height;
          height = std::max(height, call.height + 1);
        }
      }
    } else {
      start = 1;
    }
  }

  nodes_.operations.push_back(node);
  nodes_.oplineno.push_back(lineNumber);
  ++nodes_.noperations;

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
  assert(solve_.Idle() && "a set is copied over while it is being solved");
  settings_ = other.settings_;
  solve_.overDetermined = other.solve_.overDetermined;
  nodes_.source = other.nodes_.source;
  searchEnd_ = other.searchEnd_;

  nodes_.eqerrors.assign(other.nodes_.eqerrors.begin(),
                         other.nodes_.eqerrors.begin() + other.nodes_.nequations);
  nodes_.eqlineno.assign(other.nodes_.eqlineno.begin(),
                         other.nodes_.eqlineno.begin() + other.nodes_.nequations);
  nodes_.nequations = other.nodes_.nequations;
  nodes_.parseErrors = other.nodes_.parseErrors;

  // The copy gets values of its own: every Value of the other set (those of
  // its variables, its literals and its nodes' results) is copied once, and
  // the copied nodes and variables are linked to those copies; and it gets
  // expression trees of its own. Work on the copy never touches or reads
  // the other set.
  size_t count =
      other.nodes_.variables ? static_cast<size_t>(other.nodes_.variables->nvariables) : 0;
  for (int32_t i = 0; i < other.nodes_.noperations; ++i) {
    const Operator& original = *other.nodes_.operations[i];
    count += original.values.size();
    if (original.Call()) count += original.Call()->freeValues.size();
  }
  ValueCopier values(count);
  nodes_.variables = nullptr;
  if (other.nodes_.variables) {
    nodes_.variables = other.nodes_.variables->copy();
    for (int32_t i = 0; i < other.nodes_.variables->nvariables; ++i) {
      BackgroundTasks();
      const ValuePtr& original = other.nodes_.variables->variables[i]->value;
      if (original) values.Enter(original.get(), nodes_.variables->variables[i]->value);
    }
  }

  solve_.NodesChanged();
  ReleaseNodes(nodes_.operations);
  nodes_.oplineno.clear();
  TreeCopier trees;
  for (int32_t i = 0; i < other.nodes_.noperations; ++i) {
    BackgroundTasks();
    const Operator& original = *other.nodes_.operations[i];
    OperatorPtr node = original.copy();
    node->values.resize(static_cast<size_t>(std::max<int32_t>(original.noperands, 0)) + 1);
    for (int32_t j = 0; j <= original.noperands; ++j) {
      node->values[j] = j < static_cast<int32_t>(original.values.size())
                            ? values.Of(original.values[j])
                            : nullptr;
    }
    if (Operator::CallInfo* call = node->Call()) {
      for (ValuePtr& input : call->freeValues) input = values.Of(input);
    }
    trees.Enter(&original, node);
    nodes_.operations.push_back(std::move(node));
    nodes_.oplineno.push_back(other.nodes_.oplineno[i]);
  }
  nodes_.noperations = other.nodes_.noperations;
  for (const OperatorPtr& node : nodes_.operations) trees.CopyOperands(*node);

  // What the solvers noted of the other set's values, of the copies.
  solve_.ClearStopped();
  for (const auto& [value, why] : other.solve_.StoppedNotes()) {
    if (const Value* copy = values.Find(value)) solve_.NoteStopped(copy, why);
  }
}

std::string EquationSet::SolveTraced() {
  passTrace_.Clear();
  struct TraceScope {
    PassContext& pass;
    ~TraceScope() { pass.trace = nullptr; }
  } scope{solve_.Pass()};
  solve_.Pass().trace = &passTrace_;
  return solve_.Solve(true);
}

void EquationSet::CheckDigits(bool traced, bool solved) {
  passTrace_.CorrectionsToMake().clear();
  // The numbers the solvers found, given as they left them.
  std::vector<std::pair<Value*, double>> roots;
  const VariableSetPtr& variables = nodes_.variables;
  const int32_t n = variables ? variables->nvariables : 0;
  for (int32_t i = 0; i < n; ++i) {
    Value& value = *variables->variables[i]->value;
    if ((value.hasGuess || value.hasRange) && value.type.Is(kNumberType) &&
        value.tag.Is(kOutputTag)) {
      roots.emplace_back(&value, value.numberval);
    }
  }
  auto pass = [&] {
    solve_.ResetTriggers();
    for (const auto& [value, number] : roots) value->SetNumberValue(number);
    SolveTraced();
  };
  if (!traced) pass();
  if (solve_.hasBeenCancelled()) return;
  if (!checking_.check) checking_.check = std::make_unique<DigitCheck>(solve_, passTrace_);
  checking_.check->Run(solved);
  // A pass that decided by a number's value that a role has none, where
  // many more bits than a Quad's found numbers otherwise, runs again from
  // them.
  if (passTrace_.Decided() && !passTrace_.CorrectionsToMake().empty()) {
    pass();
    if (!solve_.hasBeenCancelled()) checking_.check->Run(solved);
  }
  passTrace_.Clear();
  passTrace_.CorrectionsToMake().clear();
}

void EquationSet::SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                              const VariableSetPtr& candidates, const VariableSetPtr& chosen) {
  const Propagator::UnderWay searching(solve_);
  Explainer(solve_, searchEnd_).SetsToUnset(count, sets, depth, candidates, chosen);
}

bool EquationSet::ConflictsWithoutInputs() {
  const Propagator::UnderWay searching(solve_);
  return Explainer(solve_, searchEnd_).ConflictsWithoutInputs();
}

int32_t EquationSet::WouldDetermineValue(const std::string& name, std::vector<std::string>& sets) {
  const Propagator::UnderWay searching(solve_);
  return Explainer(solve_, searchEnd_).WouldDetermineValue(name, sets);
}

bool EquationSet::WouldOverdetermine(const std::string& name) {
  const Propagator::UnderWay searching(solve_);
  return Explainer(solve_, searchEnd_).WouldOverdetermine(name);
}

VariableSetPtr EquationSet::WouldFixOverdetermine(const std::string& name) {
  const Propagator::UnderWay searching(solve_);
  return Explainer(solve_, searchEnd_).WouldFixOverdetermine(name);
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

int32_t EquationSet::ErrorLineNaming(const Value* value) const {
  for (int32_t i = 0; i < nodes_.noperations; ++i) {
    const Operator& node = *nodes_.operations[i];
    const int32_t line = nodes_.oplineno[i];
    if (line < 1 || line > static_cast<int32_t>(nodes_.eqerrors.size())) continue;
    const std::string& error = nodes_.eqerrors[static_cast<size_t>(line - 1)];
    if (error.empty() || error == kLineOverdetermined) continue;
    for (const ValuePtr& held : node.values) {
      if (held.get() == value) return line;
    }
  }
  return 0;
}

std::string_view EquationSet::StoredSource() const {
  std::string_view text = nodes_.source;
  if (text.size() == kMaxShortText + 1 && text.back() == kLineEnd) text.remove_suffix(1);
  return text;
}

void EquationSet::writeTo(BinaryStream& stream, int32_t /*version*/) const {
  // Refuses (throwing, before anything is written) a text too long for the
  // record's 16-bit length.
  WriteShortText(stream, std::string(StoredSource()));
  stream.WriteInt16(ToInt16(settings_.maxIterations));
  stream.WriteDouble(settings_.derivativeFraction);
  stream.WriteDouble(settings_.constraintTolerance);
  stream.WriteDouble(settings_.IterationTolerance);
  stream.WriteInt16(ToInt16(settings_.maxToRemove));
  stream.WriteInt16(ToInt16(settings_.integrationSteps));
}

void EquationSet::readFrom(BinaryStream& stream, int32_t version) {
  // Everything is read before anything changes, so a damaged record (a
  // negative length, or one beyond the bytes left) changes nothing.
  const std::string text = ReadShortText(stream);
  SolverSettings defaults;
  defaults.SetDefaults();
  int32_t iterations = settings_.maxIterations;
  double fraction = settings_.derivativeFraction;
  double constraint = settings_.constraintTolerance;
  double iteration = settings_.IterationTolerance;
  int32_t toRemove = settings_.maxToRemove;
  int32_t steps = settings_.integrationSteps;
  if (version > 2) {
    iterations = std::clamp<int32_t>(stream.ReadInt16(), 1, 1000);
    fraction = Setting(stream.ReadDouble(), 1e-12, 1, defaults.derivativeFraction);
    constraint = Setting(stream.ReadDouble(), 1e-12, 1, defaults.constraintTolerance);
    iteration = Setting(stream.ReadDouble(), 1e-12, 1, defaults.IterationTolerance);
  }
  if (version > 3) toRemove = std::clamp<int32_t>(stream.ReadInt16(), 0, 9);
  if (version > 5) steps = std::clamp<int32_t>(stream.ReadInt16(), 3, 1000);

  Parse(text);
  settings_.maxIterations = iterations;
  settings_.derivativeFraction = fraction;
  settings_.constraintTolerance = constraint;
  settings_.IterationTolerance = iteration;
  settings_.maxToRemove = toRemove;
  settings_.integrationSteps = steps;
}

}  // namespace tamrix
