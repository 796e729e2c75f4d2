// Serials reach the right position from any station window, timed by the key events' own
// clocks, and a scan the records cannot take is refused with a message, going nowhere.
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/record_keeper.h"
#include "prefs/station_settings.h"
#include "window_fixture.h"

namespace apptest {
namespace {

class ScanIntake : public WindowFixture {
protected:
    void SetUp() override {
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        auto s = prefs::OpenSettings();
        s->setValue("records/station", "LINE-7");
        s->setValue("records/database", dir.filePath("records.sqlite"));
        s->setValue("records/serialPattern", "SN-[0-9]{4}.*");
    }
    void TearDown() override {
        other.reset();
        window.reset();
    }
    void OpenWithAnotherWindow() {
        headlink::ConfigRecord config = head->Config();
        config.options |= headlink::ConfigRecord::ENGLISH;
        head->SetConfig(config);
        Open();
        ASSERT_TRUE(Measuring());
        ASSERT_TRUE(Pump([&] { return window->Records().Tracker().Open(0, 0); }));
        other = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(other.get());
        list = new QListWidget;
        spin = new QSpinBox;
        layout->addWidget(list);
        layout->addWidget(spin);
        other->show();
    }
    void Focus(QWidget* w) {
        w->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
        if (w == w->window()) return;  // the main window: its own handler takes every key
        w->setFocus();
        ASSERT_TRUE(Pump([&] { return QApplication::focusWidget() == w; }));
    }
    // Types `text` and Enter at `to` with the events' own times `gapMs` apart, handled
    // `handleEveryMs` apart by a UI thread as busy as that.
    void Type(QWidget* to, const QString& text, int gapMs, int handleEveryMs = 0) {
        for (QChar c : text + QChar(u'\r')) {
            const bool enter = c == QChar(u'\r');
            QKeyEvent e(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier,
                        enter ? QString(QChar(u'\r')) : QString(c));
            e.setTimestamp(clock += gapMs);
            QApplication::sendEvent(to, &e);
            if (handleEveryMs) QTest::qWait(handleEveryMs);
        }
    }
    const records::PartTracker& Tracker() { return window->Records().Tracker(); }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> other;
    QListWidget* list = nullptr;
    QSpinBox* spin = nullptr;
    std::uint64_t clock = 1'000'000;
};

TEST_F(ScanIntake, AScanReachesTheRecordsFromAnyWindowAndABusyUiThreadDoesNotBreakIt) {
    OpenWithAnotherWindow();
    Focus(list);
    Type(list, "SN-0001", 5);
    EXPECT_EQ(Tracker().Serial(0, 0), "SN-0001");
    // Handled 60 ms apart by a busy thread, typed 5 ms apart: still one scan.
    Focus(window.get());
    Type(window.get(), "SN-0002", 5, 60);
    EXPECT_EQ(Tracker().Serial(1, 0), "SN-0002");
    EXPECT_EQ(window->Records().Writer()->Durable(), 0u);  // no acknowledgement among them
    // A text field had the focus: its first character went there, so the scan is not taken.
    Focus(spin);
    Type(spin, "SN-0003", 5);
    EXPECT_TRUE(window->Records().StatusText().contains("scan not received")) << window->Records().StatusText().toStdString();
    EXPECT_EQ(Tracker().Serial(0, 1), "");
    EXPECT_EQ(window->Records().ScanTarget(), std::make_pair(0, 1));  // the next scan goes where this one would have
}

TEST_F(ScanIntake, ScansTheRecordsCannotTakeAreRefusedAndGoNowhere) {
    OpenWithAnotherWindow();
    Focus(window.get());
    struct Case {
        const char* name;
        QString typed;
        const char* message;  // empty: taken
    };
    QString overlong = "SN-0009" + QString(56, QChar(u'x'));
    overlong += QString::fromUtf8("\xF0\x9F\x98\x80");  // a pair across the 64th unit
    const std::vector<Case> cases = {
        {"taken", "SN-0001", ""},
        {"not matching the serial rule", "XX-0002", "does not match the serial rule SN-[0-9]{4}.*"},
        {"a control character (group separator)", QString("SN-0003") + QChar(0x1d) + "A", "control character"},
        {"the same serial as another position of this set", "SN-0001", "already scanned for R0C0"},
        {"taken, cut before the pair", overlong, ""},
    };
    for (const Case& c : cases) {
        const auto before = window->Records().ScanTarget();
        Type(window.get(), c.typed, 5);
        const QString status = window->Records().StatusText();
        if (*c.message) {
            EXPECT_TRUE(status.contains(c.message)) << c.name << ": " << status.toStdString();
            EXPECT_EQ(window->Records().ScanTarget(), before) << c.name;
        } else {
            EXPECT_NE(window->Records().ScanTarget(), before) << c.name;
        }
    }
    EXPECT_EQ(Tracker().Serial(0, 0), "SN-0001");
    EXPECT_EQ(Tracker().Serial(1, 0).size(), records::kMaxSerialLength - 1);
    EXPECT_TRUE(Tracker().Serial(1, 0).endsWith("x"));
}

TEST_F(ScanIntake, ASerialPastItsRetestLimitIsRefusedWithWhereItWasTested) {
    prefs::OpenSettings()->setValue("records/retestLimit", 2);
    OpenWithAnotherWindow();
    Focus(window.get());
    for (int set = 0; set < 2; ++set) {
        Type(window.get(), "SN-0042", 5);
        ASSERT_EQ(Tracker().Serial(0, 0), "SN-0042") << set;
        ASSERT_TRUE(Pump([&] { return Tracker().Open(0, 0); }));
        QTest::qWait(60);
        QTest::keyClick(window.get(), Qt::Key_Return);  // recorded: the serial's test
    }
    Type(window.get(), "SN-0042", 5);  // a third test
    const QString status = window->Records().StatusText();
    EXPECT_TRUE(status.contains("SN-0042 was tested 2 times, last at LINE-7 R0C0")) << status.toStdString();
    EXPECT_TRUE(status.contains("(retest limit 2)")) << status.toStdString();
    EXPECT_EQ(Tracker().Serial(0, 0), "");
    Type(window.get(), "SN-0043", 5);
    EXPECT_EQ(Tracker().Serial(0, 0), "SN-0043");
}

}  // namespace
}  // namespace apptest
