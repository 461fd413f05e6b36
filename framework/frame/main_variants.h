// Main-program variants. The general main program decides per pixel what a
// frame has already decided once: whether the studio light, the motion
// reveal and the inertia displacement run, which inertia path they take,
// and whether an effect parameter is at 0. A GPU skips such branches, a
// software rasteriser pays for both sides. So the main program is also
// compiled in variants whose text states these switches as defines: the
// same picture, without the code a frame does not use.
//
// A variant's key is a set of the bits below. Key 0 is the general program
// itself (the one the SDK compiled). MainProgram (main_program.h) chooses,
// compiles and draws them. An effect asks for a switch of its own
// by testing "FX_OFF_<Parameter>" in its text (#ifndef FX_OFF_Code ...): the
// variant drawn while that parameter is 0 or below defines it, so the code
// the parameter turns off is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffglex/FFGLShader.h"
#include "framework/passes/HostUniforms.h"
#include "framework/services/history_pre_state.h"

namespace qor {

constexpr uint32_t kVariantNoStudio = 1u << 0;       // FX_NO_STUDIO: the studio light at 0.001 or less
constexpr uint32_t kVariantNoReveal = 1u << 1;       // FX_NO_REVEAL: motion reveal off
constexpr uint32_t kVariantNoInertia = 1u << 2;      // FX_NO_INERTIA: the inertia gain at 0
constexpr uint32_t kVariantInertiaDisc = 1u << 3;    // FX_INERTIA_DISC: the per-pixel disc
constexpr uint32_t kVariantInertiaField = 1u << 4;   // FX_INERTIA_FIELD: the low-passed field
constexpr int kVariantEffectShift = 5;               // bit 5 + i: FX_OFF_<effect switch i>
constexpr int kMaxEffectSwitches = 8;
constexpr int kMaxMainVariants = 16;

// The parameter names X of every "FX_OFF_X" in an effect text, in order of
// first appearance, each once, at most kMaxEffectSwitches.
std::vector<std::string> EffectOffSwitches(const std::string& effectText);

// The "#define" lines of the variant with this key (empty for key 0).
std::string VariantDefines(uint32_t key, const std::vector<std::string>& effectSwitches);

// Locations, in one main program, of everything a frame writes into it.
struct MainLocations {
  static constexpr int kSamplerCount = 7;
  GLint maxUV = -1, fieldTexel = -1, resolution = -1, beatClock = -1, fxInertiaPre = -1;
  GLint samplers[kSamplerCount] = {-1, -1, -1, -1, -1, -1, -1};
  // Echo, pre and state uniforms of the services.
  ServiceMainUniforms services;
  // Samplers of the effect's own textures (MainProgram::AddSampler).
  static constexpr int kMaxEffectSamplers = 2;
  GLint effectSamplers[kMaxEffectSamplers] = {-1, -1};
  // Standard uniforms and parameters.
  HostLocations host;
};

struct MainVariant {
  uint32_t key = 0;
  bool used = false;    // the slot holds this key
  bool failed = false;  // its compile failed: the general program draws instead
  ffglex::FFGLShader program;
  MainLocations locations;
};

}  // namespace qor
