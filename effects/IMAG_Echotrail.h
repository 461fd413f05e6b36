// Qor Echotrail: a moving subject leaves a trail of light and a string of
// tinted echoes behind it. The effect is built on the framework's three
// services: the echo ring (four past frames, one every "Delay" seconds),
// the pre pass (the light the subject emits, blurred at a reduced size) and
// the state pass (the smear that keeps that light from frame to frame and
// lets it drift and fade). The look is the shader text in echotrail.glsl.
#pragma once

#include "framework/FXBase.h"

class IMAG_Echotrail : public FXBase {
 public:
  // State draws per frame (echotrail.glsl splits each frame's drift into
  // as many steps).
  static constexpr int kStateSteps = 2;

  IMAG_Echotrail();
  ~IMAG_Echotrail() override;
};
