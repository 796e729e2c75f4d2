#pragma once
// The head's 8-bit text fields (LOGO keyword, device type) as window texts. The station takes
// them byte for byte as Latin-1: every stored byte shows as one character, and a character
// outside Latin-1 is stored as "?".
#include <QString>
#include <array>
#include <cstdint>
#include <string>

namespace service {

QString FromHeadText(const std::string& bytes);
std::string ToHeadText(const QString& text);

// Upper-cases the letters a..z only; every other character is kept.
QString UpperLetters(QString text);

// The text of a 16-byte field: up to its first zero byte, all 16 bytes when there is none.
std::string FieldText(const std::array<std::uint8_t, 16>& field);

}  // namespace service
