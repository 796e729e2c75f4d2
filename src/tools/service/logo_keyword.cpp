/*
 * Reads and sets the 16-byte LOGO keyword inside the 64-byte BLOCK_INFO. Setting it is a
 * read-modify-write under one hold of the link's sequence lock, followed by a separate locked
 * read-back. Both sides of the final check go through FieldText, so zero padding plays no part in
 * the comparison.
 */
#include "tools/service/logo_keyword.h"

#include <algorithm>
#include <mutex>

#include "tools/service/head_text.h"

namespace service {
namespace {

using headlink::BlockInfo;

std::array<std::uint8_t, 16> KeywordBytes(const std::array<std::uint8_t, 64>& block) {
    std::array<std::uint8_t, 16> field{};
    // Copies exactly 16 bytes starting at kLogoOffset, the same span the write below replaces.
    std::copy_n(block.begin() + BlockInfo::kLogoOffset, field.size(), field.begin());
    return field;
}

}  // namespace

std::optional<QString> ReadLogoKeyword(headlink::CUSBChannel& link) {
    BlockInfo info;
    if (!link.ReadBlockInfo(info)) return std::nullopt;
    return UpperLetters(FromHeadText(info.LogoKeyword()));
}

std::array<std::uint8_t, 16> LogoKeywordField(const QString& text) {
    return headlink::TextField(ToHeadText(UpperLetters(text)));
}

bool WriteLogoKeyword(headlink::CUSBChannel& link, const QString& text) {
    const std::array<std::uint8_t, 16> field = LogoKeywordField(text);
    {
        // Holding the lock from the read through the write keeps other sequences from changing the
        // block between them.
        std::lock_guard seq(link.SequenceLock());
        std::array<std::uint8_t, 64> block{};
        // A block that could not be read is not written back: its other bytes are unknown.
        if (!link.ReadBlock(headlink::BLOCK_INFO, block)) return false;
        // Only the 16 keyword bytes change; the other 48 are written back as read.
        std::copy(field.begin(), field.end(), block.begin() + BlockInfo::kLogoOffset);
        if (!link.WriteBlock(headlink::BLOCK_INFO, block)) return false;
    }
    std::array<std::uint8_t, 64> readBack{};
    {
        std::lock_guard seq(link.SequenceLock());
        // A failed read hands back an earlier reply, which proves nothing.
        if (!link.ReadBlock(headlink::BLOCK_INFO, readBack)) return false;
    }
    // The written field is already upper-cased Latin-1, and the stored text is upper-cased too.
    // Writing "abc" stores "ABC" with zero padding, and both sides compare as "ABC". A character
    // outside Latin-1 is "?" on both sides.
    const QString stored = UpperLetters(FromHeadText(FieldText(KeywordBytes(readBack))));
    const QString written = FromHeadText(FieldText(field));
    return stored == written;
}

}  // namespace service
