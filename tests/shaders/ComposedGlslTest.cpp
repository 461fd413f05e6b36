// Every composed text, completed by the SDK layer with its prelude and one
// uniform per parameter, must pass the reference GLSL front end as a 4.10
// core fragment shader. This catches library, wrapper and effect code that a
// lenient driver would accept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AnalysisShaders.h"
#include "CompositionShaders.h"
#include "DebrisShaders.h"
#include "EffectShaders.h"
#include "FrameShaders.h"
#include "ServiceShaders.h"
#include "framework/passes/PassRunner.h"
#include "QorPlugins.h"
#include "framework/frame/main_variants.h"
#include "ffglqs/Effect.h"
#include "framework/native/HeaderEffect.h"
#include "framework/isf/IsfEffect.h"
#include "framework/composition/composition.h"

#ifndef QOR_GLSLANG_VALIDATOR
#define QOR_GLSLANG_VALIDATOR ""
#endif

namespace {

namespace fs = std::filesystem;

// Holds a parameter list so that the SDK layer completes texts exactly as it
// does for a real effect. Every parameter here is a float uniform.
class ParamHolder : public ffglqs::Effect {
 public:
  explicit ParamHolder(const std::vector<std::string>& names) {
    for (const std::string& name : names) AddParam(ffglqs::ParamRange::Create(name, 0.f, {0.f, 1.f}));
  }
};

const std::vector<std::string> kScrambloidParams = {"Palette", "Blocks", "Code", "Rate",
                                                    "Shift",   "Desat",  "Volume_3D", "Mix"};
const std::vector<std::string> kMotionParams = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
const std::vector<std::string> kAlwaysParams = {"Debris", "Collide", "Ground", "Material", "Edge_Smooth",
                                                "Inertia", "Scope", "Mask_Source", "Luma_Key",
                                                "Render_Scale"};

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct ValidatorResult {
  int exitCode = -1;
  std::string log;
};

ValidatorResult Validate(const std::string& source, const std::string& stage = "frag") {
  static std::atomic<int> counter{0};
  static const unsigned run = std::random_device{}();
  const fs::path dir = fs::temp_directory_path();
  const std::string stem = "qor_glsl_" + std::to_string(run) + "_" + std::to_string(counter++);
  const fs::path file = dir / (stem + "." + stage);
  const fs::path out = dir / (stem + ".log");
  {
    std::ofstream f(file, std::ios::binary);
    f << source;
  }
  const std::string cmd = std::string("\"") + QOR_GLSLANG_VALIDATOR + "\" -S " + stage + " \"" + file.string() +
                          "\" > \"" + out.string() + "\" 2>&1";
  ValidatorResult r;
  r.exitCode = std::system(cmd.c_str());
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  r.log = ss.str();
  fs::remove(file);
  fs::remove(out);
  return r;
}

// A small effect that turns on the pre and state passes and reads the
// memory accessors; it declares its own "Motion_Sens".
const char kMemoryEffect[] =
    "vec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.2), sqrt(uv.y), preAt(uv).r, 1.0); }\n"
    "vec4 fxState(vec2 uv) { return stateCell(uv) * exp(-stateDt) + vec4(hash21(uv * resolution)); }\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    fragColor = preCell(uv) + stateAt(uv) + echoAt(2, uv) * Motion_Sens + motionAt(uv);\n"
    "}\n";

// An effect that reads the body's motion itself (no generic inertia).
const char kBodyEffect[] =
    "void main()\n"
    "{\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    vec2 d = inertiaP(uv) + bodyVelP(uv) * PX();\n"
    "    fragColor = vol3DPM(srcPM(uv + d), uv, 0.5);\n"
    "}\n";

// An author's layout: a "void" parameter list, the signature across lines
// with comments, the word inertia only in a comment (the framework's own
// inertia stays on), the frame coordinate by its own name and a helper
// function before main that reads it, also in the pre pass.
const char kAuthorEffect[] =
    "// Follows the subject; the framework adds the inertia.\n"
    "vec4 tint(float k) { return srcPM(frameUV) * k; }\n"
    "vec4 fxPre(vec2 uv) { return tint(1.0) + preAt(uv); }\n"
    "void /* the effect */ main\n"
    "( void )\n"
    "{\n"
    "    fragColor = tint(0.5) + srcPM(i_uv / maxUV) * 0.5;\n"
    "}\n";

// Written the old way, to the old fragment output (which the pre program
// compiles too, in the effect's renamed main).
const char kOldOutputEffect[] =
    "vec4 fxPre(vec2 p) { return srcPM(p); }\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = srcPM(frameUV);\n"
    "}\n";

struct GlslCase {
  const char* name;
  std::string text;  // composed
  std::vector<std::string> params;
};

TEST(ComposedGlsl, ValidatorIsAvailable) {
  ASSERT_STRNE(QOR_GLSLANG_VALIDATOR, "") << "glslangValidator was not found at configure time "
                                             "(scripts/setup.sh installs glslang-tools)";
  ASSERT_TRUE(fs::exists(QOR_GLSLANG_VALIDATOR)) << QOR_GLSLANG_VALIDATOR;
}

TEST(ComposedGlsl, ComposedTextsCompile) {
  const std::vector<std::string> scrambloidParams = Join({kScrambloidParams, kMotionParams, {"Studio_3D"},
                                                          kAlwaysParams});
  ASSERT_EQ(scrambloidParams.size(), 23u);
  const std::vector<std::string> ownMotionParams = Join({{"Motion_Sens"}, kAlwaysParams});

  const std::vector<GlslCase> cases = {
      {"Scrambloid main", qor::ComposeMainText(qor::glsl::kScrambloidFS, {true, true, true, false}),
       scrambloidParams},
      {"Scrambloid main, no studio light and no motion",
       qor::ComposeMainText(qor::glsl::kScrambloidFS, {true, false, false, false}),
       Join({kScrambloidParams, kAlwaysParams})},
      {"memory effect main, no studio light and no motion",
       qor::ComposeMainText(kMemoryEffect, {true, false, false, false}), ownMotionParams},
      {"memory effect pre", qor::ComposePreText(kMemoryEffect), ownMotionParams},
      {"memory effect state", qor::ComposeStateText(kMemoryEffect), ownMotionParams},
      {"body effect main, no generic inertia", qor::ComposeMainText(kBodyEffect, {false, true, true, false}),
       Join({kMotionParams, {"Studio_3D"}, kAlwaysParams})},
      {"author's layout main", qor::ComposeMainText(kAuthorEffect, {true, true, true, false}),
       Join({kMotionParams, {"Studio_3D"}, kAlwaysParams})},
      {"author's layout pre", qor::ComposePreText(kAuthorEffect), kAlwaysParams},
      {"gl_FragColor main", qor::ComposeMainText(kOldOutputEffect, {true, false, true, false}),
       Join({kMotionParams, kAlwaysParams})},
      {"gl_FragColor pre", qor::ComposePreText(kOldOutputEffect), kAlwaysParams},
  };
  ASSERT_FALSE(qor::WantsGenericInertia(kBodyEffect));
  ASSERT_TRUE(qor::WantsGenericInertia(kAuthorEffect));

  for (const GlslCase& c : cases) {
    const ParamHolder holder(c.params);
    const ValidatorResult r = Validate(holder.CompleteFragmentText(c.text));
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.log;
  }
}

// Every effect folder the build makes a library of: the texts its effect
// object hands to the SDK (main, and pre and state when it uses them),
// completed by it.
TEST(ComposedGlsl, EveryEffectsProgramsCompile) {
  for (const char* source : {QOR_EFFECT_PLUGIN_SOURCES}) {
    SCOPED_TRACE(source);
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/" + source, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string file = source;
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".fs") == 0) {
      // An ISF folder: the framework's main text, and the file's own
      // program (both stages) as the pass group composes it.
      const std::string base = file.substr(0, file.size() - 3);
      std::ifstream vsIn(std::string(QOR_SOURCE_DIR) + "/" + base + ".vs", std::ios::binary);
      std::stringstream vs;
      if (vsIn) vs << vsIn.rdbuf();
      const std::string fsText = text.str(), vsText = vs.str();
      qor::IsfSources sources;
      sources.fragment = fsText.c_str();
      sources.vertex = vsText.c_str();
      sources.fsName = source;
      const qor::IsfEffect isf(sources);
      ASSERT_TRUE(isf.IsValid()) << isf.GetError();
      const ValidatorResult main = Validate(isf.CompleteFragmentText(isf.GetFragmentShaderText()));
      EXPECT_EQ(main.exitCode, 0) << "main\n" << main.log;
      const ValidatorResult frag = Validate(isf.GetIsfFragmentText());
      EXPECT_EQ(frag.exitCode, 0) << "ISF fragment\n" << frag.log;
      const ValidatorResult vert = Validate(isf.GetIsfVertexText(), "vert");
      EXPECT_EQ(vert.exitCode, 0) << "ISF vertex\n" << vert.log;
      continue;
    }
    const qor::HeaderEffect effect(text.str().c_str(), source);
    ASSERT_TRUE(effect.IsValid()) << effect.GetHeaderError();
    const std::pair<const char*, std::string> texts[] = {
        {"main", effect.GetFragmentShaderText()}, {"pre", effect.GetPreText()}, {"state", effect.GetStateText()}};
    for (const auto& t : texts) {
      if (t.second.empty()) continue;
      const ValidatorResult r = Validate(effect.CompleteFragmentText(t.second));
      EXPECT_EQ(r.exitCode, 0) << t.first << "\n" << r.log;
    }
  }
}

// Variants of the Scrambloid's main program: every switch off at once, and
// each inertia path with the effect's own switches.
TEST(ComposedGlsl, ScrambloidVariantsCompile) {
  const qor::HeaderEffect effect(qor::glsl::kScrambloidFS, "effects/scrambloid/scrambloid.glsl");
  ASSERT_TRUE(effect.IsValid()) << effect.GetHeaderError();
  const std::string text = qor::glsl::kScrambloidFS;
  const std::vector<std::string> own = qor::EffectOffSwitches(text);
  ASSERT_EQ(own, (std::vector<std::string>{"Volume_3D", "Shift", "Blocks", "Code"}));
  const uint32_t allOwn = ((1u << own.size()) - 1u) << qor::kVariantEffectShift;
  const uint32_t keys[] = {
      qor::kVariantNoStudio | qor::kVariantNoReveal | qor::kVariantNoInertia | allOwn,
      qor::kVariantInertiaDisc | allOwn,
      qor::kVariantInertiaField | qor::kVariantNoReveal,
  };
  for (uint32_t key : keys) {
    const std::string variant = qor::ComposeMainText(text, {true, true, true, false}, qor::VariantDefines(key, own));
    const ValidatorResult r = Validate(effect.CompleteFragmentText(variant));
    EXPECT_EQ(r.exitCode, 0) << "key " << key << "\n" << r.log;
  }
}

// The framework's own pass programs, as they are compiled.
TEST(ComposedGlsl, FrameworkPassProgramsCompile) {
  struct PassCase {
    const char* name;
    const char* text;
    const char* shared;
  };
  const PassCase cases[] = {
      {"mask", qor::glsl::kMaskFS, qor::glsl::kInputCoord},
      {"blur", qor::glsl::kBlurFS, qor::glsl::kBlurSums},
      {"vertical blur", qor::glsl::kBlurVFS, qor::glsl::kBlurSums},
      {"mask smoothing", qor::glsl::kMaskSmoothFS, nullptr},
      {"capture", qor::glsl::kCaptureFS, nullptr},
      {"reveal", qor::glsl::kRevealFS, nullptr},
      {"motion field", qor::glsl::kMotionFS, nullptr},
      {"signal derivatives", qor::glsl::kFlowDerivFS, nullptr},
      {"physics", qor::glsl::kPhysicsFS, nullptr},
      {"inertia low-pass", qor::glsl::kInertiaFS, nullptr},
      {"blit", qor::glsl::kBlitFS, nullptr},
      {"debris simulation", qor::glsl::kDebrisSimFS, nullptr},
      {"debris atlas", qor::glsl::kDebrisAtlasFS, nullptr},
      {"debris composite", qor::glsl::kDebrisRenderFS, qor::glsl::kDebrisProject},
      {"debris piece reach", qor::glsl::kDebrisReachFS, qor::glsl::kDebrisProject},
      {"debris tile lists", qor::glsl::kDebrisTilesFS, nullptr},
      {"debris copy", qor::glsl::kDebrisCopyFS, nullptr},
      {"echo copy", qor::glsl::kEchoCopyFS, nullptr},
  };
  for (const PassCase& c : cases) {
    const ValidatorResult r = Validate(qor::FieldProgramText(c.text, c.shared));
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.log;
  }
  // The composite's own vertex stage (whole output or tile quads).
  const ValidatorResult r = Validate(qor::glsl::kDebrisTileQuadsVS, "vert");
  EXPECT_EQ(r.exitCode, 0) << "debris tile quads\n" << r.log;
}

// The validator run itself must be able to fail: a log call on a vec2 has no
// guarded overload after the rewrite.
TEST(ComposedGlsl, RewrittenCallWithoutOverloadFails) {
  const std::string text = qor::ComposeMainText(
      "void main() { fragColor = vec4(log(i_uv), 0.0, 1.0); }", {true, false, false, false});
  const ParamHolder holder(kAlwaysParams);
  const ValidatorResult r = Validate(holder.CompleteFragmentText(text));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.log.find("fxLog"), std::string::npos) << r.log;
}

}  // namespace
