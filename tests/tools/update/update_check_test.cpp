// The whole update check against a loopback server: the messages in order, the new program
// file, and the version file gone at the end.
#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QTimer>

#include "station_version.h"
#include "tools/update/update_check.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

using tools::PackVersion;

// The only message expected when the offered version is not newer than the program's own; no
// download follows.
const std::string kUpToDate = "当前为最新版本，无需升级！";
// The first message when a newer version is offered begins with this text, and the release note
// from the version file is appended right after its CRLF.
const std::string kNewVersion = "发现新版本，将会自动下载到本程序同路径！\r\n";

struct UpdateCheckTest : DownloadFixture {
    // Serves a version file with three sections, VERSION/ver, INFO/info and URL/url, each line
    // ending in CRLF; the program behind `url` needs its own route.
    void Offer(const QByteArray& version, const QByteArray& url, const QByteArray& note = "Faster scans") {
        server.Set("/software/vareredaduzudevav_version_info.ini",
                   Route{200, "[VERSION]\r\nver=" + version + "\r\n[INFO]\r\ninfo=" + note +
                                  "\r\n[URL]\r\nurl=" + url + "\r\n"});
    }
    void Check(std::uint32_t own = PackVersion(1, 1, 0, 14)) {
        tools::UpdateCheckOptions check;
        check.versionUrl = server.Url("/software/vareredaduzudevav_version_info.ini");
        check.ownVersion = own;
        check.download = options;
        tools::CheckUpdates(messages, nullptr, check);
    }
    QByteArray ProgramUrl() const { return server.Url("/files/station-new.bin").toUtf8(); }
    // The downloaded version file is looked for in the download folder under
    // tools::kVersionFileName.
    bool VersionFileLeft() const { return QFile::exists(InFolder(tools::kVersionFileName)); }

    RecordingPresenter messages;
    // 200 KiB of pattern bytes, so a download that loses or reorders data no longer equals it.
    const QByteArray program = PatternBytes(200 * 1024);
};

TEST_F(UpdateCheckTest, OfferedVersionDecidesTheUpdate) {
    const struct {
        const char* offered;
        bool newer;
    } cases[] = {
        {"1.1.0.14", false}, {"1.1.0.15", true},    {"1.1.1.0", true},
        {"1.0.9.99", false}, {"1.1.0.15.0", true},  {"1.1.0.14.99", false},
    };
    server.Set("/files/station-new.bin", Route{200, program});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        // Clear the earlier case's messages and program file, so each case only sees its own
        // results.
        messages.shown.clear();
        QFile::remove(InFolder("station-new.bin"));
        Offer(c.offered, ProgramUrl());
        Check();

        if (c.newer) {
            // Three messages in order: the note, the program URL, then the download success.
            ASSERT_EQ(messages.Texts(), (std::vector<std::string>{kNewVersion + "Faster scans",
                                                                  ProgramUrl().toStdString(), "下载成功！"}));
            EXPECT_EQ(messages.shown[0].icon, engine::MessageIcon::Information);
            EXPECT_EQ(messages.shown[1].icon, engine::MessageIcon::None);  // the URL, owned by the window
            EXPECT_TRUE(messages.shown[1].ownedByMainWindow);
            EXPECT_EQ(ReadAll(InFolder("station-new.bin")), program);
        } else {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{kUpToDate});
            EXPECT_FALSE(QFile::exists(InFolder("station-new.bin")));
        }
        // In both branches, the version file must be gone when the check ends.
        EXPECT_FALSE(VersionFileLeft());
        EXPECT_EQ(messages.shown.back().caption, std::nullopt);  // the program's name
    }
}

TEST_F(UpdateCheckTest, ComparesWithTheProgramsOwnVersion) {
    // ownVersion is left at its default here, so the up-to-date result shows that the check
    // compares against station::kVersionText, the version built into the program.
    Offer(station::kVersionText, ProgramUrl());
    tools::UpdateCheckOptions check;
    check.versionUrl = server.Url("/software/vareredaduzudevav_version_info.ini");
    check.download = options;
    tools::CheckUpdates(messages, nullptr, check);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kUpToDate});
}

// Each failure is reported once by its message, as the last one shown.
TEST_F(UpdateCheckTest, FailuresShowTheirMessage) {
    server.Set("/files/station-new.bin", Route{200, program});
    const QByteArray base = server.Url("/files/").toUtf8();
    const struct {
        const char* what;
        QByteArray version;  // empty: the version file is not on the server
        QByteArray url;
        std::string message;
        // Only the two cases with bad version text expect the downloaded version file to remain;
        // in the other cases it must be gone.
        bool versionFileLeft;
    } cases[] = {
        {"version file missing", "", "", "服务器不接受请求！", false},
        {"no dot in the version", "1", ProgramUrl(), "错误的版本号!", true},
        {"empty version", " ", ProgramUrl(), "错误的版本号!", true},
        {"URL ends in a slash", "9.0.0.0", base, "参数二不能为空！", false},
        {"program file missing", "9.0.0.0", base + "gone.bin", "服务器不接受请求！", false},
        {"no URL", "9.0.0.0", "", "参数一不能为空！", false},
        {"URL leaves the folder", "9.0.0.0", base + "..", "文件名不正确，只能是本目录下的文件名！", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        // The file may remain from a bad-version case, so remove it to keep each case's check its
        // own.
        QFile::remove(InFolder(tools::kVersionFileName));
        // Reset the version route to 404 on each pass, so the "version file missing" case gets no
        // offer and no earlier Offer carries over. A blank " " is not empty, so it is still served
        // as `ver= `.
        server.Set("/software/vareredaduzudevav_version_info.ini", Route{404, "none"});
        if (!c.version.isEmpty()) Offer(c.version, c.url);
        Check();
        // Asserting first keeps back() off an empty vector.
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().text, c.message);
        EXPECT_EQ(messages.shown.back().icon, engine::MessageIcon::Information);
        EXPECT_EQ(VersionFileLeft(), c.versionFileLeft);
        EXPECT_FALSE(QFile::exists(InFolder("station-new.bin")));
    }
}

TEST_F(UpdateCheckTest, NoServerShowsConnectionFailure) {
    tools::UpdateCheckOptions check;
    // The refused port makes the connection fail before any download, so the folder stays empty.
    check.versionUrl = RefusedUrl();
    check.download = options;
    tools::CheckUpdates(messages, nullptr, check);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"建立网络连接失败！"});
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(UpdateCheckTest, CancelButtonStopsTheProgramDownload) {
    // The server sends the headers and half of the program, then hangs. With a 20 s stall timeout,
    // only the cancel button can end the download inside the 5 s bound checked below.
    server.Set("/files/station-new.bin", Route{200, program, Route::Mode::StallInBody});
    options.stallTimeout = std::chrono::milliseconds(20000);
    Offer("9.0.0.0", ProgramUrl());
    QString label;
    QTimer poll;
    // Every 20 ms, look for a visible progress dialog that has received bytes and carries the
    // program's label, then click each of its buttons.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            // value() > 0 means part of the body has already arrived, so the cancel lands
            // mid-download.
            if (!progress || !progress->isVisible() || progress->value() <= 0) continue;
            // Only the program's download: on a slow run the version file's progress shows too.
            if (progress->labelText() != QStringLiteral("正在下载新版本……")) continue;
            label = progress->labelText();
            for (QAbstractButton* b : progress->findChildren<QAbstractButton*>()) b->click();
        }
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();
    Check();

    // Far below the 20 s stall timeout, so the end came from the cancel.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(label, QStringLiteral("正在下载新版本……"));
    EXPECT_EQ(messages.shown.back().text, "下载已取消！");
    EXPECT_TRUE(Files().isEmpty());  // no partial program file, no version file
}

TEST_F(UpdateCheckTest, ReleaseNoteInTheChineseCodePageIsShownReadable) {
    // The note is sent as raw GB18030 bytes, so the test needs a codec that can decode them.
    if (!QStringDecoder("GB18030").isValid()) GTEST_SKIP() << "Qt has no GB18030 codec here";
    // gone.bin is not on the server. Only the first message is checked, so the later download
    // failure does not matter here.
    Offer("9.0.0.0", server.Url("/files/gone.bin").toUtf8(), "\xD0\xC2\xB0\xE6");  // "新版"
    Check();
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.front().text, kNewVersion + "新版");
}

}  // namespace
}  // namespace updatetest
