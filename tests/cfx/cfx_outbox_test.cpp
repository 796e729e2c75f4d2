// The outbox in the records file: records become messages once, a set still being stored is
// not split, a dry run changes nothing, and set-aside messages come back with their ids.
#include "cfx/cfx_outbox.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "cfx/cfx_messages.h"
#include "records/records_fixture.h"

namespace {

class OutboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("records.sqlite"));
        writer_ = std::make_unique<records::RecordWriter>(recordstest::WriterOptions(path_));
        writer_->Start();
    }
    void TearDown() override { writer_->Stop(); }

    // Parts of one set (same end), stored before it returns.
    void Store(std::int64_t end, std::vector<std::pair<int, int>> positions,
               std::int64_t* firstEnd = nullptr) {
        std::uint64_t last = 0;
        for (auto [col, row] : positions)
            last = writer_->Submit(recordstest::MakeRecord(col, row, "PASS", end));
        ASSERT_TRUE(writer_->WaitDurable(last, std::chrono::seconds(30)));
        if (firstEnd) *firstEnd = end;
    }
    long long Convert(cfx::Outbox& outbox, std::int64_t now, std::int64_t settle = 0) {
        QString error;
        const long long added = outbox.Convert(now, settle, &error);
        EXPECT_GE(added, 0) << error.toStdString();
        return added;
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<records::RecordWriter> writer_;
};

TEST_F(OutboxTest, RecordsBecomeMessagesOnceAndHistoryIsNotPublished) {
    Store(1000, {{0, 0}, {1, 0}});  // before publishing began
    cfx::Outbox outbox(path_, QStringLiteral("st07"));
    EXPECT_EQ(Convert(outbox, 10000), 0);
    Store(2000, {{0, 0}, {1, 0}});
    Store(3000, {{0, 0}});
    records::TestRecord unconfirmed = recordstest::MakeRecord(0, 0, "PASS", 4000);
    unconfirmed.confirmed = false;  // read but never acknowledged: no test result
    ASSERT_TRUE(writer_->WaitDurable(writer_->Submit(unconfirmed), std::chrono::seconds(30)));
    EXPECT_EQ(Convert(outbox, 10000), 6);
    EXPECT_EQ(Convert(outbox, 10000), 0);
    QString error;
    const auto waiting = outbox.Waiting(0, 100, &error);
    ASSERT_EQ(waiting.size(), 6u);
    EXPECT_EQ(waiting[1].name, cfx::kUnitsTested);
    const QJsonObject envelope = QJsonDocument::fromJson(waiting[1].envelope).object();
    EXPECT_EQ(envelope.value("UniqueID").toString(), waiting[1].uniqueId);
    EXPECT_EQ(envelope.value("Source").toString(), "st07");
    EXPECT_EQ(envelope.value("MessageBody").toObject().value("TestedUnits").toArray().size(), 2);
    // Another object on the same file (the station after a restart) finds nothing new.
    cfx::Outbox again(path_, QStringLiteral("st07"));
    EXPECT_EQ(Convert(again, 10000), 0);
    EXPECT_EQ(again.CountWaiting(&error), 6);
}

TEST_F(OutboxTest, ASetStillBeingStoredIsHeldBackNotSplit) {
    cfx::Outbox outbox(path_, QStringLiteral("st07"));
    Convert(outbox, 0);
    Store(5000, {{0, 0}, {1, 0}});  // half of a 2 x 2 set has reached the file
    EXPECT_EQ(Convert(outbox, 5100, 3000), 0);
    Store(5000, {{0, 1}, {1, 1}});
    Store(5200, {{0, 0}});                      // the next set begins
    EXPECT_EQ(Convert(outbox, 8100, 3000), 3);  // the first set whole; the newest waits
    QString error;
    const auto waiting = outbox.Waiting(0, 100, &error);
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(
        QJsonDocument::fromJson(waiting[1].envelope)["MessageBody"]["TestedUnits"].toArray().size(),
        4);
    EXPECT_EQ(Convert(outbox, 8300, 3000), 3);
}

TEST_F(OutboxTest, ADryRunChangesNothingAndSetAsideMessagesComeBackWithTheirIds) {
    cfx::Outbox outbox(path_, QStringLiteral("st07"));
    Convert(outbox, 0);
    Store(1000, {{0, 0}});
    QString error;
    EXPECT_EQ(outbox.Pending(&error).size(), 3u);  // from the records not yet turned into messages
    EXPECT_EQ(outbox.CountWaiting(&error), 0);
    EXPECT_EQ(Convert(outbox, 10000), 3);
    Store(11000, {{1, 0}});
    const auto pending = outbox.Pending(&error);
    ASSERT_EQ(pending.size(), 6u);
    EXPECT_EQ(outbox.CountWaiting(&error), 3);

    const auto waiting = outbox.Waiting(0, 100, &error);
    ASSERT_TRUE(
        outbox.SetAside(waiting[1].seq, QStringLiteral("amqp:precondition-failed: no"), 1, &error));
    ASSERT_TRUE(outbox.MarkAccepted(waiting[0].seq, 1, &error));
    EXPECT_EQ(outbox.CountWaiting(&error), 1);
    EXPECT_EQ(outbox.CountSetAside(&error), 1);
    EXPECT_EQ(outbox.SetAsideList(&error),
              QStringList{QStringLiteral("%1 %2: amqp:precondition-failed: no")
                              .arg(cfx::kUnitsTested, waiting[1].uniqueId)});
    ASSERT_TRUE(outbox.ReturnSetAside(&error));
    const auto back = outbox.Waiting(0, 100, &error);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].uniqueId, waiting[1].uniqueId);
    EXPECT_EQ(back[0].envelope, waiting[1].envelope);
}

}  // namespace
