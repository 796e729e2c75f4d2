/*
 * Gives the update tests a temporary download folder, a loopback server listening on a free port,
 * and short timeouts in the download options, all set up before each test. RecordingPresenter
 * keeps every message shown, in order, instead of displaying it, so tests can compare texts, icons
 * and captions after a check returns. PatternBytes, ReadAll and WriteAll produce and compare file
 * contents. RefusedUrl gives an address where no server listens.
 */
#pragma once
// A loopback server, an empty download folder and recorded messages for the update tests.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

#include "loopback_http_server.h"
#include "tools/update/download_file.h"
#include "uikit/message_presenter.h"

namespace updatetest {

class RecordingPresenter : public uikit::MessagePresenter {
public:
    // The parent window is ignored; only the message is stored.
    void Show(const engine::Message& message, QWidget*) override { shown.push_back(message); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : shown) texts.push_back(m.text);
        return texts;
    }
    std::vector<engine::Message> shown;
};

// Bytes with every value in every position, so a lost, doubled or reordered chunk shows.
inline QByteArray PatternBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The i/251 term breaks the period of 256 that i*7 alone would have. For example, i=1 gives 7,
    // and i=251 gives (1757+1)&0xFF = 222.
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct DownloadFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.Listen());
        options.folder = folder.path();
        // Short stall and backoff times keep failing downloads quick; a test that needs a longer
        // stall sets its own, as the cancel test does.
        options.stallTimeout = std::chrono::milliseconds(300);
        options.connectBackoff = std::chrono::milliseconds(50);
    }
    QString InFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QStringList Files() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A URL on the loopback interface where nothing listens.
    static QString RefusedUrl() {
        // Binds a free port, takes its URL, then closes it. EXPECT is used because ASSERT cannot
        // return a QString.
        LoopbackHttpServer closed;
        EXPECT_TRUE(closed.Listen());
        const QString url = closed.Url(QStringLiteral("/software/x.ini"));
        closed.Close();
        return url;
    }

    QTemporaryDir folder;
    LoopbackHttpServer server;
    tools::DownloadOptions options;
};

}  // namespace updatetest
