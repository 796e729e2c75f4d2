#pragma once
// The station's CFX publisher in the window: started from the settings when cfx/ is set, its
// status on a label of the status bar ("CFX ok", "CFX N waiting", "CFX away (why)"), and the
// station's faults (head lost, records not stored) handed to its heartbeats. Nothing here waits
// for the broker.
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "cfx/publisher.h"

namespace app {

class RecordKeeper;

// The label's text for a status.
QString CfxStatusText(const cfx::Publisher::Status& status, bool english);

class CfxKeeper : public QObject {
  public:
    struct Sources {
        std::function<bool()> headLost;
        std::function<bool()> english;
    };
    CfxKeeper(RecordKeeper& records, Sources sources, QWidget* window);
    ~CfxKeeper() override;

    // Starts publishing when the settings configure it (after the records started).
    void Start();
    void Stop();
    QLabel* StatusLabel() { return label_; }
    cfx::Publisher* Publisher() { return publisher_.get(); }

  private:
    void Refresh();
    std::vector<cfx::Fault> Faults();

    RecordKeeper& records_;
    Sources sources_;
    QLabel* label_;
    QTimer timer_;
    std::unique_ptr<cfx::Publisher> publisher_;
    cfx::Fault headLost_, notStored_;  // occurrence ids kept while each lasts
};

}  // namespace app
