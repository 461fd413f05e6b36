// Headless OpenGL 4.1 core context on Linux: EGL on Mesa's surfaceless
// platform, or on the first EGL device that works. No surface at all: the
// host renders into FBOs of its own.
#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "refhost/RefHost.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace refhost {

struct GLContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

namespace {

// Matches whole space-separated words, since a plain strstr would also accept a longer extension
// that merely contains the name. Searching "EGL_EXT_foo EGL_EXT_fo" for "EGL_EXT_fo" first hits
// inside the longer word, where p[n] is 'o', so the loop skips n characters and accepts the second
// hit. The name must not be empty, as n would then be 0 and the search could stop advancing. A
// null list counts as having no extensions.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

// eglGetError reports the latest EGL call on this thread and resets the code, so call this
// straight after the failing call, before any cleanup.
std::string EglErrorText(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
  return buf;
}

EGLDisplay g_display = EGL_NO_DISPLAY;

// Keeps the driver libraries that EGL loaded mapped after the display is
// terminated (RTLD_NODELETE on what is loaded already). The few allocations
// the driver keeps past its own teardown then still name their library, so
// the leak checker's suppressions by library name match them, instead of
// showing frames of an unmapped module.
void PinDriverLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libgallium") || std::strstr(name, "libLLVM")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// Terminates the shared display at process exit. That destroys the driver's
// screen, and with it the software renderer's worker threads and its shader
// cache thread, before the leak checker's exit-time scan stops the world: a
// scan that suspends threads still running inside the driver can crash the
// checker itself. Registered with atexit when the display is first
// initialised, so it runs after main and after every static object made
// later (a context held in a static is destroyed first), and before the
// sanitizer's own exit handler, which was registered before main.
void TerminateSharedDisplay() {
  if (g_display == EGL_NO_DISPLAY) return;
  PinDriverLibraries();
  eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(g_display);
  eglReleaseThread();
  g_display = EGL_NO_DISPLAY;
}

// The display stays initialised until the process exits: every context of
// the process shares it, and a later context need not initialise it again.
EGLDisplay SharedDisplay(std::string* error) {
  EGLDisplay& display = g_display;
  if (display != EGL_NO_DISPLAY) return display;
  static const bool registered = std::atexit(TerminateSharedDisplay) == 0;
  (void)registered;

  const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    *error = "EGL has no eglGetPlatformDisplayEXT (client extensions: " +
             std::string(clientExt ? clientExt : "none") + ")";
    return EGL_NO_DISPLAY;
  }

  std::string tried;
  if (HasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
      display = d;
      return display;
    }
    tried += "surfaceless: " + EglErrorText("eglInitialize") + "; ";
  } else {
    tried += "no EGL_MESA_platform_surfaceless; ";
  }

  auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  if (HasExtension(clientExt, "EGL_EXT_platform_device") && queryDevices) {
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (queryDevices(16, devices, &count)) {
      for (EGLint i = 0; i < count; ++i) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
          display = d;
          return display;
        }
      }
      tried += "device: none of " + std::to_string(count) + " devices initialised";
    } else {
      tried += "device: " + EglErrorText("eglQueryDevicesEXT");
    }
  } else {
    tried += "no EGL_EXT_platform_device";
  }
  *error = "no EGL display (" + tried + ")";
  return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
  std::string localError;
  // Callers may pass null for error; the code below then writes to the local string and needs no
  // further checks.
  std::string& err = error ? *error : localError;

  EGLDisplay display = SharedDisplay(&err);
  if (display == EGL_NO_DISPLAY) return nullptr;

  const char* ext = eglQueryString(display, EGL_EXTENSIONS);
  // Without this extension, eglMakeCurrent below could not bind a context with EGL_NO_SURFACE for
  // both draw and read.
  if (!HasExtension(ext, "EGL_KHR_surfaceless_context")) {
    err = "EGL display lacks EGL_KHR_surfaceless_context";
    return nullptr;
  }
  // EGL creates contexts for the API bound on the calling thread, and the default is OpenGL ES, so
  // this has to come before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    err = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
    return nullptr;
  }

  // A surface type of 0 puts no demand on the config. Left out, it would default to EGL_WINDOW_BIT
  // and reject configs that cannot back a window.
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                                  EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint numConfigs = 0;
  // eglChooseConfig can succeed with zero matches, hence the count check. A display that allows
  // contexts without a config can still go on.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &numConfigs) || numConfigs < 1) {
    if (!HasExtension(ext, "EGL_KHR_no_config_context")) {
      err = "no EGL config for desktop OpenGL with RGBA8";
      return nullptr;
    }
    config = nullptr;  // EGL_NO_CONFIG_KHR
  }

  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    err = EglErrorText("eglCreateContext (OpenGL 4.1 core)");
    return nullptr;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    err = EglErrorText("eglMakeCurrent (surfaceless)");
    // The error text is built first because this call would replace the EGL error code.
    eglDestroyContext(display, context);
    return nullptr;
  }

  Impl* impl = new Impl();
  impl->display = display;
  impl->context = context;
  std::unique_ptr<GLContext> ctx(new GLContext(impl));
  // The context is already current here, and ctx owns it, so on failure the destructor unbinds and
  // destroys it.
  if (!LoadHostGL(&err)) return nullptr;
  return ctx;
}

GLContext::GLContext(Impl* impl) : impl_(impl) {}

GLContext::~GLContext() {
  // EGL puts off destroying a context that is still current, so it is unbound first. A different
  // context current on this thread is left alone.
  if (eglGetCurrentContext() == impl_->context) {
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(impl_->display, impl_->context);
  delete impl_;
}

bool GLContext::MakeCurrent() {
  return eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context) == EGL_TRUE;
}

// Works on whatever context is current on the calling thread, not on impl_. No current display
// means nothing is bound, which counts as success.
bool GLContext::ReleaseCurrent() {
  const EGLDisplay display = eglGetCurrentDisplay();
  if (display == EGL_NO_DISPLAY) return true;
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

std::string GLContext::Renderer() const { return RendererString(); }

}  // namespace refhost
