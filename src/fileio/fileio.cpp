// The portable part of the seam: UTF-8 names, reading a whole file, temporary names.
#include "fileio/fileio.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

namespace fileio {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    try {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception&) {
        return {};  // not UTF-8 (Windows converts to UTF-16 and refuses)
    }
}

std::string Utf8Name(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return "?";  // a Windows name with an unpaired surrogate has no UTF-8 form
    }
}

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& contents) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return std::make_error_code(std::errc::is_a_directory);
    std::FILE* f = OpenStdioFile(path, "rb");
    if (!f) return {errno, std::generic_category()};
    std::string data;
    char buf[64 * 1024];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) return {err ? err : EIO, std::generic_category()};
    contents = std::move(data);
    return {};
}

namespace detail {

std::filesystem::path TemporaryName(const std::filesystem::path& target,
                                    unsigned long long random) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", random);
    // At most 200 bytes of the name in UTF-8, never half a character: ".<name><suffix>" then
    // stays within 255 bytes, the limit of Linux file systems, and so of a Windows share or a
    // Wine prefix kept on one (NTFS counts 255 UTF-16 units, which 255 bytes never exceed).
    // (On Linux the name's bytes pass both ways unchanged, UTF-8 or not.)
    std::string base = Utf8Name(target.filename());
    if (base == "?") base.clear();
    if (base.size() > 200) {
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return target.parent_path() / PathFromUtf8("." + base + suffix);
}

unsigned long long RandomNumber() {
    thread_local std::mt19937_64 rng = [] {
        std::random_device seed;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return std::mt19937_64((std::uint64_t(seed()) << 32) ^ seed() ^ std::uint64_t(now));
    }();
    return rng();
}

}  // namespace detail

}  // namespace fileio
