#pragma once
// A records file written by the real writer, a publisher on it and the AMQP peer.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>

#include "cfx/cfx_outbox.h"
#include "cfx/publisher.h"
#include "peer_process.h"
#include "records/record_writer.h"
#include "records/records_fixture.h"

namespace cfxtest {

inline constexpr const char* kHandle = "plant.line3.touchtest.st07";

// Waits up to `seconds` for `done`; true when it came.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 60) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class DeliveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString why = PeerProcess::Unavailable();
        if (!why.isEmpty()) GTEST_SKIP() << "no AMQP 1.0 peer can run here: " << why.toStdString();
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("records.sqlite"));
        writer_ = std::make_unique<records::RecordWriter>(recordstest::WriterOptions(path_));
        writer_->Start();
        // Publishing begins with the records stored from now on (the writer may be creating the
        // file this moment, and a new file's tables are made by one of them at a time).
        cfx::Outbox outbox(path_, QLatin1String(kHandle));
        QString error;
        ASSERT_TRUE(WaitFor([&] { return outbox.Convert(Now(), 0, &error) >= 0; }, 30))
            << error.toStdString();
    }
    void TearDown() override {
        publisher_.reset();
        if (writer_) writer_->Stop();
    }

    static std::int64_t Now() { return QDateTime::currentMSecsSinceEpoch(); }

    cfx::Publisher::Options Options(const QString& broker,
                                    const QString& address = QStringLiteral("cfx")) const {
        cfx::Publisher::Options o;
        o.localPath = path_;
        o.config.handle = QLatin1String(kHandle);
        o.config.broker = broker;
        o.config.address = address;
        o.config.heartbeatSeconds = 1;
        o.poll = std::chrono::milliseconds(50);
        o.settle = std::chrono::milliseconds(300);
        o.firstRetry = std::chrono::milliseconds(100);
        o.maxRetry = std::chrono::milliseconds(500);
        o.connectTimeout = std::chrono::milliseconds(3000);
        return o;
    }

    // One set of parts ended together, stored before it returns.
    std::vector<records::TestRecord> WriteSet(const std::vector<QString>& serials,
                                              const std::vector<const char*>& verdicts) {
        const std::int64_t end = Now();
        std::vector<records::TestRecord> set;
        std::uint64_t last = 0;
        for (std::size_t i = 0; i < serials.size(); ++i) {
            records::TestRecord r =
                recordstest::MakeRecord(int(i % 2), int(i / 2), verdicts[i % verdicts.size()], end);
            r.serial = serials[i];
            set.push_back(r);
            last = writer_->Submit(r);
        }
        EXPECT_TRUE(writer_->WaitDurable(last, std::chrono::seconds(30)));
        return set;
    }

    void StartPublisher(cfx::Publisher::Options options) {
        publisher_ = std::make_unique<cfx::Publisher>(std::move(options));
        publisher_->Start();
    }
    cfx::Publisher::Status Status() const { return publisher_->CurrentStatus(); }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<records::RecordWriter> writer_;
    std::unique_ptr<cfx::Publisher> publisher_;
};

inline std::vector<Received> Named(const std::vector<Received>& all, const char* name) {
    std::vector<Received> out;
    for (const Received& r : all)
        if (r.envelope.value(QStringLiteral("MessageName")).toString() == QLatin1String(name))
            out.push_back(r);
    return out;
}

}  // namespace cfxtest
