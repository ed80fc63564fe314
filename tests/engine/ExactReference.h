// A reference for the digits the engine shows: sets of equations built as
// expression trees by the tests, written out as equation text for the
// engine and evaluated here by MPFR at thousands of bits, from the decimal
// texts of their numbers. It shares nothing with the engine but the text.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tamrix::testing {

// An MPFR number of a given precision, freed with its owner.
class Big {
 public:
  explicit Big(mpfr_prec_t precision) {
    mpfr_init2(v_, precision);
    mpfr_set_zero(v_, 1);
  }
  Big(const Big& other) {
    mpfr_init2(v_, mpfr_get_prec(other.v_));
    mpfr_set(v_, other.v_, MPFR_RNDN);
  }
  Big& operator=(const Big& other) {
    if (this != &other) {
      mpfr_set_prec(v_, mpfr_get_prec(other.v_));
      mpfr_set(v_, other.v_, MPFR_RNDN);
    }
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  double ToDouble() const { return mpfr_get_d(v_, MPFR_RNDN); }
  bool IsNan() const { return mpfr_nan_p(v_) != 0; }
  bool IsZero() const { return mpfr_zero_p(v_) != 0; }
  // The number with `digits` significant digits, as "%.*Re" writes it.
  std::string Digits(int digits) const {
    char buffer[64];
    mpfr_snprintf(buffer, sizeof buffer, "%.*Re", digits - 1, v_);
    return buffer;
  }

 private:
  mpfr_t v_;
};

// An expression of a random set: a number as typed, a variable (given as
// an Input, or defined by an earlier line), or an operation on others.
struct Expr {
  enum class Op {
    kNumber,
    kVariable,
    kPlus,
    kMinus,
    kTimes,
    kDivide,
    kPower,
    kNegate,
    kSin,
    kCos,
    kExp,
    kLn,
    kSqrt,
    kAtan,
  };
  Op op = Op::kNumber;
  std::string text;  // a number's text, or a variable's name
  int a = -1;        // operands, by index in the set's expressions
  int b = -1;
};

// Lines "name = expression" over expressions held by index, and Inputs.
class ExactSet {
 public:
  int Number(const std::string& text) { return Add({Expr::Op::kNumber, text, -1, -1}); }
  int Variable(const std::string& name) { return Add({Expr::Op::kVariable, name, -1, -1}); }
  int Apply(Expr::Op op, int a, int b = -1) { return Add({op, "", a, b}); }
  // The same text again: the same variable, or another number.
  int Copy(int e) { return Add(expressions_[e]); }
  void Input(const std::string& name, const std::string& text) { inputs_.emplace_back(name, text); }
  void Line(const std::string& name, int expression) { lines_.emplace_back(name, expression); }

  const std::vector<std::pair<std::string, int>>& Lines() const { return lines_; }
  const std::vector<std::pair<std::string, std::string>>& Inputs() const { return inputs_; }

  // The equations as the engine reads them (every operation in brackets).
  std::string Source() const {
    std::string text;
    for (const auto& [name, expression] : lines_) text += name + " = " + Text(expression) + "\r";
    return text;
  }
  // The Inputs as "name=text; ..." for the engine's test support.
  std::string InputText() const {
    std::string text;
    for (const auto& [name, number] : inputs_) text += name + "=" + number + "; ";
    return text;
  }
  std::string Text(int e) const {
    const Expr& x = expressions_[e];
    auto call = [&](const char* f) { return std::string(f) + "(" + Text(x.a) + ")"; };
    switch (x.op) {
      case Expr::Op::kNumber:
      case Expr::Op::kVariable: return x.text;
      case Expr::Op::kPlus: return "(" + Text(x.a) + " + " + Text(x.b) + ")";
      case Expr::Op::kMinus: return "(" + Text(x.a) + " - " + Text(x.b) + ")";
      case Expr::Op::kTimes: return "(" + Text(x.a) + " * " + Text(x.b) + ")";
      case Expr::Op::kDivide: return "(" + Text(x.a) + " / " + Text(x.b) + ")";
      case Expr::Op::kPower: return "(" + Text(x.a) + " ^ " + Text(x.b) + ")";
      case Expr::Op::kNegate: return "(-" + Text(x.a) + ")";
      case Expr::Op::kSin: return call("sin");
      case Expr::Op::kCos: return call("cos");
      case Expr::Op::kExp: return call("exp");
      case Expr::Op::kLn: return call("ln");
      case Expr::Op::kSqrt: return call("sqrt");
      case Expr::Op::kAtan: return call("atan");
    }
    return "";
  }

  // Every line's value at `precision` bits, in order; a line whose name an
  // earlier line defined is a comparison, whose value is its expression's
  // minus the name's. `scaled`, when not negative, is the number or Input
  // (by expression index, or -1 - the Input's index) whose value is
  // multiplied by `factor`.
  std::vector<Big> Evaluate(mpfr_prec_t precision, int scaled = -1000000,
                            const Big* factor = nullptr) const {
    held_.clear();
    tiny_.clear();
    std::vector<std::pair<std::string, Big>> known;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      Big v(precision);
      mpfr_set_str(v.get(), inputs_[i].second.c_str(), 10, MPFR_RNDN);
      if (factor && scaled == -1 - static_cast<int>(i)) {
        mpfr_mul(v.get(), v.get(), factor->get(), MPFR_RNDN);
      }
      known.emplace_back(inputs_[i].first, v);
    }
    std::vector<Big> results;
    for (const auto& [name, expression] : lines_) {
      fits_ = true;
      small_ = false;
      Big v = Value(expression, precision, known, scaled, factor);
      held_.push_back(fits_);
      tiny_.push_back(small_);
      const Big* earlier = Find(known, name);
      if (earlier) {
        mpfr_sub(v.get(), v.get(), earlier->get(), MPFR_RNDN);
      } else {
        known.emplace_back(name, v);
      }
      results.push_back(v);
    }
    return results;
  }

  // The numbers and Inputs that line `line`'s value depends on: each
  // number's expression index, each Input as -1 - its index.
  std::vector<int> Leaves(size_t line) const {
    std::vector<int> leaves;
    std::vector<std::string> seen;
    std::function<void(int)> walk;
    auto walkName = [&](const std::string& name, size_t before) {
      for (const std::string& done : seen) {
        if (done == name) return;
      }
      seen.push_back(name);
      for (size_t i = 0; i < inputs_.size(); ++i) {
        if (inputs_[i].first == name) leaves.push_back(-1 - static_cast<int>(i));
      }
      for (size_t k = 0; k < before; ++k) {
        if (lines_[k].first == name) {
          walk(lines_[k].second);
          return;
        }
      }
    };
    walk = [&](int e) {
      const Expr& x = expressions_[e];
      if (x.op == Expr::Op::kNumber) leaves.push_back(e);
      if (x.op == Expr::Op::kVariable) walkName(x.text, line);
      if (x.a >= 0) walk(x.a);
      if (x.b >= 0) walk(x.b);
    };
    walk(lines_[line].second);
    if (IsComparison(line)) walkName(lines_[line].first, line);
    return leaves;
  }

  // Whether line `line`'s expression names the variable of line `other`.
  bool Reads(size_t line, size_t other) const {
    std::function<bool(int)> names = [&](int e) {
      const Expr& x = expressions_[e];
      if (x.op == Expr::Op::kVariable) return x.text == lines_[other].first;
      return (x.a >= 0 && names(x.a)) || (x.b >= 0 && names(x.b));
    };
    return names(lines_[line].second);
  }

  // Whether every number the last Evaluate computed for line `line` on the
  // way (its value included) is 0 or below the largest Double, and is a
  // real number: the engine computes it from what that line reads only
  // then. And whether one of them, not 0, is below the smallest normal
  // Double (where a Double's rounding may or may not have left it so).
  bool Held(size_t line) const { return line < held_.size() && held_[line]; }
  bool Tiny(size_t line) const { return line < tiny_.size() && tiny_[line]; }

  bool IsComparison(size_t line) const {
    for (size_t k = 0; k < line; ++k) {
      if (lines_[k].first == lines_[line].first) return true;
    }
    return false;
  }

  // The largest contribution one number or Input makes to line `line`'s
  // value (a comparison's difference): how far a relative change of it
  // moves the value, per unit of that change (its derivative times it, by
  // reverse differentiation over the lines).
  double LargestContribution(size_t line, mpfr_prec_t precision) const {
    // Forward: every expression's value.
    std::vector<Big> at(expressions_.size(), Big(precision));
    std::vector<Big> inputs;
    for (const auto& input : inputs_) {
      inputs.emplace_back(precision);
      mpfr_set_str(inputs.back().get(), input.second.c_str(), 10, MPFR_RNDN);
    }
    std::vector<int> defines(line + 1, -1);  // a comparison's line of definition
    std::vector<Big> lineValues;
    for (size_t k = 0; k <= line; ++k) {
      Forward(lines_[k].second, k, at, inputs);
      lineValues.push_back(at[lines_[k].second]);
      for (size_t d = 0; d < k; ++d) {
        if (lines_[d].first == lines_[k].first && defines[d] < 0) {
          defines[k] = static_cast<int>(d);
          break;
        }
      }
    }
    // Reverse: the adjoints of the lines, last first, down each tree.
    std::vector<Big> lineAdjoints(line + 1, Big(precision));
    std::vector<Big> inputAdjoints(inputs.size(), Big(precision));
    mpfr_set_ui(lineAdjoints[line].get(), 1, MPFR_RNDN);
    double largest = 0.0;
    for (size_t k = line + 1; k-- > 0;) {
      if (defines[k] >= 0) {
        mpfr_sub(lineAdjoints[defines[k]].get(), lineAdjoints[defines[k]].get(),
                 lineAdjoints[k].get(), MPFR_RNDN);
      }
      Back(lines_[k].second, k, lineAdjoints[k], at, lineAdjoints, inputAdjoints, largest);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
      Big contribution(precision);
      mpfr_mul(contribution.get(), inputAdjoints[i].get(), inputs[i].get(), MPFR_RNDN);
      largest = std::max(largest, std::fabs(contribution.ToDouble()));
    }
    return largest;
  }

 private:
  // The line that defines `name` before line `before`, or -1 for an Input
  // (its index in `input`).
  int Definition(const std::string& name, size_t before, int& input) const {
    for (size_t k = 0; k < before; ++k) {
      if (lines_[k].first == name) return static_cast<int>(k);
    }
    input = -1;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (inputs_[i].first == name) input = static_cast<int>(i);
    }
    return -1;
  }

  // The value of every expression of line `line`'s tree into `at`.
  void Forward(int e, size_t line, std::vector<Big>& at, const std::vector<Big>& inputs) const {
    const Expr& x = expressions_[e];
    if (x.a >= 0) Forward(x.a, line, at, inputs);
    if (x.b >= 0) Forward(x.b, line, at, inputs);
    mpfr_ptr v = at[e].get();
    constexpr mpfr_rnd_t n = MPFR_RNDN;
    if (x.op == Expr::Op::kNumber) {
      mpfr_set_str(v, x.text.c_str(), 10, n);
      return;
    }
    if (x.op == Expr::Op::kVariable) {
      int input = -1;
      const int defined = Definition(x.text, line, input);
      if (defined >= 0) mpfr_set(v, at[lines_[defined].second].get(), n);
      else if (input >= 0) mpfr_set(v, inputs[input].get(), n);
      else mpfr_set_nan(v);
      return;
    }
    mpfr_srcptr a = at[x.a].get();
    mpfr_srcptr b = x.b >= 0 ? at[x.b].get() : a;
    switch (x.op) {
      case Expr::Op::kPlus: mpfr_add(v, a, b, n); break;
      case Expr::Op::kMinus: mpfr_sub(v, a, b, n); break;
      case Expr::Op::kTimes: mpfr_mul(v, a, b, n); break;
      case Expr::Op::kDivide: mpfr_div(v, a, b, n); break;
      case Expr::Op::kPower: mpfr_pow(v, a, b, n); break;
      case Expr::Op::kNegate: mpfr_neg(v, a, n); break;
      case Expr::Op::kSin: mpfr_sin(v, a, n); break;
      case Expr::Op::kCos: mpfr_cos(v, a, n); break;
      case Expr::Op::kExp: mpfr_exp(v, a, n); break;
      case Expr::Op::kLn: mpfr_log(v, a, n); break;
      case Expr::Op::kSqrt: mpfr_sqrt(v, a, n); break;
      case Expr::Op::kAtan: mpfr_atan(v, a, n); break;
      default: break;
    }
  }

  // The adjoint `g` of expression e of line `line` down its tree: onto the
  // lines and Inputs it names, and each number's contribution (g times
  // it) into `largest`.
  void Back(int e, size_t line, const Big& g, const std::vector<Big>& at,
            std::vector<Big>& lineAdjoints, std::vector<Big>& inputAdjoints,
            double& largest) const {
    const Expr& x = expressions_[e];
    const mpfr_prec_t precision = mpfr_get_prec(g.get());
    constexpr mpfr_rnd_t n = MPFR_RNDN;
    if (x.op == Expr::Op::kNumber) {
      Big contribution(precision);
      mpfr_mul(contribution.get(), g.get(), at[e].get(), n);
      largest = std::max(largest, std::fabs(contribution.ToDouble()));
      return;
    }
    if (x.op == Expr::Op::kVariable) {
      int input = -1;
      const int defined = Definition(x.text, line, input);
      if (defined >= 0) {
        mpfr_add(lineAdjoints[defined].get(), lineAdjoints[defined].get(), g.get(), n);
      } else if (input >= 0) {
        mpfr_add(inputAdjoints[input].get(), inputAdjoints[input].get(), g.get(), n);
      }
      return;
    }
    mpfr_srcptr a = at[x.a].get();
    mpfr_srcptr b = x.b >= 0 ? at[x.b].get() : a;
    mpfr_srcptr v = at[e].get();
    Big ga(precision);  // the adjoints of the operands
    Big gb(precision);
    Big t(precision);
    switch (x.op) {
      case Expr::Op::kPlus:
        mpfr_set(ga.get(), g.get(), n);
        mpfr_set(gb.get(), g.get(), n);
        break;
      case Expr::Op::kMinus:
        mpfr_set(ga.get(), g.get(), n);
        mpfr_neg(gb.get(), g.get(), n);
        break;
      case Expr::Op::kTimes:
        mpfr_mul(ga.get(), g.get(), b, n);
        mpfr_mul(gb.get(), g.get(), a, n);
        break;
      case Expr::Op::kDivide:
        // d(a/b) = da / b - v db / b
        mpfr_div(ga.get(), g.get(), b, n);
        mpfr_mul(gb.get(), ga.get(), v, n);
        mpfr_neg(gb.get(), gb.get(), n);
        break;
      case Expr::Op::kPower:
        // d(a^b) = v (b / a) da + v ln(a) db
        mpfr_mul(t.get(), g.get(), v, n);
        mpfr_mul(ga.get(), t.get(), b, n);
        mpfr_div(ga.get(), ga.get(), a, n);
        mpfr_log(gb.get(), a, n);
        mpfr_mul(gb.get(), gb.get(), t.get(), n);
        break;
      case Expr::Op::kNegate: mpfr_neg(ga.get(), g.get(), n); break;
      case Expr::Op::kSin:
        mpfr_cos(t.get(), a, n);
        mpfr_mul(ga.get(), g.get(), t.get(), n);
        break;
      case Expr::Op::kCos:
        mpfr_sin(t.get(), a, n);
        mpfr_mul(ga.get(), g.get(), t.get(), n);
        mpfr_neg(ga.get(), ga.get(), n);
        break;
      case Expr::Op::kExp: mpfr_mul(ga.get(), g.get(), v, n); break;
      case Expr::Op::kLn: mpfr_div(ga.get(), g.get(), a, n); break;
      case Expr::Op::kSqrt:
        mpfr_div(ga.get(), g.get(), v, n);
        mpfr_div_2ui(ga.get(), ga.get(), 1, n);
        break;
      case Expr::Op::kAtan:
        mpfr_sqr(t.get(), a, n);
        mpfr_add_ui(t.get(), t.get(), 1, n);
        mpfr_div(ga.get(), g.get(), t.get(), n);
        break;
      default: break;
    }
    Back(x.a, line, ga, at, lineAdjoints, inputAdjoints, largest);
    if (x.b >= 0) Back(x.b, line, gb, at, lineAdjoints, inputAdjoints, largest);
  }

  int Add(Expr expression) {
    expressions_.push_back(std::move(expression));
    return static_cast<int>(expressions_.size()) - 1;
  }
  static const Big* Find(const std::vector<std::pair<std::string, Big>>& known,
                         const std::string& name) {
    for (const auto& [known_name, value] : known) {
      if (known_name == name) return &value;
    }
    return nullptr;
  }
  Big Value(int e, mpfr_prec_t precision, const std::vector<std::pair<std::string, Big>>& known,
            int scaled, const Big* factor) const {
    const Expr& x = expressions_[e];
    Big v(precision);
    if (x.op == Expr::Op::kNumber) {
      mpfr_set_str(v.get(), x.text.c_str(), 10, MPFR_RNDN);
      if (factor && scaled == e) mpfr_mul(v.get(), v.get(), factor->get(), MPFR_RNDN);
      return v;
    }
    if (x.op == Expr::Op::kVariable) {
      const Big* found = Find(known, x.text);
      if (found) return *found;
      mpfr_set_nan(v.get());
      return v;
    }
    const Big a = Value(x.a, precision, known, scaled, factor);
    const Big b = x.b >= 0 ? Value(x.b, precision, known, scaled, factor) : Big(precision);
    switch (x.op) {
      case Expr::Op::kPlus: mpfr_add(v.get(), a.get(), b.get(), MPFR_RNDN); break;
      case Expr::Op::kMinus: mpfr_sub(v.get(), a.get(), b.get(), MPFR_RNDN); break;
      case Expr::Op::kTimes: mpfr_mul(v.get(), a.get(), b.get(), MPFR_RNDN); break;
      case Expr::Op::kDivide: mpfr_div(v.get(), a.get(), b.get(), MPFR_RNDN); break;
      case Expr::Op::kPower: mpfr_pow(v.get(), a.get(), b.get(), MPFR_RNDN); break;
      case Expr::Op::kNegate: mpfr_neg(v.get(), a.get(), MPFR_RNDN); break;
      case Expr::Op::kSin: mpfr_sin(v.get(), a.get(), MPFR_RNDN); break;
      case Expr::Op::kCos: mpfr_cos(v.get(), a.get(), MPFR_RNDN); break;
      case Expr::Op::kExp: mpfr_exp(v.get(), a.get(), MPFR_RNDN); break;
      case Expr::Op::kLn: mpfr_log(v.get(), a.get(), MPFR_RNDN); break;
      case Expr::Op::kSqrt: mpfr_sqrt(v.get(), a.get(), MPFR_RNDN); break;
      case Expr::Op::kAtan: mpfr_atan(v.get(), a.get(), MPFR_RNDN); break;
      default: break;
    }
    const double magnitude = std::fabs(v.ToDouble());
    if (v.IsNan() || magnitude > std::numeric_limits<double>::max()) fits_ = false;
    if (!v.IsZero() && magnitude < std::numeric_limits<double>::min()) small_ = true;
    return v;
  }

  std::vector<Expr> expressions_;
  mutable std::vector<bool> held_;
  mutable std::vector<bool> tiny_;
  mutable bool fits_ = true;
  mutable bool small_ = false;
  std::vector<std::pair<std::string, int>> lines_;
  std::vector<std::pair<std::string, std::string>> inputs_;
};

}  // namespace tamrix::testing
