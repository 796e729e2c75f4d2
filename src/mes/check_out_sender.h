#pragma once
// The thread that sends check-outs to the MES from the records file, never from memory: oldest
// first, each record's result once its record is durable, marked delivered only after the MES
// received it. So a check-out survives a killed station and a long MES outage; it may reach the
// MES twice (delivered, then killed before the mark), which is why it carries the record's id
// and the MES takes it idempotently by that id. While the MES is away it retries with back-off
// and the status says why; a check-out the MES refuses for its content (its receipt says
// Failed, or HTTP 400/409/422) is set aside with the reason and the rest go on.
// A record marked "not checked in" has its check-in sent first (the answer rides along).
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mes/mes_settings.h"

namespace mes {

class CheckOutSender {
public:
    struct Options {
        QString localPath;
        MesSettings settings;
        int batch = 100;
        std::chrono::milliseconds idlePoll{1000};  // looks for new records this often
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds maxRetry{60000};
    };
    enum class State { Starting, Delivered, Waiting, Away };
    struct Status {
        State state = State::Starting;
        long long waiting = 0;   // check-outs the MES has not received
        long long refused = 0;   // set aside
        long long sent = 0;      // delivered since the start
        QString reason;          // why the MES is away
    };

    explicit CheckOutSender(Options options);
    ~CheckOutSender();  // Stop()
    CheckOutSender(const CheckOutSender&) = delete;
    CheckOutSender& operator=(const CheckOutSender&) = delete;

    void Start();
    void Stop();  // waits for a post in flight (at most the time-out)
    // New records were written: look now rather than at the next poll (not while backing off).
    void Nudge();
    Status CurrentStatus() const;

    // One pass on the caller's thread until nothing is left or the MES stops it (the command
    // line's "mes --resend"); `retryRefused` returns the refused ones to the queue first.
    static Status SendNow(const Options& options, bool retryRefused);

private:
    void Run();

    Options options_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool nudged_ = false;
    Status status_;
};

// "MES: 3 check-outs waiting", "MES away (why)" and so on, in English (the command line's).
QString DescribeCheckOuts(const CheckOutSender::Status& status);

}  // namespace mes
