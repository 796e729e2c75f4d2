// The control port beside the MES hand-off: a serial bound through the port is checked in like
// a scan, the port's status carries the MES state, and a part the MES refused ends in the
// REJECTED bin.
#include <QJsonArray>

#include "app/mes_station.h"
#include "control_fixture.h"
#include "fake_mes.h"

namespace controltest {
namespace {

struct ControlWithMes : ControlFixture {
    void SetUp() override {
        ControlFixture::SetUp();
        ASSERT_TRUE(fake.Start());
        Setting("mes/url", fake.Url());
        Setting("mes/timeoutMs", 20000);
    }
    mestest::FakeMes fake;
};

TEST_F(ControlWithMes, ASerialTheMesRefusesEndsInTheRejectedBinAndOthersAsJudged) {
    fake.SetScript("SN-HOLD", "HOLD");
    fake.SetScript("SN-OK", "OK");
    ASSERT_TRUE(OpenMeasuring());
    LineClient handler;
    ASSERT_TRUE(handler.Connect(port));
    EXPECT_EQ(handler.Ask(Req("status")).value("mes").toString(), "ok");
    ASSERT_TRUE(handler.Ask(Req("start")).value("ok").toBool());
    ASSERT_TRUE(handler.Ask(Req("serial", {{"row", 0}, {"col", 0}, {"serial", "SN-HOLD"}})).value("ok").toBool());
    ASSERT_TRUE(handler.Ask(Req("serial", {{"row", 0}, {"col", 1}, {"serial", "SN-OK"}})).value("ok").toBool());
    const mes::CheckInGate& gate = window->Records().Mes()->Gate();
    ASSERT_TRUE(Pump([&] {
        return gate.At(0, 0).state == mes::CellState::Rejected && gate.At(1, 0).state == mes::CellState::Confirmed;
    }, 10000));
    EXPECT_EQ(fake.CheckIns("SN-HOLD"), 1);

    const QJsonObject end = handler.Ask(Req("end", {{"timeoutMs", 20000}}), 30000);
    ASSERT_TRUE(end.value("ok").toBool()) << QJsonDocument(end).toJson().toStdString();
    int seen = 0;
    for (const QJsonValue v : end.value("positions").toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value("serial") == "SN-HOLD") {
            EXPECT_EQ(p.value("verdict").toString(), "FAIL");
            EXPECT_EQ(p.value("bin").toInt(), 5);
            ++seen;
        } else if (p.value("serial") == "SN-OK") {
            EXPECT_EQ(p.value("verdict").toString(), "PASS");
            EXPECT_EQ(p.value("bin").toInt(), 1);
            ++seen;
        }
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace controltest
