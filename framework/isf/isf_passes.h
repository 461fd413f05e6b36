// The pass group of an imported ISF file: the input copy (the host's
// picture as the file expects it), the file's PASSES read from its header,
// and the last pass's result as valid premultiplied colour, either straight
// into the host's output (nothing else runs) or into a render-size target
// that the framework's main program reads.
//
// Every pass draws through the framework's pass runner. Targets are owned
// here, one ping-pong pair per named TARGET (a pass may read its own
// target: it reads last frame's side and writes the other), reallocated
// only when a size expression or FLOAT changes; a persistent target starts
// transparent black and starts again when resized.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ffglex/FFGLFBO.h"
#include "ffglex/FFGLScreenQuad.h"
#include "ffglex/FFGLShader.h"
#include "framework/passes/HostUniforms.h"
#include "framework/passes/PassRunner.h"
#include "framework/isf/isf_header.h"

namespace qor {

// An image the build embedded for IMPORTED: RGBA8, bottom row first.
struct IsfImage {
  const char* name;
  int width;
  int height;
  const unsigned char* rgba;
};

// A host picture the passes read: its texture and the used part of it.
struct IsfSourceImage {
  GLuint texture = 0;
  float maxUV[2] = {1.f, 1.f};
};

// Uploads width x height RGBA8 pixels (bottom row first) into a target's
// texture, without drawing. The host's unpack state and texture binding are
// kept.
void UploadRgba(const ffglex::FFGLFBO& target, const unsigned char* rgba);

// What one frame hands every ISF pass.
struct IsfFrameValues {
  float time = 0.f;
  float timeDelta = 0.f;
  int frameIndex = 0;
  float date[4] = {0.f, 0.f, 0.f, 0.f};
  // Per input (in INPUTS order): float, bool/event (0/1), long (the value),
  // point2D (x, y), color (r, g, b, a). Images ignore theirs. The size
  // expressions read them; the host writer puts them into the programs.
  const std::array<float, 4>* inputs = nullptr;
};

class IsfPasses {
 public:
  // No GL: keeps the file's manifest and composed texts, and the embedded
  // images (which outlive the object). `ownVertex`: the file brings its own
  // vertex stage (a .vs), which may leave pixels undrawn. `host` writes the
  // file's inputs into its programs (it outlives the object; without one
  // the programs keep their inputs' initial values).
  void Setup(const IsfManifest& manifest, std::string fragmentText, std::string vertexText, bool ownVertex,
             const IsfImage* images, int imageCount, std::string sourceName, const HostUniformWriter* host = nullptr);

  // Compiles the file's program and the copies, and uploads the imported
  // images and the audio stand-ins. False with *log set (the compiler's log
  // with the file's lines, or which image is missing).
  bool Compile(std::string* log);
  void Release();
  // Compiles new texts of the file's program (same header) and puts the
  // program in place of the running one; on failure the running one stays
  // and *log holds the compiler's log.
  bool Recompile(std::string fragment, std::string vertex, std::string source, std::string* log);

  // Runs the whole graph at width x height: the input copies (each host
  // picture cropped to its used part and scaled to width x height), the
  // passes, and the result into `outputFbo` with the viewport at (originX,
  // originY). sources[0] feeds every image input but a transition's
  // endImage, which reads sources[1]. False when a target cannot be
  // allocated (nothing drawn into the output then).
  bool Run(const IsfSourceImage sources[2], int width, int height, GLuint outputFbo, GLint originX, GLint originY,
           const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad);
  // The same into a render-size RGBA8 target of this group, for the
  // framework's main program (OutputTexture).
  bool RunIntoOwnOutput(const IsfSourceImage sources[2], int width, int height, const IsfFrameValues& values,
                        const ffglex::FFGLScreenQuad& quad);
  GLuint OutputTexture() const { return output.GetTextureID(); }

  // The filter's last pass drawn as the framework's main pass, in one draw
  // with what the main program adds (isf_passes_fused.glsl): the file's
  // picture is never written into a target of its own and read back. Only
  // for a file whose last pass keeps no target, with the default vertex
  // stage, that never discards and never reads gl_FragCoord (the main
  // program displaces the point where the picture is read, which a file
  // reading the pixel's position would not follow).
  bool CanFuseLastPass() const { return fusable; }
  // Compiles the fused program on its first use (once: a failure keeps the
  // two-draw way until Release). False when it is not available.
  bool PrepareFused();
  // Every pass but the last at width x height, input copies included.
  bool RunAllButLast(const IsfSourceImage sources[2], int width, int height, const IsfFrameValues& values,
                     const ffglex::FFGLScreenQuad& quad);
  // What the fused last pass reads from the framework's frame.
  struct FrameworkInputs {
    GLuint source = 0;  // premultiplied, its used part up to maxUV
    float maxUV[2] = {1.f, 1.f};
    GLuint inertiaField = 0;  // the low-passed displacement (rg, uv)
    float inertia = 0.f;      // the displacement's gain; 0 leaves the picture in place
    float scope = 0.f, maskSource = 0.f, lumaKey = 0.f;
  };
  // The last pass into `framebuffer`, viewport (x, y, viewW, viewH), after
  // RunAllButLast at width x height (RENDERSIZE).
  void DrawFusedLast(const FrameworkInputs& fw, int width, int height, GLuint framebuffer, GLint x, GLint y,
                     GLsizei viewW, GLsizei viewH, const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad);

  bool IsCompiled() const { return program.IsReady(); }
  const std::string& FragmentText() const { return fragmentText; }
  const std::string& VertexText() const { return vertexText; }
  const std::string& SourceName() const { return sourceName; }
  const IsfManifest& Manifest() const { return manifest; }

 private:
  struct Target {
    PingPong<ffglex::FFGLFBO> fbo;
    int width = 0, height = 0;
    GLenum format = GL_RGBA8;
    bool persistent = false;
    int wantW = 0, wantH = 0;  // what the size expressions ask for this frame
    // The last size whose allocation failed (0: none).
    int failedW = 0, failedH = 0;
    GLenum failedFormat = 0;
  };
  // Sampler names in unit order and where each one's texture comes from.
  enum class ImageSource { Input, Audio, Imported, Target };
  struct Image {
    std::string name;
    ImageSource source = ImageSource::Input;
    int index = 0;  // input copy, audio texture, imported texture or target
  };
  // Where one program keeps what a pass sets, and the images it samples.
  struct Locations {
    GLint time = -1, timeDelta = -1, frameIndex = -1, date = -1, renderSize = -1, passIndex = -1, present = -1;
    HostLocations inputs;
    std::vector<std::array<GLint, 3>> images;  // per image slot: _N_imgRect, _N_imgSize, _N_flip
    std::vector<size_t> activeSlots;           // the imageSlots the program samples
    // One per active slot (then the framework's samplers of the fused
    // program), sized at link: no allocation per frame.
    std::vector<PassInput> scratch;
  };
  bool EnsureTargets(int width, int height, const IsfFrameValues& values);
  void LocateUniforms(const ffglex::FFGLShader& p, Locations& at, size_t extraInputs) const;
  // The textures of the program's active image slots, as they are now,
  // into the front of at.scratch.
  void GatherInputs(Locations& at);
  // The first `count` passes; a pass without a TARGET draws into outputFbo
  // when `untargeted`, else it is left out.
  void RunPasses(size_t count, bool untargeted, int width, int height, GLuint outputFbo, GLint originX, GLint originY,
                 const IsfFrameValues& values, const ffglex::FFGLScreenQuad& quad);
  bool RunInputCopies(const IsfSourceImage sources[2], int width, int height, const ffglex::FFGLScreenQuad& quad);
  // False, with *log naming the count, when `p` samples more images than
  // the context's fragment stage has texture units.
  bool SamplersWithinLimit(const ffglex::FFGLShader& p, std::string* log) const;
  void SetUniforms(const Locations& at, const IsfFrameValues& values, int passIndex, int w, int h,
                   bool present) const;
  bool FusableText() const;

  IsfManifest manifest;
  std::string fragmentText, vertexText, sourceName;
  const HostUniformWriter* host = nullptr;
  const IsfImage* images = nullptr;
  int imageCount = 0;

  ffglex::FFGLShader program;
  ffglex::FFGLShader inputProgram;
  ffglex::FFGLShader presentProgram;
  // One copy per host picture the file reads: none for a file without an
  // image input, the second only for a transition's endImage.
  std::array<ffglex::FFGLFBO, 2> inputCopy;
  int inputCopies = 0;
  // The output is cleared before the file draws only when the file may
  // leave pixels of it undrawn: it discards, or places its own quad.
  bool clearOutput = true;
  ffglex::FFGLFBO output;
  std::vector<ffglex::FFGLFBO> importedTextures;
  std::vector<ffglex::FFGLFBO> audioTextures;
  std::vector<Target> targets;    // one per pass (unused for passes without TARGET)
  std::vector<Image> imageSlots;  // fixed after Setup
  std::vector<double> expressionValues;  // WIDTH, HEIGHT, inputs
  bool overBudget = false;  // the targets were scaled down to the memory budget last frame

  Locations loc;

  // The fused last pass (CanFuseLastPass): compiled on first use.
  bool fusable = false;
  bool fusedFailed = false;
  ffglex::FFGLShader fusedProgram;
  Locations fusedLoc;
  GLint fusedMaxUV = -1, fusedInertia = -1, fusedScope = -1, fusedMaskSource = -1, fusedLumaKey = -1;
};

}  // namespace qor
