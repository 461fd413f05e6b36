/*
 * Turns the text of a size expression into a postfix program and runs that program on a small
 * fixed stack. Parse drives a recursive-descent Parser in which a level of precedence is a method
 * that calls the next tighter one; operands emit their step as they are read, operators after
 * their operands. While emitting, the Parser tracks how deep the stack will get, and Parse refuses
 * programs that need more than Evaluate allocates. Variables become indexes at parse time, so
 * Evaluate must get its values in the order of the names given to Parse.
 */
#include "framework/isf/isf_expr.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/text/identifier.h"

namespace qor {

namespace {

using Op = IsfExpression::Op;
using Step = IsfExpression::Step;

// Evaluation uses a fixed stack; deeper expressions are refused at parse
// time so that evaluation can never overflow it.
constexpr int kMaxDepth = 32;

// Holds references to the text, the names and the output, so it must not outlive the call that
// made it. Once a method returns false, position and counters are left midway and the parse has to
// stop.
struct Parser {
  const std::string& s;
  const std::vector<std::string>& vars;
  std::vector<Step>& out;
  std::string error;
  size_t pos = 0;
  int depth = 0;     // current stack depth of the emitted program
  int maxDepth = 0;
  int nesting = 0;   // recursion guard

  Parser(const std::string& text, const std::vector<std::string>& variables, std::vector<Step>& program)
      : s(text), vars(variables), out(program) {}

  // stackChange is the step's net effect: +1 for an operand, 0 for a unary operator, -1 for a
  // binary one. For $WIDTH/4 the depth goes 1, 2, 1, and maxDepth ends at 2.
  void Emit(Op op, double value = 0.0, int stackChange = 0) {
    out.push_back({op, value});
    depth += stackChange;
    if (depth > maxDepth) maxDepth = depth;
  }
  void Skip() {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  }
  bool Fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }
  // Leaves pos on the next non-space character even when the token does not match; Where() and the
  // bare ++pos in Unary rely on that.
  bool Peek(const char* tok) {
    Skip();
    return s.compare(pos, std::char_traits<char>::length(tok), tok) == 0;
  }
  bool Accept(const char* tok) {
    if (!Peek(tok)) return false;
    pos += std::char_traits<char>::length(tok);
    return true;
  }
  std::string Where() const {
    if (pos >= s.size()) return "at the end";
    return "'" + std::string(1, s[pos]) + "' at " + std::to_string(pos + 1);
  }

  bool Conditional() {
    // Recursion passes through here or through Unary, so counting in both bounds the C++ stack. A
    // pair of parentheses costs two of the 64 levels, one in each.
    if (++nesting > 64) return Fail("expression nested too deeply");
    if (!OrExpr()) return false;
    if (Accept("?")) {
      if (!Conditional()) return false;
      if (!Accept(":")) return Fail("expected ':' " + Where());
      // The else branch recurses, so a ? b : c ? d : e groups as a ? b : (c ? d : e).
      if (!Conditional()) return false;
      Emit(Op::Select, 0, -2);
    }
    --nesting;
    return true;
  }
  bool OrExpr() {
    if (!AndExpr()) return false;
    while (Accept("||")) {
      if (!AndExpr()) return false;
      Emit(Op::Or, 0, -1);
    }
    return true;
  }
  bool AndExpr() {
    if (!Compare()) return false;
    while (Accept("&&")) {
      if (!Compare()) return false;
      Emit(Op::And, 0, -1);
    }
    return true;
  }
  bool Compare() {
    if (!Sum()) return false;
    for (;;) {
      Op op;
      // The two-character tokens come first; otherwise <= would be read as < with a stray = behind
      // it. Chains group to the left: 3>2>1 is (3>2)>1, which is 1>1 and gives 0.
      if (Accept("<=")) op = Op::Le;
      else if (Accept(">=")) op = Op::Ge;
      else if (Accept("==")) op = Op::Eq;
      else if (Accept("!=")) op = Op::Ne;
      else if (Accept("<")) op = Op::Lt;
      else if (Accept(">")) op = Op::Gt;
      else return true;
      if (!Sum()) return false;
      Emit(op, 0, -1);
    }
  }
  bool Sum() {
    if (!Product()) return false;
    for (;;) {
      Op op;
      if (Accept("+")) op = Op::Add;
      else if (Accept("-")) op = Op::Sub;
      else return true;
      if (!Product()) return false;
      Emit(op, 0, -1);
    }
  }
  bool Product() {
    if (!Unary()) return false;
    for (;;) {
      Op op;
      if (Accept("*")) op = Op::Mul;
      else if (Accept("/")) op = Op::Div;
      else if (Accept("%")) op = Op::Mod;
      else return true;
      if (!Unary()) return false;
      Emit(op, 0, -1);
    }
  }
  bool Unary() {
    if (++nesting > 64) return Fail("expression nested too deeply");
    bool ok;
    if (Accept("-")) {
      // The minus covers the whole power: -2^2 is -(2^2) = -4.
      ok = Unary();
      if (ok) Emit(Op::Neg);
    } else if (Accept("+")) {
      ok = Unary();
    } else if (Peek("!") && !Peek("!=")) {
      ++pos;
      ok = Unary();
      if (ok) Emit(Op::Not);
    } else {
      ok = Power();
    }
    --nesting;
    return ok;
  }
  bool Power() {
    if (!Primary()) return false;
    // The exponent goes through Unary, which leads back here: 2^3^2 is 2^(3^2) = 512, and 2^-1 is
    // 0.5.
    if (Accept("^")) {
      if (!Unary()) return false;  // right-associative, binds a unary minus
      Emit(Op::Pow, 0, -1);
    }
    return true;
  }
  bool Primary() {
    Skip();
    if (pos >= s.size()) return Fail("unexpected end of expression");
    const char c = s[pos];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* begin = s.c_str() + pos;
      char* end = nullptr;
      // strtod decides how far the number reaches, so 1e3 is taken whole; a lone '.' leaves end at
      // begin and is refused.
      const double v = std::strtod(begin, &end);
      if (end == begin) return Fail("bad number " + Where());
      pos += static_cast<size_t>(end - begin);
      Emit(Op::Number, v, 1);
      return true;
    }
    if (c == '$') {
      ++pos;
      const size_t start = pos;
      pos = IdentifierEnd(s, pos);
      const std::string name = s.substr(start, pos - start);
      // The first match wins if the list holds a name twice. The index travels in the same double
      // field as a constant, and Evaluate casts it back.
      for (size_t i = 0; i < vars.size(); ++i) {
        if (vars[i] == name) {
          Emit(Op::Variable, static_cast<double>(i), 1);
          return true;
        }
      }
      return Fail("unknown variable $" + name);
    }
    if (c == '(') {
      ++pos;
      if (!Conditional()) return false;
      if (!Accept(")")) return Fail("expected ')' " + Where());
      return true;
    }
    if (IsIdentifierStart(c)) {
      const size_t start = pos;
      pos = IdentifierEnd(s, pos);
      const std::string name = s.substr(start, pos - start);
      struct Fn {
        const char* name;
        Op op;
        int args;
      };
      static const Fn kFns[] = {{"min", Op::Min, 2},     {"max", Op::Max, 2},     {"floor", Op::Floor, 1},
                                {"ceil", Op::Ceil, 1},   {"round", Op::Round, 1}, {"abs", Op::Abs, 1},
                                {"sqrt", Op::Sqrt, 1},   {"pow", Op::PowF, 2},    {"sin", Op::Sin, 1},
                                {"cos", Op::Cos, 1},     {"tan", Op::Tan, 1},     {"exp", Op::Exp, 1},
                                {"log", Op::Log, 1},     {"clamp", Op::Clamp, 3}, {"mix", Op::Mix, 3},
                                {"sign", Op::Sign, 1},   {"fract", Op::Fract, 1}, {"mod", Op::ModF, 2}};
      if (name == "pi" || name == "PI") {
        Emit(Op::Number, 3.14159265358979323846, 1);
        return true;
      }
      for (const Fn& fn : kFns) {
        if (name != fn.name) continue;
        if (!Accept("(")) return Fail("expected '(' after " + name);
        for (int a = 0; a < fn.args; ++a) {
          // A missing argument shows up as a missing comma, so min(1) reports that min takes 2
          // arguments; the check after the loop does the same for a surplus one.
          if (a > 0 && !Accept(",")) return Fail(name + " takes " + std::to_string(fn.args) + " arguments");
          if (!Conditional()) return false;
        }
        if (!Accept(")")) {
          if (Peek(",")) return Fail(name + " takes " + std::to_string(fn.args) + " arguments");
          return Fail("expected ')' after the arguments of " + name + " " + Where());
        }
        // The arguments collapse into one result: clamp takes three values and leaves one, a
        // change of -2.
        Emit(fn.op, 0, 1 - fn.args);
        return true;
      }
      return Fail("unknown function or name '" + name + "'");
    }
    return Fail("unexpected " + Where());
  }
};

}  // namespace

// Drops the old program first and stores the new one only on success, so after a failure
// IsParsed() is false and Evaluate gives NaN.
bool IsfExpression::Parse(const std::string& text, const std::vector<std::string>& variables, std::string* error) {
  ops.clear();
  std::vector<Step> program;
  Parser p(text, variables, program);
  bool ok = p.Conditional();
  p.Skip();
  if (ok && p.pos != text.size()) ok = p.Fail("unexpected " + p.Where());
  // A chain such as 1+1+1 needs two slots however long it is; nesting to the right, as in
  // 1+(1+(1+1)), needs one more per level.
  if (ok && p.maxDepth > kMaxDepth) ok = p.Fail("expression too long");
  if (!ok) {
    if (error != nullptr) *error = p.error.empty() ? "does not parse" : p.error;
    return false;
  }
  ops = std::move(program);
  return true;
}

// values is indexed directly and must have an entry for each name given to Parse.
double IsfExpression::Evaluate(const double* values) const {
  if (ops.empty()) return std::numeric_limits<double>::quiet_NaN();
  double st[kMaxDepth + 1];
  int n = 0;
  for (const Step& step : ops) {
    switch (step.op) {
      case Op::Number: st[n++] = step.value; break;
      case Op::Variable: st[n++] = values[static_cast<size_t>(step.value)]; break;
      case Op::Neg: st[n - 1] = -st[n - 1]; break;
      case Op::Not: st[n - 1] = st[n - 1] == 0.0 ? 1.0 : 0.0; break;
      case Op::Floor: st[n - 1] = std::floor(st[n - 1]); break;
      case Op::Ceil: st[n - 1] = std::ceil(st[n - 1]); break;
      case Op::Round: st[n - 1] = std::round(st[n - 1]); break;
      case Op::Abs: st[n - 1] = std::fabs(st[n - 1]); break;
      case Op::Sqrt: st[n - 1] = std::sqrt(st[n - 1]); break;
      case Op::Sin: st[n - 1] = std::sin(st[n - 1]); break;
      case Op::Cos: st[n - 1] = std::cos(st[n - 1]); break;
      case Op::Tan: st[n - 1] = std::tan(st[n - 1]); break;
      case Op::Exp: st[n - 1] = std::exp(st[n - 1]); break;
      case Op::Log: st[n - 1] = std::log(st[n - 1]); break;
      case Op::Sign: st[n - 1] = st[n - 1] > 0.0 ? 1.0 : (st[n - 1] < 0.0 ? -1.0 : 0.0); break;
      case Op::Fract: st[n - 1] = st[n - 1] - std::floor(st[n - 1]); break;
      case Op::Select: {
        // Both branches have already been evaluated. After the pop, st[n - 1] is the condition and
        // st[n] and st[n + 1] are the two branches.
        n -= 2;
        st[n - 1] = st[n - 1] != 0.0 ? st[n] : st[n + 1];
        break;
      }
      case Op::Clamp: {
        n -= 2;
        // clamp(12,0,8) gives 12 from fmax and 8 from fmin. If the lower bound exceeds the upper,
        // the upper one wins.
        st[n - 1] = std::fmin(std::fmax(st[n - 1], st[n]), st[n + 1]);
        break;
      }
      case Op::Mix: {
        n -= 2;
        st[n - 1] = st[n - 1] + (st[n] - st[n - 1]) * st[n + 1];
        break;
      }
      default: {
        // The remaining steps are binary: the right operand is popped and the result overwrites
        // the left one in place.
        const double b = st[--n];
        double& a = st[n - 1];
        switch (step.op) {
          case Op::Add: a += b; break;
          case Op::Sub: a -= b; break;
          case Op::Mul: a *= b; break;
          case Op::Div: a /= b; break;
          // fmod keeps the sign of the left operand, so -1 % 3 is -1, while mod(-1,3) on the next
          // line is -1 - 3*floor(-1/3) = 2.
          case Op::Mod: a = std::fmod(a, b); break;
          case Op::ModF: a = a - b * std::floor(a / b); break;
          case Op::Pow:
          case Op::PowF: a = std::pow(a, b); break;
          case Op::Lt: a = a < b; break;
          case Op::Le: a = a <= b; break;
          case Op::Gt: a = a > b; break;
          case Op::Ge: a = a >= b; break;
          case Op::Eq: a = a == b; break;
          case Op::Ne: a = a != b; break;
          case Op::And: a = (a != 0.0 && b != 0.0); break;
          case Op::Or: a = (a != 0.0 || b != 0.0); break;
          case Op::Min: a = std::fmin(a, b); break;
          case Op::Max: a = std::fmax(a, b); break;
          default: break;
        }
      }
    }
  }
  return n == 1 ? st[0] : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace qor
