// The development entry of Linux development builds: live editing of the
// effect's shader from a preview host. Release builds (the Windows DLL) do
// not export it; a host finds it by name (dlsym) and must cope with its
// absence.
//
//   QorDevSetEffectText(instance, text, sourceName)
//     Replaces the effect's fragment text of a live instance. The framework
//     recomposes its programs (main, pre, state) at once and compiles them
//     at the start of the instance's next frame. sourceName names the text in compiler
//     messages (e.g. the file name). FF_SUCCESS, or FF_FAIL for an unknown
//     instance, a null text or an effect not built on the framework.
//
//   QorDevEffectStatus(instance, log, logSize)
//     The state of the latest replacement (kQorDev* below), or FF_FAIL for an
//     unknown instance. With kQorDevFailed the compiler's log, its locations
//     mapped to sourceName:line, and with kQorDevNeedsRebuild what changed,
//     is copied into log (NUL-terminated, cut to logSize bytes; log may be
//     null).
#pragma once

#include <cstdint>

#include "ffgl/FFGLAbi.h"

constexpr uint32_t kQorDevNone = 0;      // no replacement asked for
constexpr uint32_t kQorDevPending = 1;   // waiting for the next frame
constexpr uint32_t kQorDevCompiled = 2;  // the replacement draws now
constexpr uint32_t kQorDevFailed = 3;    // did not compile; the last good program draws
// The text changes what the plugin was built with (its parameter list,
// services or switches): not applied, the last good program draws and the
// log says what changed and asks for a rebuild.
constexpr uint32_t kQorDevNeedsRebuild = 4;

constexpr const char* kQorDevSetEffectTextName = "QorDevSetEffectText";
constexpr const char* kQorDevEffectStatusName = "QorDevEffectStatus";

using QorDevSetEffectTextFn = uint32_t (*)(FFInstanceID instance, const char* text, const char* sourceName);
using QorDevEffectStatusFn = uint32_t (*)(FFInstanceID instance, char* log, uint32_t logSize);
