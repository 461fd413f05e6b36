// Qor Echotrail: a moving subject leaves a trail of light and a string of
// tinted echoes behind it. The effect is built on two of the framework's
// services: the echo ring (four past frames, one every "Delay" seconds)
// and the state pass (the smear that takes in the light the subject emits
// and keeps it from frame to frame, drifting and fading). The look is the
// shader text in echotrail.glsl.
#pragma once

#include "framework/FXBase.h"

class IMAG_Echotrail : public FXBase {
 public:
  // The services it runs. Echo frames: four, at half the viewport within
  // 480 x 270 pixels each (RGBA8). State: one step per frame, at half the
  // viewport within 640 x 360 pixels (a soft glow needs no more). No pre
  // pass: the state step computes the light it takes in itself. Textures at
  // 1920 x 1080 stay below 32 MiB with the framework's own.
  static constexpr int kEchoFrames = 4;
  static constexpr float kEchoScale = 0.5f;
  static constexpr double kEchoMaxPixels = 480.0 * 270.0;
  static constexpr float kStateScale = 0.5f;
  static constexpr double kStateMaxPixels = 640.0 * 360.0;
  static constexpr int kStateSteps = 1;

  IMAG_Echotrail();
  ~IMAG_Echotrail() override;
};
