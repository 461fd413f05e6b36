#include "framework/isf/isf_compose.h"

#include "IsfShaders.h"

namespace qor {

namespace {

void DeclareImage(std::string& out, const std::string& name) {
  out += "uniform sampler2D " + name + ";\n";
  out += "uniform vec4 _" + name + "_imgRect;\n";
  out += "uniform vec2 _" + name + "_imgSize;\n";
  out += "uniform bool _" + name + "_flip;\n";
}

}  // namespace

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
  text += code;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += glsl::kIsfEpilogue;
  return text;
}

std::string ComposeIsfVertex(const IsfManifest& m, const std::string& vertexCode) {
  std::string text = "#version 410 core\n";
  text += IsfUniformDeclarations(m);
  text += glsl::kIsfVertexPrelude;
  text += "#line 1\n";
  text += vertexCode.empty() ? std::string(glsl::kIsfDefaultVertex) : vertexCode;
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace qor
