#pragma once
// HTTP to the MES (Qt Network): posts one JSON body and hands back the whole answer or why there
// is none. HTTPS uses the system's certificates. Every post ends within the time-out (a whole
// answer, not just a first byte), an answer larger than kMaxAnswerBytes is cut off unread, and
// the token goes in an Authorization header only. Use a client on the one thread that made it;
// that thread runs an event loop (or calls PostAndWait).
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "mes/mes_settings.h"

namespace mes {

class MesClient {
public:
    struct Reply {
        int status = 0;      // the HTTP status, 0 when none came
        QByteArray body;     // the whole body of a 2xx answer
        QString failure;     // empty when a 2xx answer came whole; else why not
        bool Ok() const { return failure.isEmpty(); }
    };

    explicit MesClient(MesSettings settings);
    ~MesClient();  // aborts what is in flight; their callbacks are not called
    MesClient(const MesClient&) = delete;
    MesClient& operator=(const MesClient&) = delete;

    // Posts json to <url>/<path>; `done` is called once, later, on this thread.
    void Post(const QString& path, const QByteArray& json, std::function<void(Reply)> done);
    // The same, waiting in a local event loop (for a worker thread).
    Reply PostAndWait(const QString& path, const QByteArray& json);
    const MesSettings& Settings() const { return settings_; }

private:
    MesSettings settings_;
    QNetworkAccessManager network_;
    std::unique_ptr<QObject> context_;  // the posts' timers and connections die with it
};

}  // namespace mes
