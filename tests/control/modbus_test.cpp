// A PLC on the Modbus server (Qt Serial Bus's own client): start-of-test, wait for
// end-of-test, read pass/fail and bins, many times over; every cycle is one recorded set.
// STATION_MODBUS_CYCLES=50 for the full run (the default is a short one).
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QTest>
#include <QVariant>
#include <random>

#include "control/modbus_map.h"
#include "control_fixture.h"
#include "records/local_database.h"
#include "records/record_sql.h"

namespace controltest {
namespace {

using namespace control::modbus;

// Exercises the station's Modbus server from the client side, with a Qt Serial Bus TCP client
// playing the PLC. The `Plc` helper sends each request and pumps the event loop until the reply is
// finished, so every read or write is synchronous. The fixture gives each test a free port for the
// `control/modbus` setting before the station is opened. The test then waits for the ready input,
// checks the grid size, and runs cycles of start, busy, end-of-test, results and bins. Afterwards
// it closes the station and counts the records ended by end-of-test. `Cycles` takes the count from
// `STATION_MODBUS_CYCLES` when that is positive, otherwise 3 in sanitized builds and 10 otherwise.
int Cycles() {
    const int full = qEnvironmentVariableIntValue("STATION_MODBUS_CYCLES");
    if (full > 0) return full;
#ifdef STATION_SANITIZED
    return 3;
#else
    return 10;
#endif
}

class Plc {
public:
    // The timeout is 3 s with no retries, so a lost request fails rather than being sent twice.
    // The result is false if `connectDevice` refuses or the client is not connected within 5 s.
    bool Connect(quint16 port) {
        client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
        client.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        client.setTimeout(3000);
        client.setNumberOfRetries(0);
        return client.connectDevice() && Pump([&] { return client.state() == QModbusDevice::ConnectedState; }, 5000);
    }
    std::optional<QModbusDataUnit> Read(QModbusDataUnit::RegisterType table, int start, int count) {
        // Every request goes to server address 1.
        return Finish(client.sendReadRequest(QModbusDataUnit(table, start, static_cast<quint16>(count)), 1));
    }
    bool Write(QModbusDataUnit::RegisterType table, int address, quint16 value) {
        QModbusDataUnit unit(table, address, 1);
        unit.setValue(0, value);
        return Finish(client.sendWriteRequest(unit, 1)).has_value();
    }
    QModbusTcpClient client;

private:
    // A null reply gives no result. A reply still unfinished after 5 s, or finished with an error,
    // also gives none. The reply is released with `deleteLater` in every case where it exists.
    std::optional<QModbusDataUnit> Finish(QModbusReply* reply) {
        if (!reply) return std::nullopt;
        Pump([&] { return reply->isFinished(); }, 5000);
        std::optional<QModbusDataUnit> out;
        if (reply->isFinished() && reply->error() == QModbusDevice::NoError) out = reply->result();
        reply->deleteLater();
        return out;
    }
};

struct ModbusCycles : ControlFixture {
    void SetUp() override {
        ControlFixture::SetUp();
        // The port must be written before `OpenMeasuring`, which starts the server on it.
        modbusPort = FreePort();
        Setting("control/modbus", QStringLiteral("127.0.0.1:%1").arg(modbusPort));
    }
    quint16 modbusPort = 0;
};

TEST_F(ModbusCycles, APlcRunsCyclesAndEveryOneIsARecordedSet) {
    const int cycles = Cycles();
    ASSERT_TRUE(OpenMeasuring());
    Plc plc;
    ASSERT_TRUE(plc.Connect(modbusPort));
    // A failed read counts as not ready, so polling simply continues until the 5 s run out.
    ASSERT_TRUE(Pump([&] {
        const auto in = plc.Read(QModbusDataUnit::DiscreteInputs, 0, 3);
        return in && in->value(kInputReady) == 1;
    }, 5000));
    const auto layout = plc.Read(QModbusDataUnit::HoldingRegisters, 0, 2);
    ASSERT_TRUE(layout);
    // A 2 x 2 grid means four units, which is why the fault, result and bin loops below all run to
    // 4.
    EXPECT_EQ(layout->value(kRegisterRows), 2);
    EXPECT_EQ(layout->value(kRegisterCols), 2);
    // The fixed seed makes the fault pattern the same on every run. Each unit is faulty when
    // `rng() % 3 == 0`, about one cycle in three.
    std::mt19937 rng(1502);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        bool faulty[4];
        for (int unit = 0; unit < 4; ++unit) {
            faulty[unit] = rng() % 3 == 0;
            // Stuck channels are cleared first so a unit faulty in one cycle is not still faulty
            // in the next. The expectations below assume a unit with a stuck channel fails.
            head->ClearStuckChannels(unit);
            if (faulty[unit]) head->SetStuckChannel(unit, 1, 3000);
        }
        ASSERT_TRUE(plc.Write(QModbusDataUnit::Coils, kCoilStart, 1));
        // Taken before the write was answered: the coil is armed again, and the test runs (or,
        // on a slow machine, has already ended).
        const auto taken = plc.Read(QModbusDataUnit::DiscreteInputs, 0, 3);
        const auto coilNow = plc.Read(QModbusDataUnit::Coils, kCoilStart, 1);
        const auto testsNow = plc.Read(QModbusDataUnit::HoldingRegisters, kRegisterTests, 1);
        ASSERT_TRUE(taken && coilNow && testsNow);
        // The start coil already reads 0 again once the write has been answered.
        EXPECT_EQ(coilNow->value(0), 0);
        // The tests register counts finished cycles. Cycle 0 has ended when it reads 1, cycle 4
        // when it reads 5.
        const bool ended = testsNow->value(0) == cycle + 1;
        EXPECT_TRUE(ended || (taken->value(kInputBusy) == 1 && taken->value(kInputEndOfTest) == 0));
        // Up to 30 s are allowed for one test to reach end-of-test.
        ASSERT_TRUE(Pump([&] {
            const auto in = plc.Read(QModbusDataUnit::DiscreteInputs, 0, 3);
            return in && in->value(kInputEndOfTest) == 1;
        }, 30000));
        const auto coil = plc.Read(QModbusDataUnit::Coils, kCoilStart, 1);
        ASSERT_TRUE(coil);
        EXPECT_EQ(coil->value(0), 0) << "armed before end-of-test rose";
        // Each unit has two inputs: pass at 2i and fail at 2i+1. For example, a faulty unit 2
        // gives input 4 = 0, input 5 = 1 and bin 2, while a good unit gives 1, 0 and bin 1.
        const auto results = plc.Read(QModbusDataUnit::DiscreteInputs, kInputFirstPosition, 8);
        const auto bins = plc.Read(QModbusDataUnit::HoldingRegisters, kRegisterFirstBin, 4);
        ASSERT_TRUE(results && bins);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(results->value(2 * i), faulty[i] ? 0 : 1) << i;
            EXPECT_EQ(results->value(2 * i + 1), faulty[i] ? 1 : 0) << i;
            EXPECT_EQ(bins->value(i), faulty[i] ? 2 : 1) << i;
        }
        const auto tests = plc.Read(QModbusDataUnit::HoldingRegisters, kRegisterTests, 1);
        ASSERT_TRUE(tests);
        // The counter rises by exactly one per cycle.
        EXPECT_EQ(tests->value(0), cycle + 1);
    }
    // A client writing a bin register does not change what the station says.
    ASSERT_TRUE(plc.Write(QModbusDataUnit::HoldingRegisters, kRegisterFirstBin, 77));
    // The value is read back after the write was accepted, so the server answered the write
    // without keeping 77.
    const auto kept = plc.Read(QModbusDataUnit::HoldingRegisters, kRegisterFirstBin, 1);
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->value(0), 77);

    // The client is disconnected and given 100 ms before the window closes, so the server is not
    // closed with a client still attached.
    plc.client.disconnectDevice();
    QTest::qWait(100);  // the server lets go of the connection
    window->close();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }, 20000));
    records::LocalDatabase db;
    // The records file is opened only after the window has closed.
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    int ended = 0;
    for (const auto& r : records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr))
        ended += r.endedBy == records::PartEnd::EndOfTest;
    // Every unit gives one end-of-test record per cycle, so 10 cycles give 40 records.
    EXPECT_EQ(ended, 4 * cycles);
}

}  // namespace
}  // namespace controltest
