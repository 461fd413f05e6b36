// IsfEffect: an effect made from an ISF file left as it was published. The
// file's INPUTS become host parameters (with its labels and ranges), its
// PASSES run as the isf pass group (framework/isf/isf_passes.h), and the
// framework adds what ISF hosts do not have: the subject (Scope), the
// inertia field, debris, the render scale and the diagnostics.
//
// The file's kind sets the plugin's type and inputs:
//  - a filter is an effect with one input and every gain;
//  - a generator is a source with no input: its passes draw at the host's
//    viewport size; image inputs it may have read a transparent picture. It
//    has no subject, so only Render Scale is added to its parameters;
//  - a transition is a mixer with two inputs (startImage, endImage) and its
//    "progress" shown as "Progress". One usable input feeds both pictures;
//    with none the frame fails and draws nothing. Each picture is scaled to the
//    output in its own 0..1 coordinates, so inputs of two sizes both fill
//    it. Like a source it offers Render Scale only.
//
// Two ways through a frame:
//  - the scope on the full frame, the inertia gain at 0, no debris and full
//    render size: only the input copy and the file's passes run, the last
//    one straight into the host's output. No analysis pass.
//  - otherwise the framework's frame, with two rows of the effect: the
//    file's passes at the render size into a target of their own (before
//    the main target), then the main program (framework/isf/isf_main.glsl),
//    which shows that target on the subject (or everywhere), displaced by
//    the inertia field, and hands it to the debris and the upscale like any
//    effect's main pass. When the file's last pass can read the displaced
//    point itself (see IsfPasses::CanFuseLastPass) and the frame has no
//    studio light, that last pass is the main pass (the second row): one
//    draw, no target written and read back.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/frame/FXBase.h"
#include "framework/header/effect_header.h"
#include "framework/isf/isf_header.h"
#include "framework/isf/isf_passes.h"

namespace qor {

// What a plugin library embeds for its ISF folder.
struct IsfSources {
  const char* fragment = "";     // the .fs file
  const char* vertex = "";       // the .vs file, or empty
  const char* sidecar = "";      // the .json sidecar, or empty
  const char* fsName = "effect.fs";        // the .fs as messages name it
  const char* sidecarName = "effect.json"; // the sidecar as messages name it
  const char* folderName = "effect";       // the folder (the name without a sidecar)
  const IsfImage* images = nullptr;        // the IMPORTED images
  int imageCount = 0;
};

// The FFGL plugin type of a file's kind (FF_EFFECT, FF_SOURCE, FF_MIXER)
// and how many inputs that type takes.
FFUInt32 IsfPluginType(IsfKind kind);
unsigned IsfInputCount(IsfKind kind);

// Reads the folder's ISF header and the plugin manifest (sidecar or derived
// name and ID). The same call serves the registration and the object.
bool ReadIsfSources(const IsfSources& sources, IsfManifest& isf, EffectManifest& plugin, std::string* error);

class IsfEffect : public FXBase {
 public:
  explicit IsfEffect(const IsfSources& sources);
  ~IsfEffect() override;

  bool IsValid() const { return valid; }
  const std::string& GetError() const { return error; }
  const EffectManifest& GetManifest() const { return plugin; }
  const IsfManifest& GetIsfManifest() const { return isf; }
  // The composed texts of the file's own program.
  const std::string& GetIsfFragmentText() const { return passes.FragmentText(); }
  const std::string& GetIsfVertexText() const { return passes.VertexText(); }

  FFResult InitGL(const FFGLViewportStruct* viewport) override;
  FFResult Init() override;
  void Clean() override;
  FFResult Render(ProcessOpenGLStruct* pGL) override;
  // Live editing of the .fs (sourceName ending in ".fs") or the .vs
  // (".vs"): the file's program is composed again and compiled at the start
  // of the next frame; it replaces the running one when it compiles, else
  // the last good one keeps drawing and the log names the file's lines. An
  // edit of the .fs header (inputs, passes, images) needs a rebuild.
  void ReplaceEffectText(const std::string& text, const std::string& sourceName) override;

  // Whether the last frame took the short way (file passes only).
  bool LastFrameWasDirect() const { return lastDirect; }

 protected:
  void CompilePendingEdit() override;

 private:
  // The effect's rows of the framework's frame.
  void RunFilePasses(Frame& f);
  void DrawFusedLastPass(Frame& f);
  bool DirectFrameWanted(int viewportW, int viewportH) const;
  // The host pictures of this frame by kind (sourceImages) and the frame
  // record the framework's path reads its first input from. Null when the
  // frame cannot be drawn.
  ProcessOpenGLStruct* ChooseInputs(const ProcessOpenGLStruct* pGL);
  void ReadInputValues();

  IsfManifest isf;
  EffectManifest plugin;
  std::string error;
  bool valid = false;
  IsfPasses passes;

  // Per ISF input, the host parameters that carry it (up to four).
  std::vector<std::array<ffglqs::Param*, 4>> inputParams;
  std::vector<std::array<float, 4>> inputValues;
  IsfFrameValues frameValues;
  IsfSourceImage sourceImages[2];
  // A 1x1 transparent texture: the picture a generator's framework frame
  // and its image inputs read. The frame record below carries it, or the
  // first usable input, to the framework.
  ffglex::FFGLFBO standIn;
  FFGLTextureStruct standInRecord{1, 1, 1, 1, 0};
  FFGLTextureStruct* frameInputList[1] = {nullptr};
  ProcessOpenGLStruct frameRecord{1, frameInputList, 0};
  int frameIndex = 0;
  bool lastDirect = false;
  // The file's picture the main program shows this frame (0 when the
  // passes could not run).
  GLuint passesOutput = 0;
  // This frame's last pass draws as the main pass.
  bool fusedFrame = false;
  // The texts the file's program was composed from, and a reload waiting
  // for the next frame.
  std::string fsText, vsText;
  std::string pendingFragment, pendingVertex, pendingFs, pendingVs, pendingSource;
  bool reloadPending = false;
  // Display names set once the framework's own naming has run.
  std::vector<std::pair<ffglqs::Param*, std::string>> pendingLabels;
};

}  // namespace qor
