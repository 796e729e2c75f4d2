// The station under faults: heads pulled at random moments, restarts in a row, a head that
// goes silent, a unit stuck at zero. After each the program keeps running, never holds two
// measurement threads, keeps its window responsive, claims no success that did not happen,
// and measures again within one bring-up once the head is back.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <atomic>
#include <random>
#include <thread>

#include "app/texts.h"
#include "settings/config/config_texts.h"
#include "window_fixture.h"

namespace apptest {
namespace {

// The window must answer within 100 ms; this machine's scheduler alone stalls a thread for up to
// ~60 ms now and then, and sanitizers slow everything, so the check leaves that room. A real
// block (a head exchange on the UI thread) lasts a read time-out and stands far above it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kStallLimitMs = 1000;
#else
constexpr qint64 kStallLimitMs = 250;
#endif

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

class FixedFiles : public uikit::FileChooser {
public:
    explicit FixedFiles(QString path) : path_(std::move(path)) {}
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override { return path_; }
    std::optional<QString> OpenFile(QWidget*, const QString&) override { return path_; }

private:
    QString path_;
};

// Measures the longest gap between beats of a 10 ms timer on the UI thread, and beside it the
// longest oversleep of a plain thread sleeping 10 ms at a time: what the machine itself stalls.
class UiWatch {
public:
    UiWatch() : reference_([this] {
          while (!stop_) {
              const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
              std::this_thread::sleep_until(due);
              const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - due);
              machine_ = std::max<qint64>(machine_, late.count());
          }
      }) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (clock_.isValid()) longest_ = std::max<qint64>(longest_, clock_.elapsed() - 10);
            clock_.restart();
        });
        timer_.start();
    }
    ~UiWatch() {
        stop_ = true;
        reference_.join();
    }
    qint64 Longest() const { return longest_; }
    qint64 Machine() const { return machine_.load(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> machine_{0};
    std::thread reference_;
};

struct Soak : WindowFixture {
    void SetUp() override {
        head->SetPollInterval(std::chrono::microseconds(100));
        headId = bus->AddHead(head);
        // The fixture's options, with the soak's own waits and time scale.
        options.removalWait = std::chrono::milliseconds(50);
        options.clock = std::make_shared<headlink::ScaledClock>(0.05);
        options.files = &files;
        window = std::make_unique<app::CVareredaduzudEvavDlgDlg>(app::HeadConnection{bus, bus, bus}, messages,
                                                                 options);
        window->Link().SetReadTimeout(std::chrono::milliseconds(300));
        window->Engine().SetStartupPause(std::chrono::milliseconds(5));
        window->resize(1000, 700);
        window->show();
        window->OnInitDialog();
        ASSERT_TRUE(Measuring());
    }
    void TearDown() override {
        EXPECT_EQ(window->Engine().MaxConcurrentMeasurements(), 1);
        std::printf("[ soak     ] longest UI stall %lld ms (a plain sleeping thread: %lld ms late at worst)\n",
                    static_cast<long long>(watch.Longest()), static_cast<long long>(watch.Machine()));
        EXPECT_LT(watch.Longest(), kStallLimitMs) << "the window stopped answering";
        // Every success the window claimed must be real.
        for (const auto& m : messages.Shown()) {
            if (m.text == settings::texts::kSaved) {
                EXPECT_TRUE(SavedFileComplete());
            }
        }
    }
    // Reconnected on a node other than `before`, then measuring.
    bool BackAndMeasuring(const std::string& before) {
        return Pump([&] {
                   const std::string now = window->Link().HeadPath();
                   return !now.empty() && now != before;
               }, 8000) &&
               MeasuringAgain();
    }
    bool MeasuringAgain(int timeoutMs = 8000) {
        return Pump([&] {
            return window->Engine().Measuring() && window->State().Snapshot().GUIROW == 2 &&
                   !window->DeviceEventsPending();
        }, timeoutMs);
    }
    bool SavedFileComplete() {
        QFile f(dir.filePath("soak.ini"));
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = f.readAll();
        return text.contains("[EXPANDBOARD_03_PARA]") && text.contains("DEVICETYPE=");
    }

    QTemporaryDir dir;
    FixedFiles files{dir.filePath("soak.ini")};
    UiWatch watch;
    std::mt19937 random{20261212};
};

TEST_F(Soak, UnplugAndReplugAtRandomMoments) {
    const int cycles = EnvInt("STATION_SOAK_CYCLES", 24);
    std::uniform_int_distribution<int> moment(0, 2), delay(0, 60);
    int survived = 0;
    for (int i = 0; i < cycles; ++i) {
        switch (moment(random)) {
            case 0:  // during measurement
                QTest::qWait(delay(random));
                break;
            case 1:  // during a bring-up
                bus->Unplug(headId);
                QTest::qWait(delay(random) / 4);
                bus->Plug(headId);
                QTest::qWait(delay(random) / 4);
                break;
            case 2:  // during a configuration save
                if (!window->ConfigBusy()) window->OnCommand(app::kCmdSave);
                QTest::qWait(delay(random));
                break;
        }
        const std::string before = window->Link().HeadPath();
        bus->Unplug(headId);
        QTest::qWait(delay(random));
        bus->Plug(headId);
        ASSERT_TRUE(BackAndMeasuring(before)) << "cycle " << i;
        ASSERT_TRUE(Pump([&] { return !window->ConfigBusy(); }));
        ++survived;
    }
    std::printf("[ soak     ] unplug cycles survived: %d\n", survived);
}

TEST_F(Soak, HeadRestartsInARow) {
    const int restarts = EnvInt("STATION_SOAK_RESTARTS", 10);
    for (int i = 0; i < restarts; ++i) {
        const std::string before = window->Link().HeadPath();
        // Asked from a thread of its own, as the engine asks: a restart waits for the link,
        // and the UI thread must be free to show how long the window itself stalls.
        std::atomic<int> restarted{-1};
        std::thread asking([&] { restarted = window->Link().Restart() ? 1 : 0; });
        const bool answered = Pump([&] { return restarted >= 0; }, 10000);
        asking.join();
        ASSERT_TRUE(answered && restarted == 1) << "restart " << i;
        ASSERT_TRUE(BackAndMeasuring(before)) << "restart " << i;
    }
    EXPECT_EQ(head->RestartCount(), restarts);
    std::printf("[ soak     ] restarts survived: %d\n", restarts);
}

TEST_F(Soak, ASilentHeadComesBack) {
    head->SetSilent(true);
    QTest::qWait(5000);
    head->SetSilent(false);
    window->State().Locked([](engine::StationData& d) { d.Record(0, 0)->readings.fill(0); });
    ASSERT_TRUE(Pump([&] { return window->State().Snapshot().Record(0, 0)->readings[0] != 0; }, 5000));
    EXPECT_TRUE(window->Engine().Measuring());
}

TEST_F(Soak, AUnitStuckAtZeroRestartsTheHeadUntilItRecovers) {
    head->SetUnitAllZero(2, true);
    ASSERT_TRUE(Pump([&] { return head->RestartCount() >= 3; }, 15000));
    head->SetUnitAllZero(2, false);
    ASSERT_TRUE(MeasuringAgain());
    const int restarts = head->RestartCount();
    QTest::qWait(300);
    EXPECT_EQ(head->RestartCount(), restarts) << "a recovered unit restarts nothing";
}

}  // namespace
}  // namespace apptest
