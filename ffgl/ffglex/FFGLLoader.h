// Loads the OpenGL entry points through GLEW for the current context.
#pragma once

namespace ffglex {

// True when the entry points the plugin needs are available. glewInit runs
// once per process (it costs ~90 ms under Wine), under a lock: a host may
// initialise instances on several threads. Debian's GLEW, built for
// GLX, reports "no GLX display" under EGL after it has loaded every entry
// point: that answer is accepted when the entry points are really there.
bool EnsureGLEntryPoints();

}  // namespace ffglex
