// The composition as pure string work: the call rewrite, the effect edits,
// the defines and the exact assembly of the main, pre and state texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectShaders.h"
#include "CompositionShaders.h"
#include "framework/composition/composition.h"
#include "framework/frame/main_variants.h"

namespace {

using qor::ComposeMainText;
using qor::ComposePreText;
using qor::ComposeStateText;
using qor::CompositionSwitches;
using qor::ReplaceCall;
using qor::RewriteSafeMath;
using qor::WantsGenericInertia;

// Common code, studio light and input coordinate are joined in the order in which the composed
// texts are expected to hold them. The tests put this library, the effect and the wrapper through
// RewriteSafeMath together, while the header and kSafeMath stay in front, unrewritten.
std::string Library() {
  return std::string(qor::glsl::kCommonLibrary) + qor::glsl::kStudio3D + qor::glsl::kInputCoord;
}

// The four characters stand in the order of the CompositionSwitches initialisers, so {false, true,
// true, false} pairs with '0', '1', '1', '0': generic inertia and brand off, 3D and motion reveal
// on. No newline follows the FX_BRAND value; kMainHeader starts with one and so ends that
// directive. Adding one here would break the exact comparisons.
std::string Defines(char g, char m, char r, char b) {
  return std::string("#define FX_GENERIC_INERTIA ") + g + "\n#define FX_MAKE_3D " + m +
         "\n#define FX_MOTION_REVEAL " + r + "\n#define FX_BRAND " + b;
}

// Counts case-sensitive substring matches, not whole words, so a search for i_uv would also find
// it inside a longer name. The search moves on by one character after a hit, which means
// overlapping matches count too: "aa" occurs twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct CallCase {
  const char* why;
  const char* text;
  const char* name;
  const char* newName;
  const char* expected;
};

// The rows fix what qualifies as a call. Spaces and tabs may stand between the name and its
// parenthesis and are kept as they are, but a newline there disqualifies it. A letter, digit,
// underscore or dot just before the name means a longer identifier or a member, which stays. In
// "pow(pow(a, b), c)" the scan has to go on inside the arguments of the first call, or the inner
// pow would stay unguarded.
const CallCase kCallCases[] = {
    {"call at the very start", "pow(a, b)", "pow", "fxPow", "fxPow(a, b)"},
    {"spaces before the parenthesis", "x = smoothstep  (0.0, 1.0, t);", "smoothstep", "fxSmoothstep",
     "x = fxSmoothstep  (0.0, 1.0, t);"},
    {"tab before the parenthesis", "x = smoothstep\t(0.0, 1.0, t);", "smoothstep", "fxSmoothstep",
     "x = fxSmoothstep\t(0.0, 1.0, t);"},
    {"mixed blanks", "sqrt \t (x)", "sqrt", "fxSqrt", "fxSqrt \t (x)"},
    {"newline before the parenthesis", "x = smoothstep\n(0.0, 1.0, t);", "smoothstep", "fxSmoothstep",
     "x = smoothstep\n(0.0, 1.0, t);"},
    {"preceded by a letter", "mysmoothstep(a, b, t)", "smoothstep", "fxSmoothstep", "mysmoothstep(a, b, t)"},
    {"preceded by a digit", "f2pow(a, b)", "pow", "fxPow", "f2pow(a, b)"},
    {"preceded by an underscore", "my_pow(a, b)", "pow", "fxPow", "my_pow(a, b)"},
    {"preceded by a dot", "s.pow(a, b)", "pow", "fxPow", "s.pow(a, b)"},
    {"preceded by an operator", "y=-pow(a,b)*(pow(c,d))", "pow", "fxPow", "y=-fxPow(a,b)*(fxPow(c,d))"},
    {"inversesqrt is not sqrt", "inversesqrt(x) + sqrt(x)", "sqrt", "fxSqrt", "inversesqrt(x) + fxSqrt(x)"},
    {"log2 is not a log call", "log2(x) + log(x)", "log", "fxLog", "log2(x) + fxLog(x)"},
    {"a variable named pow", "float pow = 2.0; y = pow * x;", "pow", "fxPow", "float pow = 2.0; y = pow * x;"},
    {"name at the end of the text", "y = pow", "pow", "fxPow", "y = pow"},
    {"blanks up to the end of the text", "y = pow  ", "pow", "fxPow", "y = pow  "},
    {"nested calls", "pow(pow(a, b), c)", "pow", "fxPow", "fxPow(fxPow(a, b), c)"},
    {"already guarded call", "fxPow(a, b)", "pow", "fxPow", "fxPow(a, b)"},
    // Continuing after the inserted name: a new name that contains the old
    // one must not be rewritten again (nor loop).
    {"new name contains the name", "pow(x) pow (y)", "pow", "powpow", "powpow(x) powpow (y)"},
    {"empty text", "", "pow", "fxPow", ""},
};

TEST(ReplaceCall, RewritesOnlyQualifyingCalls) {
  for (const CallCase& c : kCallCases) {
    // ReplaceCall edits its argument in place, so each row works on its own copy of the literal.
    std::string text = c.text;
    ReplaceCall(text, c.name, c.newName);
    EXPECT_EQ(text, c.expected) << c.why;
  }
}

TEST(RewriteSafeMath, AppliesEveryRuleInOrder) {
  // The input mixes calls that have a guard with three that must pass through untouched:
  // inversesqrt, exp and the length() method. Having log2 beside log, and inversesqrt beside sqrt,
  // shows that no rule fires on part of another function's name.
  const std::string in =
      "a = smoothstep(0.0, 1.0, t) + normalize(v).x + sqrt(x) + inversesqrt(x) + pow(x, y)"
      " + atan(y, x) + log2(x) + log(x) + exp(x) + v.length();";
  const std::string out =
      "a = fxSmoothstep(0.0, 1.0, t) + fxNormalize(v).x + fxSqrt(x) + inversesqrt(x) + fxPow(x, y)"
      " + fxAtan(y, x) + fxLog2(x) + fxLog(x) + exp(x) + v.length();";
  EXPECT_EQ(RewriteSafeMath(in), out);
  // A rewritten text is a fixed point: every call is already guarded.
  EXPECT_EQ(RewriteSafeMath(out), out);
}

// generic is the expected answer: true when the effect's code names neither bodyVel nor an inertia
// function, false as soon as it uses one of them.
struct InertiaCase {
  const char* why;
  const char* text;
  bool generic;
};

const InertiaCase kInertiaCases[] = {
    {"plain effect", "void main() { fragColor = srcPM(i_uv); }", true},
    {"calls bodyVel", "void main() { vec2 v = bodyVel(i_uv); }", false},
    {"calls inertiaD", "void main() { vec2 d = inertiaD(i_uv); }", false},
    {"word in a line comment", "// follows the inertia of the body\nvoid main() {}", true},
    {"words in a block comment", "/* no bodyVel,\n no inertia */ void main() {}", true},
    {"word in code after a comment", "// plain\nvoid main() { vec2 d = inertiaP(i_uv); }", false},
    {"comment ends before the call", "/* x */ vec2 v = bodyVel(i_uv); // inertia", false},
    {"capitalised word only", "void main() { float k = Inertia; }", true},
    {"bodyvel in lower case", "void main() { float bodyvel = 1.0; }", true},
};

TEST(Composition, GenericInertiaFollowsTheEffectText) {
  for (const InertiaCase& c : kInertiaCases) EXPECT_EQ(WantsGenericInertia(c.text), c.generic) << c.why;
  EXPECT_TRUE(WantsGenericInertia(qor::glsl::kScrambloidFS));
}

// Character i of defines is the digit expected for switch i, in initialiser order.
struct DefinesCase {
  CompositionSwitches switches;
  const char* defines;
};

TEST(Composition, DefinesFollowTheSwitches) {
  const DefinesCase cases[] = {
      {{true, true, true, false}, "1110"},    // the Scrambloid effect
      {{false, true, true, false}, "0110"},   // text mentions the body's velocity or inertia
      {{true, true, false, false}, "1100"},   // effect owns the motion parameters
      {{true, false, true, false}, "1010"},   // no studio light
      {{false, false, false, true}, "0001"},
  };
  for (const DefinesCase& c : cases) {
    const std::string text = ComposeMainText("void main() {}", c.switches);
    const std::string expected =
        Defines(c.defines[0], c.defines[1], c.defines[2], c.defines[3]) + qor::glsl::kMainHeader;
    // Only the front of the text is compared, because the library and wrapper behind it do not
    // matter here. Should the text be shorter than expected, substr returns what there is and the
    // comparison fails instead of throwing.
    EXPECT_EQ(text.substr(0, expected.size()), expected) << c.defines;
  }
}

// The wrapper brings its own void main(), so the effect's entry point has to give up that name.
// Renaming covers prototypes up to and including the first definition and then stops: with
// "prototype first" both places change, while a second definition keeps the name main and collides
// with the wrapper's.
struct MainCase {
  const char* why;
  const char* effect;
  const char* edited;  // the effect as the main text holds it
};

// Only the name of the effect's main changes, so every line keeps its number.
const MainCase kMainCases[] = {
    {"plain", "void main() {}", "void fxMainQor() {}"},
    {"void parameter list", "void main(void) {}", "void fxMainQor(void) {}"},
    {"blanks everywhere", "void  main (\tvoid ) {}", "void  fxMainQor (\tvoid ) {}"},
    {"signature over three lines", "void\nmain\n()\n{}", "void\nfxMainQor\n()\n{}"},
    {"comments inside the signature", "void /* entry */ main( /* none */ ) // here\n{}",
     "void /* entry */ fxMainQor( /* none */ ) // here\n{}"},
    {"main in comments before it", "// void main() is below\n/* void main() {} */\nvoid main() {}",
     "// void main() is below\n/* void main() {} */\nvoid fxMainQor() {}"},
    {"prototype first", "void main();\nvoid main() {}", "void fxMainQor();\nvoid fxMainQor() {}"},
    {"second definition left to clash", "void main() {}\nvoid main() {}", "void fxMainQor() {}\nvoid main() {}"},
    {"names that only contain main", "void mainly() {} void domain() {} void main() {}",
     "void mainly() {} void domain() {} void fxMainQor() {}"},
    {"main with parameters is another function", "void main(int k) {} void main() {}",
     "void main(int k) {} void fxMainQor() {}"},
    {"not a void function", "float main() { return 1.0; } void main() {}",
     "float main() { return 1.0; } void fxMainQor() {}"},
    {"no main at all", "vec4 f() { return vec4(0.0); }", "vec4 f() { return vec4(0.0); }"},
};

// Each layout is checked in the main text and in the pre text. The two differ in the new name:
// fxMainQor in the main text, fxUnusedMainQor in the pre text, whose wrapper calls fxPre and not
// the effect's main.
TEST(Composition, EffectMainIsRenamedInAnyLayout) {
  const CompositionSwitches sw{true, false, true, false};
  const std::string head = Defines('1', '0', '1', '0') + qor::glsl::kMainHeader + qor::glsl::kSafeMath;
  for (const MainCase& c : kMainCases) {
    EXPECT_EQ(ComposeMainText(c.effect, sw), head + RewriteSafeMath(Library() + c.edited + qor::glsl::kMainWrapper))
        << c.why;
    std::string pass = c.edited;
    // Derives the pre text's version from the main text's. The 9 is the length of "fxMainQor". The
    // replacement does not contain that name, so searching on from p + 1 cannot match it again,
    // and the loop also reaches the second hit in the prototype row.
    for (std::size_t p = pass.find("fxMainQor"); p != std::string::npos; p = pass.find("fxMainQor", p + 1)) {
      pass.replace(p, 9, "fxUnusedMainQor");
    }
    EXPECT_EQ(ComposePreText(c.effect), std::string(qor::glsl::kPreHeader) + qor::glsl::kSafeMath +
                                            RewriteSafeMath(Library() + pass + qor::glsl::kPreWrapper))
        << c.why;
  }
}

TEST(Composition, BlankCommentsKeepsPositionsAndLines) {
  const std::string text = "a // b\nc /* d\ne */ f / g * h\n/* open";
  // Each comment character becomes one space and newlines stay, so an offset found in the blanked
  // text is valid in the original. "a // b" keeps its six characters as "a" and five spaces. The
  // lone / and * are operators and survive, and the unclosed comment is blanked up to the end of
  // the text.
  EXPECT_EQ(qor::BlankComments(text), "a     \nc     \n     f / g * h\n       ");
}

TEST(Composition, MainTextIsHeaderSafeMathAndRewrittenBody) {
  // Every i_uv standing alone, never one inside a longer name; the old
  // output gl_FragColor is the program's fragColor.
  const std::string effect =
      "// reads i_uv\n"
      "uniform float Hi_uv;\n"
      "void main() { vec2 i_uv_dest = i_uv; gl_FragColor = vec4(pow(i_uv.x, 2.0)) * Hi_uv; }\n";
  // The coordinate is replaced inside comments as well, as the first line shows, whereas the
  // renaming of main leaves comments alone. Hi_uv and i_uv_dest remain whole.
  const std::string edited =
      "// reads fxUV\n"
      "uniform float Hi_uv;\n"
      "void fxMainQor() { vec2 i_uv_dest = fxUV; fragColor = vec4(pow(fxUV.x, 2.0)) * Hi_uv; }\n";
  const CompositionSwitches sw{true, false, true, false};
  const std::string text = ComposeMainText(effect, sw);
  EXPECT_EQ(text, Defines('1', '0', '1', '0') + qor::glsl::kMainHeader + qor::glsl::kSafeMath +
                      RewriteSafeMath(Library() + edited + qor::glsl::kMainWrapper));
  // The comparison above builds its expected text with RewriteSafeMath itself, so a mistake in the
  // rewrite would cancel out. This one spells out the finished line by hand, with pow already
  // turned into fxPow.
  EXPECT_NE(text.find("void fxMainQor() { vec2 i_uv_dest = fxUV; fragColor = vec4(fxPow(fxUV.x, 2.0)) * Hi_uv; }"),
            std::string::npos);
}

// A variant's defines follow the switches and the header; the rest of the
// text is the general program's. An effect's own switches are the names
// after every standalone FX_OFF_, each once, in order.
TEST(Composition, VariantTextAddsItsDefinesAfterTheHeader) {
  // Code appears twice and must be listed once. The last comment line contributes nothing: one
  // FX_OFF_ sits inside a longer name, the other has no name after it.
  const std::string effect =
      "#ifndef FX_OFF_Code\n#endif\n#ifndef FX_OFF_Volume_3D\n#endif\n"
      "#ifndef FX_OFF_Code\n#endif\n// MY_FX_OFF_Other FX_OFF_\nvoid main() {}\n";
  const std::vector<std::string> switches = qor::EffectOffSwitches(effect);
  EXPECT_EQ(switches, (std::vector<std::string>{"Code", "Volume_3D"}));

  EXPECT_EQ(qor::VariantDefines(0, switches), "");
  // Bit kVariantEffectShift + i stands for switches[i]. Here i is 1, which selects Volume_3D and
  // leaves Code undefined. A switch's position in the list is therefore part of the key's meaning,
  // and reordering the list would make the same key name another switch.
  const uint32_t key = qor::kVariantNoStudio | qor::kVariantInertiaDisc | (1u << (qor::kVariantEffectShift + 1));
  const std::string defines = qor::VariantDefines(key, switches);
  EXPECT_EQ(defines, "#define FX_NO_STUDIO\n#define FX_INERTIA_DISC\n#define FX_OFF_Volume_3D\n");

  const CompositionSwitches sw{true, true, true, false};
  const std::string general = ComposeMainText(effect, sw);
  const std::string head = Defines('1', '1', '1', '0') + qor::glsl::kMainHeader;
  // The variant's defines are spliced in between the header and kSafeMath, ahead of the library
  // and effect code that can test them. kMainHeader ends in a newline, so the first #define starts
  // on its own line.
  EXPECT_EQ(ComposeMainText(effect, sw, defines), head + defines + general.substr(head.size()));
}

TEST(Composition, ScrambloidMainText) {
  const std::string effect = qor::glsl::kScrambloidFS;
  ASSERT_EQ(Count(effect, "void main()"), 1);
  // Counts cannot be negative, so a zero sum means that none of the three words occurs. Together
  // with the single main checked above, this is the precondition for the switches and the searches
  // below; the test stops here if the effect's text no longer meets it.
  ASSERT_EQ(Count(effect, "bodyVel") + Count(effect, "inertia") + Count(effect, "Motion_Sens"), 0);

  const std::string text = ComposeMainText(effect, {true, true, true, false});
  const std::string head = Defines('1', '1', '1', '0') + qor::glsl::kMainHeader + qor::glsl::kSafeMath;
  ASSERT_EQ(text.substr(0, head.size()), head);
  // Cutting off the head keeps the defines, header and kSafeMath out of the searches, which then
  // speak for the library, effect and wrapper alone.
  const std::string body = text.substr(head.size());
  // The library comes first, then the effect, then the wrapper's main.
  EXPECT_EQ(body.find("// QorFX common"), 0u);
  const std::size_t effectMain = body.find("void fxMainQor()");
  const std::size_t wrapperMain = body.find("void main()");
  ASSERT_NE(effectMain, std::string::npos);
  ASSERT_NE(wrapperMain, std::string::npos);
  EXPECT_LT(effectMain, wrapperMain);
  EXPECT_EQ(Count(body, "void main()"), 1);
  // The effect's own coordinate is the wrapper's displaced one.
  EXPECT_EQ(Count(body.substr(0, wrapperMain), "i_uv"), 0);
  EXPECT_NE(body.find("#define SETUP vec2 uv = frameUV;"), std::string::npos);
  // Its one smoothstep call is guarded.
  EXPECT_NE(body.find("float near = fxSmoothstep(0.3, 0.6, field(uv).r);"), std::string::npos);
  // The guarded name is spelled fxSmoothstep with a capital S, so it does not match this search.
  // Zero hits means that no plain call written this way is left in the library, the effect or the
  // wrapper.
  EXPECT_EQ(Count(body, "smoothstep("), 0);
}

// Unlike the main text, these two leave the effect's i_uv as it is; just its main is renamed. The
// effect defines no fxState, which is no obstacle to composing a state text, since nothing is
// compiled here.
TEST(Composition, PreAndStateTexts) {
  const std::string effect =
      "vec4 fxPre(vec2 uv) { return vec4(sqrt(uv.x)); }\n"
      "void main() { fragColor = srcPM(i_uv / maxUV); }\n";
  const std::string edited =
      "vec4 fxPre(vec2 uv) { return vec4(sqrt(uv.x)); }\n"
      "void fxUnusedMainQor() { fragColor = srcPM(i_uv / maxUV); }\n";
  EXPECT_EQ(ComposePreText(effect), std::string(qor::glsl::kPreHeader) + qor::glsl::kSafeMath +
                                        RewriteSafeMath(Library() + edited + qor::glsl::kPreWrapper));
  EXPECT_EQ(ComposeStateText(effect), std::string(qor::glsl::kStateHeader) + qor::glsl::kSafeMath +
                                          RewriteSafeMath(Library() + edited + qor::glsl::kStateWrapper));
  // The switch defines belong to the main text, so the pre text must not mention this one
  // anywhere, library included.
  EXPECT_EQ(ComposePreText(effect).find("FX_GENERIC_INERTIA"), std::string::npos);
}

// The embedded pieces whose exact bytes the composition depends on.
TEST(Composition, FixedPieces) {
  // The coordinates are initialised where they are declared: the effect's
  // functions, which read them, come before the main that sets them, and
  // compilers warn about such reads.
  const std::string coordinates = "vec2 fxUV = vec2(0.0);\nvec2 fxUV0 = vec2(0.0);\nvec2 frameUV = vec2(0.0);\n";
  // The leading newline closes the #define FX_BRAND line, which ends without one. The pre and
  // state headers begin with their own #define instead and declare no inertiaField.
  EXPECT_EQ(qor::glsl::kMainHeader, "\n" + coordinates +
                                        "uniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
                                        "uniform float fxInertiaPre;\n");
  EXPECT_EQ(qor::glsl::kPreHeader, "#define FX_PRE 1\n" + coordinates + "uniform sampler2D revealField;\n");
  EXPECT_EQ(qor::glsl::kStateHeader, "#define FX_STATE 1\n" + coordinates + "uniform sampler2D revealField;\n");
  // EXPECT_STREQ compares characters, where EXPECT_EQ on two C strings would compare addresses.
  // The two wrappers clamp differently: a channel of -3.0 from fxPre passes unchanged, while from
  // fxState it becomes 0.0. Both cap at 65000.0.
  EXPECT_STREQ(qor::glsl::kPreWrapper,
               "\nvoid main() { fxUV = i_uv; fxUV0 = i_uv; frameUV = i_uv / maxUV; "
               "fragColor = clamp( fxPre( frameUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n");
  EXPECT_STREQ(qor::glsl::kStateWrapper,
               "\nvoid main() { fxUV = i_uv; fxUV0 = i_uv; frameUV = i_uv / maxUV; "
               "fragColor = clamp( fxState( frameUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n");
  // The wrapper is preceded by exactly one newline.
  EXPECT_EQ(qor::glsl::kMainWrapper[0], '\n');
  EXPECT_NE(qor::glsl::kMainWrapper[1], '\n');
  EXPECT_EQ(std::string(qor::glsl::kCommonLibrary).find("// QorFX common"), 0u);
}

}  // namespace
