#pragma once
// The control port's Modbus TCP server for PLC handlers (Qt Serial Bus), on the hub's thread:
// shows the ModbusMap in its registers, takes the start coil the PLC writes (a new set, then an
// end of test through the hub, as a JSON client's start and end) and restores anything a client
// writes outside the coils.
#include <QModbusTcpServer>
#include <QObject>
#include <QTimer>

#include "control/control_hub.h"
#include "control/control_settings.h"
#include "control/modbus_map.h"

namespace control {

class ModbusServer : public QObject {
public:
    ModbusServer(ControlHub& hub, StationPort& station, QObject* parent = nullptr);
    ~ModbusServer() override;
    // False with why when the address cannot be taken.
    bool Listen(const Endpoint& endpoint, QString* error);
    // How long an end of test waits for every position (then WAIT positions get the WAIT bin).
    void SetEndTimeout(int ms) { endTimeoutMs_ = ms; }
    const ModbusMap& Map() const { return map_; }
    // Looks at the station (the timer does it every 100 ms); tests may call it.
    void Refresh();

private:
    void Written(QModbusDataUnit::RegisterType table, int address, int size);
    void TakeStart();
    void Push();

    ControlHub& hub_;
    StationPort& station_;
    QModbusTcpServer server_;
    ModbusMap map_;
    QTimer refresh_;
    int endTimeoutMs_ = kDefaultEndTimeoutMs;
    bool pushing_ = false;
};

}  // namespace control
