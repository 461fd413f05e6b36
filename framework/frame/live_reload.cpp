// Live editing of an effect's shader: a replaced effect text is recomposed
// at once and compiled at the start of the next frame, inside the host's
// context. The new programs (main, and pre and state when the effect uses
// them) replace the running ones together and only when all of them
// compile, so a broken edit never stops the picture. This is a development
// path: it allocates and compiles, but only when a new text arrives.
#include <algorithm>

#include "framework/frame/FXBase.h"
#include "framework/header/effect_header.h"
#include "framework/frame/setup_change.h"

void FXBase::ReplaceEffectText(const std::string& text, const std::string& sourceName) {
  replacedSource = sourceName.empty() ? effectSource : sourceName;
  replacedMainText.clear();
  replacedPreText.clear();
  replacedStateText.clear();
  // What FinishSetup decided from the text cannot change in a running
  // instance: the host has the parameter list, and the passes and switches
  // shape every frame. Such an edit needs the plugin rebuilt.
  const qor::SetupChange change =
      qor::DescribeSetupChange(effectFileText, text, switches.genericInertia, replacedSource);
  if (change.kind == qor::SetupChange::kBadHeader) {
    reloadLog = change.what;
    reloadState = ReloadState::Failed;
    return;
  }
  if (change.kind == qor::SetupChange::kNeedsRebuild) {
    reloadLog = replacedSource + ": " + change.what +
                "; rebuild the plugin and restart to apply it (the running programs are unchanged)";
    reloadState = ReloadState::NeedsRebuild;
    return;
  }
  replacedEffectText = text;
  // A header comment becomes blank lines: the line numbers stay the file's.
  const std::string code = qor::StripEffectHeader(text);
  replacedMainText = qor::ComposeMainText(code, switches);
  if (services.pre) replacedPreText = qor::ComposePreText(code);
  if (services.state) replacedStateText = qor::ComposeStateText(code);
  replacedEffectLines = qor::CountLines(text);
  reloadLog.clear();
  reloadState = ReloadState::Pending;
}

FFResult FXBase::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
  if (reloadState == ReloadState::Pending && shader.IsReady()) CompileReplacedText();
  return Effect::ProcessOpenGL(pGL);
}

std::string FXBase::MapEffectLog(const std::string& log, ComposedProgram program, int lines,
                                 const std::string& source) const {
  const std::string prefix = CompleteFragmentText(std::string());
  int before = static_cast<int>(std::count(prefix.begin(), prefix.end(), '\n'));
  switch (program) {
    case ComposedProgram::Main:
      before += qor::MainTextLinesBeforeEffect(switches);
      break;
    case ComposedProgram::Pre:
      before += qor::PreTextLinesBeforeEffect();
      break;
    case ComposedProgram::State:
      before += qor::StateTextLinesBeforeEffect();
      break;
  }
  return qor::MapCompilerLog(log, before, lines, source);
}

std::string FXBase::MapMainCompilerLog(const std::string& log) const {
  return MapEffectLog(log, ComposedProgram::Main, effectLines, effectSource);
}

void FXBase::CompileReplacedText() {
  auto mapper = [this](ComposedProgram program) {
    return [this, program](const std::string& log) {
      return MapEffectLog(log, program, replacedEffectLines, replacedSource);
    };
  };
  ffglex::FFGLShader mainCandidate, preCandidate, stateCandidate;
  std::string log;
  bool ok = mainCandidate.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(replacedMainText), &log,
                                  mapper(ComposedProgram::Main));
  if (ok && services.pre) {
    ok = preCandidate.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(replacedPreText), &log,
                              mapper(ComposedProgram::Pre));
    if (!ok) log = "pre program: " + log;
  }
  if (ok && services.state) {
    ok = stateCandidate.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(replacedStateText), &log,
                                mapper(ComposedProgram::State));
    if (!ok) log = "state program: " + log;
  }
  if (ok) {
    shader.Swap(mainCandidate);
    // The per-frame setters keep locations of the old program.
    LocateStandardUniforms();
    LocateMainUniforms(shader, mainUniforms, false);
    if (services.pre) historyPreState.SwapPreProgram(preCandidate, hostUniforms);
    if (services.state) historyPreState.SwapStateProgram(stateCandidate, hostUniforms);
    // A later GL initialisation (a new context) starts from these texts too.
    SetFragmentShader(std::move(replacedMainText));
    preText = std::move(replacedPreText);
    stateText = std::move(replacedStateText);
    effectFileText = std::move(replacedEffectText);
    effectSource = replacedSource;
    effectLines = replacedEffectLines;
    // Every variant is composed again from the new text on its next use.
    SetEffectText(qor::StripEffectHeader(effectFileText));
    ReleaseMainVariants();
    reloadState = ReloadState::Compiled;
  } else {
    reloadLog = log;
    reloadState = ReloadState::Failed;
  }
  mainCandidate.FreeGLResources();
  preCandidate.FreeGLResources();
  stateCandidate.FreeGLResources();
  replacedMainText.clear();
  replacedPreText.clear();
  replacedStateText.clear();
  replacedEffectText.clear();
}
