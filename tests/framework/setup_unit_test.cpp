// What FinishSetup makes of an effect's declarations and set-up arguments:
// the framework parameters, their defaults, and the switches that shape the
// composed program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frame/FXBase.h"

namespace {

// Each test builds a SetupEffect, whose constructor runs the whole set-up at once, and then reads
// back what came out: the parameter list and the composed fragment shader text. Switches are
// checked by searching that text for a "#define NAME 0" or "#define NAME 1" piece, so nothing is
// compiled or drawn. The tests share this shader text as the neutral case: it leaves the generic
// inertia on, so a changed switch comes from the argument under test.
const char kPlainText[] = "void main() { fragColor = srcPM(i_uv / maxUV); }";

// A test effect: optional own parameter, then FinishSetup.
class SetupEffect : public FXBase {
 public:
  // The own parameter must be added before FinishSetup runs, because FinishSetup looks at the
  // parameters already declared to decide which of its own to add.
  SetupEffect(const char* ownParam, const std::string& text, bool make3D, int autoMaterial, int subjectDefault) {
    // Default 3 and range 0 to 5 serve as a fingerprint: the motion test looks for them to prove
    // that this parameter was not replaced.
    if (ownParam != nullptr) AddParam(ffglqs::ParamRange::Create(ownParam, 3.f, {0.f, 5.f}));
    FinishSetup(text, make3D, autoMaterial, subjectDefault);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& p : GetParams()) names.push_back(p->GetName());
    return names;
  }
  bool Has(const std::string& name) const { return GetParam(name) != nullptr; }
  // The name must exist: the lookup result is dereferenced without a check. Use Has first for a
  // name that may be absent.
  float Default(const std::string& name) const { return GetParam(name)->GetDefault(); }
};

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(FinishSetup, SubjectDefaultChoosesScopeAndMaskSource) {
  struct Case {
    int subjectDefault;
    float scope, maskSource;
    const char* meaning;
  };
  // Only 2 gives the full frame and only 1 gives luma. Values outside 0 to 2, such as 5 and -1,
  // end up the same as 0.
  const Case cases[] = {
      {0, 1, 0, "person keyed by alpha"},
      {1, 1, 1, "person keyed by luma"},
      {2, 0, 0, "full frame, alpha as the mask source"},
      {5, 1, 0, "anything else: person, alpha"},
      {-1, 1, 0, "anything else: person, alpha"},
  };
  for (const Case& c : cases) {
    SetupEffect effect(nullptr, kPlainText, true, 0, c.subjectDefault);
    EXPECT_EQ(effect.Default("Scope"), c.scope) << c.meaning;
    EXPECT_EQ(effect.Default("Mask_Source"), c.maskSource) << c.meaning;
    EXPECT_EQ(effect.GetParam("Scope")->GetValue(), c.scope) << "the value starts at the default";
  }
}

TEST(FinishSetup, AnEffectOwningMotionSensRunsItsOwnMotion) {
  struct Case {
    const char* ownParam;
    bool frameworkMotion;
  };
  // Only the exact name Motion_Sens switches the framework's motion off; near misses keep it on.
  const Case cases[] = {
      {"Motion_Sens", false},
      {"motion_sens", true},   // letter case differs
      {"Motion_Sens2", true},  // an extra character
      {"Blocks", true},
      {nullptr, true},  // no own parameters at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownParam ? c.ownParam : "(none)");
    SetupEffect effect(c.ownParam, kPlainText, true, 0, 2);
    EXPECT_EQ(effect.HasMotionAnalysis(), c.frameworkMotion);
    for (const char* name : {"Motion_Mode", "Motion", "Motion_Decay"}) EXPECT_EQ(effect.Has(name), c.frameworkMotion);
    EXPECT_TRUE(Contains(effect.GetFragmentShaderText(),
                         std::string("#define FX_MOTION_REVEAL ") + (c.frameworkMotion ? "1" : "0")));
    if (c.ownParam != nullptr && !c.frameworkMotion) {
      const auto own = effect.GetParam("Motion_Sens");
      EXPECT_EQ(own->GetRange().max, 5.f) << "the effect's own Motion_Sens keeps its range";
      EXPECT_EQ(own->GetDefault(), 3.f);
    }
    // The framework adds 15 parameters, or 11 without its motion ones.
    const size_t expected = (c.ownParam ? 1u : 0u) + (c.frameworkMotion ? 15u : 11u);
    EXPECT_EQ(effect.GetNumParams(), expected);
  }
}

TEST(FinishSetup, Make3DAddsStudioLight) {
  SetupEffect with(nullptr, kPlainText, true, 0, 2);
  SetupEffect without(nullptr, kPlainText, false, 0, 2);
  EXPECT_TRUE(with.Has("Studio_3D"));
  EXPECT_FALSE(without.Has("Studio_3D"));
  EXPECT_TRUE(Contains(with.GetFragmentShaderText(), "#define FX_MAKE_3D 1"));
  EXPECT_TRUE(Contains(without.GetFragmentShaderText(), "#define FX_MAKE_3D 0"));
}

TEST(FinishSetup, AutoMaterialIsClampedToTheTable) {
  // The valid range is 0 to 9: -3 is raised to 0, 12 is lowered to 9, and both ends pass through
  // unchanged.
  const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {9, 9}, {12, 9}, {4, 4}};
  for (auto [given, stored] : cases) {
    SetupEffect effect(nullptr, kPlainText, true, given, 2);
    EXPECT_EQ(effect.GetAutoMaterial(), stored) << given;
  }
}

TEST(FinishSetup, EffectsThatHandleInertiaThemselvesTurnTheGenericOneOff) {
  // The decision comes from the shader text with its comments left out. A use of bodyVel or
  // inertiaD in the code turns the generic inertia off, even when a comment stands before it.
  const std::pair<const char*, bool> cases[] = {
      {"void main() { fragColor = vec4(bodyVel(i_uv), 0.0, 1.0); }", false},
      {"// inertia handled below\nvoid main() { fragColor = vec4(0.0); }", true},  // words in comments do not count
      {"// reads the spring\nvoid main() { fragColor = vec4(inertiaD(i_uv), 0.0, 1.0); }", false},
      {"void main() { fragColor = vec4(Inertia); }", true},  // the parameter name is capitalised
      {kPlainText, true},
  };
  for (auto [text, generic] : cases) {
    SetupEffect effect(nullptr, text, true, 0, 2);
    EXPECT_EQ(effect.HasGenericInertia(), generic) << text;
    EXPECT_TRUE(Contains(effect.GetFragmentShaderText(),
                         std::string("#define FX_GENERIC_INERTIA ") + (generic ? "1" : "0")));
  }
}

TEST(FinishSetup, DisplayNamesReplaceUnderscores) {
  // The own name has two underscores, so replacing just the first one would fail.
  SetupEffect effect("Own_Thing_Here", kPlainText, true, 0, 2);
  for (const auto& p : effect.GetParams()) {
    std::string expected = p->GetName();
    for (char& ch : expected) {
      if (ch == '_') ch = ' ';
    }
    EXPECT_EQ(p->GetDisplayName(), expected);
  }
  // A literal expectation backs up the loop, which works out its expected names by the same rule
  // as the code it tests.
  EXPECT_EQ(effect.GetParam("Own_Thing_Here")->GetDisplayName(), "Own Thing Here");
}

}  // namespace
