#pragma once
// The file system calls whose behaviour differs between Linux and Windows, behind one seam:
// file names given as UTF-8 text, opening a file by name, reading a whole file and replacing a
// file as a whole. fileio_posix.cpp and fileio_windows.cpp hold the platform calls; everything
// else in the station uses the C++ standard library on top of these.
//
// File names: the station keeps file names as UTF-8 text (std::string) wherever they are not a
// std::filesystem::path. Converting with path(std::string) or path.string() would use the
// system's narrow encoding, which on Windows is the ANSI code page (a Chinese name becomes
// question marks, or path.string() throws); PathFromUtf8 and Utf8Name convert explicitly.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fileio {

// The path named by UTF-8 text; an empty path when the text cannot name a file here (text
// that is not UTF-8, on Windows).
std::filesystem::path PathFromUtf8(std::string_view utf8);
// The path's name as UTF-8 text, for messages and settings (on Linux the bytes as they are).
std::string Utf8Name(const std::filesystem::path& path);

// std::fopen by path: the wide-character call on Windows, so any file name opens.
// nullptr with errno set when the file cannot be opened.
std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode);

// The whole file at `path` into `contents` (left as it was on failure). A folder is an error.
std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& contents);

// Writes `contents` to a new file next to `target` and puts it in the target's place in one
// step (POSIX rename, which replaces atomically; MoveFileEx with MOVEFILE_REPLACE_EXISTING on
// Windows, where a plain rename refuses an existing target), so the target is always either
// the old file or the complete new one, and the new file is on disk before it takes the name.
// - A write-protected target is refused as writing to it in place would be.
// - The new file keeps the old one's permissions (Linux) or attributes (Windows).
// - On Windows a target that another program holds open without sharing it for deletion
//   (an editor, a virus scanner) is tried again for a short while, then refused.
// On failure the target is as it was and no temporary file is left.
std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view contents);

namespace detail {
// A temporary name for `target`: ".<name>.<16 hex digits of random>.tmp" in the target's
// folder, the name cut to 200 bytes of UTF-8 so that the whole stays within 255 bytes.
std::filesystem::path TemporaryName(const std::filesystem::path& target, unsigned long long random);
// A random number for temporary names.
unsigned long long RandomNumber();
}  // namespace detail

}  // namespace fileio
