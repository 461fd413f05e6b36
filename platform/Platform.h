// The operating-system calls the plugin makes, behind one small interface:
// the real Windows calls in the DLL, close substitutes on Linux.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// The user's documents folder without a trailing separator; empty when the
// system cannot tell. On Windows from SHGetFolderPathW (loaded from shell32
// at run time); on Linux $HOME/Documents.
std::wstring DocumentsFolder();

// Opens a file named by a wide-character path (_wfopen on Windows, UTF-8
// fopen on Linux). Null on failure.
std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode);

// True when a file or folder exists at the path.
bool PathExists(const std::wstring& path);

// Writes text to the debugger output (OutputDebugStringA on Windows; the
// Linux build has no debugger channel and drops it).
void DebugOutput(const char* text);

// An opaque key for the GL context current on this thread
// (wglGetCurrentContext on Windows, eglGetCurrentContext or
// glXGetCurrentContext on Linux); null when none is current.
void* CurrentGLContext();

// Environment variables.
bool HasEnv(const char* name);
std::string GetEnv(const char* name);

// Clocks: nanoseconds of the system wall clock, and of a monotonic clock.
std::int64_t WallClockNanos();
std::int64_t MonotonicNanos();

// Wide/UTF-8 conversions for paths and messages.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

}  // namespace platform
