// Request lines as a client may send them, good and bad: each parses to its request or to an
// error that names the problem; and what the answers look like on the wire.
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "control/bins.h"
#include "control/line_reader.h"
#include "control/protocol.h"

namespace {

using control::Op;

// Feeds the request parser a table of client lines and checks each one either yields its operation
// or yields an error code plus a message fragment naming the fault. Further tests check that
// parsed fields and defaults are taken, that the id is echoed in answers and errors, and that
// every encoded message is exactly one newline-terminated line. The message language follows a
// parser flag while the error code does not change. The line reader is checked for splitting
// across reads and for its length limit, which, once passed, refuses all later input. The bin
// table is checked for defaults, named overrides and rejected text.
struct Case {
    const char* line;
    const char* error;  // "" when it parses
    Op op = Op::Status;
    const char* messageHas = "";
};

// Rows with an empty error must parse to `op`. For error rows `op` keeps its default and is never
// compared, while `messageHas` must appear in the message.
const Case kCases[] = {
    {R"({"request":"status"})", "", Op::Status},
    {R"({"request":"hello","token":"s3cret","id":1})", "", Op::Hello},
    {R"({"request":"serial","row":1,"col":0,"serial":"SN-000001","id":"a"})", "", Op::Serial},
    {R"({"request":"end","timeoutMs":2500})", "", Op::End},
    {R"({"request":"subscribe","events":["verdict","recorded"]})", "", Op::Subscribe},
    {R"({"request":"start"})", "", Op::Start},
    {R"({"request":"ack"})", "", Op::Ack},
    {R"({"request":"verdicts"})", "", Op::Verdicts},
    {R"({"request":"status")", "malformed", Op::Status, "not JSON"},
    {R"([1,2,3])", "malformed", Op::Status, "one JSON object"},
    {"\xff\xfe", "malformed", Op::Status, "not JSON"},
    {R"({"request":"fly","id":3})", "unknown-request", Op::Status, "known: hello, status"},
    {R"({"id":4})", "bad-argument", Op::Status, "\"request\""},
    {R"({"request":7})", "bad-argument", Op::Status, "\"request\""},
    {R"({"request":"status","id":{"x":1}})", "bad-argument", Op::Status, "\"id\""},
    {R"({"request":"serial","row":-1,"col":0,"serial":"A"})", "bad-argument", Op::Status, "\"row\""},
    {R"({"request":"serial","row":1.5,"col":0,"serial":"A"})", "bad-argument", Op::Status, "\"row\""},
    {R"({"request":"serial","row":"1","col":0,"serial":"A"})", "bad-argument", Op::Status, "\"row\""},
    {R"({"request":"serial","row":0,"col":0})", "bad-argument", Op::Status, "\"serial\""},
    {R"({"request":"serial","row":0,"col":0,"serial":""})", "bad-argument", Op::Status, "\"serial\""},
    {R"({"request":"end","timeoutMs":-5})", "bad-argument", Op::Status, "\"timeoutMs\""},
    {R"({"request":"end","timeoutMs":1e12})", "bad-argument", Op::Status, "\"timeoutMs\""},
    {R"({"request":"subscribe","events":["weather"]})", "bad-argument", Op::Status, "unknown event"},
    {R"({"request":"hello","token":5})", "bad-argument", Op::Status, "\"token\""},
};

TEST(ControlProtocol, EveryRequestParsesOrNamesItsProblem) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const control::ParseResult r = control::ParseRequest(QByteArray(c.line));
        // An empty error string marks a line that must parse.
        if (*c.error == 0) {
            ASSERT_TRUE(r.request.has_value()) << r.message.toStdString();
            EXPECT_EQ(r.request->op, c.op);
        } else {
            EXPECT_FALSE(r.request.has_value());
            EXPECT_EQ(r.error.toStdString(), c.error);
            // Error rows check only a fragment of the message, so its wording can change as long
            // as the named field or reason stays in it.
            EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.messageHas))) << r.message.toStdString();
        }
    }
}

TEST(ControlProtocol, FieldsAreTakenAndTheIdComesBackInTheAnswerOrError) {
    auto r = control::ParseRequest(R"({"request":"serial","row":2,"col":1,"serial":"SN-7","id":"x9"})");
    ASSERT_TRUE(r.request);
    EXPECT_EQ(r.request->row, 2);
    EXPECT_EQ(r.request->col, 1);
    EXPECT_EQ(r.request->serial, "SN-7");
    // Leaving out `timeoutMs` gives `kDefaultEndTimeoutMs`. Leaving out `events` subscribes to
    // every kind in `EventKinds()`.
    EXPECT_EQ(control::ParseRequest(R"({"request":"end"})").request->timeoutMs, control::kDefaultEndTimeoutMs);
    EXPECT_EQ(control::ParseRequest(R"({"request":"subscribe"})").request->events, control::EventKinds());

    // The answer carries the request's id, `ok` true, and the operation's name under `answer`.
    const QJsonObject answer = QJsonDocument::fromJson(control::EncodeAnswer(r.request->id, Op::Serial, {{"row", 2}})).object();
    EXPECT_EQ(answer.value("id").toString(), "x9");
    EXPECT_TRUE(answer.value("ok").toBool());
    EXPECT_EQ(answer.value("answer").toString(), "serial");
    // Even a failed parse still yields the id, so a client can match the error to its request.
    const QByteArray unknown = control::EncodeError(control::ParseRequest(R"({"request":"fly","id":12})").id,
                                                    "unknown-request", "no");
    // Exactly one newline, at the end, keeps every message a single line for line-based readers.
    EXPECT_TRUE(unknown.endsWith('\n'));
    EXPECT_EQ(unknown.count('\n'), 1);
    EXPECT_EQ(QJsonDocument::fromJson(unknown).object().value("id").toInt(), 12);
    // The message follows the station's language; the code does not.
    const control::ParseResult chinese = control::ParseRequest("{\"request\":", false);
    EXPECT_EQ(chinese.error, "malformed");
    EXPECT_TRUE(chinese.message.startsWith(QString::fromUtf8("不是 JSON"))) << chinese.message.toStdString();
    // No id given: none in the answer.
    EXPECT_FALSE(QJsonDocument::fromJson(control::EncodeAnswer(QJsonValue::Undefined, Op::Status)).object().contains("id"));
}

TEST(ControlLines, LinesAreCutAtNewlinesAcrossReadsAndALongLineIsRefused) {
    // Lines of at most 16 bytes are accepted. A carriage return before the newline is dropped, so
    // "c\r\n" ends the line "abc".
    control::LineReader reader(16);
    EXPECT_TRUE(reader.Feed("ab").empty());
    EXPECT_EQ(reader.Feed("c\r\nde\nf"), (std::vector<QByteArray>{"abc", "de"}));
    EXPECT_EQ(reader.Feed("\n"), (std::vector<QByteArray>{"f"}));
    // Exactly 16 bytes is still accepted: the limit is inclusive.
    EXPECT_EQ(reader.Feed(QByteArray(16, 'x') + "\n"), (std::vector<QByteArray>{QByteArray(16, 'x')}));
    EXPECT_FALSE(reader.Overflowed());
    // 17 bytes without a newline, in two pieces: refused, and nothing after is taken.
    EXPECT_TRUE(reader.Feed(QByteArray(10, 'y')).empty());
    EXPECT_TRUE(reader.Feed(QByteArray(7, 'y') + "\nok\n").empty());
    EXPECT_TRUE(reader.Overflowed());
    EXPECT_TRUE(reader.Feed("more\n").empty());
}

TEST(ControlBins, DefaultsNamesAndBadText) {
    // The defaults are PASS 1, FAIL 2, LOAD 3 and WAIT 4. The second argument of `Of` selects the
    // rejected bin, 5 by default.
    const control::Bins d;
    EXPECT_EQ(d.Of("PASS"), 1);
    EXPECT_EQ(d.Of("FAIL"), 2);
    EXPECT_EQ(d.Of("LOAD"), 3);
    EXPECT_EQ(d.Of("WAIT"), 4);
    EXPECT_EQ(d.Of("PASS", true), 5);
    QString error;
    // Names are matched case-insensitively and spaces after commas are allowed. Names not given
    // keep their defaults, and REJECTED sets the bin given for `Of(..., true)`.
    const auto b = control::ParseBins("pass=10, FAIL=20,REJECTED=99", &error);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Of("PASS"), 10);
    EXPECT_EQ(b->Of("FAIL"), 20);
    EXPECT_EQ(b->Of("LOAD"), 3);
    EXPECT_EQ(b->Of("FAIL", true), 99);
    // The refused texts are: no '=', a non-number, an unknown name, a value above 65535, and a
    // negative value. Each refusal must set an error text.
    for (const char* bad : {"PASS", "PASS=x", "GOOD=1", "FAIL=70000", "WAIT=-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(control::ParseBins(bad, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
