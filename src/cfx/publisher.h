#pragma once
// The CFX publisher: one thread of its own that turns stored records into messages and sends
// them over AMQP 1.0 (Qpid Proton), oldest first, each marked sent only when the broker
// settles it as accepted. A message the broker rejects is set aside with the reason and the
// rest go on; while the broker is away it reconnects with back-off and resends what was not
// accepted, with the same UniqueID. EndpointConnected goes out on every connection and a
// Heartbeat at the configured interval with the station's active faults. Callers never wait
// for the broker: Start, Stop, SetFaults and CurrentStatus return at once (Stop within a poll).
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cfx/cfx_messages.h"
#include "cfx/cfx_settings.h"

namespace cfx {

class Publisher {
  public:
    struct Options {
        QString localPath;  // the records file
        CfxConfig config;
        std::chrono::milliseconds poll{250};  // looks for new records and the stop flag this often
        std::chrono::milliseconds settle{3000};      // a set is sent once it ended this long ago
        std::chrono::milliseconds firstRetry{1000};  // reconnecting: doubles up to maxRetry
        std::chrono::milliseconds maxRetry{30000};
        std::chrono::milliseconds connectTimeout{10000};  // a broker that does not answer
        int window = 50;                                  // messages sent and not yet settled
    };
    enum class State { Starting, Ok, Waiting, Away };
    struct Status {
        State state = State::Starting;
        long long waiting = 0;   // messages not yet accepted
        long long setAside = 0;  // rejected by the broker, with their reasons
        long long sent = 0;      // accepted since the start
        long long heartbeats = 0;
        QString reason;               // why the broker is away
        QStringList setAsideReasons;  // SendNow: "<name> <UniqueID>: <reason>" of each
    };

    explicit Publisher(Options options);
    ~Publisher();  // Stop()
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void Start();
    void Stop();
    Status CurrentStatus() const;
    // The faults the next heartbeats carry (any thread).
    void SetFaults(std::vector<Fault> faults);

    // One send on the caller's thread (the command line's "cfx --resend"): the set-aside
    // messages back in the queue when `returnSetAside`, then everything waiting, until nothing
    // waits, an error stops it or `timeout` passes. The status after it; reason empty on success.
    static Status SendNow(const Options& options, bool returnSetAside,
                          std::chrono::milliseconds timeout);

  private:
    void Run();

    Options options_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Status status_;
    std::vector<Fault> faults_;
};

}  // namespace cfx
