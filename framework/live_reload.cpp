// Live editing of an effect's shader: a replaced effect text is recomposed
// at once and compiled at the start of the next frame, inside the host's
// context. The new program replaces the main program only when it compiles,
// so a broken edit never stops the picture. This is a development path: it
// allocates and compiles, but only when a new text arrives.
#include <algorithm>

#include "framework/FXBase.h"
#include "framework/effect_header.h"

void FXBase::ReplaceEffectText(const std::string& effectText, const std::string& sourceName) {
  // A header comment becomes blank lines: the line numbers stay the file's.
  replacedMainText = qor::ComposeMainText(qor::StripEffectHeader(effectText), switches);
  replacedEffectLines = static_cast<int>(std::count(effectText.begin(), effectText.end(), '\n')) + 1;
  replacedSource = sourceName.empty() ? std::string("effect") : sourceName;
  reloadLog.clear();
  reloadState = ReloadState::Pending;
}

FFResult FXBase::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
  if (reloadState == ReloadState::Pending && shader.IsReady()) CompileReplacedText();
  return Effect::ProcessOpenGL(pGL);
}

void FXBase::CompileReplacedText() {
  ffglex::FFGLShader candidate;
  std::string log;
  if (candidate.Compile(ffglex::kEffectVertexShader, CompleteFragmentText(replacedMainText), &log)) {
    shader.Swap(candidate);
    candidate.FreeGLResources();
    // The per-frame setters keep locations of the old program.
    LocateStandardUniforms();
    LocateMainUniforms();
    // A later GL initialisation (a new context) starts from this text too.
    SetFragmentShader(std::move(replacedMainText));
    reloadState = ReloadState::Compiled;
  } else {
    const std::string prefix = CompleteFragmentText(std::string());
    const int linesBefore = static_cast<int>(std::count(prefix.begin(), prefix.end(), '\n')) +
                            qor::MainTextLinesBeforeEffect(switches);
    reloadLog = qor::MapCompilerLog(log, linesBefore, replacedEffectLines, replacedSource);
    reloadState = ReloadState::Failed;
  }
  replacedMainText.clear();
}
