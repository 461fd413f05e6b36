// The operating-system calls the plugin makes, behind one small interface:
// the real Windows calls in the DLL, close substitutes on Linux.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// The user's documents folder without a trailing separator; empty when the
// system cannot tell. On Windows from SHGetFolderPathW (loaded from shell32
// at run time); on Linux $XDG_DOCUMENTS_DIR, else $HOME/Documents.
std::wstring DocumentsFolder();

// The user's profile folder: %USERPROFILE% on Windows, $HOME on Linux.
// Empty when unset.
std::wstring UserProfileFolder();

// An environment variable holding a folder, as a wide string (_wgetenv on
// Windows, so that names outside the ANSI code page survive; UTF-8 on
// Linux). Empty when unset.
std::wstring EnvFolder(const char* name);

// The separator between folder names in a path.
#if defined(_WIN32)
constexpr wchar_t kPathSeparator = L'\\';
#else
constexpr wchar_t kPathSeparator = L'/';
#endif

// A path in the form the system's file calls take (UTF-16 on Windows, UTF-8
// on Linux). Converted once, so that repeated file checks build no strings.
#if defined(_WIN32)
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif
NativePath ToNativePath(const std::wstring& path);
bool NativePathExists(const NativePath& path);
// Opens the file for appending in binary mode ("ab"); null on failure.
std::FILE* AppendToFile(const NativePath& path);

// The local time of the wall clock as "YYYY-MM-DD HH:MM:SS" into out (at
// least 20 bytes); writes an empty string when the time cannot be had.
void FormatLocalTime(char* out, std::size_t size);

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
