// One table of reply faults at bus timing: whatever goes wrong on the wire, at whichever poll
// interval, no reading is filed under another unit, no IO record goes back with bytes that
// were never read, no gate judges a reply that is not its own, the program never exits, and
// the station measures again afterwards.
#include <atomic>
#include <ostream>

#include "app/texts.h"
#include "engine/readings_observer.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using namespace std::chrono;
using headsim::FaultKind;
using headsim::ReplyFault;

// Counts every reading filed under a unit that did not take it (the head marks its readings).
struct FilingChecker : engine::ReadingsObserver {
    void ReadingsFiled(int col, int row, const engine::UnitChannelRecord& record) override {
        ++filed;
        for (int i = 0; i < record.channelCount; ++i)
            misfiled += headsim::SimHead::ReadingUnit(record.readings[i]) != row * 2 + col;
    }
    std::atomic<int> filed{0};
    std::atomic<int> misfiled{0};
};

enum class Where { RawRead, IoStep, BringUp };

struct FaultCase {
    const char* name;
    ReplyFault fault;
    bool deviceEvents = true;
};

ReplyFault Late(milliseconds lateness, bool busy) {
    return ReplyFault{.kind = FaultKind::Late, .lateness = lateness, .busy = busy};
}

// The faults, each as it hits one exchange; the command is filled in per place.
const FaultCase kFaults[] = {
    {"StrayBefore", {.kind = FaultKind::Stray}},
    {"StrayAfter", {.kind = FaultKind::Stray, .delay = milliseconds(4)}},
    {"FirstDuplicated", {.kind = FaultKind::Duplicated, .reply = 0}},
    {"SecondDuplicated", {.kind = FaultKind::Duplicated, .reply = 1}},
    {"AnotherCommandsReplyFirst", {.kind = FaultKind::WrongCommand}},
    {"Late1300", Late(milliseconds(1300), false)},
    {"Late1700", Late(milliseconds(1700), false)},
    {"Late2500", Late(milliseconds(2500), false)},
    {"Late10000", Late(milliseconds(10000), false)},
    {"Busy1300", Late(milliseconds(1300), true)},
    {"Busy1700", Late(milliseconds(1700), true)},
    {"Busy2500", Late(milliseconds(2500), true)},
    {"Busy10000", Late(milliseconds(10000), true)},
    {"Lost", {.kind = FaultKind::Lost}},
    {"Short", {.kind = FaultKind::Garbled}},
    {"Split", {.kind = FaultKind::Split}},
    {"UnplugWithEvents", {.kind = FaultKind::Unplug}},
    {"UnplugWithoutEvents", {.kind = FaultKind::Unplug}, false},
};

struct TableCase {
    FaultCase fault;
    Where where;
    microseconds poll;
};

std::string CaseName(const TableCase& c) {
    const char* where = c.where == Where::RawRead ? "RawRead" : c.where == Where::IoStep ? "IoStep" : "BringUp";
    return std::string(where) + "_" + std::to_string(c.poll.count()) + "us_" + c.fault.name;
}
void PrintTo(const TableCase& c, std::ostream* os) { *os << CaseName(c); }

class BusFault : public WindowFixture, public ::testing::WithParamInterface<TableCase> {};

TEST_P(BusFault, NothingMisfiledWrittenBackOrJudgedAndTheStationMeasuresAgain) {
    const TableCase& c = GetParam();
    head->SetPollInterval(c.poll);
    head->SetMarkedReadings(true);
    bus->SetDeviceEvents(c.fault.deviceEvents);
    options.clock = std::make_shared<headlink::RealClock>();
    ReplyFault fault = c.fault.fault;
    fault.command = c.where == Where::RawRead ? headlink::CMD_READ_RAW
                    : c.where == Where::IoStep ? headlink::CMD_READ_IO
                                               : headlink::CMD_READ_FWINFO;
    if (fault.kind == FaultKind::Unplug) fault.command = 0;  // the next command of any kind
    FilingChecker checker;
    headId = bus->AddHead(head);
    window = std::make_unique<app::CVareredaduzudEvavDlgDlg>(app::HeadConnection{bus, bus, bus},
                                                             messages, options);
    window->State().SetReadingsObserver(&checker);
    window->Engine().SetStartupPause(milliseconds(0));
    window->resize(1000, 700);
    window->show();
    if (c.where == Where::BringUp) head->AddReplyFault(fault);
    window->OnInitDialog();
    ASSERT_TRUE(Pump([&] { return window->Engine().Measuring() && checker.filed > 4; }, 40000));
    if (c.where != Where::BringUp) {
        fault.skip = 2;
        head->AddReplyFault(fault);
    }
    ASSERT_TRUE(Pump([&] { return head->FaultsInjected() > 0; }, 10000));
    // Let every late reply come, then the station must measure every unit again, twice.
    Pump([] { return false; }, static_cast<int>(fault.lateness.count()) + 300);
    const int before = checker.filed;
    EXPECT_TRUE(Pump([&] { return window->Engine().Measuring() && checker.filed >= before + 8; }, 30000))
        << "measuring again afterwards";
    window->State().SetReadingsObserver(nullptr);

    EXPECT_EQ(checker.misfiled, 0) << "readings filed under another unit";
    EXPECT_EQ(head->IoWritesChangingSeveralBytes(), 0) << "IO records written back with bytes never read";
    EXPECT_TRUE(messages.Texts().empty()) << "a gate judged a reply: " << messages.Texts().front();
    EXPECT_EQ(head->FaultsInjected(), 1);
}

std::vector<TableCase> Table() {
    std::vector<TableCase> table;
    const std::vector<microseconds> polls = {microseconds(125), microseconds(1000), microseconds(10000)};
    for (microseconds poll : polls)
        for (const FaultCase& f : kFaults) table.push_back({f, Where::RawRead, poll});
    for (const FaultCase& f : kFaults) table.push_back({f, Where::IoStep, microseconds(1000)});
    for (const FaultCase& f : kFaults)
        if (f.fault.kind != FaultKind::Unplug) table.push_back({f, Where::BringUp, microseconds(1000)});
#ifdef STATION_SANITIZED
    // Sanitized builds run the raw-read row at one poll interval, without the long faults:
    // the plain build runs the whole table.
    std::erase_if(table, [](const TableCase& c) {
        return c.where != Where::RawRead || c.poll != microseconds(1000) ||
               c.fault.fault.lateness > milliseconds(1700);
    });
#endif
    return table;
}

INSTANTIATE_TEST_SUITE_P(Table, BusFault, ::testing::ValuesIn(Table()),
                         [](const auto& p) { return CaseName(p.param); });

}  // namespace
}  // namespace apptest
