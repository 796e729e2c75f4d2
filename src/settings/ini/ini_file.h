#pragma once
// An INI text file kept the way the Windows private-profile functions keep one: writing a key
// changes only that key's line, a new section goes to the end of the file, a new key to the end
// of its section; every other byte of the file stays as it was (comments, blank lines, spacing,
// foreign sections, CRLF or LF line ends).
//
// Reading rules:
// - a line whose first non-blank character is '[' starts a section named by the text up to the
//   first ']' (blanks around the name dropped); a '[' line without ']' ends the previous section
//   and starts one that no name matches;
// - a line holding '=' with a non-empty name before it is a key; the value is the text after the
//   first '=', blanks around it dropped;
// - every other line (blank, ';' comment, text without '=', "=value") is kept and ignored, and so
//   are keys before the first section header;
// - section and key names match ignoring ASCII letter case and surrounding blanks; when a name
//   occurs twice, the first occurrence counts for reading and writing;
// - at most kMaxValueLength bytes of a value are read.
//
// Values are 8-bit text and are returned as the bytes found in the file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct IniResult {
    bool ok = true;
    std::string message;  // why it failed, for the operator; empty when ok

    explicit operator bool() const { return ok; }
};

class IniFile {
public:
    // A value read from the file is cut to this many bytes (the private-profile reader's buffer
    // of 510 characters holds 509 and the terminator).
    static constexpr std::size_t kMaxValueLength = 509;

    IniFile() = default;
    explicit IniFile(std::string_view text);

    // Replaces the contents with the file at `path`. A missing file reads as an empty file; a
    // file that exists but cannot be read is an error, and the contents stay as they were.
    IniResult Load(const std::filesystem::path& path);
    // Replaces the contents with `text`.
    void LoadText(std::string_view text);

    // Writes the contents to `path` through a temporary file in the same folder that is renamed
    // over the target (fileio::ReplaceWholeFile), so the target is either the old file or the
    // complete new one. A target that is a symbolic link keeps the link and replaces the file it
    // points to.
    IniResult Save(const std::filesystem::path& path) const;

    // The whole file as it would be saved.
    std::string Text() const;

    // The value of `key` in `section`, cut to kMaxValueLength; nullopt when there is no such key.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // As Find; a missing key reads as `fallback` (cut to kMaxValueLength as well).
    std::string Value(std::string_view section, std::string_view key,
                      std::string_view fallback = {}) const;

    bool HasSection(std::string_view section) const;
    // Section names in file order, as spelled at their first occurrence, each once.
    std::vector<std::string> SectionNames() const;
    // Key names of `section` in file order, as spelled at their first occurrence, each once.
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Sets `key` of `section` to `value`: an existing key line is rewritten in place (its text up
    // to and including '=' and the blanks after it are kept); otherwise the key is added after
    // the last key line of the section (right after the header when the section has no keys),
    // or the section is added at the end of the file with this key. Added lines end with the
    // line terminator the file already uses, CRLF for a file that has none yet.
    // Refused (false, nothing changed) when the names or the value cannot be written so that
    // they read back the same: an empty name, a line break or NUL byte anywhere, ']' in the
    // section name, '=' in the key name or a key name starting with '[' or ';'.
    [[nodiscard]] bool SetValue(std::string_view section, std::string_view key,
                                std::string_view value);

private:
    enum class LineKind : unsigned char { Other, Section, BrokenSection, Key };

    struct Line {
        std::string text;  // without the line terminator
        std::string eol;   // "\r\n", "\n", or "" for a last line without one
        LineKind kind = LineKind::Other;
        std::string name;  // Section, Key: the name folded to lower case
        std::size_t nameBegin = 0, nameEnd = 0;    // Section, Key: the name within text
        std::size_t valueBegin = 0, valueEnd = 0;  // Key: the value within text
    };

    static Line ParseLine(std::string text, std::string eol);
    // Index of the first header of `section` (already trimmed and folded), or npos.
    std::size_t FindSection(std::string_view folded) const;
    // One past the last line of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    std::size_t FindKey(std::size_t header, std::string_view folded) const;
    void EnsureTerminated(std::size_t index);

    std::vector<Line> lines_;
    std::string newline_ = "\r\n";
};

}  // namespace settings
