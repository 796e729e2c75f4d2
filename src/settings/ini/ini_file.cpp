/*
 * Splits INI text into Line records that keep each line's text and terminator as found, together
 * with its kind and the offsets of its name and value, so Text gives back the loaded bytes
 * unchanged. LoadText does the splitting and remembers the first terminator it meets for lines
 * added later. Lookups trim and fold the asked names, take the first matching section header, end
 * the section at the next header of either kind, and search keys only inside it. SetValue rewrites
 * or inserts Line records by parsing their new text again, so the stored offsets always match the
 * text. Load and Save wrap LoadText and Text with file access and an error message.
 */
#include "settings/ini/ini_file.h"

#include <system_error>
#include <unordered_set>

#include "fileio/fileio.h"

namespace settings {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr auto npos = std::string_view::npos;

// An all-blank or empty view gives the empty view; otherwise the slice runs from the first to the
// last non-blank byte. '\n' is not in kBlanks, but split lines never hold one.
std::string_view Trim(std::string_view s) {
    const auto b = s.find_first_not_of(kBlanks);
    if (b == npos) return {};
    return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// Only ASCII A-Z are folded, so bytes above 127 must match exactly.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldChar(c);
    return out;
}

// Shorter text is copied whole; longer text keeps its first kMaxValueLength bytes.
std::string Cut(std::string_view s) {
    return std::string(s.substr(0, IniFile::kMaxValueLength));
}

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length 3 keeps the NUL in the set; a view built from the bare literal would
    // stop before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != npos;
}

IniResult Failure(const std::filesystem::path& path, std::string_view what, std::error_code ec) {
    IniResult r;
    r.ok = false;
    r.message = std::string(what) + " " + fileio::Utf8Name(path) + ": " + ec.message();
    return r;
}

}  // namespace

IniFile::IniFile(std::string_view text) { LoadText(text); }

IniFile::Line IniFile::ParseLine(std::string text, std::string eol) {
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    const std::string_view t = line.text;
    const auto first = t.find_first_not_of(kBlanks);
    // Blank lines and ';' comments stay Other, with zero offsets that nothing reads.
    if (first == npos || t[first] == ';') return line;
    if (t[first] == '[') {
        const auto close = t.find(']', first + 1);
        // A BrokenSection still ends the section before it in SectionEnd, but FindSection only
        // looks at Section lines, so it can never be found.
        if (close == npos) {
            line.kind = LineKind::BrokenSection;
            return line;
        }
        const std::string_view inner = t.substr(first + 1, close - first - 1);
        const std::string_view name = Trim(inner);
        line.kind = LineKind::Section;
        // For "[ ]" the trimmed name is an empty view whose data need not point into t, so the
        // offset is taken just after '['. For "  [ Main ]": first is 2 and the name starts at 4,
        // so nameBegin is 4 and nameEnd is 8.
        line.nameBegin = name.empty() ? first + 1 : std::size_t(name.data() - t.data());
        line.nameEnd = line.nameBegin + name.size();
        line.name = Fold(name);
        return line;
    }
    // Only the first '=' separates the name; later ones belong to the value. "=x" has an empty
    // name and stays Other.
    const auto eq = t.find('=');
    if (eq == npos) return line;
    const std::string_view name = Trim(t.substr(0, eq));
    if (name.empty()) return line;
    line.kind = LineKind::Key;
    line.nameBegin = std::size_t(name.data() - t.data());
    line.nameEnd = line.nameBegin + name.size();
    line.name = Fold(name);
    const std::string_view rest = t.substr(eq + 1);
    const auto vb = rest.find_first_not_of(kBlanks);
    if (vb == npos) {
        // With nothing after '=' the value range sits at the end of the line, so SetValue keeps
        // the whole line, trailing blanks included, and appends to it: "key = " gives valueBegin
        // 6.
        line.valueBegin = line.valueEnd = t.size();
    } else {
        line.valueBegin = eq + 1 + vb;
        // For "a = b c ": eq is 2, rest is " b c ", so valueBegin is 4 and valueEnd is 2+1+3+1 =
        // 7, which covers "b c".
        line.valueEnd = eq + 1 + rest.find_last_not_of(kBlanks) + 1;
    }
    return line;
}

void IniFile::LoadText(std::string_view text) {
    std::vector<Line> lines;
    std::string newline;
    std::size_t pos = 0;
    // Empty text gives no lines. A final '\n' gives no empty Line after it, because the loop stops
    // once pos reaches the end.
    while (pos < text.size()) {
        const auto nl = text.find('\n', pos);
        if (nl == npos) {
            lines.push_back(ParseLine(std::string(text.substr(pos)), {}));
            break;
        }
        // A '\r' that is not right before '\n' stays in the line text, where Trim treats it as a
        // blank.
        const bool crlf = nl > pos && text[nl - 1] == '\r';
        const std::size_t end = crlf ? nl - 1 : nl;
        std::string eol = crlf ? "\r\n" : "\n";
        // Each line keeps its own terminator; newline_ comes from the first one seen only.
        if (newline.empty()) newline = eol;
        lines.push_back(ParseLine(std::string(text.substr(pos, end - pos)), std::move(eol)));
        pos = nl + 1;
    }
    lines_ = std::move(lines);
    newline_ = newline.empty() ? "\r\n" : newline;
}

IniResult IniFile::Load(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // This is tested before ec, so a missing file reads as empty and does not reach the error
    // return.
    if (status.type() == std::filesystem::file_type::not_found) {
        LoadText({});
        return {};
    }
    if (ec) return Failure(path, "Cannot read", ec);
    if (std::filesystem::is_directory(status))
        return Failure(path, "Cannot read", std::make_error_code(std::errc::is_a_directory));

    // The file is read in full before LoadText is called, so a failed read returns with lines_
    // untouched.
    std::string data;
    if (const std::error_code read = fileio::ReadWholeFile(path, data))
        return Failure(path, "Cannot read", read);
    LoadText(data);
    return {};
}

IniResult IniFile::Save(const std::filesystem::path& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    // symlink_status does not follow the link. Resolving it lets the rename inside
    // ReplaceWholeFile replace the file the link points to, not the link itself.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        target = fs::weakly_canonical(path, ec);
        if (ec) return Failure(path, "Cannot resolve", ec);
    }
    // A path such as "dir/" has an empty filename and cannot name the file to replace.
    if (target.filename().empty())
        return Failure(path, "Cannot save", std::make_error_code(std::errc::is_a_directory));
    if (const std::error_code saved = fileio::ReplaceWholeFile(target, Text()))
        return Failure(path, "Cannot save", saved);
    return {};
}

std::string IniFile::Text() const {
    std::size_t size = 0;
    // The total size is counted first so the output is allocated only once.
    for (const Line& l : lines_) size += l.text.size() + l.eol.size();
    std::string out;
    out.reserve(size);
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

std::size_t IniFile::FindSection(std::string_view folded) const {
    // An empty name never matches, so "[]" and "[ ]" sections cannot be read or written.
    if (folded.empty()) return npos;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && lines_[i].name == folded) return i;
    }
    return npos;
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
    // The scan starts after the header, so keys that come before the first header belong to no
    // section.
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section &&
           lines_[i].kind != LineKind::BrokenSection) {
        ++i;
    }
    return i;
}

std::size_t IniFile::FindKey(std::size_t header, std::string_view folded) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key && lines_[i].name == folded) return i;
    }
    return npos;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    const std::size_t header = FindSection(Fold(Trim(section)));
    if (header == npos) return std::nullopt;
    const std::string k = Fold(Trim(key));
    if (k.empty()) return std::nullopt;
    const std::size_t i = FindKey(header, k);
    if (i == npos) return std::nullopt;
    const Line& l = lines_[i];
    // The stored offsets give the value without its surrounding blanks, and it is cut to
    // kMaxValueLength.
    return Cut(std::string_view(l.text).substr(l.valueBegin, l.valueEnd - l.valueBegin));
}

std::string IniFile::Value(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
    auto v = Find(section, key);
    // The fallback is cut as well, so both paths return at most kMaxValueLength bytes.
    return v ? std::move(*v) : Cut(fallback);
}

bool IniFile::HasSection(std::string_view section) const {
    return FindSection(Fold(Trim(section))) != npos;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Line& l : lines_) {
        // The set holds folded names, so "[Main]" followed by "[MAIN]" lists "Main" once, spelled
        // as in the file.
        if (l.kind == LineKind::Section && !l.name.empty() && seen.insert(l.name).second) {
            names.push_back(l.text.substr(l.nameBegin, l.nameEnd - l.nameBegin));
        }
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const std::size_t header = FindSection(Fold(Trim(section)));
    if (header == npos) return names;
    std::unordered_set<std::string> seen;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind == LineKind::Key && seen.insert(l.name).second) {
            names.push_back(l.text.substr(l.nameBegin, l.nameEnd - l.nameBegin));
        }
    }
    return names;
}

void IniFile::EnsureTerminated(std::size_t index) {
    // A last line without a terminator gets one before another line is added after it; without it
    // the new line would join that line's text.
    if (index < lines_.size() && lines_[index].eol.empty()) lines_[index].eol = newline_;
}

bool IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view s = Trim(section);
    const std::string_view k = Trim(key);
    if (s.empty() || k.empty() || HasLineBreakOrNul(s) || HasLineBreakOrNul(k) ||
        HasLineBreakOrNul(value) || s.find(']') != npos || k.find('=') != npos ||
        k.front() == '[' || k.front() == ';') {
        return false;
    }
    // New key lines are written with no blanks around '='.
    const std::string keyLine = std::string(k) + "=" + std::string(value);

    const std::size_t header = FindSection(Fold(s));
    if (header == npos) {
        // The new section goes at the end of the file.
        if (!lines_.empty()) EnsureTerminated(lines_.size() - 1);
        lines_.push_back(ParseLine("[" + std::string(s) + "]", newline_));
        lines_.push_back(ParseLine(keyLine, newline_));
        return true;
    }

    const std::string folded = Fold(k);
    if (const std::size_t i = FindKey(header, folded); i != npos) {
        Line& l = lines_[i];
        // The text up to valueBegin is kept and the old value and any blanks after it are dropped:
        // "Port = 3 " set to "7" becomes "Port = 7". Parsing again updates the offsets.
        std::string text = l.text.substr(0, l.valueBegin);
        text += value;
        l = ParseLine(std::move(text), std::move(l.eol));
        return true;
    }

    // after starts at the header, so a section with no keys gets the new key right after it.
    // Comments and blank lines after the last key stay below the new line: with the header at 3,
    // keys at 4 and 6 and the next header at 8, the key is inserted at 7.
    std::size_t after = header;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key) after = i;
    }
    // Needed when after is the last line of the file and has no terminator.
    EnsureTerminated(after);
    lines_.insert(lines_.begin() + std::ptrdiff_t(after + 1), ParseLine(keyLine, newline_));
    return true;
}

}  // namespace settings
