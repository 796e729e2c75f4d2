// The head exchanges of a save and a load: their order, pauses and locks, other threads'
// exchanges only between steps, and a head pulled out half-way.
#include <cstdio>
#include <thread>

#include "config_fixture.h"

namespace configtest {
namespace {

using headlink::UnitParameterRecord;

// "|" marks where a step ends: between steps, and only there, other threads may use the head.
using Steps = std::vector<std::string>;

// Writes the address as four upper-case hex digits and the length in decimal: Mem("READ_MEM", 640
// + 768, 26) gives "READ_MEM 0580/26".
std::string Mem(const char* what, int address, int length) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %04X/%d", what, address, length);
    return buf;
}

// A 1 x 2 station's save: unit 0 without channel order, unit 1 with one.
const Steps kSave = {
    "|", "READ_BLOCK 254", "|", "PROGRESS 0/2", "|",
    "P20", "READ_MEM 0300/26", "|",
    "P20", "READ_MEM 0100/64", "READ_MEM 0140/64", "|",
    "P20", "READ_MEM 0180/64", "READ_MEM 01C0/64", "|",
    "P20", "READ_MEM 0200/64", "READ_MEM 0240/64", "|",
    "P20", "READ_MEM 0280/64", "|",
    "P20", "READ_MEM 0300/26", "|",
    "PROGRESS 1/2", "|",
    "P20", "READ_MEM 0580/26", "|",
    "P20", "READ_MEM 0380/64", "READ_MEM 03C0/64", "|",
    "P20", "READ_MEM 0400/64", "READ_MEM 0440/64", "|",
    "P20", "READ_MEM 0480/64", "READ_MEM 04C0/64", "|",
    "P20", "READ_MEM 0500/64", "|",
    "P20", "READ_MEM 0580/26", "P20", "READ_MEM 0540/64", "|",
    "PROGRESS 2/2", "|",
};

// Loading that file back: the config record, then per unit its table entry, parameter record,
// three arrays, mask, channel order with its bit, and the parameter record.
Steps LoadSteps() {
    // The load opens with one read of block 254, then two reads and a write of block 249, done
    // twice, all before the first progress report.
    Steps s = {"|", "READ_BLOCK 254", "|",
               "READ_BLOCK 249", "READ_BLOCK 249", "WRITE_BLOCK 249",
               "READ_BLOCK 249", "READ_BLOCK 249", "WRITE_BLOCK 249", "|", "PROGRESS 0/2", "|"};
    for (int unit = 0; unit < 2; ++unit) {
        // Each unit's memory lies 640 bytes after the previous one's: unit 1's parameter record at
        // 640 + 768 = 0x580 is the 0580 that kSave reads.
        const int b = 640 * unit;
        // The 256 bytes at 0000 are read in four parts, then written back in four parts with a P10
        // after each write.
        s.insert(s.end(), {"P20", "READ_MEM 0000/64", "READ_MEM 0040/64", "READ_MEM 0080/64",
                           "READ_MEM 00C0/64", "P20", "WRITE_MEM 0000/64", "P10",
                           "WRITE_MEM 0040/64", "P10", "WRITE_MEM 0080/64", "P10",
                           "WRITE_MEM 00C0/64", "P10", "|"});
        s.insert(s.end(), {"P20", Mem("READ_MEM", b + 768, 26), "|"});
        // Each of the three arrays at 256, 384 and 512 is written as two 64-byte parts, each in
        // its own step.
        for (const int array : {256, 384, 512})
            s.insert(s.end(), {"P20", Mem("WRITE_MEM", b + array, 64), "P10",
                               Mem("WRITE_MEM", b + array + 64, 64), "P10", "|"});
        // The mask at 640 is written in a single 64-byte part.
        s.insert(s.end(), {"P20", Mem("WRITE_MEM", b + 640, 64), "P10", "|"});
        // The order at 704 is written, then the parameter record is read and written to carry the
        // order bit; the record is written once more in the next step.
        s.insert(s.end(), {"P20", Mem("WRITE_MEM", b + 704, 64), "P10", "P20",
                           Mem("READ_MEM", b + 768, 26), "P20", Mem("WRITE_MEM", b + 768, 26),
                           "P10", "|"});
        s.insert(s.end(), {"P20", Mem("WRITE_MEM", b + 768, 26), "P10", "|"});
        s.insert(s.end(), {"PROGRESS " + std::to_string(unit + 1) + "/2", "|"});
    }
    return s;
}

// The log holds no marks, so comparing a whole log needs the steps without them.
std::vector<std::string> WithoutMarks(const Steps& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps)
        if (s != "|") out.push_back(s);
    return out;
}

std::shared_ptr<headsim::SimHead> Station1x2() {
    // Only unit 1 gets the order bit, so the save reads an order for unit 1 and none for unit 0.
    auto head = headsim::SimHead::MakeStation(1, 2, 40);
    UnitContent u = ReadUnit(*head, 1);
    u.params.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, true);
    WriteUnit(*head, 1, u);
    return head;
}

TEST(ConfigSequence, SaveReadsEachUnitInStepsUnderTheSequenceLock) {
    TempDir dir;
    Rig rig(Station1x2());
    rig.BringUp();
    // Recording starts after bring-up, so the log holds the save's commands alone.
    auto& log = rig.Record();
    ASSERT_TRUE(rig.Save(dir / "station.ini"));
    EXPECT_EQ(log.Tokens(), WithoutMarks(kSave));
}

TEST(ConfigSequence, LoadWritesEachUnitInStepsAndRestartsAfterwards) {
    TempDir dir;
    Rig rig(Station1x2());
    rig.BringUp();
    ASSERT_TRUE(rig.Save(dir / "station.ini"));
    // Recording starts after the save, so the expected log holds only the load followed by the
    // restart.
    auto& log = rig.Record();
    const auto r = rig.Load(dir / "station.ini");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_TRUE(settings::RestartAfterLoad(rig.link, r));
    auto expected = WithoutMarks(LoadSteps());
    expected.push_back("RESTART");
    EXPECT_EQ(log.Tokens(), expected);
}

// Walks the tokens along the steps; another thread's FWINFO may stand only where a step ends.
void ExpectOthersOnlyBetweenSteps(const std::vector<std::string>& tokens, const Steps& steps) {
    // e walks the steps, and betweenSteps is true at the start and after each mark but false after
    // each matched command; with steps {"|","A","B","|"} and tokens {"A","FWINFO","B"}, the check
    // fails at FWINFO because A left betweenSteps false.
    std::size_t e = 0;
    bool betweenSteps = true;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        while (e < steps.size() && steps[e] == "|") betweenSteps = true, ++e;
        if (tokens[i] == "FWINFO") {
            EXPECT_TRUE(betweenSteps) << "inside a step, before token " << e << " of the steps";
            continue;
        }
        // An ASSERT ends the walk at the first mismatch instead of reporting every later token as
        // well.
        ASSERT_LT(e, steps.size()) << "more than the steps, from token " << i;
        ASSERT_EQ(tokens[i], steps[e]) << "token " << i;
        ++e, betweenSteps = false;
    }
    while (e < steps.size() && steps[e] == "|") ++e;
    // Trailing marks are skipped, so any step left over means the run sent fewer commands than the
    // steps list.
    EXPECT_EQ(e, steps.size()) << "steps missing";
}

TEST(ConfigSequence, OnAWorkerThreadOtherThreadsGetTheHeadOnlyBetweenSteps) {
    TempDir dir;
    Rig rig(Station1x2());
    rig.BringUp();
    const auto path = dir / "station.ini";
    rig.clock->SetFactor(0.01);  // short pauses that hold the lock while the other thread waits
    // The save runs first, so the load uses the file it wrote.
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "load");
        // Lock probing is off because the measuring thread also takes the sequence lock, and a
        // probe's try_lock could fail on its account.
        auto& log = rig.Record(false);
        std::atomic<bool> done{false};
        std::atomic<int> exchanges{0};
        std::thread measuring([&] {
            // Spins for the lock so that it gets in wherever the worker lets go of it.
            while (!done) {
                if (!rig.link.SequenceLock().try_lock()) continue;
                rig.link.ReadFirmwareInfo();
                rig.link.SequenceLock().unlock();
                ++exchanges;
                std::this_thread::yield();
            }
        });
        settings::ConfigResult r;
        std::thread worker([&] {
            while (exchanges == 0) std::this_thread::yield();
            r = save ? rig.Save(path) : rig.Load(path);
            // Setting done ends the measuring thread's loop once the run is over.
            done = true;
        });
        worker.join();
        measuring.join();
        EXPECT_TRUE(r.ok) << r.message;
        ExpectOthersOnlyBetweenSteps(log.Tokens(), save ? kSave : LoadSteps());
    }
}

TEST(ConfigSequence, HeadPulledOutHalfWaySaysSoAndKeepsTheFile) {
    TempDir dir;
    Rig rig(headsim::SimHead::MakeStation(2, 2));
    rig.BringUp();
    const auto path = dir / "station.ini";
    ASSERT_TRUE(rig.Save(path));
    const std::string saved = ReadText(path);
    UnitContent u = ReadUnit(*rig.head, 0);  // writing even part of the save would show
    u.reference[0] = 1;
    WriteUnit(*rig.head, 0, u);
    rig.ui.onProgress = [&](int done, int) {
        // Unplugging at the second progress report makes the steps after it fail part-way through
        // the save.
        if (done == 2) rig.bus->Unplug(rig.headId);
    };

    const auto s = rig.Save(path);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.starts_with("文件保存失败！")) << s.message;
    EXPECT_NE(s.message.find("单元02"), std::string::npos) << s.message;
    EXPECT_EQ(s.icon, engine::MessageIcon::Warning);
    // The earlier file is unchanged and is the folder's only entry, so no partial or extra file
    // remains.
    EXPECT_EQ(ReadText(path), saved);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    rig.bus->Plug(rig.headId);
    rig.bus->WaitForEvents();
    // ConnectHead reports false here, so the link stays without a connected head and the load that
    // follows must fail.
    ASSERT_FALSE(rig.link.ConnectHead());
    const auto l = rig.Load(path);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.message.starts_with("文件载入失败！")) << l.message;
    EXPECT_NE(l.message.find("单元02"), std::string::npos) << l.message;
    EXPECT_FALSE(l.restartHead);
    EXPECT_FALSE(settings::RestartAfterLoad(rig.link, l));
    // The head's restart count stays at 0, so the failed load never restarted it.
    EXPECT_EQ(rig.head->RestartCount(), 0);
    EXPECT_EQ(ReadText(path), saved);
}

}  // namespace
}  // namespace configtest
