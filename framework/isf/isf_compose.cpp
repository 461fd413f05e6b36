#include "framework/isf/isf_compose.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "IsfShaders.h"
#include "framework/text/identifier.h"

namespace qor {

namespace {

void DeclareImage(std::string& out, const std::string& name) {
  out += "uniform sampler2D " + name + ";\n";
  out += "uniform vec4 _" + name + "_imgRect;\n";
  out += "uniform vec2 _" + name + "_imgSize;\n";
  out += "uniform bool _" + name + "_flip;\n";
}

// The code with comments and preprocessor lines blanked (newlines kept), so
// that the scan below sees only code at the same offsets.
std::string MaskNonCode(const std::string& code) {
  std::string m = code;
  bool lineStart = true;
  size_t i = 0;
  while (i < m.size()) {
    const char c = m[i];
    if (c == '/' && i + 1 < m.size() && m[i + 1] == '/') {
      while (i < m.size() && m[i] != '\n') m[i++] = ' ';
    } else if (c == '/' && i + 1 < m.size() && m[i + 1] == '*') {
      const size_t close = m.find("*/", i + 2);
      // A comment that is not closed blanks the rest of the text.
      const size_t end = close == std::string::npos ? m.size() : close + 2;
      for (; i < end; ++i)
        if (m[i] != '\n') m[i] = ' ';
    } else if (c == '#' && lineStart) {
      // To the end of the line, across backslash continuations.
      while (i < m.size() && m[i] != '\n') {
        if (m[i] == '\\' && i + 1 < m.size() && m[i + 1] == '\n') {
          // The backslash is blanked and the line break after it stepped over, so the directive
          // runs on into the next line while the break stays in the copy.
          m[i] = ' ';
          i += 2;
          continue;
        }
        m[i++] = ' ';
      }
    } else {
      // Only blanks may stand before a # that opens a directive, so another character ends the
      // line start until the next break.
      if (c == '\n') lineStart = true;
      else if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
      ++i;
    }
  }
  return m;
}

size_t SkipSpace(const std::string& m, size_t i) {
  while (i < m.size() && std::isspace(static_cast<unsigned char>(m[i])) != 0) ++i;
  return i;
}

// The offset of the bracket closing the one at `open`, or npos.
size_t Matching(const std::string& m, size_t open, char up, char down) {
  // The count starts at the opening bracket itself, so "(a(b))" from offset 0 gives 5, the outer
  // bracket, and not 4.
  int depth = 0;
  for (size_t i = open; i < m.size(); ++i) {
    if (m[i] == up) ++depth;
    else if (m[i] == down && --depth == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

std::string ConvertReturnsToReturnType(const std::string& code) {
  const std::string m = MaskNonCode(code);
  // Insertions (offset, text), made from the end so offsets stay valid.
  std::vector<std::pair<size_t, std::string>> inserts;
  int depth = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] == '{') ++depth;
    if (m[i] == '}' && depth > 0) --depth;
    // Only the first character of a word at file scope gets past this: bodies and struct members
    // are skipped by depth, a word's later letters by the look at the character before.
    if (depth != 0 || !IsIdentifierChar(m[i]) || (i > 0 && IsIdentifierChar(m[i - 1]))) continue;
    const size_t end = IdentifierEnd(m, i);
    const std::string type = m.substr(i, end - i);
    if (type != "float" && type != "vec2" && type != "vec3" && type != "vec4") {
      i = end - 1;
      continue;
    }
    // TYPE NAME ( ... ) { : a definition of a function returning TYPE.
    const size_t name = SkipSpace(m, end);
    size_t k = IdentifierEnd(m, name);
    if (k == name) continue;
    k = SkipSpace(m, k);
    if (k >= m.size() || m[k] != '(') continue;
    const size_t close = Matching(m, k, '(', ')');
    if (close == std::string::npos) continue;
    const size_t open = SkipSpace(m, close + 1);
    if (open >= m.size() || m[open] != '{') continue;
    const size_t bodyEnd = Matching(m, open, '{', '}');
    if (bodyEnd == std::string::npos) continue;
    // The search runs on the masked copy, so a return in a comment or a directive is left alone.
    // In a float function "return 1;" becomes "return float( 1);".
    for (size_t r = FindWord(m, "return", open); r != std::string::npos && r < bodyEnd; r = FindWord(m, "return", r + 6)) {
      const size_t semicolon = m.find(';', r + 6);
      if (semicolon == std::string::npos || semicolon > bodyEnd) continue;
      if (SkipSpace(m, r + 6) == semicolon) continue;  // "return;"
      inserts.emplace_back(r + 6, " " + type + "(");
      inserts.emplace_back(semicolon, ")");
    }
    i = bodyEnd;  // the body is done; the scan goes on after it at depth 0
  }
  std::string out = code;
  // No two insertions share an offset, because a bare return adds none, so the unstable sort
  // cannot swap texts.
  std::sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [at, text] : inserts) out.insert(at, text);
  return out;
}

std::string IsfUniformDeclarations(const IsfManifest& m) {
  std::string out;
  for (const IsfInput& in : m.inputs) {
    switch (in.type) {
      case IsfInputType::Event:
      case IsfInputType::Bool: out += "uniform bool " + in.name + ";\n"; break;
      case IsfInputType::Long: out += "uniform int " + in.name + ";\n"; break;
      case IsfInputType::Float: out += "uniform float " + in.name + ";\n"; break;
      case IsfInputType::Point2D: out += "uniform vec2 " + in.name + ";\n"; break;
      case IsfInputType::Color: out += "uniform vec4 " + in.name + ";\n"; break;
      case IsfInputType::Image:
      case IsfInputType::Audio:
      case IsfInputType::AudioFFT: DeclareImage(out, in.name); break;
    }
  }
  for (const IsfImported& im : m.imported) DeclareImage(out, im.name);
  for (const IsfPass& p : m.passes)
    if (!p.target.empty()) DeclareImage(out, p.target);
  return out;
}

std::string ComposeIsfFragment(const IsfManifest& m, const std::string& code) {
  std::string text = "#version 410 core\n";
  text += IsfUniformDeclarations(m);
  text += glsl::kIsfPrelude;
  text += "#line 1\n";
  text += ConvertReturnsToReturnType(code);
  // Without a final line break the epilogue would join the file's last line, and a // comment
  // there would swallow its start.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += glsl::kIsfEpilogue;
  return text;
}

std::string ComposeIsfFusedFragment(const std::string& composed) {
  const std::string prelude = glsl::kIsfPrelude;
  const std::string epilogue = glsl::kIsfEpilogue;
  const size_t at = composed.find(prelude);
  // The length is tested before the comparison, because the subtraction would wrap around for a
  // text shorter than the epilogue.
  if (at == std::string::npos || composed.size() < epilogue.size() ||
      composed.compare(composed.size() - epilogue.size(), epilogue.size(), epilogue) != 0)
    return std::string();
  const size_t code = at + prelude.size();
  std::string text = composed.substr(0, code);
  text += "vec2 isf_FusedCoord = vec2(0.0);\n#define isf_FragNormCoord isf_FusedCoord\n";
  text += composed.substr(code, composed.size() - epilogue.size() - code);
  text += glsl::kIsfFusedEpilogue;
  return text;
}

std::string ComposeIsfVertex(const IsfManifest& m, const std::string& vertexCode) {
  std::string text = "#version 410 core\n";
  text += IsfUniformDeclarations(m);
  text += glsl::kIsfVertexPrelude;
  text += "#line 1\n";
  text += vertexCode.empty() ? std::string(glsl::kIsfDefaultVertex) : ConvertReturnsToReturnType(vertexCode);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace qor
