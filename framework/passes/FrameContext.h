// The values one frame computes at its start and hands to every pass group.
// Nothing in here survives the frame.
#pragma once

#include "ffgl/FFGLAbi.h"
#include "ffglex/FFGLGL.h"
#include "ffglex/FFGLHostObjects.h"

namespace qor {

// Width of the analysis grid in texels from outputs 960 pixels wide up;
// narrower outputs get a grid of half their width, at least kMinFieldWidth.
constexpr int kFieldWidth = 480;
constexpr int kMinFieldWidth = 240;

struct FrameContext {
  ffglex::HostTexture input;  // the host's first input
  GLuint source = 0;        // host input texture, replaced by the newest capture
  float maxUV[2] = {1.f, 1.f};

  int fieldW = kFieldWidth;
  int fieldH = 16;
  float fieldTexel[2] = {1.f / kFieldWidth, 1.f / 16.f};

  GLint hostViewport[4] = {0, 0, 0, 0};
  float renderScale = 1.f;
  int renderW = 16;
  int renderH = 16;
  // The main pass reads the inertia displacement low-passed once on the
  // field grid (one read per pixel) instead of the nine-tap disc.
  bool inertiaFromGrid = false;

  // The framework parameters the passes read, as the frame starts: each
  // one's value, or its default from the framework parameter table
  // (framework/header/framework_params.h) when the effect lacks it.
  float maskMode = 0.f;  // the mask source, or 2 when the scope is the full frame
  float lumaKey = 0.f;
  float edgeSmooth = 0.f;
  float motionSens = 0.f;
  float motionDecay = 0.f;
  float inertia = 0.f;
  bool revealActive = false;
  bool personScope = false;

  // Edge-smoothing rate (0.9 x edgeSmooth)^(60 x previous frame step).
  double cc = 0.0;
  float prevFrameStep = 1.f / 60.f;  // used by capture, mask smoothing, motion, reveal
  float frameStep = 1.f / 60.f;      // this frame's, for physics and debris
  // The clock of the physics, the echo ring and the state pass: the host's
  // time, or the plugin's steady clock while the host keeps none.
  double serviceTime = 0.0;
};

}  // namespace qor
