// The JSON shapes: a check-in's request carries what the MES routes by, and an answer is read
// for its own serial only; anything else is no answer (never taken as Confirmed).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "mes/mes_json.h"

namespace {

TEST(MesJson, ACheckInAsksForItsSerialAtItsPosition) {
    // The fields are station, operation, device type, serial, position number, position name and
    // attempt. The serial is expected twice: as the request's PrimaryIdentifier and as the one
    // unit's UnitIdentifier.
    mes::CheckIn c{"LINE-7", "touch-test", "TP64", "SN-0042", 3, "R1C0", 2};
    const QJsonObject o = QJsonDocument::fromJson(mes::EncodeCheckIn(c)).object();
    EXPECT_EQ(o["PrimaryIdentifier"].toString(), "SN-0042");
    EXPECT_EQ(o["Station"].toString(), "LINE-7");
    EXPECT_EQ(o["Operation"].toString(), "touch-test");
    EXPECT_EQ(o["DeviceType"].toString(), "TP64");
    // Position and attempt travel inside the unit entry of the Units list, not at the top level.
    const QJsonObject unit = o["Units"].toArray().at(0).toObject();
    EXPECT_EQ(unit["UnitIdentifier"].toString(), "SN-0042");
    EXPECT_EQ(unit["PositionNumber"].toInt(), 3);
    EXPECT_EQ(unit["PositionName"].toString(), "R1C0");
    EXPECT_EQ(unit["Attempt"].toInt(), 2);
}

TEST(MesJson, AnAnswerIsReadForItsOwnSerialOrItIsNoAnswer) {
    // Each body is decoded as the answer for SN-1. reason is a fragment the error text must
    // contain, checked only when no answer is expected.
    struct Case {
        const char* name;
        const char* body;
        std::optional<mes::Answer> answer;  // nothing: no answer, with a reason
        const char* reason;
    };
    using mes::Result;
    // The hold case puts another unit first, so the decoder must search the list by
    // UnitIdentifier. Its bell and its newline each become a space, which leaves two spaces after
    // hold. A top-level Result of Failed maps to Error, with ResultCode as the code. Result names
    // match case-sensitively, so lowercase confirmed is unknown.
    const std::vector<Case> cases = {
        {"confirmed", R"({"ValidationResults":[{"UnitIdentifier":"SN-1","Result":"Confirmed"}]})",
         mes::Answer{Result::Confirmed, "", 0}, ""},
        {"rejected hold, message cleaned of control characters",
         R"({"ValidationResults":[{"UnitIdentifier":"X"},{"UnitIdentifier":"SN-1","Result":"Rejected_Hold","FailureCode":7,"Message":"hold\u0007 ECO\n1"}]})",
         mes::Answer{Result::RejectedHold, "hold  ECO 1", 7}, ""},
        {"rejected pass as primary result", R"({"PrimaryIdentifier":"SN-1","PrimaryResult":{"Result":"Rejected_Pass","Message":"done"}})",
         mes::Answer{Result::RejectedPass, "done", 0}, ""},
        {"the request failed as a whole", R"({"Result":{"Result":"Failed","ResultCode":9,"Message":"db down"}})",
         mes::Answer{Result::Error, "db down", 9}, ""},
        {"a primary result for another serial", R"({"PrimaryIdentifier":"SN-2","PrimaryResult":{"Result":"Confirmed"}})",
         std::nullopt, "no result for SN-1"},
        {"only other serials", R"({"ValidationResults":[{"UnitIdentifier":"SN-2","Result":"Confirmed"}]})",
         std::nullopt, "no result for SN-1"},
        {"an unknown result", R"({"ValidationResults":[{"UnitIdentifier":"SN-1","Result":"confirmed"}]})",
         std::nullopt, "unknown Result"},
        {"no result name", R"({"ValidationResults":[{"UnitIdentifier":"SN-1"}]})", std::nullopt, "has no Result"},
        {"malformed", R"({"ValidationResults":[{"Unit)", std::nullopt, "malformed JSON"},
        {"not an object", R"(["Confirmed"])", std::nullopt, "not a JSON object"},
        {"results not a list", R"({"ValidationResults":{"UnitIdentifier":"SN-1"}})", std::nullopt, "not a list"},
        {"empty", "", std::nullopt, "malformed JSON"},
    };
    for (const Case& c : cases) {
        QString error;
        // Every answer must name this serial. A PrimaryResult or unit entry for any other serial
        // yields no answer rather than being borrowed.
        const std::optional<mes::Answer> got = mes::DecodeCheckInAnswer(c.body, "SN-1", &error);
        // Equal only when both are empty or both hold equal answers, so an unexpected answer fails
        // as surely as a missing one.
        EXPECT_EQ(got, c.answer) << c.name;
        if (!c.answer) {
            EXPECT_TRUE(error.contains(c.reason)) << c.name << ": " << error.toStdString();
        }
    }
}

TEST(MesJson, ACheckOutCarriesTheRecordIdAndAReceiptSaysWhetherItWasTaken) {
    records::TestRecord r;
    r.id = "5f0c-id";
    r.serial = "SN-9";
    r.verdict = "FAIL";
    r.unit = 2;
    r.row = 1;
    r.col = 0;
    r.attempt = 3;
    r.startMs = 1'700'000'000'000;
    r.endMs = r.startMs + 1500;
    r.reasons.push_back({7, "HIGH", 2600, 1705});
    r.mes = "refused by MES: Rejected_Hold: on hold";
    const QJsonObject o = QJsonDocument::fromJson(mes::EncodeCheckOut(r, "touch-test", "Confirmed")).object();
    EXPECT_EQ(o["RecordId"].toString(), "5f0c-id");
    // The third argument is carried as LateCheckIn. FAIL is expected as OverallResult Failed, unit
    // 2 as PositionNumber 3, and EndTime as endMs in UTC with milliseconds, so the 1500 ms added
    // to a whole-second start shows as .500.
    EXPECT_EQ(o["Serial"].toString(), "SN-9");
    EXPECT_EQ(o["OverallResult"].toString(), "Failed");
    EXPECT_EQ(o["PositionNumber"].toInt(), 3);
    EXPECT_EQ(o["Attempt"].toInt(), 3);
    EXPECT_EQ(o["EndTime"].toString(), "2023-11-14T22:13:21.500Z");
    EXPECT_EQ(o["Reasons"].toArray().at(0).toObject()["Channel"].toInt(), 7);
    // The record's MES note goes out verbatim as CheckIn.
    EXPECT_EQ(o["CheckIn"].toString(), r.mes);
    EXPECT_EQ(o["LateCheckIn"].toString(), "Confirmed");

    QString error;
    // Unlike a check-in answer, an empty check-out body counts as an accepted receipt. A body
    // without Result, or malformed JSON, yields no receipt at all.
    EXPECT_TRUE(mes::DecodeCheckOutAnswer("", &error)->accepted);
    EXPECT_TRUE(mes::DecodeCheckOutAnswer(R"({"Result":{"Result":"Success"}})", &error)->accepted);
    const auto refused = mes::DecodeCheckOutAnswer(R"({"Result":{"Result":"Failed","Message":"no route"}})", &error);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->accepted);
    EXPECT_EQ(refused->message, "no route");
    EXPECT_FALSE(mes::DecodeCheckOutAnswer(R"({"ok":true})", &error));
    EXPECT_FALSE(mes::DecodeCheckOutAnswer("{", &error));
}

}  // namespace
