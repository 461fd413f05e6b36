// MainProgram: the effect's main program and everything that shapes it.
// It composes the main text (and the pre and state texts) from the effect's
// file with the composition switches FinishSetup decided, keeps the general
// program the SDK layer compiles from that text and the variants compiled
// from the same text for a frame's switches (main_variants.h), looks up
// once per compile the locations a frame writes, applies a live edit of the
// effect's text, and is the one place where the host's values (the
// standard uniforms and the parameters) become uniforms: of the main
// program and its variants, of the pre and state programs and of an
// imported ISF file's programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffglex/FFGLShader.h"
#include "ffglqs/Plugin.h"
#include "framework/composition/composition.h"
#include "framework/frame/main_variants.h"
#include "framework/frame/parameters.h"
#include "framework/passes/FrameContext.h"
#include "framework/passes/HostUniforms.h"
#include "framework/services/history_pre_state.h"

namespace qor {

class MainProgram final : public HostUniformWriter {
 public:
  enum class ReloadState { None, Pending, Compiled, Failed, NeedsRebuild };
  enum class Composed { Main, Pre, State };
  // How an ISF input reaches its programs.
  enum class FileInputShape { Int, Float, Vec2, Vec4 };

  // plugin: its parameters, clock, viewport and beat, and the completion of
  // a text (prelude and parameter uniforms); general: the program the SDK
  // layer compiles from MainText(); values: the framework parameters.
  MainProgram(const ffglqs::Plugin& plugin, ffglex::FFGLShader& general, const FrameworkValues& values);

  // ----- set-up (no GL)
  // Composes the texts from the whole effect file (header included; a
  // header comment becomes blank lines, so line numbers stay the file's)
  // and finds the effect's FX_OFF_ switches and the parameters the host
  // values carry. Called once the parameter list is complete.
  void Compose(const std::string& fileText, const std::string& sourceName, const CompositionSwitches& switches,
               bool pre, bool state);
  // An imported ISF file's input: its programs declare `uniform` of
  // `shape`, whose components the effect computes each frame at
  // `components` (which outlives this object).
  void AddFileInput(std::string uniform, FileInputShape shape, const float* components);
  // A texture of the effect's own that the main program samples as
  // `uniform` on `unit` (TextureUnits.h), bound from *texture each frame.
  void AddSampler(const char* uniform, GLuint unit, const GLuint* texture);

  const std::string& MainText() const { return mainText; }
  const std::string& PreText() const { return preText; }
  const std::string& StateText() const { return stateText; }
  const CompositionSwitches& Switches() const { return switches; }
  // A compiler log of one of the running texts with the effect file's lines.
  std::string MapLog(const std::string& log, Composed which) const;
  ffglex::FFGLShader::LogMapper LogMapper(Composed which) const;

  // ----- programs (GL)
  // After the SDK layer compiled the general program.
  void LocateGeneral() { LocateMain(general, generalAt); }
  // The program of this frame: the variant for its switches (compiled on
  // its first use and kept until Release), or the general program.
  struct Drawing {
    const ffglex::FFGLShader* program;
    const MainLocations* at;
  };
  Drawing ForFrame(const FrameContext& frame);
  // Whether this frame's main program adds more to the effect's colour than
  // the inertia displacement: the studio light, the motion reveal or a brand.
  bool AddsLightOrReveal() const;
  // Binds the frame's textures (`textures` in MainLocations::samplers
  // order) and the effect's samplers, each on its own unit, into the
  // current program at `at`; leaves unit 0 active.
  void BindSamplers(const MainLocations& at, const GLuint textures[MainLocations::kSamplerCount]) const;
  // Binds texture 0 on every unit BindSamplers used; leaves unit 0 active.
  void UnbindSamplers() const;
  void Release();

  // ----- live editing
  void Replace(const std::string& fileText, const std::string& sourceName, bool pre, bool state);
  // Compiles a waiting replacement (with the GL context current). When all
  // its programs compile they take the running ones' places (the pre and
  // state programs in `services`) and it answers true.
  bool CompileReplacement(HistoryPreState& services, bool pre, bool state);
  ReloadState GetReloadState() const { return reloadState; }
  const std::string& GetReloadLog() const { return reloadLog; }
  void SetReloadResult(ReloadState state, std::string log) {
    reloadState = state;
    reloadLog = std::move(log);
  }

  // ----- host values
  void Locate(const ffglex::FFGLShader& program, HostUniformSet set, HostLocations& out) const override;
  void Write(const HostLocations& at) const override;

 private:
  void LocateMain(const ffglex::FFGLShader& program, MainLocations& at) const;
  uint32_t VariantKey(const FrameContext& frame) const;
  const MainVariant* VariantFor(uint32_t key);
  // The effect's code (the file without its header) and its FX_OFF_ switches.
  void SetEffectCode(const std::string& code);
  std::string MapEffectLog(const std::string& log, Composed which, int lines, const std::string& source) const;

  const ffglqs::Plugin& plugin;
  ffglex::FFGLShader& general;
  const FrameworkValues& values;

  CompositionSwitches switches;
  std::string mainText, preText, stateText;
  // The whole effect file the programs are composed from, its name in
  // compiler messages and its number of lines.
  std::string fileText;
  std::string source = "effect";
  int fileLines = 0;

  MainLocations generalAt;
  std::string effectCode;
  std::vector<std::string> effectSwitches;
  std::vector<int> effectSwitchParams;  // parameter index per switch, -1 when absent
  MainVariant variants[kMaxMainVariants];
  // FX_NO_VARIANTS set when the instance is made: every frame draws with the
  // general program (to compare the two).
  bool variantsOff = false;

  // The host values, in the writer's order: the parameters the completed
  // text declares, then an ISF file's inputs.
  struct HostValue {
    std::string uniform;
    HostUniformSet set;
    FileInputShape shape;
    const ffglqs::Param* param;  // a parameter: its value (bool and event as 0 or 1)
    const float* components;     // otherwise the effect's values
  };
  std::vector<HostValue> hostValues;

  struct Sampler {
    const char* uniform;
    GLuint unit;
    const GLuint* texture;
  };
  Sampler samplers[MainLocations::kMaxEffectSamplers] = {};
  int samplerCount = 0;

  // A replacement waiting for the next frame.
  std::string replacedFile, replacedMain, replacedPre, replacedState, replacedSource;
  int replacedLines = 0;
  ReloadState reloadState = ReloadState::None;
  std::string reloadLog;
};

}  // namespace qor
