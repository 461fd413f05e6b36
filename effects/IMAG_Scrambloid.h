// Qor Scrambloid: a digital glitch look over the incoming picture. Tiles of
// the picture jump sideways, coloured blocks flash on the subject, columns of
// hexadecimal characters appear in bursts and thin bright lines flicker, all
// re-rolled "Rate" times per second and tinted by one of four palettes. The
// whole look is the shader text in scrambloid.glsl; this class only declares
// the parameters and hands the text to the framework.
#pragma once

#include "framework/FXBase.h"

class IMAG_Scrambloid : public FXBase {
 public:
  IMAG_Scrambloid();
  ~IMAG_Scrambloid() override;
};
