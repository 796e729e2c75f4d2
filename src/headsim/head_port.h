#pragma once
// How the bus's handles talk to a head: like HandleWrite / HandleRead, but bound to the
// on-bus period the handle was opened in, so a handle from before a replug stays dead.
#include <chrono>
#include <cstdint>

#include "headsim/sim_head.h"

namespace headsim {

class HeadPort {
public:
    static std::uint64_t Epoch(const SimHead& head) { return head.Epoch(); }
    static bool Write(SimHead& head, std::uint64_t epoch, const headlink::Report& report) {
        return head.Write(epoch, report);
    }
    static headlink::ReadStatus Read(SimHead& head, std::uint64_t epoch, int queue,
                                     headlink::Report& report, std::chrono::milliseconds timeout) {
        return head.Read(epoch, queue, report, timeout);
    }
    // Each handle reads its own queue of the head's input reports, as each hidraw reader does.
    static int OpenQueue(SimHead& head, std::uint64_t epoch) { return head.OpenQueue(epoch); }
    static void CloseQueue(SimHead& head, int queue) { head.CloseQueue(queue); }
};

}  // namespace headsim
