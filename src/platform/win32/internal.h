// Pieces shared by the Windows services: the conversion between the
// program's UTF-8 names and the UTF-16 the system's wide (W) functions take,
// native path forms, the FILETIME packing, and the hooks between the file
// services and the console. Nothing outside platform/win32 includes it.
//
// Names in memory are UTF-8, as on Linux, so the zip layer stores and reads
// them the same way on both systems; they become UTF-16 only here, at the
// system call, and every service uses the W form of its function, so a name
// outside the ANSI code page goes through unchanged.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qarvo::win32 {

// ---- Text ------------------------------------------------------------------

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// ---- Paths -----------------------------------------------------------------

// The form a wide function takes: `\` separators, and for a path longer than
// the classic limit its absolute form behind the `\\?\` prefix, which lifts
// that limit.
std::wstring nativePath(const std::string& path);
// A wide name from the system back in the program's form (UTF-8, `/`), with
// any `\\?\` prefix taken off.
std::string programPath(std::wstring_view native);
// "X:\" for a path that begins with a drive letter; empty for the current
// drive (a relative path) and for a UNC path's own root "\\server\share\".
std::wstring volumeRootOf(const std::string& path);

// ---- Times and entries -----------------------------------------------------

inline FileTime fromFiletime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME toFiletime(FileTime value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Fills a FileInfo from a directory entry (the identity fields stay 0).
void fillFileInfo(const WIN32_FIND_DATAW& entry, FileInfo* info);
// The volume serial number and file index of a directory, so that a folder
// reached twice (through a junction or a link) is recognised.
void fillDirectoryIdentity(const std::string& path, FileInfo* info);

inline HANDLE nativeHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline FileHandle programHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE || handle == nullptr ? kInvalidHandle
                                                             : reinterpret_cast<FileHandle>(handle);
}

// ---- Console hooks ---------------------------------------------------------

// Whether the handle is a console window's buffer (not a file or a pipe).
bool isConsole(HANDLE handle);
// Writes UTF-8 text to a console as UTF-16, so every character shows as it
// is whatever the console's code page; a sequence cut between two writes is
// completed by the next. False when the console refused it.
bool writeConsoleText(HANDLE console, const char* data, uint32_t count);
// Reads a line typed at the console as UTF-8 (the console's own editing and
// echo stay on); *got 0 at the end of input.
bool readConsoleText(HANDLE console, void* buffer, uint32_t count, uint32_t* got);
// Runs the installed interrupt reporter (or ends the run with 255) after
// clearing the flag. Returns only if a reporter returned.
void reportInterrupt();

}  // namespace qarvo::win32
