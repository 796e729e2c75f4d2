// The station against a head at bus timing (one report per 1 ms poll) that loses, delays (up
// to 5 s, busy meanwhile or not), repeats, garbles, splits and mixes up its replies, sends
// reports nobody asked for and now and then drops off the bus, at random across bring-up,
// loading, the measurement cycle and a dialog's reads. Counted: crashes and exits (none: this test runs on), false gate
// messages, readings filed under a unit that did not take them, IO records written with bytes
// the program never read; after every round the station must measure again.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/menus.h"
#include "engine/engine_texts.h"
#include "settings/config/config_texts.h"
#include "window_fixture.h"

namespace apptest {
namespace {

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

class SoakFiles : public uikit::FileChooser {
public:
    explicit SoakFiles(QString path) : path_(std::move(path)) {}
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override { return path_; }
    std::optional<QString> OpenFile(QWidget*, const QString&) override { return path_; }

private:
    QString path_;
};

struct ReplySoak : WindowFixture {
    void SetUp() override {
        head->SetPollInterval(std::chrono::microseconds(1000));
        head->SetMarkedReadings(true);
        headId = bus->AddHead(head);
        bus->SetRestartDelay(std::chrono::milliseconds(60));
        // The fixture's options, with the soak's own waits and time scale.
        options.removalWait = std::chrono::milliseconds(20);
        options.clock = std::make_shared<headlink::ScaledClock>(0.02);
        options.files = &files;
        window = std::make_unique<app::CVareredaduzudEvavDlgDlg>(app::HeadConnection{bus, bus, bus},
                                                                 messages, options);
        window->Engine().SetStartupPause(std::chrono::milliseconds(2));
        window->resize(900, 600);
        window->show();
        window->OnInitDialog();
        ASSERT_TRUE(MeasuringAgain());
    }
    // Measuring, every unit read afresh, and each reading its own unit's.
    bool MeasuringAgain(int timeoutMs = 6000) {
        return Pump([&] {
            if (!window->Engine().Measuring() || window->DeviceEventsPending()) return false;
            const engine::StationData d = window->State().Snapshot();
            if (d.GUIROW != 2 || d.GUICOL != 2) return false;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    if (!d.Record(c, r)->freshReadings) return false;
            return true;
        }, timeoutMs);
    }
    int Misfiled() {
        const engine::StationData d = window->State().Snapshot();
        int wrong = 0;
        for (int r = 0; r < d.GUIROW && r < 2; ++r)
            for (int c = 0; c < d.GUICOL && c < 2; ++c) {
                const auto& rec = *d.Record(c, r);
                if (!rec.freshReadings) continue;
                for (int i = 0; i < rec.channelCount; ++i)
                    wrong += headsim::SimHead::ReadingUnit(rec.readings[i]) != r * 2 + c;
            }
        return wrong;
    }
    int GateMessages() {
        int n = 0;
        for (const std::string& t : messages.Texts())
            n += t == engine::texts::kFirmwareTooOld || t == engine::texts::kUnsupportedBoard;
        return n;
    }

    QTemporaryDir dir;
    SoakFiles files{dir.filePath("soak.ini")};
};

TEST_F(ReplySoak, ReplyFaultsAcrossBringUpLoadCycleAndDialogs) {
    // Short by default (200 faults take some five minutes at bus timing); the full report
    // sets STATION_SOAK_REPLY_FAULTS.
#ifdef STATION_SANITIZED
    const int target = EnvInt("STATION_SOAK_REPLY_FAULTS", 15);
#else
    const int target = EnvInt("STATION_SOAK_REPLY_FAULTS", 40);
#endif
    int rounds = 0, misfiled = 0, replugs = 0;
    while (head->FaultsInjected() < target) {
        headsim::RandomFaults random;
        random.probability = 0.02;
        random.unplugProbability = 0.0005;
        random.seed = static_cast<std::uint32_t>(1000 + rounds);
        random.maxLateness = std::chrono::milliseconds(5000);
        random.lateShare = 0.02;
        head->SetRandomFaults(random);
        // A round: measuring under faults, a configuration save (the dialogs' reads) and a
        // restart, so bring-up and loading run under faults too.
        QElapsedTimer round;
        round.start();
        bool saved = false, restarted = false;
        while (round.elapsed() < 1500) {
            Pump([] { return false; }, 20);
            misfiled += Misfiled();
            if (!saved && round.elapsed() > 300 && !window->ConfigBusy()) {
                window->OnCommand(app::kCmdSave);
                saved = true;
            }
            if (!restarted && round.elapsed() > 700) {
                bus->Unplug(headId);
                bus->Plug(headId);
                restarted = true;
            }
        }
        head->ClearReplyFaults();
        ASSERT_TRUE(Pump([&] { return !window->ConfigBusy(); }, 20000)) << "round " << rounds;
        // A late reply may hold a busy head for up to 5 s: let it come before judging.
        if (!MeasuringAgain(8000)) {
            // Given up on as unreachable: the operator plugs the head in again.
            ++replugs;
            bus->Unplug(headId);
            bus->Plug(headId);
            ASSERT_TRUE(MeasuringAgain(15000)) << "round " << rounds;
        }
        misfiled += Misfiled();
        ++rounds;
    }
    std::printf("[ soak     ] reply faults injected: %d in %d rounds (", head->FaultsInjected(), rounds);
    for (int k = 0; k < headsim::kFaultKinds; ++k)
        std::printf("%s%s %d", k ? ", " : "", headsim::FaultName(static_cast<headsim::FaultKind>(k)),
                    head->FaultsInjected(static_cast<headsim::FaultKind>(k)));
    std::printf(")\n[ soak     ] false gate messages %d, misfiled readings %d, IO writes with unread bytes %d, "
                "replugs after giving up %d\n",
                GateMessages(), misfiled, head->IoWritesChangingSeveralBytes(), replugs);
    EXPECT_EQ(GateMessages(), 0);
    EXPECT_EQ(misfiled, 0);
    EXPECT_EQ(head->IoWritesChangingSeveralBytes(), 0);
    EXPECT_EQ(window->Engine().MaxConcurrentMeasurements(), 1);
    for (const auto& m : messages.Shown())
        if (m.text == settings::texts::kSaved) {
            QFile f(dir.filePath("soak.ini"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            EXPECT_TRUE(text.contains("[EXPANDBOARD_03_PARA]") && text.contains("DEVICETYPE="));
        }
}

}  // namespace
}  // namespace apptest
