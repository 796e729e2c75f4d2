// The exchange log: what a service engineer sends back from a line, read by a person and by
// the simulated head, which replays it so a field failure becomes a test.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fileio/fileio.h"
#include "link/exchange_log.h"
#include "link_fixture.h"
#include "support/temp_names.h"

namespace linktest {
namespace {

using namespace std::chrono;
using headlink::LogEvent;

// A unique name in the gtest temp directory, so concurrent runs never share a log file.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + "/" + test_support::UniqueName(name);
}

// Outcomes and bytes of the three commands, compared field by field between the live run and the
// replay.
struct Session {
    bool block = false, lost = false, after = false;
    std::array<std::uint8_t, 64> blockBytes{}, memory{};
};

// Three commands: a good one, one whose reply is lost, and a good one after it.
Session RunSession(headlink::CUSBChannel& link) {
    Session s;
    s.block = link.ReadBlock(headlink::BLOCK_INFO, s.blockBytes);
    std::array<std::uint8_t, 64> scratch{};
    // The lost reply's command, with its bytes sent to scratch. Only its failure is compared,
    // never what it left behind.
    s.lost = link.ReadMem(0x0100, 64, scratch);
    s.after = link.ReadMem(0x0100, 64, s.memory);
    return s;
}

// On a parse error the test fails with the parser's message, and an empty vector lets the caller
// carry on.
std::vector<headlink::LogEntry> Parse(const std::string& path) {
    std::ifstream in(path);
    std::string error;
    auto entries = headlink::ParseExchangeLog(in, &error);
    EXPECT_TRUE(entries.has_value()) << error;
    return entries.value_or(std::vector<headlink::LogEntry>{});
}

TEST_F(LinkFixture, ALoggedSessionReadsBackAndReplaysToTheSameResults) {
    const std::string path = TempPath("exchange.log");
    // A short time-out keeps the lost reply cheap, while leaving it long enough for the 0.05 s gap
    // check below.
    channel.SetReadTimeout(milliseconds(60));
    channel.SetExchangeLog(headlink::ExchangeLog::Open(path));
    head->AddReplyFault({headsim::FaultKind::Lost, headlink::CMD_READ_MEM});
    const Session original = RunSession(channel);
    // Passing nullptr closes the log, so the file is complete before it is parsed.
    channel.SetExchangeLog(nullptr);  // closes the file
    ASSERT_TRUE(original.block);
    ASSERT_FALSE(original.lost);
    ASSERT_TRUE(original.after);

    const auto entries = Parse(path);
    std::vector<LogEvent> events;
    for (const auto& e : entries) events.push_back(e.event);
    // Each command writes two reports. Each good reply adds a Read entry, and the lost one adds a
    // Timeout, giving three groups of three.
    const std::vector<LogEvent> expected = {LogEvent::Write, LogEvent::Write, LogEvent::Read,
                                            LogEvent::Write, LogEvent::Write, LogEvent::Timeout,
                                            LogEvent::Write, LogEvent::Write, LogEvent::Read};
    EXPECT_EQ(events, expected);
    ASSERT_EQ(entries.size(), expected.size());
    // The first entry is the header report and the second carries BLOCK_INFO, both checked byte
    // for byte against reports built with MakeReport.
    EXPECT_EQ(entries[0].bytes, MakeReport({{1, {0xAA, 0x55, 0x21}}}));
    EXPECT_EQ(entries[1].bytes, MakeReport({{1, {headlink::BLOCK_INFO, 0x40}}}));
    // Timestamps never go backwards, and every entry carries the thread tag of the first.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_GE(entries[i].seconds, entries[i - 1].seconds);
        EXPECT_EQ(entries[i].thread, entries[0].thread);
    }
    // Entry 4 is the second write of the faulted command and entry 5 its Timeout. The gap of at
    // least 0.05 s shows the 60 ms wait was spent.
    EXPECT_GE(entries[5].seconds - entries[4].seconds, 0.05) << "the time-out took its time";

    // The same conversation against a head that only replays the log.
    auto replayBus = std::make_shared<headsim::SimBus>();
    // A head built without the factory that only answers from the parsed entries. A ScaledClock of
    // 0.0 removes protocol pauses, as in the fixture.
    auto replayHead = std::make_shared<headsim::SimHead>();
    replayHead->Replay(entries);
    replayBus->AddHead(replayHead);
    headlink::CUSBChannel replayed(replayBus, std::make_shared<headlink::ScaledClock>(0.0));
    replayed.SetReadTimeout(milliseconds(60));
    // False from ConnectHead means the replay head was connected.
    ASSERT_FALSE(replayed.ConnectHead());
    const Session again = RunSession(replayed);
    EXPECT_EQ(again.block, original.block);
    EXPECT_EQ(again.blockBytes, original.blockBytes);
    EXPECT_EQ(again.lost, original.lost);
    EXPECT_EQ(again.after, original.after);
    EXPECT_EQ(again.memory, original.memory);
    // Zero mismatches means the replayed host sent what the log recorded.
    EXPECT_EQ(replayHead->ReplayMismatches(), 0);
    std::remove(path.c_str());
}

// Drop and Malformed entries keep their report bytes and Failed carries none. The newline inside
// the note is written as a space, so the note stays on one log line.
TEST(ExchangeLogFile, RepliesThrownAwayAndNotesAreLoggedToo) {
    const std::string path = TempPath("drops.log");
    {
        auto log = headlink::ExchangeLog::Open(path);
        ASSERT_NE(log, nullptr);
        headlink::Report r{};
        r[1] = 0xAB;
        log->Record(LogEvent::Drop, &r);
        log->Record(LogEvent::Malformed, &r);
        log->Note("head /dev/hidraw3 manufacturer \"Maker\"\nsecond line");
        log->Record(LogEvent::Failed);
    }
    const auto entries = Parse(path);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].event, LogEvent::Drop);
    EXPECT_EQ(entries[0].bytes[1], 0xAB);
    EXPECT_EQ(entries[1].event, LogEvent::Malformed);
    EXPECT_EQ(entries[2].text, "head /dev/hidraw3 manufacturer \"Maker\" second line");
    EXPECT_EQ(entries[3].event, LogEvent::Failed);
    std::remove(path.c_str());
}

// The app hands the name over as UTF-8 (QString::toStdString); a narrow fopen on Windows would
// read it in the ANSI code page and write to some other name, or to none.
TEST(ExchangeLogFile, ANonAsciiNameIsTheFileWritten) {
    // The UTF-8 name is turned into a filesystem path with fileio::PathFromUtf8, and Utf8Name
    // turns it back into the string Open receives.
    const std::filesystem::path where =
        std::filesystem::temp_directory_path() /
        fileio::PathFromUtf8(test_support::UniqueName("\xE4\xBA\xA4\xE6\x8D\xA2 ") + ".log");  // 交换
    const std::string path = fileio::Utf8Name(where);
    {
        auto log = headlink::ExchangeLog::Open(path);
        ASSERT_NE(log, nullptr);
        log->Note("\xE5\xA4\xB4 note");
    }
    // Checking the path object, not the UTF-8 string, proves the file landed under the intended
    // name.
    ASSERT_TRUE(std::filesystem::exists(where));
    {
        std::ifstream in(where);
        std::string error;
        const auto entries = headlink::ParseExchangeLog(in, &error);
        ASSERT_TRUE(entries.has_value()) << error;
        ASSERT_EQ(entries->size(), 1u);
        // Non-ASCII note text reads back byte for byte.
        EXPECT_EQ((*entries)[0].text, "\xE5\xA4\xB4 note");
    }
    std::filesystem::remove(where);
}

TEST(ExchangeLogFile, AnUnwritablePlaceIsRefusedWithItsReason) {
    std::string error;
    // Open refuses with nullptr and fills the error, which must contain the path it could not
    // write.
    EXPECT_EQ(headlink::ExchangeLog::Open("/nonexistent-dir/x.log", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent-dir/x.log"), std::string::npos);
}

TEST(ExchangeLogParse, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* text;
        const char* reason;  // nullptr: accepted
    };
    // Sixty-six bytes after the event, one more than the 65 the parser takes.
    std::string tooLong = "0.5 T1 read";
    for (int i = 0; i < 66; ++i) tooLong += " 01";
    tooLong += "\n";
    const Case cases[] = {
        {"# comment\n\n0.5 T1 read 00 01\n", nullptr},
        {"0.5 T1 read 00 01\r\n", nullptr},
        {"0.5 T1 shout 00\n", "line 1: unknown event"},
        {"0.1 T1 timeout\nabc\n", "line 2: expected time, thread and event"},
        {"0.5 T1 write 00 1\n", "line 1: a byte is not two hex digits"},
        {"0.5 T1 write 0g\n", "line 1: a byte is not two hex digits"},
        {tooLong.c_str(), "line 1: more than 65 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        std::string error;
        const auto entries = headlink::ParseExchangeLog(in, &error);
        if (c.reason) {
            EXPECT_FALSE(entries.has_value());
            EXPECT_EQ(error, c.reason);
        } else {
            ASSERT_TRUE(entries.has_value()) << error;
            ASSERT_EQ(entries->size(), 1u);
            // Every accepted case carries the bytes "00 01", so byte 1 is 1.
            EXPECT_EQ((*entries)[0].bytes[1], 1);
        }
    }
}

}  // namespace
}  // namespace linktest
