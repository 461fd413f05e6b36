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

  // Parameters, each read by name with its fallback for a missing parameter.
  float maskMode = 0.f;     // "Mask_Source", or 2 for "Full Frame"
  float lumaKey = 0.12f;    // "Luma_Key"
  float edgeSmooth = 0.8f;  // "Edge_Smooth"
  float motionSens = 0.6f;  // "Motion_Sens"
  float motionDecay = 0.92f;  // "Motion_Decay"
  float inertia = 1.f;      // "Inertia"
  bool revealActive = false;
  bool personScope = true;

  // Edge-smoothing rate (0.9 x "Edge_Smooth")^(60 x previous frame step).
  double cc = 0.0;
  float prevFrameStep = 1.f / 60.f;  // used by capture, mask smoothing, motion, reveal
  float frameStep = 1.f / 60.f;      // this frame's, for physics and debris
  // The clock of the physics, the echo ring and the state pass: the host's
  // time, or the plugin's steady clock while the host keeps none.
  double serviceTime = 0.0;
};

}  // namespace qor
