// Headless OpenGL 4.1 core context on Windows: a hidden window, a legacy
// context to reach wglCreateContextAttribsARB, then the core context. The
// window's framebuffer is never drawn to: the host renders into FBOs.
#include <string>

#include "refhost/RefHost.h"

#include <windows.h>

namespace refhost {

// Create fills these fields in order, and Release accepts any of them still null, so a half-built
// Impl can be cleaned up at every step.
struct GLContext::Impl {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

namespace {

// Attribute names and values for wglCreateContextAttribsARB, defined here because windows.h does
// not declare them.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextFlags = 0x2094;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;

using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"QorRefHostGL";

std::string Win32Error(const char* what) {
  return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// Registers the class once per process. A class that already exists counts as success, while a
// real failure leaves the flag false so that the next call tries again.
bool RegisterWindowClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSW wc = {};
  // CS_OWNDC gives the window a private device context, which keeps its state for as long as the
  // window lives.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

// Takes ownership of impl and undoes Create in reverse: context, device context, window.
// DestroyWindow works only on the thread that created the window, so a GLContext should be
// destroyed on the thread that called Create.
void Release(GLContext::Impl* impl) {
  if (impl->context) {
    if (wglGetCurrentContext() == impl->context) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(impl->context);
  }
  if (impl->dc) ReleaseDC(impl->window, impl->dc);
  if (impl->window) DestroyWindow(impl->window);
  delete impl;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
  std::string localError;
  std::string& err = error ? *error : localError;

  if (!RegisterWindowClass()) {
    err = Win32Error("RegisterClassW");
    return nullptr;
  }
  Impl* impl = new Impl();
  // Created without WS_VISIBLE and never shown; it exists to supply a device context.
  impl->window = CreateWindowExW(0, kWindowClass, L"refhost", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (!impl->window) {
    err = Win32Error("CreateWindowExW");
    Release(impl);
    return nullptr;
  }
  impl->dc = GetDC(impl->window);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  // A format of 0 stands for both a missing device context and no matching format, and it keeps
  // SetPixelFormat from being called.
  const int format = impl->dc ? ChoosePixelFormat(impl->dc, &pfd) : 0;
  if (format == 0 || !SetPixelFormat(impl->dc, format, &pfd)) {
    err = Win32Error("choosing an OpenGL pixel format");
    Release(impl);
    return nullptr;
  }

  // wglGetProcAddress returns extension functions only while a context is current, so a legacy one
  // has to be bound first.
  HGLRC legacy = wglCreateContext(impl->dc);
  if (!legacy || !wglMakeCurrent(impl->dc, legacy)) {
    err = Win32Error("creating the legacy WGL context");
    if (legacy) wglDeleteContext(legacy);
    Release(impl);
    return nullptr;
  }
  auto createAttribs =
      reinterpret_cast<CreateContextAttribsFn>(reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  if (createAttribs) {
    // Name and value pairs closed by a 0: version 4.1, no flags, core profile.
    const int attribs[] = {kWglContextMajorVersion, 4, kWglContextMinorVersion, 1, kWglContextFlags, 0,
                           kWglContextProfileMask, kWglContextCoreProfileBit, 0};
    impl->context = createAttribs(impl->dc, nullptr, attribs);
  }
  // The legacy context goes away whether or not the core one was created, so the failure branches
  // below only have to release impl.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!createAttribs) {
    err = "the driver has no wglCreateContextAttribsARB: no OpenGL 4.1 core context";
    Release(impl);
    return nullptr;
  }
  if (!impl->context) {
    err = Win32Error("wglCreateContextAttribsARB (OpenGL 4.1 core)");
    Release(impl);
    return nullptr;
  }
  if (!wglMakeCurrent(impl->dc, impl->context)) {
    err = Win32Error("wglMakeCurrent");
    Release(impl);
    return nullptr;
  }
  // From here ctx owns impl, so a LoadHostGL failure cleans up through the destructor. The core
  // context is already current for that call.
  std::unique_ptr<GLContext> ctx(new GLContext(impl));
  if (!LoadHostGL(&err)) return nullptr;
  return ctx;
}

GLContext::GLContext(Impl* impl) : impl_(impl) {}

GLContext::~GLContext() { Release(impl_); }

bool GLContext::MakeCurrent() { return wglMakeCurrent(impl_->dc, impl_->context) == TRUE; }

// Unbinds whatever context the calling thread has current, without looking at impl_.
bool GLContext::ReleaseCurrent() { return wglMakeCurrent(nullptr, nullptr) == TRUE; }

std::string GLContext::Renderer() const { return RendererString(); }

}  // namespace refhost
