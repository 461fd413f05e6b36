// A quick-start effect: one input, and by default a Render that draws the
// main program over the input (input texture on unit 0, maxUV set).
#pragma once

#include "ffglqs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
 public:
  // topLeftTextureOrientation: whether the effect can work with textures
  // whose origin is the top-left corner (answered to the host's query).
  explicit Effect(bool topLeftTextureOrientation = false);
  ~Effect() override = default;

  FFResult Render(ProcessOpenGLStruct* pGL) override;

  // The first input texture record, or null when the frame has none or its
  // record cannot be drawn from (no used area, or a Handle that is not a 2D
  // texture with an image).
  static const FFGLTextureStruct* FirstInput(const ProcessOpenGLStruct* pGL) { return Input(pGL, 0); }
  // The same for the input at `index` (a mixer's second picture is 1).
  static const FFGLTextureStruct* Input(const ProcessOpenGLStruct* pGL, unsigned index);
  // Width / HardwareWidth and Height / HardwareHeight of a texture record,
  // at most 1 (1 when the record gives no hardware size).
  static void GetMaxUV(const FFGLTextureStruct& texture, float& maxU, float& maxV);
};

}  // namespace ffglqs
