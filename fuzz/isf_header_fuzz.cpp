// libFuzzer target over what strangers write in an ISF folder, without GL:
// the .fs header reader, the sidecar (<name>.json) and the size-expression
// parser. The first byte chooses which one reads the rest:
//   0: the .fs text (header, then the composed program texts and each
//      pass's size at a few render sizes)
//   1: a sidecar beside a small valid .fs
//   2: a size expression over WIDTH, HEIGHT and two inputs
// Every read must end in a result or an error message, never a crash,
// undefined behaviour, a leak or unbounded time or memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/isf/isf_compose.h"
#include "framework/isf/isf_expr.h"
#include "framework/isf/isf_header.h"

namespace {

// A size as the passes compute it from an expression's value: finite and
// positive, or the expression is refused.
volatile double gSink = 0.0;

void Sizes(const qor::IsfManifest& m) {
  std::vector<double> values(m.expressionVariables.size(), 0.5);
  for (const double size : {1.0, 64.0, 1920.0, 16384.0}) {
    if (values.size() >= 2) values[0] = values[1] = size;
    for (const qor::IsfPass& p : m.passes) {
      if (p.widthExpr.IsParsed()) gSink = gSink + p.widthExpr.Evaluate(values.data());
      if (p.heightExpr.IsParsed()) gSink = gSink + p.heightExpr.Evaluate(values.data());
    }
  }
}

void ReadFs(const std::string& text) {
  qor::IsfManifest m;
  std::string error;
  if (!qor::ParseIsfHeader(text, "fuzz.fs", m, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return;
  }
  const std::string code = qor::StripIsfHeader(text);
  gSink = gSink + static_cast<double>(qor::ComposeIsfFragment(m, code).size() + qor::ComposeIsfVertex(m, "").size());
  qor::EffectManifest plugin;
  qor::IsfPluginManifest("fuzz", "", "fuzz.json", m, "fuzz.fs", plugin, &error);
  Sizes(m);
}

void ReadSidecar(const std::string& text) {
  static const char kFs[] = "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}]}*/\nvoid main() {}\n";
  qor::IsfManifest m;
  if (!qor::ParseIsfHeader(kFs, "fuzz.fs", m, nullptr)) __builtin_trap();
  qor::EffectManifest plugin;
  std::string error;
  if (!qor::IsfPluginManifest("fuzz", text, "fuzz.json", m, "fuzz.fs", plugin, &error) && error.empty())
    __builtin_trap();
}

void ReadExpression(const std::string& text) {
  static const std::vector<std::string> kVariables = {"WIDTH", "HEIGHT", "a", "b"};
  qor::IsfExpression e;
  std::string error;
  if (!e.Parse(text, kVariables, &error)) {
    if (error.empty()) __builtin_trap();
    return;
  }
  const double inf = HUGE_VAL;
  const double sets[][4] = {{64, 36, 0, 1}, {1920, 1080, -1, 1e300}, {0, 0, inf, -inf}, {1, 1, NAN, 0.5}};
  for (const auto& values : sets) gSink = gSink + e.Evaluate(values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: ReadFs(text); break;
    case 1: ReadSidecar(text); break;
    default: ReadExpression(text); break;
  }
  return 0;
}
