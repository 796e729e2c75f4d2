#pragma once
// What the control port asks of the station, implemented by the main window's side (the record
// keeper and the station state). Every call is made on the UI thread and returns at once.
#include <QString>
#include <vector>

namespace control {

struct StationStatus {
    bool headConnected = false;
    bool measuring = false;
    int rows = 0, cols = 0;
    QString records;        // "stored", "not stored", "starting"
    QString recordsReason;  // why not stored
    int recordsWaiting = 0;
};

// One record the station made (a part ended).
struct RecordMade {
    int row = 0, col = 0;
    QString id;
    QString verdict;
    QString endedBy;
    bool confirmed = true;
};

class StationPort {
public:
    virtual ~StationPort() = default;
    virtual StationStatus Status() = 0;
    virtual QString SerialAt(int col, int row) = 0;
    // Binds a serial to a position as a scan would; false with why when it is refused.
    virtual bool BindSerial(int col, int row, const QString& serial, QString* why) = 0;
    // A new set of parts: latches cleared, every position waits for readings taken from now on.
    virtual void BeginSet() = 0;
    // The handler's end of test: ends every part read since the last end. The records come
    // back through the hub's OnRecordsMade before this returns.
    virtual void EndOfTest() = 0;
    // As Enter in the window.
    virtual void Acknowledge() = 0;

    // The station's language (the messages of error answers follow it).
    virtual bool English() { return true; }

    // The MES hand-off's state and its verdict on a position's part: the one place where an
    // MES plugs in. Without one the state is "off" and nothing is rejected.
    virtual QString MesState() { return QStringLiteral("off"); }
    virtual bool MesRejected(int /*col*/, int /*row*/) { return false; }
};

}  // namespace control
