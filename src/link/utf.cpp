/*
 * Converts between UTF-16 and UTF-8 by decoding each input into code points and re-encoding them
 * with the two local helpers. Malformed input never stops a conversion: each bad unit or byte is
 * replaced by U+FFFD, so both functions always return a complete string.
 */
#include "link/utf.h"

namespace headlink {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Picks 1 to 4 bytes by the code point's range and spreads its bits over them, e.g. U+00E9 becomes
// 0xC3 0xA9; its only caller passes values no greater than U+10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Code points above the BMP become a surrogate pair: U+1F600 gives v = 0xF600, so 0xD83D then
// 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}
}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    // Stops at the first zero unit, so anything after an embedded zero is dropped.
    for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        const char16_t u = text[i];
        // A high surrogate counts only when a low one follows inside the text; the pair is
        // combined into one code point and both units are consumed.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        // The lead byte gives the number of continuation bytes; a stray continuation byte
        // (10xxxxxx) or a byte from 0xF8 up gives -1, and c keeps only the lead's payload bits.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The sequence must end inside the text.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char t = p[i + static_cast<std::size_t>(k)];
            if ((t & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // A decoded value below the least for its length is overlong: for example, C0 80 decodes
        // to 0, which is below 0x80.
        if (ok && (c < kLeast[extra] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)) ok = false;
        if (!ok) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // Only the lead byte is skipped, so the following bytes are examined again as leads:
            // E2 82 41 yields U+FFFD for E2, U+FFFD for 82, then 'A'.
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace headlink
