// The seam on Windows: wide-character file names, CreateFileW, FlushFileBuffers, MoveFileExW.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "fileio/fileio.h"

namespace fileio {
namespace {

// Tries of the final move while another program holds the target (or the new file) open
// without sharing it for deletion, as virus scanners and indexers do for a moment.
constexpr int kMoveAttempts = 20;
constexpr DWORD kMoveRetryMilliseconds = 25;

std::error_code Win32Error(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}
std::error_code LastError() {
    return Win32Error(::GetLastError());
}

bool WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
        data.remove_prefix(written);
    }
    return true;
}

// Creates a new file next to `target` that no one else uses; INVALID_HANDLE_VALUE on failure.
HANDLE CreateTemporary(const std::filesystem::path& target, std::filesystem::path& tempPath) {
    for (int attempt = 0; attempt < 32; ++attempt) {
        tempPath = detail::TemporaryName(target, detail::RandomNumber());
        const HANDLE file = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return file;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool HeldByAnother(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ||
           err == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode) {
    std::wstring wideMode;
    for (const char* c = mode; *c; ++c)
        wideMode += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return ::_wfopen(path.c_str(), wideMode.c_str());
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view contents) {
    // A read-only target is refused as an in-place write would refuse it (MoveFileEx refuses
    // it too, after the new file was written). A folder is never replaced.
    const DWORD oldAttributes = ::GetFileAttributesW(target.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        if (oldAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return std::make_error_code(std::errc::is_a_directory);
        if (oldAttributes & FILE_ATTRIBUTE_READONLY) return Win32Error(ERROR_ACCESS_DENIED);
    }

    std::filesystem::path tempPath;
    const HANDLE file = CreateTemporary(target, tempPath);
    if (file == INVALID_HANDLE_VALUE) return LastError();

    DWORD err = ERROR_SUCCESS;
    if (!WriteAll(file, contents) || !::FlushFileBuffers(file)) err = ::GetLastError();
    if (!::CloseHandle(file) && err == ERROR_SUCCESS) err = ::GetLastError();

    // The new file takes over the attributes of the one it replaces (hidden, system, archive).
    if (err == ERROR_SUCCESS && oldAttributes != INVALID_FILE_ATTRIBUTES) {
        const DWORD kept =
            oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept != 0) (void)::SetFileAttributesW(tempPath.c_str(), kept);
    }

    // A plain rename (std::rename, MoveFile) fails when the target exists; MoveFileEx replaces
    // it, and MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
    for (int attempt = 1; err == ERROR_SUCCESS; ++attempt) {
        if (::MoveFileExW(tempPath.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD moveErr = ::GetLastError();
        if (!HeldByAnother(moveErr) || attempt >= kMoveAttempts) {
            err = moveErr;
            break;
        }
        ::Sleep(kMoveRetryMilliseconds);
    }
    ::DeleteFileW(tempPath.c_str());
    return Win32Error(err);
}

}  // namespace fileio
