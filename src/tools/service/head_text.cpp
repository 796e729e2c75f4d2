/*
 * Converts between the head's byte fields and QString one byte per character as Latin-1, and
 * upper-cases only ASCII letters.
 */
#include "tools/service/head_text.h"

#include <algorithm>

namespace service {

QString FromHeadText(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToHeadText(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString UpperLetters(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

std::string FieldText(const std::array<std::uint8_t, 16>& field) {
    // With no zero byte, end is field.end() and all 16 bytes are kept.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

}  // namespace service
