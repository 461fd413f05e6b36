// Texture units of the main program, and of the framework passes that bind
// the same analysis textures (pre and state). Units 0 and 1 are the input and
// the mask field; the others sit out of the way of the textures an effect
// binds itself. Every unit the framework binds is named here.
#pragma once

#include "ffglex/FFGLGL.h"

namespace qor {

constexpr GLuint kUnitInput = 0;
constexpr GLuint kUnitMask = 1;
constexpr GLuint kUnitMotion = 3;
constexpr GLuint kUnitPre = 4;
constexpr GLuint kUnitPhys = 5;
constexpr GLuint kUnitReveal = 6;
constexpr GLuint kUnitSubject = 7;
constexpr GLuint kUnitState = 8;
constexpr GLuint kUnitEcho0 = 9;  // echoTex0..3 on units 9..12
// A picture the effect made itself and its main program reads (an imported
// ISF file's result: fxIsfOutput).
constexpr GLuint kUnitEffectOutput = 13;
constexpr GLuint kUnitInertia = 15;

}  // namespace qor
