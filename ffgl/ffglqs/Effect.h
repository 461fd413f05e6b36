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

  // The first input texture record, or null when the frame has none.
  static const FFGLTextureStruct* FirstInput(const ProcessOpenGLStruct* pGL);
  // Width / HardwareWidth and Height / HardwareHeight of a texture record.
  static void GetMaxUV(const FFGLTextureStruct& texture, float& maxU, float& maxV);
};

}  // namespace ffglqs
