#pragma once
// A unit's set-up as text and its fingerprint: two records with the same fingerprint were judged
// by the same baseline, limits, channel modes, order and similarity settings.
#include <QString>

#include "engine/unit_channel_record.h"

namespace records {

struct UnitSetup {
    QString text;         // canonical JSON, stored once per fingerprint
    QString fingerprint;  // 32 hex digits of the text's SHA-256
};

UnitSetup DescribeSetup(const engine::UnitChannelRecord& unit);

}  // namespace records
