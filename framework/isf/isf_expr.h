// Size expressions of ISF passes ("floor($WIDTH/4.0)", "max(8.0,$WIDTH*$q)"):
// parsed once into a small postfix program, evaluated every frame without
// allocating. Variables are `$` followed by a name; the caller decides which
// names exist and gives their values by index at evaluation.
//
// Grammar: conditional (a ? b : c), || && (0 or 1), comparisons (< <= > >=
// == !=), + -, * / %, unary - + !, ^ (power, right-associative), numbers,
// $variables, parentheses and the functions min, max, floor, ceil, round,
// abs, sqrt, pow, sin, cos, tan, exp, log, clamp, mix, sign, fract, mod.
#pragma once

#include <string>
#include <vector>

namespace qor {

class IsfExpression {
 public:
  // Parses `text`. `variables` are the names a `$` may refer to (without the
  // `$`), case-sensitive. False with *error set ("unknown variable $foo",
  // "unexpected ')' at 7", ...) when the text does not parse.
  bool Parse(const std::string& text, const std::vector<std::string>& variables, std::string* error);
  // The value for variable values given in the order of `variables`; NaN
  // when not parsed.
  double Evaluate(const double* values) const;
  bool IsParsed() const { return !ops.empty(); }

  enum class Op : unsigned char {
    Number, Variable, Neg, Not, Add, Sub, Mul, Div, Mod, Pow, Lt, Le, Gt, Ge, Eq, Ne, And, Or, Select,
    Min, Max, Floor, Ceil, Round, Abs, Sqrt, PowF, Sin, Cos, Tan, Exp, Log, Clamp, Mix, Sign, Fract, ModF
  };
  struct Step {
    Op op;
    double value;  // Number: the constant; Variable: its index
  };

 private:
  std::vector<Step> ops;
};

}  // namespace qor
