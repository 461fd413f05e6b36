/*
 * Draws an ISF file's passes with OpenGL, into the host's output or as textures for the
 * framework's main pass. Setup fixes the shader texts and one table of image slots, whose indexes
 * lead into the textures for inputs, audio, imported images and targets; Compile then needs a live
 * GL context to build the programs and fixed textures. For each frame, Run sizes the targets,
 * copies the inputs and draws the passes in file order. Alternatively, once PrepareFused returns
 * true, RunAllButLast and then DrawFusedLast split that work so that the last pass shares a draw
 * with the main pass. Each named target is a pair of textures: a pass reads the latest side,
 * writes the other and flips them.
 */
#include "framework/isf/isf_passes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "IsfShaders.h"
#include "ffglex/FFGLLog.h"
#include "ffglex/FFGLScopedBindings.h"
#include "framework/composition/composition.h"
#include "framework/isf/isf_budget.h"
#include "framework/isf/isf_compose.h"
#include "framework/text/identifier.h"

namespace qor {

namespace {

// Whether `word` stands in `text` as a whole word.
bool MentionsWord(const std::string& text, const char* word) { return FindWord(text, word) != std::string::npos; }

// Side of a target in pixels. An expression that was not given is never evaluated; the fallback,
// the render size, stands in for it. `values` must follow the order of the manifest's
// expressionVariables.
int TargetSize(const IsfExpression& expr, bool given, const double* values, int fallback) {
  if (!given) return fallback;
  return IsfTargetSide(expr.Evaluate(values), fallback);
}

// Clears width x height at (x, y) of `framebuffer` to transparent black,
// and nothing outside it; the caller's framebuffer bindings, scissor,
// colour mask and clear colour are kept.
void ClearRegion(GLuint framebuffer, GLint x, GLint y, GLsizei width, GLsizei height) {
  // glClear ignores the viewport but obeys the scissor box and the colour mask, so the region is
  // set as a scissor box and the mask is opened. The caller's values are read here, before any of
  // them is changed.
  GLint box[4];
  GLfloat clearColor[4];
  GLboolean mask[4];
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  {
    ffglex::ScopedFBOBinding bind(framebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  glScissor(box[0], box[1], box[2], box[3]);
  // The scissor test was switched on above whatever its state, so only a caller that had it off
  // needs a change back.
  if (scissor == GL_FALSE) glDisable(GL_SCISSOR_TEST);
}

}  // namespace

// Replaces the whole texture of `target`. `rgba` must hold width x height x 4 bytes with no
// padding between rows. The host's unpack settings are saved, set to known values and put back,
// since the plugin shares the host's GL context.
void UploadRgba(const ffglex::FFGLFBO& target, const unsigned char* rgba) {
  GLint previousTexture = 0, unpackBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
  // While a pixel unpack buffer is bound, glTexSubImage2D takes its pointer as an offset into that
  // buffer, so it has to be unbound first.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // Rows follow each other without gaps. A width of 3 gives rows of 12 bytes, which an alignment
  // of 8 left by the host would read as 16.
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

// Takes over the texts and lays out the tables, but compiles nothing. The image array and the
// writer are kept as pointers: the array must live for as long as Compile may be called, the
// writer for as long as uniforms are located or written.
void IsfPasses::Setup(const IsfManifest& m, std::string fragment, std::string vertex, bool ownVertex,
                      const IsfImage* imgs, int count, std::string source, const HostUniformWriter* writer) {
  manifest = m;
  host = writer;
  // Otherwise the default quad covers the output and every pass that draws
  // there writes every pixel of it. A "discard" in a comment only costs the
  // clear.
  clearOutput = ownVertex || MentionsWord(fragment, "discard");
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
      // A count of copies, not an index. A filter with two image inputs gives both index 0 and
      // makes one copy; a transition with "endImage" gives that one index 1 and makes two.
      inputCopies = std::max(inputCopies, second ? 2 : 1);
      imageSlots.push_back({in.name, ImageSource::Input, second ? 1 : 0});
    } else if (in.type == IsfInputType::Audio || in.type == IsfInputType::AudioFFT) {
      // Numbers the audio inputs alone, in header order. Compile walks the inputs in the same
      // order with its own counter, so both mean the same texture.
      imageSlots.push_back({in.name, ImageSource::Audio, audio++});
    }
  }
  for (size_t i = 0; i < manifest.imported.size(); ++i)
    imageSlots.push_back({manifest.imported[i].name, ImageSource::Imported, static_cast<int>(i)});
  // A target's slot carries the index of its pass, not its rank among the named targets. With
  // passes "a", unnamed and "b", the slots hold 0 and 2.
  for (size_t i = 0; i < manifest.passes.size(); ++i)
    if (!manifest.passes[i].target.empty())
      imageSlots.push_back({manifest.passes[i].target, ImageSource::Target, static_cast<int>(i)});
  // One entry per pass, so that a pass index addresses its target directly; entries of passes
  // without a name stay unused.
  targets = std::vector<Target>(manifest.passes.size());
  importedTextures = std::vector<ffglex::FFGLFBO>(manifest.imported.size());
  audioTextures = std::vector<ffglex::FFGLFBO>(static_cast<size_t>(audio));
  // EnsureTargets writes the first two values without a check, so the manifest must list WIDTH and
  // HEIGHT before the inputs.
  expressionValues.assign(manifest.expressionVariables.size(), 0.0);
  loc = Locations();
  fusedLoc = Locations();
  // Comes last because it reads the manifest, clearOutput and fragmentText set above.
  fusable = FusableText();
}

// Whether the last pass may be drawn inside the main pass. It must draw to the output rather than
// a target, and cover all of it, as the fused path does no clear. gl_FragCoord rules it out
// because it counts pixels of the framebuffer drawn to, whose viewport there can differ from the
// picture in origin and size. The test for no passes guards the call to back().
bool IsfPasses::FusableText() const {
  return manifest.kind == IsfKind::Filter && !clearOutput && !manifest.passes.empty() &&
         manifest.passes.back().target.empty() && !MentionsWord(fragmentText, "gl_FragCoord");
}

// Builds everything that does not depend on the frame size; targets and input copies wait for the
// first frame. It is all or nothing: each failure puts its reason in `log` and releases what was
// already built.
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
  if (!SamplersWithinLimit(program, log)) {
    Release();
    return false;
  }
  LocateUniforms(program, loc, 0);

  for (size_t i = 0; i < manifest.imported.size(); ++i) {
    const IsfImported& im = manifest.imported[i];
    const IsfImage* data = nullptr;
    // Pictures are matched by sampler name, so the array may be in a different order from the
    // header. If a name occurs twice, the last one is taken.
    for (int k = 0; k < imageCount; ++k)
      if (std::strcmp(images[k].name, im.name.c_str()) == 0) data = &images[k];
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // Tested before the texture is created, so that an oversized picture gets a message with the
    // limit instead of the general one below.
    if (data != nullptr && (data->width > maxSide || data->height > maxSide)) {
      if (log != nullptr)
        *log = sourceName + ": the imported image \"" + im.name + "\" (" + im.path + ") is " +
               std::to_string(data->width) + " x " + std::to_string(data->height) +
               " pixels, larger than this GPU's largest texture (" + std::to_string(maxSide) + " pixels a side)";
      Release();
      return false;
    }
    if (data == nullptr || data->width < 1 || data->height < 1 || !importedTextures[i].Initialise(data->width, data->height)) {
      if (log != nullptr) *log = sourceName + ": the imported image \"" + im.name + "\" (" + im.path + ") is missing";
      Release();
      return false;
    }
    UploadRgba(importedTextures[i], data->rgba);
  }
  // Audio inputs: FFGL carries no sound. They read a steady stand-in, a
  // waveform (audio) or a falling spectrum (audioFFT), never silence.
  size_t audio = 0;
  for (const IsfInput& in : manifest.inputs) {
    if (in.type != IsfInputType::Audio && in.type != IsfInputType::AudioFFT) continue;
    const int n = in.audioSamples;
    std::vector<unsigned char> pixels(static_cast<size_t>(n) * 4);
    for (int x = 0; x < n; ++x) {
      // The centre of each column, so t stays strictly between 0 and 1.
      const double t = (x + 0.5) / n;
      // The waveform swings around 0.5, within 0.15 to 0.85. The spectrum falls from left to
      // right: with 256 columns the first byte is 228 (0.893 x 255) and the last is 4 (0.0166 x
      // 255).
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
    UploadRgba(audioTextures[audio], pixels.data());
    ++audio;
  }
  return true;
}

// Locations belong to one linked program, so this runs again after each compile. A uniform the
// program does not use gets a negative location, and glUniform ignores -1, which lets SetUniforms
// write without checks. `extraInputs` reserves blank entries at the end of the scratch list for
// samplers outside the slot table; PrepareFused asks for two.
void IsfPasses::LocateUniforms(const ffglex::FFGLShader& p, Locations& at, size_t extraInputs) const {
  at.time = p.FindUniform("TIME");
  at.timeDelta = p.FindUniform("TIMEDELTA");
  at.frameIndex = p.FindUniform("FRAMEINDEX");
  at.date = p.FindUniform("DATE");
  at.renderSize = p.FindUniform("RENDERSIZE");
  at.passIndex = p.FindUniform("PASSINDEX");
  at.present = p.FindUniform("isf_Present");
  at.inputs = HostLocations{};
  if (host != nullptr) host->Locate(p, HostUniformSet::IsfFile, at.inputs);
  at.images.assign(imageSlots.size(), {-1, -1, -1});
  for (size_t i = 0; i < imageSlots.size(); ++i) {
    const std::string& name = imageSlots[i].name;
    // SetUniforms writes these three by position: rectangle, size, flip.
    at.images[i] = {p.FindUniform(("_" + name + "_imgRect").c_str()), p.FindUniform(("_" + name + "_imgSize").c_str()),
                    p.FindUniform(("_" + name + "_flip").c_str())};
  }
  // Only the images the linked program samples get a texture unit: a file
  // may declare far more images (inputs, imported images, targets) than a
  // stage has units, and binding past the context's units is a GL error.
  at.activeSlots.clear();
  for (size_t i = 0; i < imageSlots.size(); ++i)
    if (p.FindUniform(imageSlots[i].name.c_str()) >= 0) at.activeSlots.push_back(i);
  at.scratch.assign(at.activeSlots.size() + extraInputs, PassInput{nullptr, 0});
  // The sampler name points into the slot's own string, so imageSlots must not change while these
  // entries are in use. Setup, which rebuilds the slots, resets both Locations for that reason.
  for (size_t i = 0; i < at.activeSlots.size(); ++i) at.scratch[i].sampler = imageSlots[at.activeSlots[i]].name.c_str();
}

// Counts the samplers left after linking, not the declared ones: a file with 20 images of which
// the code samples 12 passes a limit of 16.
bool IsfPasses::SamplersWithinLimit(const ffglex::FFGLShader& p, std::string* log) const {
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  int used = 0;
  for (const Image& slot : imageSlots) used += p.FindUniform(slot.name.c_str()) >= 0 ? 1 : 0;
  if (used <= units) return true;
  if (log != nullptr)
    *log = sourceName + ": the program samples " + std::to_string(used) + " images, more than the " +
           std::to_string(units) + " texture units of this GPU's fragment stage (every GPU has 16)";
  return false;
}

// Replaces the texts of a running filter while its targets, input copies and other textures keep
// their content. The new program is built on the side, so a failure leaves the old program and
// texts drawing. The manifest and the image slots stay as Setup made them, so the new texts have
// to fit those.
bool IsfPasses::Recompile(std::string fragment, std::string vertex, std::string source, std::string* log) {
  const int lines = CountLines(fragment);
  ffglex::FFGLShader candidate;
  std::string error;
  if (!candidate.Compile(vertex, fragment, &error,
                         [source, lines](const std::string& l) { return MapCompilerLog(l, 0, lines, source); })) {
    if (log != nullptr) *log = error;
    return false;
  }
  if (!SamplersWithinLimit(candidate, log)) {
    candidate.FreeGLResources();
    return false;
  }
  program.Swap(candidate);
  // After the swap the candidate holds the old program, which is what gets freed here.
  candidate.FreeGLResources();
  fragmentText = std::move(fragment);
  vertexText = std::move(vertex);
  sourceName = std::move(source);
  LocateUniforms(program, loc, 0);
  // The clear and the fused last pass follow the new texts (the fused
  // program is composed and compiled again on its next use).
  const bool ownVertex = vertexText != ComposeIsfVertex(manifest, std::string());
  // Setup was told whether the file has its own vertex shader. Here it is inferred: the text
  // counts as the file's own when it differs from the one composed for an empty .vs.
  clearOutput = ownVertex || MentionsWord(fragmentText, "discard");
  fusedProgram.FreeGLResources();
  fusedFailed = false;
  // Needs the new clearOutput, so it follows it.
  fusable = FusableText();
  return true;
}

// Frees the GL objects but keeps the manifest, the texts and the slot table, so that Compile can
// build everything again, for instance in a new context.
void IsfPasses::Release() {
  program.FreeGLResources();
  fusedProgram.FreeGLResources();
  fusedFailed = false;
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
    t.failedW = t.failedH = 0;  // a new context tries every size again
  }
}

// Gives each named target its two textures at this frame's size. A first loop collects the wanted
// sizes and their total, because the common scale must be known before the second loop allocates
// anything. False means that the frame cannot be drawn.
bool IsfPasses::EnsureTargets(int width, int height, const IsfFrameValues& values) {
  expressionValues[0] = width;
  expressionValues[1] = height;
  // An expression sees only the first component of an input, so a point2D counts by its x. Without
  // input values they all count as 0.
  for (size_t i = 0; i < manifest.inputs.size() && i + 2 < expressionValues.size(); ++i)
    expressionValues[i + 2] = values.inputs != nullptr ? values.inputs[i][0] : 0.0;
  // The sides the expressions ask for, and what they come to.
  size_t bytes = 0;
  for (size_t i = 0; i < manifest.passes.size(); ++i) {
    const IsfPass& pass = manifest.passes[i];
    if (pass.target.empty()) continue;
    Target& t = targets[i];
    // For example, a width expression of half of $WIDTH asks for 960 at a render width of 1920;
    // the side that has no expression takes the render size.
    t.wantW = TargetSize(pass.widthExpr, pass.widthExpr.IsParsed(), expressionValues.data(), width);
    t.wantH = TargetSize(pass.heightExpr, pass.heightExpr.IsParsed(), expressionValues.data(), height);
    bytes += IsfTargetPairBytes(t.wantW, t.wantH, pass.isFloat);
  }
  // Over one instance's budget, every target shrinks by the same factor
  // (their proportions and the file's picture stay, at a lower resolution).
  const size_t budget = IsfTargetBudgetBytes(width, height);
  const double scale = IsfBudgetScale(bytes, budget);
  // Said once each time the targets go over the budget (not every frame a
  // host resizes).
  if ((scale < 1.0) != overBudget) {
    // The flag follows the state both ways, so dropping back under the budget arms the message
    // again.
    overBudget = scale < 1.0;
    if (overBudget)
      ffglex::LogDiagnostic(sourceName + ": the targets need " + std::to_string(bytes >> 20) + " MB at " +
                            std::to_string(width) + " x " + std::to_string(height) + ", over the " +
                            std::to_string(budget >> 20) + " MB one instance may hold; every target side is scaled by " +
                            std::to_string(scale));
  }
  for (size_t i = 0; i < manifest.passes.size(); ++i) {
    const IsfPass& pass = manifest.passes[i];
    if (pass.target.empty()) continue;
    Target& t = targets[i];
    // The cast cuts the fraction off: 1001 at a scale of 0.5 gives 500. A side of 1 would become
    // 0, hence the lower limit.
    const int w = scale < 1.0 ? std::max(1, static_cast<int>(t.wantW * scale)) : t.wantW;
    const int h = scale < 1.0 ? std::max(1, static_cast<int>(t.wantH * scale)) : t.wantH;
    const GLenum format = pass.isFloat ? GL_RGBA32F : GL_RGBA8;
    // An unchanged target is left alone, since its pixels carry over from frame to frame. A change
    // of size or format starts it afresh.
    if (t.fbo[0].Exists() && t.fbo[1].Exists() && t.width == w && t.height == h && t.format == format) continue;
    // An allocation that failed is not tried again until the size changes.
    if (t.failedW == w && t.failedH == h && t.failedFormat == format) return false;
    // New or resized: both sides start transparent black.
    t.width = t.height = 0;
    if (!t.fbo[0].Initialise(w, h, format) || !t.fbo[1].Initialise(w, h, format)) {
      // The pair is useful only as a whole, so a side that did succeed is given back too. Noting
      // the failed size and format lets later frames return early instead of asking the driver
      // again.
      t.fbo[0].Release();
      t.fbo[1].Release();
      t.failedW = w;
      t.failedH = h;
      t.failedFormat = format;
      ffglex::LogDiagnostic(sourceName + ": no memory for the target \"" + pass.target + "\" (" + std::to_string(w) +
                            " x " + std::to_string(h) + "); the filter draws nothing until its size changes");
      return false;
    }
    t.failedW = t.failedH = 0;
    // New texture storage has undefined content, and a pass may read its own target before
    // anything was drawn to it.
    ClearTarget(t.fbo[0]);
    ClearTarget(t.fbo[1]);
    t.width = w;
    t.height = h;
    t.format = format;
    t.persistent = pass.persistent;
  }
  return true;
}

// glUniform writes to the program in use, so this is called from RunPass's callback, with the
// Locations of that same program. `w` and `h` become RENDERSIZE: the target's size for a named
// pass, the picture's for one that draws to the output.
void IsfPasses::SetUniforms(const Locations& at, const IsfFrameValues& v, int passIndex, int w, int h,
                            bool present) const {
  glUniform1f(at.time, v.time);
  glUniform1f(at.timeDelta, v.timeDelta);
  glUniform1i(at.frameIndex, v.frameIndex);
  glUniform4f(at.date, v.date[0], v.date[1], v.date[2], v.date[3]);
  glUniform2f(at.renderSize, static_cast<float>(w), static_cast<float>(h));
  glUniform1i(at.passIndex, passIndex);
  glUniform1i(at.present, present ? 1 : 0);
  if (host != nullptr) host->Write(at.inputs);
  // Every image sits in its own texture, unflipped, at the origin.
  for (size_t i = 0; i < imageSlots.size(); ++i) {
    // Covers every slot, not just the sampled ones, because code can ask for the size of an image
    // it never samples.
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
        // The size actually allocated, so a target scaled down for the budget reports its smaller
        // size to the code.
        iw = targets[static_cast<size_t>(slot.index)].width;
        ih = targets[static_cast<size_t>(slot.index)].height;
        break;
    }
    glUniform4f(at.images[i][0], 0.f, 0.f, static_cast<float>(iw), static_cast<float>(ih));
    glUniform2f(at.images[i][1], static_cast<float>(iw), static_cast<float>(ih));
    glUniform1i(at.images[i][2], 0);
  }
}

// Brings the host's pictures into textures of the pass size, whose content fills them from edge to
// edge. That is what lets SetUniforms give every image a rectangle at the origin.
bool IsfPasses::RunInputCopies(const IsfSourceImage sources[2], int width, int height,
                               const ffglex::FFGLScreenQuad& quad) {
  // Each picture is sampled in its own 0..1 coordinates, so inputs of two
  // sizes both fill the pass size.
  for (int i = 0; i < inputCopies; ++i) {
    ffglex::FFGLFBO& copy = inputCopy[static_cast<size_t>(i)];
    const IsfSourceImage& from = sources[i];
    if (copy.GetWidth() != width || copy.GetHeight() != height || !copy.Exists()) {
      if (!copy.Initialise(width, height, GL_RGBA8)) return false;
    }
    // A host texture can be larger than the picture in it, and maxUV is the used share: 1920
    // columns of a 2048-wide texture give 0.9375.
    RunPass(copy, inputProgram, {{"src", from.texture}},
            [&](const ffglex::FFGLShader& p) { p.Set("maxUV", from.maxUV[0], from.maxUV[1]); }, quad);
  }
  return true;
}

// Has to run before each pass, as every flip changes which side of a target is the latest. Entries
// past the active slots belong to the caller and are left alone.
void IsfPasses::GatherInputs(Locations& at) {
  for (size_t s = 0; s < at.activeSlots.size(); ++s) {
    const Image& slot = imageSlots[at.activeSlots[s]];
    GLuint texture = 0;
    switch (slot.source) {
      case ImageSource::Input: texture = inputCopy[static_cast<size_t>(slot.index)].GetTextureID(); break;
      case ImageSource::Audio: texture = audioTextures[static_cast<size_t>(slot.index)].GetTextureID(); break;
      case ImageSource::Imported: texture = importedTextures[static_cast<size_t>(slot.index)].GetTextureID(); break;
      // An earlier pass's target already holds this frame's picture; the pass's own target, or a
      // later one's, still holds the previous picture.
      case ImageSource::Target: texture = targets[static_cast<size_t>(slot.index)].fbo.Latest().GetTextureID(); break;
    }
    at.scratch[s].texture = texture;
  }
}

// Draws the first `count` passes in order. With `untargeted` false, passes without a target are
// skipped but still use up their number, so PASSINDEX remains the position in the file.
void IsfPasses::RunPasses(size_t count, bool untargeted, int width, int height, GLuint outputFbo, GLint originX,
                          GLint originY, const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad) {
  for (size_t i = 0; i < count; ++i) {
    GatherInputs(loc);
    const bool named = !manifest.passes[i].target.empty();
    const int passIndex = static_cast<int>(i);
    if (named) {
      Target& t = targets[i];
      // Drawing goes to the side that is not being read, because GL leaves sampling from the
      // texture being drawn to undefined.
      RunPass(t.fbo.Other().GetGLID(), t.width, t.height, program, loc.scratch.data(), loc.scratch.size(),
              [&](const ffglex::FFGLShader&) { SetUniforms(loc, values, passIndex, t.width, t.height, false); }, quad);
      // Only after the draw, so that the next GatherInputs hands this result to the following
      // pass.
      t.fbo.Flip();
    } else if (untargeted) {
      RunPass(outputFbo, width, height, program, loc.scratch.data(), loc.scratch.size(),
              [&](const ffglex::FFGLShader&) { SetUniforms(loc, values, passIndex, width, height, true); }, quad,
              originX, originY);
    }
  }
}

// Draws one whole frame. Each return of false comes before the first write to the output, so the
// caller's framebuffer is then as it was.
bool IsfPasses::Run(const IsfSourceImage sources[2], int width, int height, GLuint outputFbo, GLint originX,
                    GLint originY, const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad) {
  if (!program.IsReady() || width < 1 || height < 1) return false;
  if (!EnsureTargets(width, height, values)) return false;
  if (!RunInputCopies(sources, width, height, quad)) return false;
  // The file draws its picture on transparent black every frame, as ISF
  // hosts give it a fresh buffer: where it discards, or draws nothing (a .vs
  // that never places the quad), the output is transparent black on both
  // paths, never the host's or last frame's picture.
  if (clearOutput) ClearRegion(outputFbo, originX, originY, width, height);

  const size_t passCount = manifest.passes.size();
  RunPasses(passCount, true, width, height, outputFbo, originX, originY, values, quad);
  // A last pass that keeps a target of its own: its result is copied out.
  const IsfPass& last = manifest.passes.back();
  if (!last.target.empty()) {
    // The last pass has just flipped its pair, so the latest side is this frame's result.
    const PassInput in{"src", targets[passCount - 1].fbo.Latest().GetTextureID()};
    RunPass(outputFbo, width, height, presentProgram, &in, 1, nullptr, quad, originX, originY);
  }
  return true;
}

// First half of the fused path, in the same order as Run but without touching any output.
// DrawFusedLast completes the frame.
bool IsfPasses::RunAllButLast(const IsfSourceImage sources[2], int width, int height, const IsfFrameValues& values,
                              const ffglex::FFGLScreenQuad& quad) {
  if (!fusable || !program.IsReady() || width < 1 || height < 1) return false;
  if (!EnsureTargets(width, height, values)) return false;
  if (!RunInputCopies(sources, width, height, quad)) return false;
  // Earlier passes without a TARGET draw into the output, which the last
  // pass then covers whole: they are left out.
  RunPasses(manifest.passes.size() - 1, false, width, height, 0, 0, 0, values, quad);
  return true;
}

// Builds the fused program on first use and reports whether it can be drawn. On false the caller
// still has the two-step path through Run.
bool IsfPasses::PrepareFused() {
  if (!fusable || !program.IsReady()) return false;
  if (fusedProgram.IsReady()) return true;
  if (fusedFailed) return false;
  // Set in advance so that every early return below counts as a failure and is not tried again
  // each frame. Success clears it at the end; Recompile and Release clear it as well.
  fusedFailed = true;
  const std::string text = ComposeIsfFusedFragment(fragmentText);
  if (text.empty()) return false;
  const int lines = CountLines(text);
  const std::string name = sourceName;
  std::string error;
  if (!fusedProgram.Compile(vertexText, text, &error,
                            [name, lines](const std::string& l) { return MapCompilerLog(l, 0, lines, name); })) {
    ffglex::LogDiagnostic(sourceName + ": the filter's last pass does not compile with the framework's main pass; "
                          "it draws in two steps (" + error + ")");
    fusedProgram.FreeGLResources();
    return false;
  }
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  LocateUniforms(fusedProgram, fusedLoc, 2);
  // The two framework samplers need units too: a file that samples 15 images fits 16 units alone
  // but needs 17 here.
  if (static_cast<GLint>(fusedLoc.scratch.size()) > units) {
    fusedProgram.FreeGLResources();
    return false;
  }
  const size_t n = fusedLoc.activeSlots.size();
  // These fill the two blank entries LocateUniforms reserved after the active slots; their
  // textures change per frame and are set in DrawFusedLast.
  fusedLoc.scratch[n].sampler = "isf_FxSource";
  fusedLoc.scratch[n + 1].sampler = "isf_FxInertia";
  fusedMaxUV = fusedProgram.FindUniform("isf_FxMaxUV");
  fusedInertia = fusedProgram.FindUniform("isf_FxInertiaGain");
  fusedScope = fusedProgram.FindUniform("isf_FxScope");
  fusedMaskSource = fusedProgram.FindUniform("isf_FxMaskSource");
  fusedLumaKey = fusedProgram.FindUniform("isf_FxLumaKey");
  fusedFailed = false;
  return true;
}

// Second half of the fused path, to be called after RunAllButLast in the same frame, since it
// samples the targets and input copies that call has filled.
void IsfPasses::DrawFusedLast(const FrameworkInputs& fw, int width, int height, GLuint framebuffer, GLint x, GLint y,
                              GLsizei viewW, GLsizei viewH, const IsfFrameValues& values,
                              const ffglex::FFGLScreenQuad& quad) {
  if (!fusedProgram.IsReady()) return;
  // The fused program may keep a different set of samplers active, so it has its own slot list and
  // locations.
  GatherInputs(fusedLoc);
  const size_t n = fusedLoc.activeSlots.size();
  fusedLoc.scratch[n].texture = fw.source;
  fusedLoc.scratch[n + 1].texture = fw.inertiaField;
  const int passIndex = static_cast<int>(manifest.passes.size()) - 1;
  RunPass(framebuffer, viewW, viewH, fusedProgram, fusedLoc.scratch.data(), fusedLoc.scratch.size(),
          [&](const ffglex::FFGLShader&) {
            // RENDERSIZE stays the picture's width and height even when the viewport, viewW x
            // viewH, has another size.
            SetUniforms(fusedLoc, values, passIndex, width, height, true);
            glUniform2f(fusedMaxUV, fw.maxUV[0], fw.maxUV[1]);
            // Texture 0 means there is no inertia field, so the gain is then forced to 0.
            glUniform1f(fusedInertia, fw.inertiaField != 0 ? fw.inertia : 0.f);
            glUniform1f(fusedScope, fw.scope);
            glUniform1f(fusedMaskSource, fw.maskSource);
            glUniform1f(fusedLumaKey, fw.lumaKey);
          },
          quad, x, y);
}

// Runs the whole file into a texture of its own instead of the host's framebuffer. That texture is
// allocated again only when the size changes.
bool IsfPasses::RunIntoOwnOutput(const IsfSourceImage sources[2], int width, int height,
                                 const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad) {
  if (output.GetWidth() != width || output.GetHeight() != height || !output.Exists()) {
    if (!output.Initialise(width, height, GL_RGBA8)) return false;
  }
  return Run(sources, width, height, output.GetGLID(), 0, 0, values, quad);
}

}  // namespace qor
