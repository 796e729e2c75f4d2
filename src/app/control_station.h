#pragma once
// The window's side of the control port: starts the JSON port and the Modbus server from the
// settings, answers them from the station (the record keeper's part ends and scans, the
// station state's latches and sets) and shows "remote: N clients" in the status bar.
#include <QLabel>
#include <functional>
#include <memory>

#include "app/record_keeper.h"
#include "control/control_hub.h"
#include "control/control_server.h"
#include "control/control_settings.h"
#include "control/modbus_server.h"
#include "engine/station_engine.h"

namespace app {

class ControlStation : public control::StationPort {
public:
    struct Parts {
        engine::StationState& state;
        RecordKeeper& records;
        headlink::CUSBChannel& link;
        engine::StationEngine& engine;
        std::function<void()> refreshMarks;  // the scans' marks on the bar graph
    };
    ControlStation(Parts parts, QWidget* window);
    ~ControlStation() override;

    // Starts what the settings ask for; problems are shown in the label and on stderr.
    void Start();
    // Hidden while nothing is configured.
    QLabel* Label() { return label_; }
    void OnJudged(const display::FrameData& frame);

    control::ControlHub* Hub() { return hub_.get(); }
    control::ModbusServer* Modbus() { return modbus_.get(); }
    quint16 Port() const { return server_ ? server_->Port() : 0; }

    // control::StationPort
    control::StationStatus Status() override;
    QString SerialAt(int col, int row) override;
    bool BindSerial(int col, int row, const QString& serial, QString* why) override;
    void BeginSet() override;
    void EndOfTest() override;
    void Acknowledge() override;
    bool English() override;
    QString MesState() override;
    bool MesRejected(int col, int row) override;

private:
    void ShowClients(int clients);
    void ShowProblem(const QString& problem);

    Parts parts_;
    QLabel* label_;
    std::unique_ptr<control::ControlHub> hub_;
    std::unique_ptr<control::ControlServer> server_;  // goes before the hub
    std::unique_ptr<control::ModbusServer> modbus_;
    QString refused_;  // why the last scan was refused
};

}  // namespace app
