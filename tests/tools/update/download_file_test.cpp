// DownloadFile against a loopback server: what lands in the folder and which code comes back.
#include <QTimer>

#include "update_fixture.h"

namespace updatetest {
namespace {

using Mode = Route::Mode;

// A 700 KiB body must fully replace an existing file of the same name.
TEST_F(DownloadFixture, BodyReplacesTheOldFileByteForByte) {
    const QByteArray body = PatternBytes(700 * 1024);
    server.Set("/files/new.bin", Route{200, body});
    WriteAll(InFolder("new.bin"), "old program");

    // `options` comes from the fixture and names the folder that InFolder and Files look at.
    EXPECT_EQ(tools::DownloadFile(server.Url("/files/new.bin"), "new.bin", options), tools::kDownloadOk);
    EXPECT_EQ(ReadAll(InFolder("new.bin")), body);
    EXPECT_EQ(Files(), QStringList{"new.bin"});  // no temporary file left beside it
}

// A zero-length body still creates the file and counts as success.
TEST_F(DownloadFixture, EmptyBodyGivesEmptyFile) {
    server.Set("/files/empty.bin", Route{200, {}});
    EXPECT_EQ(tools::DownloadFile(server.Url("/files/empty.bin"), "empty.bin", options), tools::kDownloadOk);
    EXPECT_TRUE(QFile::exists(InFolder("empty.bin")));
    EXPECT_EQ(ReadAll(InFolder("empty.bin")), QByteArray());
}

// Every failure answers its code within the time-outs and leaves the folder as it was.
TEST_F(DownloadFixture, FailuresLeaveTheFolderAsItWas) {
    const QByteArray body = PatternBytes(64 * 1024);
    server.Set("/missing", Route{404, "no such file"});
    server.Set("/stall", Route{200, body, Mode::StallBeforeAnswer});
    server.Set("/stall-body", Route{200, body, Mode::StallInBody});
    server.Set("/close-body", Route{200, body, Mode::CloseInBody});
    server.Set("/files/new.bin", Route{200, body});
    // The case using this URL expects kDownloadNoConnection.
    const QString refused = RefusedUrl();
    const struct {
        const char* what;
        QString url;
        QString name;
        int code;
    } cases[] = {
        {"404", server.Url("/missing"), "new.bin", tools::kDownloadRefused},
        {"refused connection", refused, "new.bin", tools::kDownloadNoConnection},
        {"stall before the answer", server.Url("/stall"), "new.bin", tools::kDownloadNoConnection},
        {"stall in the body", server.Url("/stall-body"), "new.bin", tools::kDownloadNoConnection},
        {"closed in the body", server.Url("/close-body"), "new.bin", tools::kDownloadNoConnection},
        {"empty URL", "", "new.bin", tools::kDownloadEmptyUrl},
        {"empty name", server.Url("/files/new.bin"), "", tools::kDownloadEmptyName},
        {"not a URL", "new.bin", "new.bin", tools::kDownloadBadUrl},
        {"ftp", "ftp://127.0.0.1/new.bin", "new.bin", tools::kDownloadBadUrl},
        {"no host", "http:///new.bin", "new.bin", tools::kDownloadBadUrl},
        {"name leaves the folder", server.Url("/files/new.bin"), "../new.bin", tools::kDownloadBadName},
        {"name with a backslash", server.Url("/files/new.bin"), "sub\\new.bin", tools::kDownloadBadName},
        {"name with a control character", server.Url("/files/new.bin"), "new\n.bin", tools::kDownloadBadName},
    };
    // The same old file is checked after every case, so no failure may truncate, replace or add a
    // file beside it.
    WriteAll(InFolder("new.bin"), "old program");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(tools::DownloadFile(c.url, c.name, options), c.code);
        // Every case must answer within 3 s, so the stall routes have to be ended by the options'
        // time-outs.
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(Files(), QStringList{"new.bin"});
        EXPECT_EQ(ReadAll(InFolder("new.bin")), "old program");
    }
}

// With a 600 ms stall time-out the call must take at least 550 ms (leaving timer slack) and end
// well under 2000 ms.
TEST_F(DownloadFixture, StallGivesUpAfterTheStallTimeOut) {
    server.Set("/stall", Route{200, "x", Mode::StallBeforeAnswer});
    options.stallTimeout = std::chrono::milliseconds(600);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(tools::DownloadFile(server.Url("/stall"), "x.bin", options), tools::kDownloadNoConnection);
    EXPECT_GE(clock.elapsed(), 550);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(DownloadFixture, RefusedConnectionIsTriedOnceMore) {
    LoopbackHttpServer late;
    // Listen picks a port; Close frees it again so the first attempt on that port is refused.
    ASSERT_TRUE(late.Listen());
    const quint16 port = late.Port();
    late.Close();
    late.Set("/files/new.bin", Route{200, "new program"});
    const QString url = QStringLiteral("http://127.0.0.1:%1/files/new.bin").arg(port);
    // The server returns at 300 ms, before the 1500 ms back-off ends, so only the retry can reach
    // it.
    options.connectBackoff = std::chrono::milliseconds(1500);
    QObject context;  // ends the timer with the test
    QTimer::singleShot(300, &context, [&] { late.Listen(port); });  // there for the second attempt

    EXPECT_EQ(tools::DownloadFile(url, "new.bin", options), tools::kDownloadOk);
    EXPECT_EQ(ReadAll(InFolder("new.bin")), "new program");

    // Closed again and with connectRetries at 0, the one refused attempt is final and no 1500 ms
    // back-off is spent.
    late.Close();
    options.connectRetries = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(tools::DownloadFile(url, "other.bin", options), tools::kDownloadNoConnection);
    EXPECT_LT(clock.elapsed(), 1500);  // no second attempt, no back-off
}

// The body stalls after its first half, and the 20000 ms stall time-out leaves the cancel as the
// only way to finish within 5000 ms.
TEST_F(DownloadFixture, CancelEndsTheDownloadAndLeavesNoFile) {
    server.Set("/stall-body", Route{200, PatternBytes(100000), Mode::StallInBody});
    options.stallTimeout = std::chrono::milliseconds(20000);
    tools::Downloader downloader(options);
    qint64 received = 0, total = 0;
    QObject context;
    // The half that arrives is reported while the transfer stalls; the operator cancels then.
    downloader.onProgress = [&](qint64 bytes, qint64 size) {
        received = bytes;
        total = size;
        // The single shot fires while Run is still waiting, so Run must keep processing events for
        // the cancel to take effect.
        if (bytes == 50000) QTimer::singleShot(50, &context, [&] { downloader.Cancel(); });
    };
    QElapsedTimer clock;
    clock.start();

    EXPECT_EQ(downloader.Run(server.Url("/stall-body"), "new.bin"), tools::kDownloadCancelled);
    EXPECT_LT(clock.elapsed(), 5000);
    // Progress stops at the 50000 bytes that arrived, while the total reports the full 100000-byte
    // size.
    EXPECT_EQ(received, 50000);
    EXPECT_EQ(total, 100000);
    // A cancelled download leaves no partial or temporary file in the folder.
    EXPECT_TRUE(Files().isEmpty());
}

// `runningProgram` names the target file, so the download is refused before any request, as the
// empty request list shows.
TEST_F(DownloadFixture, NeverReplacesTheRunningProgram) {
    server.Set("/files/station", Route{200, "new program"});
    WriteAll(InFolder("station"), "running program");
    options.runningProgram = InFolder("station");

    EXPECT_EQ(tools::DownloadFile(server.Url("/files/station"), "station", options),
              tools::kDownloadReplacesProgram);
    EXPECT_EQ(ReadAll(InFolder("station")), "running program");
    EXPECT_TRUE(server.Requests().isEmpty());
}

// A folder that does not exist gives kDownloadFileError.
TEST_F(DownloadFixture, UnwritableFolderIsAFileError) {
    server.Set("/files/new.bin", Route{200, "new program"});
    options.folder = InFolder("no-such-folder");
    EXPECT_EQ(tools::DownloadFile(server.Url("/files/new.bin"), "new.bin", options), tools::kDownloadFileError);
}

}  // namespace
}  // namespace updatetest
