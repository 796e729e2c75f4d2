#pragma once
// UTF-8 and UTF-16 conversions for the strings HID devices report and the settings hold.
#include <string>

namespace headlink {

// UTF-16 up to its first zero unit, as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// UTF-8 as UTF-16; bytes that are no UTF-8 become U+FFFD each.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace headlink
