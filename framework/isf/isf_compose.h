// The GLSL texts of an imported ISF file's one program (every pass draws
// with it; PASSINDEX tells them apart): "#version 410 core", the uniforms
// of the file's inputs, images and targets, the dialect prelude, then the
// file's own code from a "#line 1" on (so compiler messages carry the
// file's line numbers), then the epilogue. Pure string work.
#pragma once

#include <string>

#include "framework/isf/isf_header.h"

namespace qor {

// The uniform declarations every stage gets: one per input by its ISF type,
// one sampler2D per image input, imported image and pass target, each image
// with its _N_imgRect, _N_imgSize and _N_flip.
std::string IsfUniformDeclarations(const IsfManifest& manifest);

// The GLSL 1.20 dialect converts what a function returns to its return
// type (an int returned from a float function); the 4.10 core profile
// does not. Wraps the expression of every return in a function returning
// float, vec2, vec3 or vec4 in a constructor of that type, which changes
// nothing for code that was already valid. Comments and preprocessor lines
// are left alone; lines keep their numbers.
std::string ConvertReturnsToReturnType(const std::string& code);

// code: the .fs text with its header blanked (StripIsfHeader).
std::string ComposeIsfFragment(const IsfManifest& manifest, const std::string& code);
// The same program for a filter's last pass drawn as the framework's main
// pass (isf_passes_fused.glsl): the file's code reads the displaced point as
// isf_FragNormCoord and the epilogue adds the subject scope. Made from a
// text ComposeIsfFragment composed; empty when it is not one.
std::string ComposeIsfFusedFragment(const std::string& composedFragment);
// vertexCode: the .vs text, or empty for the default vertex stage.
std::string ComposeIsfVertex(const IsfManifest& manifest, const std::string& vertexCode);


}  // namespace qor
