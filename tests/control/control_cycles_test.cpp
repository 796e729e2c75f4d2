// A handler driving the simulated station through many start -> end cycles, with random faults
// on some positions and serials on others: every cycle answers each position once, as the
// window judged it, and every answer is one record (none lost, none twice).
// STATION_CONTROL_CYCLES=500 for the full run (the default is a short one).
#include <QJsonArray>
#include <random>
#include <set>

#include "control_fixture.h"
#include "records/local_database.h"
#include "records/record_sql.h"

namespace controltest {
namespace {

int Cycles() {
    const int full = qEnvironmentVariableIntValue("STATION_CONTROL_CYCLES");
    if (full > 0) return full;
#ifdef STATION_SANITIZED
    return 4;
#else
    return 15;
#endif
}

using ControlCycles = ControlFixture;

TEST_F(ControlCycles, StartEndCyclesWithRandomFaultsLoseAndDoubleNothing) {
    const int cycles = Cycles();
    ASSERT_TRUE(OpenMeasuring());
    LineClient handler;
    ASSERT_TRUE(handler.Connect(port));
    std::mt19937 rng(26);
    struct Answered {
        QString verdict, serial;
    };
    std::map<QString, Answered> answered;  // record id -> what the port said
    int failures = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // The handler exchanges the panels: some fail one channel high.
        bool faulty[4];
        for (int unit = 0; unit < 4; ++unit) {
            faulty[unit] = rng() % 4 == 0;
            head->ClearStuckChannels(unit);
            if (faulty[unit]) head->SetStuckChannel(unit, static_cast<int>(rng() % 8), 3000);
            failures += faulty[unit];
        }
        ASSERT_TRUE(handler.Ask(Req("start")).value("ok").toBool());
        QString serials[4];
        for (int unit = 0; unit < 4; ++unit) {
            if (rng() % 2) continue;
            serials[unit] = QStringLiteral("SN-%1").arg(cycle * 4 + unit, 6, 10, QLatin1Char('0'));
            const QJsonObject bound =
                handler.Ask(Req("serial", {{"row", unit / 2}, {"col", unit % 2}, {"serial", serials[unit]}}));
            ASSERT_TRUE(bound.value("ok").toBool()) << QJsonDocument(bound).toJson().toStdString();
        }
        const QJsonObject end = handler.Ask(Req("end", {{"id", cycle}, {"timeoutMs", 30000}}), 40000);
        ASSERT_TRUE(end.value("ok").toBool()) << QJsonDocument(end).toJson().toStdString();
        ASSERT_EQ(end.value("id").toInt(), cycle);
        ASSERT_TRUE(end.value("complete").toBool());
        const QJsonArray positions = end.value("positions").toArray();
        ASSERT_EQ(positions.size(), 4);
        std::set<int> seen;
        for (const QJsonValue v : positions) {
            const QJsonObject p = v.toObject();
            const int unit = p.value("row").toInt() * 2 + p.value("col").toInt();
            EXPECT_TRUE(seen.insert(unit).second) << "position answered twice";
            EXPECT_EQ(p.value("verdict").toString(), faulty[unit] ? "FAIL" : "PASS") << unit;
            EXPECT_EQ(p.value("bin").toInt(), faulty[unit] ? 2 : 1);
            EXPECT_EQ(p.value("serial").toString(), serials[unit]);
            const QString id = p.value("recordId").toString();
            ASSERT_FALSE(id.isEmpty());
            EXPECT_TRUE(answered.emplace(id, Answered{p.value("verdict").toString(), serials[unit]}).second)
                << "record id given twice";
        }
    }
    window->close();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }, 20000));
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    std::set<QString> stored;
    for (const auto& r : records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr)) {
        if (r.endedBy != records::PartEnd::EndOfTest) {
            // Only the panels read before the first start: kept, not confirmed.
            EXPECT_FALSE(r.confirmed) << records::PartEndName(r.endedBy).toStdString();
            continue;
        }
        ASSERT_TRUE(stored.insert(r.id).second) << "stored twice";
        const auto it = answered.find(r.id);
        ASSERT_NE(it, answered.end()) << "a record the port never named";
        EXPECT_EQ(r.verdict, it->second.verdict);
        EXPECT_EQ(r.serial, it->second.serial);
    }
    EXPECT_EQ(stored.size(), answered.size());
    EXPECT_EQ(static_cast<int>(stored.size()), 4 * cycles);
    std::printf("control cycles: %d start -> end cycles, %d records, %d failing panels\n", cycles,
                static_cast<int>(stored.size()), failures);
}

}  // namespace
}  // namespace controltest
