// The host's logging function, as the host handed it to SetLogCallback.
// The plugin uses it only for a message a user must act on (the
// performance log cannot write its file); everything else goes to the
// debugger output.
#pragma once

#include "ffgl/FFGLAbi.h"

namespace ffglhost {

void SetLogCallback(FFGLLogCallback callback);
// Passes the message to the host's function; nothing when there is none.
void LogToHost(const char* message);

}  // namespace ffglhost
