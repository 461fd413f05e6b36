#include "framework/composition/composition.h"

#include <algorithm>

#include "CompositionShaders.h"
#include "framework/text/identifier.h"

namespace qor {

namespace {

// The common shader library: the general part followed by the studio 3D part.
std::string CommonLibrary() {
  return std::string(glsl::kCommonLibrary) + glsl::kStudio3D + glsl::kInputCoord;
}

// Replaces every occurrence of the identifier `from` standing alone (no
// letter, digit or '_' on either side), left to right: "i_uv" but not the
// "i_uv" inside "Hi_uv" or "i_uv_dest".
void ReplaceWord(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::size_t p = text.find(from);
  while (p != std::string::npos) {
    if (StandsAlone(text, p, from.size())) {
      text.replace(p, from.size(), to);
      p = text.find(from, p + to.size());
    } else {
      p = text.find(from, p + 1);
    }
  }
}

// What every composed program does to the effect's own code besides
// renaming its main: the old fragment output gl_FragColor is this
// program's fragColor (GLSL 4.10 core has no gl_FragColor beside a
// declared output).
void EditEffectWords(std::string& effect) { ReplaceWord(effect, "gl_FragColor", "fragColor"); }

char Flag(bool on) { return on ? '1' : '0'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Position of the first non-blank character at or after p in a text whose
// comments are blanked (see BlankComments).
std::size_t SkipBlanks(const std::string& text, std::size_t p) {
  while (p < text.size() && IsBlank(text[p])) ++p;
  return p;
}

// True when text[p...] is the identifier `word` standing alone.
bool WordAt(const std::string& text, std::size_t p, const char* word) {
  const std::size_t n = std::char_traits<char>::length(word);
  return text.compare(p, n, word) == 0 && StandsAlone(text, p, n);
}

// Renames the effect's own main so that the wrapper's main can call it: the
// name of every declaration "void main()" or "void main(void)" up to and
// including the first definition, in any layout of blanks, line breaks and
// comments. Only the name changes, so every line keeps its number.
void RenameEffectMain(std::string& text, const std::string& newName) {
  const std::string code = BlankComments(text);
  std::size_t shift = 0;  // the rename makes text longer than code
  for (std::size_t p = code.find("main"); p != std::string::npos; p = code.find("main", p + 4)) {
    if (!WordAt(code, p, "main")) continue;
    // "void" right before, blanks between.
    std::size_t v = p;
    while (v > 0 && IsBlank(code[v - 1])) --v;
    if (v < 4 || v == p || !WordAt(code, v - 4, "void")) continue;
    std::size_t q = SkipBlanks(code, p + 4);
    if (q >= code.size() || code[q] != '(') continue;
    q = SkipBlanks(code, q + 1);
    if (WordAt(code, q, "void")) q = SkipBlanks(code, q + 4);
    if (q >= code.size() || code[q] != ')') continue;
    q = SkipBlanks(code, q + 1);
    text.replace(p + shift, 4, newName);
    shift += newName.size() - 4;
    if (q < code.size() && code[q] == '{') return;
  }
}

// The defines and declarations in front of the main text.
std::string MainHeader(const CompositionSwitches& switches) {
  std::string header;
  header += "#define FX_GENERIC_INERTIA ";
  header += Flag(switches.genericInertia);
  header += "\n#define FX_MAKE_3D ";
  header += Flag(switches.make3D);
  header += "\n#define FX_MOTION_REVEAL ";
  header += Flag(switches.motionReveal);
  header += "\n#define FX_BRAND ";
  header += Flag(switches.brand);
  header += glsl::kMainHeader;
  return header;
}

}  // namespace

std::string BlankComments(const std::string& text) {
  std::string out = text;
  std::size_t p = 0;
  while (p < out.size()) {
    if (out.compare(p, 2, "//") == 0) {
      while (p < out.size() && out[p] != '\n') out[p++] = ' ';
    } else if (out.compare(p, 2, "/*") == 0) {
      const std::size_t end = out.find("*/", p + 2);
      const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
      for (; p < stop; ++p) {
        if (out[p] != '\n') out[p] = ' ';
      }
    } else {
      ++p;
    }
  }
  return out;
}

bool WantsGenericInertia(const std::string& effectText) {
  const std::string code = BlankComments(effectText);
  return code.find("bodyVel") == std::string::npos && code.find("inertia") == std::string::npos;
}

void ReplaceCall(std::string& text, const std::string& name, const std::string& newName) {
  if (name.empty()) return;
  std::size_t p = text.find(name);
  while (p != std::string::npos) {
    bool qualifies = p == 0 || !(IsIdentifierChar(text[p - 1]) || text[p - 1] == '.');
    if (qualifies) {
      std::size_t q = p + name.size();
      while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
      qualifies = q < text.size() && text[q] == '(';
    }
    if (qualifies) {
      text.replace(p, name.size(), newName);
      p = text.find(name, p + newName.size());
    } else {
      p = text.find(name, p + 1);
    }
  }
}

std::string RewriteSafeMath(const std::string& text) {
  static const char* const kRules[][2] = {
      {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},               {"atan", "fxAtan"},           {"log2", "fxLog2"},
      {"log", "fxLog"},
  };
  std::string out = text;
  for (const auto& rule : kRules) ReplaceCall(out, rule[0], rule[1]);
  return out;
}

std::string ComposeMainText(const std::string& effectText, const CompositionSwitches& switches,
                            const std::string& variantDefines) {
  // The effect's main becomes a function the wrapper calls; its coordinate
  // becomes the wrapper's displaced fxUV.
  std::string effect = effectText;
  RenameEffectMain(effect, "fxMainQor");
  ReplaceWord(effect, "i_uv", "fxUV");
  EditEffectWords(effect);

  return MainHeader(switches) + variantDefines + glsl::kSafeMath +
         RewriteSafeMath(CommonLibrary() + effect + glsl::kMainWrapper);
}

int MainTextLinesBeforeEffect(const CompositionSwitches& switches) {
  // The rewrites change names only, never line breaks.
  const std::string before = MainHeader(switches) + glsl::kSafeMath + CommonLibrary();
  return static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

namespace {

int PassTextLinesBeforeEffect(const char* header) {
  const std::string before = header + std::string(glsl::kSafeMath) + CommonLibrary();
  return static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

}  // namespace

int PreTextLinesBeforeEffect() { return PassTextLinesBeforeEffect(glsl::kPreHeader); }

int StateTextLinesBeforeEffect() { return PassTextLinesBeforeEffect(glsl::kStateHeader); }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at text[p...]; false when there are none.
bool ReadNumber(const std::string& text, std::size_t& p, long& value) {
  const std::size_t start = p;
  value = 0;
  while (p < text.size() && IsDigit(text[p]) && p - start < 9) value = value * 10 + (text[p++] - '0');
  return p > start;
}

// Finds the first location of a log line: "S:L(C)", "S:L:" or "S(L)" with S
// the source-string number. Returns false when there is none; otherwise the
// span [begin, end) to replace, the line and the column (-1 when absent).
bool FindLocation(const std::string& line, std::size_t& begin, std::size_t& end, long& lineNo, long& column) {
  for (std::size_t p = 0; p < line.size(); ++p) {
    if (!IsDigit(line[p]) || (p > 0 && (IsDigit(line[p - 1]) || IsIdentifierChar(line[p - 1])))) continue;
    std::size_t q = p;
    long source = 0;
    if (!ReadNumber(line, q, source) || q >= line.size()) continue;
    column = -1;
    if (line[q] == ':') {
      std::size_t r = q + 1;
      if (!ReadNumber(line, r, lineNo)) continue;
      if (r < line.size() && line[r] == '(') {
        std::size_t c = r + 1;
        long col = 0;
        if (ReadNumber(line, c, col) && c < line.size() && line[c] == ')') {
          column = col;
          r = c + 1;
        }
      } else if (r >= line.size() || line[r] != ':') {
        continue;
      }
      begin = p;
      end = r;
      return true;
    }
    if (line[q] == '(') {
      std::size_t r = q + 1;
      if (!ReadNumber(line, r, lineNo) || r >= line.size() || line[r] != ')') continue;
      begin = p;
      end = r + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string MapCompilerLog(const std::string& log, int linesBefore, int effectLines, const std::string& sourceName) {
  std::string out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t stop = log.find('\n', start);
    if (stop == std::string::npos) stop = log.size();
    std::string line = log.substr(start, stop - start);
    std::size_t begin = 0, end = 0;
    long lineNo = 0, column = -1;
    if (FindLocation(line, begin, end, lineNo, column)) {
      const long effectLine = lineNo - linesBefore;
      std::string where;
      if (effectLine >= 1 && effectLine <= effectLines) {
        where = sourceName + ":" + std::to_string(effectLine);
        if (column >= 0) where += ":" + std::to_string(column);
      } else {
        where = "framework line " + std::to_string(lineNo);
      }
      line.replace(begin, end - begin, where);
    }
    out += line;
    if (stop < log.size()) out += '\n';
    start = stop + 1;
  }
  return out;
}

namespace {

// The pre and state programs keep the effect's i_uv and only rename its main
// out of the way of their own.
std::string ComposePassText(const std::string& effectText, const char* header,
                            const char* wrapper) {
  std::string effect = effectText;
  RenameEffectMain(effect, "fxUnusedMainQor");
  EditEffectWords(effect);
  return header + std::string(glsl::kSafeMath) + RewriteSafeMath(CommonLibrary() + effect + wrapper);
}

}  // namespace

std::string ComposePreText(const std::string& effectText) {
  return ComposePassText(effectText, glsl::kPreHeader, glsl::kPreWrapper);
}

std::string ComposeStateText(const std::string& effectText) {
  return ComposePassText(effectText, glsl::kStateHeader, glsl::kStateWrapper);
}

}  // namespace qor
