#pragma once
// The LOGO keyword in BLOCK_INFO bytes 32..47: reading it for display and setting it.
#include <QString>
#include <optional>

#include "link/usb_channel.h"

namespace service {

// Reads BLOCK_INFO under the sequence lock and returns the keyword upper-cased; nullopt when
// the read failed (the bytes of a failed read are not the head's).
std::optional<QString> ReadLogoKeyword(headlink::CUSBChannel& link);

// The 16-byte field a window text is stored as: upper-cased, Latin-1, cut to 16 bytes,
// zero-padded.
std::array<std::uint8_t, 16> LogoKeywordField(const QString& text);

// Stores the keyword (read-modify-write of BLOCK_INFO under one sequence-lock hold, every other
// byte written back as read) and reads it back under a second hold. True only when the block
// read, the write and the read-back all succeeded and the keyword read back is the one written.
bool WriteLogoKeyword(headlink::CUSBChannel& link, const QString& text);

}  // namespace service
