#pragma once
// The window side of the MES hand-off: asks the MES about every serial bound to a position,
// holds the position's verdict while it must (the station state's position holds), marks each
// record with what the MES said, runs the check-out thread, and tells the cells' words and the
// status text. Lives on the UI thread; the record keeper calls it where serials are bound and
// records made, whatever bound them (a scan, the control port).
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/station_state.h"
#include "mes/check_in_gate.h"
#include "mes/check_out_sender.h"
#include "mes/mes_client.h"

class QPainter;
namespace display {
struct FrameLayout;
}

namespace app {

class MesStation : public QObject {
public:
    struct Options {
        mes::MesSettings settings;
        QString databasePath;
        std::chrono::milliseconds firstRetry{1000};  // check-ins and check-outs, doubling
        std::chrono::milliseconds maxRetry{30000};
    };
    MesStation(Options options, engine::StationState& state);
    ~MesStation() override;

    // Check-ins from Start(); check-outs once the records file is open (StartCheckOuts).
    void Start();
    void StartCheckOuts();
    void Stop();

    // A serial bound to a position: `question` carries the station, device type, operation,
    // position and attempt; the serial and position are taken from it.
    void SerialBound(int col, int row, const mes::CheckIn& question);
    // A record about to be written: marked with what the MES said (see CheckInGate::Stamp); its
    // position is free again.
    void Stamp(records::TestRecord& record);
    // Parts ended or serials changed: positions whose serial went are freed.
    void Reconcile(const std::function<QString(int col, int row)>& serialAt);
    // Records were handed to the writer: the check-out thread looks soon.
    void RecordsSubmitted();

    // "MES ok" / "MES away (why)" with the check-outs waiting and refused.
    QString StatusText(bool english) const;
    bool Away() const;
    // Words over the cells that the MES holds or refused ("CHECKING", "REJECTED" with its
    // message, "MES away").
    void PaintCells(QPainter& painter, const display::FrameLayout& layout, bool english) const;
    // Called when what the cells show changed.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    const mes::CheckInGate& Gate() const { return gate_; }
    mes::CheckOutSender::Status CheckOuts() const { return sender_.CurrentStatus(); }
    const mes::MesSettings& Settings() const { return options_.settings; }

private:
    void Ask(const mes::CheckInGate::Question& q, mes::CheckIn question);
    void Retry();
    void Changed();

    Options options_;
    engine::StationState& state_;
    mes::CheckInGate gate_;
    mes::CheckOutSender sender_;
    std::unique_ptr<mes::MesClient> client_;
    std::array<std::array<mes::CheckIn, engine::kMaxGridRows>, engine::kMaxGridCols> questions_{};
    QTimer retryTimer_;
    QTimer nudgeTimer_;
    std::function<void()> changed_;
};

}  // namespace app
