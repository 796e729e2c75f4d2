#pragma once
// Something that wants every unit's readings as they are filed (the channel statistics).
#include "engine/unit_channel_record.h"

namespace engine {

class ReadingsObserver {
public:
    virtual ~ReadingsObserver() = default;
    // Called on the filing thread while the station state's lock is held, right after the
    // readings of the record at (col, row) were filed: copy what is needed and return.
    virtual void ReadingsFiled(int col, int row, const UnitChannelRecord& record) = 0;
};

}  // namespace engine
