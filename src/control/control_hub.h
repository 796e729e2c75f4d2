#pragma once
// The control port's station side, on the UI thread: answers every client's requests from the
// judging passes the window shows (so port and window never disagree), completes `end` on the
// pass that gives every position a verdict from readings taken after `start`, and sends the
// subscribed events. It does no I/O: lines come in through LineReceived and leave through the
// Output it is given (the TCP server's thread), so nothing here waits for a client.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "control/bins.h"
#include "control/protocol.h"
#include "control/station_port.h"
#include "display/frame_data.h"

namespace control {

// One position as the last judging pass showed it.
struct PositionView {
    int row = 0, col = 0;
    QString verdict;  // PASS, FAIL, LOAD, WAIT
    QString reason;   // "CH7 HIGH 2600>1705" for a FAIL
    int masked = 0;
    bool fresh = false;
    bool operator==(const PositionView&) const = default;
};

// What an end of test came to, per position.
struct EndOutcome {
    struct Position {
        PositionView view;
        int bin = 0;
        QString serial;
        QString recordId;  // empty: no record (the position waited)
        bool mesRejected = false;  // taken before the end of test frees the position
    };
    bool complete = false;  // every position had a verdict from readings taken after start
    std::vector<Position> positions;
};

class ControlHub : public QObject {
public:
    struct Output {
        std::function<void(int client, const QByteArray& line)> send;
        std::function<void(int client, const QString& reason)> close;  // after the lines sent
        std::function<void(int clients)> clientsChanged;
        std::function<void(bool english)> languageChanged;  // the station's language, polled
    };
    ControlHub(StationPort& station, Bins bins, QByteArray token, QObject* parent = nullptr);

    void SetOutput(Output output) { out_ = std::move(output); }

    // From the window: every judging pass.
    void OnJudged(const display::FrameData& frame);
    // From the station: records made by any act.
    void OnRecordsMade(const std::vector<RecordMade>& made);
    // Head, records and MES state are looked at on a timer; tests may call it.
    void Poll();

    // From the server.
    void ClientConnected(int client);
    void LineReceived(int client, const QByteArray& line);
    void ClientGone(int client);
    int Clients() const { return static_cast<int>(clients_.size()); }

    // For the Modbus side and the port's own start and end: a new set begins now.
    void BeginSet();
    // Waits (at most timeoutMs) for every position's verdict from readings taken after the
    // last start, then records the set and calls done with the outcome (on this thread).
    using EndDone = std::function<void(const EndOutcome&)>;
    void RequestEnd(int timeoutMs, EndDone done);
    bool EndWaiting() const { return !ends_.empty(); }

    const std::vector<PositionView>& Views() const { return views_; }
    const Bins& BinsInUse() const { return bins_; }
    // When the last end was completed by a judging pass (for the latency benchmark).
    std::optional<qint64> LastEndPassNs() const { return lastEndPassNs_; }

private:
    struct Client {
        bool hello = false;
        QStringList events;
    };
    struct PendingEnd {
        int owner = -1;  // the client waiting; -1: the Modbus side
        qint64 deadlineMs = 0;
        EndDone done;
    };
    void Handle(int client, Client& c, const Request& r);
    void Send(int client, const QByteArray& line);
    void Broadcast(const QString& kind, const QByteArray& line);
    QJsonObject StatusObject();
    QJsonObject ViewObject(const PositionView& v, bool withSerial);
    // Completes the ends waiting when every position is fresh (or their time is up).
    void CheckEnds(bool allFresh);
    EndOutcome FinishSet(bool complete);
    void PublishViews(std::vector<PositionView> views);

    StationPort& station_;
    Bins bins_;
    QByteArray token_;
    Output out_;
    std::map<int, Client> clients_;
    std::vector<PositionView> views_;
    int rows_ = 0, cols_ = 0;
    std::vector<PendingEnd> ends_;
    std::map<std::pair<int, int>, QString> setRecords_;  // (col, row) -> record made since start
    std::vector<RecordMade>* collecting_ = nullptr;      // records of the act under way
    QElapsedTimer clock_;
    QTimer poll_;
    StationStatus lastStatus_;
    QString lastMes_;
    bool polled_ = false;
    std::optional<qint64> lastEndPassNs_;
    bool ended_ = false;  // an end of test came after the last start
    bool english_ = true;  // the station's language, for the messages
};

}  // namespace control
