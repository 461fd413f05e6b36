#include "framework/isf/isf_passes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "IsfShaders.h"
#include "framework/composition/composition.h"

namespace qor {

namespace {

// Uploads width x height RGBA8 pixels (bottom row first) into a target's
// texture. The host's unpack state and texture binding are kept.
void Upload(const ffglex::FFGLFBO& target, const unsigned char* rgba) {
  GLint previousTexture = 0, unpackBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glBindTexture(GL_TEXTURE_2D, target.GetTextureID());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.GetWidth(), target.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
}

int TargetSize(const IsfExpression& expr, bool given, const double* values, int fallback) {
  if (!given) return fallback;
  const double v = expr.Evaluate(values);
  if (!std::isfinite(v)) return 1;
  return static_cast<int>(std::clamp(std::lround(v), 1L, 8192L));
}

}  // namespace

void IsfPasses::Setup(const IsfManifest& m, std::string fragment, std::string vertex, const IsfImage* imgs,
                      int count, std::string source) {
  manifest = m;
  fragmentText = std::move(fragment);
  vertexText = std::move(vertex);
  images = imgs;
  imageCount = count;
  sourceName = std::move(source);
  imageSlots.clear();
  inputCopies = 0;
  int audio = 0;
  for (const IsfInput& in : manifest.inputs) {
    if (in.type == IsfInputType::Image) {
      // A transition's end picture is the host's second input.
      const bool second = manifest.kind == IsfKind::Transition && in.name == "endImage";
      inputCopies = std::max(inputCopies, second ? 2 : 1);
      imageSlots.push_back({in.name, ImageSource::Input, second ? 1 : 0});
    } else if (in.type == IsfInputType::Audio || in.type == IsfInputType::AudioFFT) {
      imageSlots.push_back({in.name, ImageSource::Audio, audio++});
    }
  }
  for (size_t i = 0; i < manifest.imported.size(); ++i)
    imageSlots.push_back({manifest.imported[i].name, ImageSource::Imported, static_cast<int>(i)});
  for (size_t i = 0; i < manifest.passes.size(); ++i)
    if (!manifest.passes[i].target.empty())
      imageSlots.push_back({manifest.passes[i].target, ImageSource::Target, static_cast<int>(i)});
  targets = std::vector<Target>(manifest.passes.size());
  importedTextures = std::vector<ffglex::FFGLFBO>(manifest.imported.size());
  audioTextures = std::vector<ffglex::FFGLFBO>(static_cast<size_t>(audio));
  inputsScratch.assign(imageSlots.size(), PassInput{nullptr, 0});
  for (size_t i = 0; i < imageSlots.size(); ++i) inputsScratch[i].sampler = imageSlots[i].name.c_str();
  expressionValues.assign(manifest.expressionVariables.size(), 0.0);
  loc.inputs.assign(manifest.inputs.size(), -1);
}

bool IsfPasses::Compile(std::string* log) {
  const int lines = CountLines(fragmentText);
  const std::string name = sourceName;
  std::string error;
  if (!program.Compile(vertexText, fragmentText, &error,
                       [name, lines](const std::string& l) { return MapCompilerLog(l, 0, lines, name); })) {
    if (log != nullptr) *log = error;
    Release();
    return false;
  }
  if (!CompileFieldProgram(inputProgram, glsl::kIsfInputFS) || !CompileFieldProgram(presentProgram, glsl::kIsfPresentFS)) {
    if (log != nullptr) *log = sourceName + ": the input or output copy does not compile";
    Release();
    return false;
  }
  LocateUniforms();


  for (size_t i = 0; i < manifest.imported.size(); ++i) {
    const IsfImported& im = manifest.imported[i];
    const IsfImage* data = nullptr;
    for (int k = 0; k < imageCount; ++k)
      if (std::strcmp(images[k].name, im.name.c_str()) == 0) data = &images[k];
    if (data == nullptr || data->width < 1 || data->height < 1 || !importedTextures[i].Initialise(data->width, data->height)) {
      if (log != nullptr) *log = sourceName + ": the imported image \"" + im.name + "\" (" + im.path + ") is missing";
      Release();
      return false;
    }
    Upload(importedTextures[i], data->rgba);
  }
  // Audio inputs: FFGL carries no sound. They read a steady stand-in, a
  // waveform (audio) or a falling spectrum (audioFFT), never silence.
  size_t audio = 0;
  for (const IsfInput& in : manifest.inputs) {
    if (in.type != IsfInputType::Audio && in.type != IsfInputType::AudioFFT) continue;
    const int n = in.audioSamples;
    std::vector<unsigned char> pixels(static_cast<size_t>(n) * 4);
    for (int x = 0; x < n; ++x) {
      const double t = (x + 0.5) / n;
      const double v = in.type == IsfInputType::Audio ? 0.5 + 0.35 * std::sin(6.283185307 * 3.0 * t) * std::cos(6.283185307 * 0.5 * t)
                                                      : 0.9 * std::exp(-4.0 * t);
      const unsigned char b = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
      pixels[static_cast<size_t>(x) * 4 + 0] = pixels[static_cast<size_t>(x) * 4 + 1] = pixels[static_cast<size_t>(x) * 4 + 2] = b;
      pixels[static_cast<size_t>(x) * 4 + 3] = 255;
    }
    if (!audioTextures[audio].Initialise(n, 1)) {
      if (log != nullptr) *log = sourceName + ": no texture for the audio input \"" + in.name + "\"";
      Release();
      return false;
    }
    Upload(audioTextures[audio], pixels.data());
    ++audio;
  }
  return true;
}

void IsfPasses::LocateUniforms() {
  loc.time = program.FindUniform("TIME");
  loc.timeDelta = program.FindUniform("TIMEDELTA");
  loc.frameIndex = program.FindUniform("FRAMEINDEX");
  loc.date = program.FindUniform("DATE");
  loc.renderSize = program.FindUniform("RENDERSIZE");
  loc.passIndex = program.FindUniform("PASSINDEX");
  loc.present = program.FindUniform("isf_Present");
  for (size_t i = 0; i < manifest.inputs.size(); ++i) loc.inputs[i] = program.FindUniform(manifest.inputs[i].name.c_str());
  for (Image& slot : imageSlots) {
    slot.rect = program.FindUniform(("_" + slot.name + "_imgRect").c_str());
    slot.size = program.FindUniform(("_" + slot.name + "_imgSize").c_str());
    slot.flip = program.FindUniform(("_" + slot.name + "_flip").c_str());
  }
}

bool IsfPasses::Recompile(std::string fragment, std::string vertex, std::string source, std::string* log) {
  const int lines = CountLines(fragment);
  ffglex::FFGLShader candidate;
  std::string error;
  if (!candidate.Compile(vertex, fragment, &error,
                         [source, lines](const std::string& l) { return MapCompilerLog(l, 0, lines, source); })) {
    if (log != nullptr) *log = error;
    return false;
  }
  program.Swap(candidate);
  candidate.FreeGLResources();
  fragmentText = std::move(fragment);
  vertexText = std::move(vertex);
  sourceName = std::move(source);
  LocateUniforms();
  return true;
}

void IsfPasses::Release() {
  program.FreeGLResources();
  inputProgram.FreeGLResources();
  presentProgram.FreeGLResources();
  for (auto& copy : inputCopy) copy.Release();
  output.Release();
  for (auto& t : importedTextures) t.Release();
  for (auto& t : audioTextures) t.Release();
  for (Target& t : targets) {
    t.fbo[0].Release();
    t.fbo[1].Release();
    t.width = t.height = 0;
  }
}

bool IsfPasses::EnsureTargets(int width, int height, const IsfFrameValues& values) {
  expressionValues[0] = width;
  expressionValues[1] = height;
  for (size_t i = 0; i < manifest.inputs.size() && i + 2 < expressionValues.size(); ++i)
    expressionValues[i + 2] = values.inputs != nullptr ? values.inputs[i][0] : 0.0;
  for (size_t i = 0; i < manifest.passes.size(); ++i) {
    const IsfPass& pass = manifest.passes[i];
    if (pass.target.empty()) continue;
    Target& t = targets[i];
    const int w = TargetSize(pass.widthExpr, pass.widthExpr.IsParsed(), expressionValues.data(), width);
    const int h = TargetSize(pass.heightExpr, pass.heightExpr.IsParsed(), expressionValues.data(), height);
    const GLenum format = pass.isFloat ? GL_RGBA32F : GL_RGBA8;
    if (t.fbo[0].Exists() && t.fbo[1].Exists() && t.width == w && t.height == h && t.format == format) continue;
    // New or resized: both sides start transparent black.
    t.width = t.height = 0;
    if (!t.fbo[0].Initialise(w, h, format) || !t.fbo[1].Initialise(w, h, format)) {
      t.fbo[0].Release();
      t.fbo[1].Release();
      return false;
    }
    ClearTarget(t.fbo[0]);
    ClearTarget(t.fbo[1]);
    t.width = w;
    t.height = h;
    t.format = format;
    t.persistent = pass.persistent;
  }
  return true;
}

void IsfPasses::SetUniforms(const ffglex::FFGLShader&, const IsfFrameValues& v, int passIndex, int w, int h,
                            bool present) const {
  glUniform1f(loc.time, v.time);
  glUniform1f(loc.timeDelta, v.timeDelta);
  glUniform1i(loc.frameIndex, v.frameIndex);
  glUniform4f(loc.date, v.date[0], v.date[1], v.date[2], v.date[3]);
  glUniform2f(loc.renderSize, static_cast<float>(w), static_cast<float>(h));
  glUniform1i(loc.passIndex, passIndex);
  glUniform1i(loc.present, present ? 1 : 0);
  for (size_t i = 0; i < manifest.inputs.size(); ++i) {
    const float* x = v.inputs != nullptr ? v.inputs[i].data() : nullptr;
    if (x == nullptr) break;
    switch (manifest.inputs[i].type) {
      case IsfInputType::Event:
      case IsfInputType::Bool:
      case IsfInputType::Long: glUniform1i(loc.inputs[i], static_cast<GLint>(std::lround(x[0]))); break;
      case IsfInputType::Float: glUniform1f(loc.inputs[i], x[0]); break;
      case IsfInputType::Point2D: glUniform2f(loc.inputs[i], x[0], x[1]); break;
      case IsfInputType::Color: glUniform4f(loc.inputs[i], x[0], x[1], x[2], x[3]); break;
      default: break;
    }
  }
  // Every image sits in its own texture, unflipped, at the origin.
  for (size_t i = 0; i < imageSlots.size(); ++i) {
    GLint iw = 0, ih = 0;
    const Image& slot = imageSlots[i];
    switch (slot.source) {
      case ImageSource::Input:
        iw = inputCopy[static_cast<size_t>(slot.index)].GetWidth();
        ih = inputCopy[static_cast<size_t>(slot.index)].GetHeight();
        break;
      case ImageSource::Audio: iw = audioTextures[static_cast<size_t>(slot.index)].GetWidth(); ih = 1; break;
      case ImageSource::Imported:
        iw = importedTextures[static_cast<size_t>(slot.index)].GetWidth();
        ih = importedTextures[static_cast<size_t>(slot.index)].GetHeight();
        break;
      case ImageSource::Target:
        iw = targets[static_cast<size_t>(slot.index)].width;
        ih = targets[static_cast<size_t>(slot.index)].height;
        break;
    }
    glUniform4f(slot.rect, 0.f, 0.f, static_cast<float>(iw), static_cast<float>(ih));
    glUniform2f(slot.size, static_cast<float>(iw), static_cast<float>(ih));
    glUniform1i(slot.flip, 0);
  }
}

bool IsfPasses::Run(const IsfSourceImage sources[2], int width, int height, GLuint outputFbo, GLint originX,
                    GLint originY, const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad) {
  if (!program.IsReady() || width < 1 || height < 1) return false;
  if (!EnsureTargets(width, height, values)) return false;
  // Each picture is sampled in its own 0..1 coordinates, so inputs of two
  // sizes both fill the pass size.
  for (int i = 0; i < inputCopies; ++i) {
    ffglex::FFGLFBO& copy = inputCopy[static_cast<size_t>(i)];
    const IsfSourceImage& from = sources[i];
    if (copy.GetWidth() != width || copy.GetHeight() != height || !copy.Exists()) {
      if (!copy.Initialise(width, height, GL_RGBA8)) return false;
    }
    RunPass(copy, inputProgram, {{"src", from.texture}},
            [&](const ffglex::FFGLShader& p) { p.Set("maxUV", from.maxUV[0], from.maxUV[1]); }, quad);
  }

  const size_t passCount = manifest.passes.size();
  for (size_t i = 0; i < passCount; ++i) {
    for (size_t s = 0; s < imageSlots.size(); ++s) {
      const Image& slot = imageSlots[s];
      GLuint texture = 0;
      switch (slot.source) {
        case ImageSource::Input: texture = inputCopy[static_cast<size_t>(slot.index)].GetTextureID(); break;
        case ImageSource::Audio: texture = audioTextures[static_cast<size_t>(slot.index)].GetTextureID(); break;
        case ImageSource::Imported: texture = importedTextures[static_cast<size_t>(slot.index)].GetTextureID(); break;
        case ImageSource::Target: texture = targets[static_cast<size_t>(slot.index)].fbo.Latest().GetTextureID(); break;
      }
      inputsScratch[s].texture = texture;
    }
    const bool named = !manifest.passes[i].target.empty();
    const int passIndex = static_cast<int>(i);
    if (named) {
      Target& t = targets[i];
      RunPass(t.fbo.Other().GetGLID(), t.width, t.height, program, inputsScratch.data(), inputsScratch.size(),
              [&](const ffglex::FFGLShader& p) { SetUniforms(p, values, passIndex, t.width, t.height, false); }, quad);
      t.fbo.Flip();
    } else {
      RunPass(outputFbo, width, height, program, inputsScratch.data(), inputsScratch.size(),
              [&](const ffglex::FFGLShader& p) { SetUniforms(p, values, passIndex, width, height, true); }, quad,
              originX, originY);
    }
  }
  // A last pass that keeps a target of its own: its result is copied out.
  const IsfPass& last = manifest.passes.back();
  if (!last.target.empty()) {
    const PassInput in{"src", targets[passCount - 1].fbo.Latest().GetTextureID()};
    RunPass(outputFbo, width, height, presentProgram, &in, 1, nullptr, quad, originX, originY);
  }
  return true;
}

bool IsfPasses::RunIntoOwnOutput(const IsfSourceImage sources[2], int width, int height,
                                 const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad) {
  if (output.GetWidth() != width || output.GetHeight() != height || !output.Exists()) {
    if (!output.Initialise(width, height, GL_RGBA8)) return false;
  }
  return Run(sources, width, height, output.GetGLID(), 0, 0, values, quad);
}

}  // namespace qor
