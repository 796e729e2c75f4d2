/*
 * Bridges a QModbusTcpServer to a ModbusMap, which holds the values the server shows; Push copies
 * the map whole into the server's coils, discrete inputs and holding registers. Every 100 ms
 * Refresh passes the station's grid and measuring state to the map and takes any start that has
 * become possible. A client's coil write goes through Written into the map. A start taken becomes
 * BeginSet and then RequestEnd on the hub, and the end callback hands the outcomes to Finish.
 */
#include "control/modbus_server.h"

#include <QModbusDataUnit>

namespace control {

using namespace modbus;

ModbusServer::ModbusServer(ControlHub& hub, StationPort& station, QObject* parent)
    : QObject(parent), hub_(hub), station_(station) {
    QModbusDataUnitMap units;
    // Each table starts at address 0 and has the map's size, so Push can replace it with one
    // setData per table.
    units.insert(QModbusDataUnit::Coils, {QModbusDataUnit::Coils, 0, kCoils});
    units.insert(QModbusDataUnit::DiscreteInputs, {QModbusDataUnit::DiscreteInputs, 0, kInputs});
    units.insert(QModbusDataUnit::HoldingRegisters, {QModbusDataUnit::HoldingRegisters, 0, kRegisters});
    server_.setMap(units);
    server_.setServerAddress(1);
    connect(&server_, &QModbusServer::dataWritten, this, &ModbusServer::Written);
    // The timer is only started by Listen, once the server is up.
    refresh_.setInterval(100);
    connect(&refresh_, &QTimer::timeout, this, &ModbusServer::Refresh);
}

ModbusServer::~ModbusServer() { server_.disconnectDevice(); }

bool ModbusServer::Listen(const Endpoint& endpoint, QString* error) {
    server_.setConnectionParameter(QModbusDevice::NetworkAddressParameter, endpoint.address.toString());
    server_.setConnectionParameter(QModbusDevice::NetworkPortParameter, endpoint.port);
    if (!server_.connectDevice()) {
        if (error) *error = QStringLiteral("Modbus server %1: %2").arg(endpoint.Text(), server_.errorString());
        return false;
    }
    // Fills the registers before any client reads them, so rows, columns and ready are already
    // there.
    Refresh();
    refresh_.start();
    return true;
}

void ModbusServer::Refresh() {
    const StationStatus s = station_.Status();
    // Ready counts only when a head is connected and measuring.
    map_.SetStation(s.rows, s.cols, s.headConnected && s.measuring);
    if (map_.PendingStart()) TakeStart();  // written while the last test ran
    Push();
}

void ModbusServer::Written(QModbusDataUnit::RegisterType table, int address, int size) {
    // Any write raised while Push copies the map in is ignored, so the map is not read back from
    // itself.
    if (pushing_) return;
    if (table == QModbusDataUnit::Coils) {
        for (int a = address; a < address + size; ++a) {
            quint16 value = 0;
            server_.data(QModbusDataUnit::Coils, static_cast<quint16>(a), &value);
            map_.SetCoil(a, value != 0);
        }
        // A start written while not ready stays in the coil and is taken later by Refresh.
        TakeStart();
    }
    Push();  // registers a client wrote are put back as the map has them
}

void ModbusServer::TakeStart() {
    if (!map_.StartWritten()) return;
    hub_.BeginSet();
    hub_.RequestEnd(endTimeoutMs_, [this](const EndOutcome& outcome) {
        std::vector<PositionOutcome> positions;
        // A position shows pass or fail only with a fresh verdict; otherwise both inputs stay 0
        // while its bin is still written.
        for (const EndOutcome::Position& p : outcome.positions)
            positions.push_back({p.view.row, p.view.col, p.view.fresh && p.view.verdict == QLatin1String("PASS"),
                                 p.view.fresh && p.view.verdict == QLatin1String("FAIL"), p.bin});
        map_.Finish(positions);
        Push();
        // A start written meanwhile waits for the next look, so end-of-test shows first.
    });
}

void ModbusServer::Push() {
    // One turn of the event loop: a client never reads half of it.
    pushing_ = true;
    auto put = [this](QModbusDataUnit::RegisterType table, auto values) {
        QModbusDataUnit unit(table, 0, static_cast<quint16>(values.size()));
        for (int i = 0; i < static_cast<int>(values.size()); ++i) unit.setValue(i, static_cast<quint16>(values[i]));
        server_.setData(unit);
    };
    put(QModbusDataUnit::HoldingRegisters, map_.Registers());
    put(QModbusDataUnit::DiscreteInputs, map_.Inputs());
    put(QModbusDataUnit::Coils, map_.Coils());
    pushing_ = false;
}

}  // namespace control
