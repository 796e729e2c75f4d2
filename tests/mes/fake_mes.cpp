/*
 * Runs a scripted MES over HTTP on a thread of its own, for tests that talk to it through a real
 * client. The constructor starts the thread and moves an anchor object onto it; Start, Stop and
 * ReleaseSlow run their work on that thread through blocking invocations. The server and its
 * sockets are created and destroyed there. Serve collects each request until its headers and body
 * have arrived, then picks the serial's script. It records counts and the last request in the
 * mutex-guarded shared state, answers, and closes the connection. The query methods read that
 * state from the test thread under the same mutex.
 */
#include "fake_mes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace mestest {

// Written by Serve on the server thread and read by the test thread, so every access takes the
// mutex.
struct FakeMes::Shared {
    mutable std::mutex mutex;
    std::map<QString, QString> scripts;
    // Set only for check-ins the fake answers with a result (or holds, for SLOW); DROP, E500, BAD,
    // HUGE and 404 leave it unset.
    std::map<QString, QString> decided;
    std::map<QString, int> checkIns;
    std::map<QString, int> checkOuts;
    std::map<QString, QJsonObject> lastCheckOut, lastCheckIn;
    // Overwritten by every request of either kind, and empty when the latest request had no
    // Authorization header.
    QByteArray authorization;
};

namespace {

// Connection: close and a Content-Length taken from the body tell the client where the answer
// ends.
QByteArray Response(int status, const QByteArray& body, const char* reason = "OK") {
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The outer Result is always Success, so only the unit's Result carries the verdict; FailureCode
// is 0 for Confirmed and 7 otherwise.
QByteArray ValidationAnswer(const QString& serial, const QString& result, const QString& message) {
    const QJsonObject unit{{"UnitIdentifier", serial}, {"PositionNumber", 1}, {"Result", result},
                           {"FailureCode", result == "Confirmed" ? 0 : 7}, {"Message", message}};
    const QJsonObject o{{"Result", QJsonObject{{"Result", "Success"}, {"ResultCode", 0}, {"Message", ""}}},
                        {"PrimaryIdentifier", serial},
                        {"ValidationResults", QJsonArray{unit}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// The thread is started before the anchor object is moved onto it.
FakeMes::FakeMes() : shared_(std::make_shared<Shared>()) {
    thread_.start();
    home_ = new QObject;
    home_->moveToThread(&thread_);
}

// Stop runs first so the server and its sockets are deleted on their own thread. The anchor is
// deleted there too, before the thread is asked to quit.
FakeMes::~FakeMes() {
    Stop();
    QMetaObject::invokeMethod(home_, [this] { delete home_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool FakeMes::Start() {
    bool ok = false;
    // BlockingQueuedConnection makes the caller wait until the lambda has set `ok`, which it
    // captures by reference. A call made from thread_ itself would deadlock.
    QMetaObject::invokeMethod(home_, [&] {
        // Already listening counts as success, and the server is left as it is.
        if (server_) {
            ok = true;
            return;
        }
        server_ = new QTcpServer(home_);
        // One signal may stand for several connections, so the handler takes every pending one.
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) Serve(s);
        });
        // On the first start port_ is 0, so any free port is taken and then kept for later starts;
        // a failed listen deletes the server but keeps port_.
        ok = server_->listen(QHostAddress::LocalHost, port_);
        if (ok) port_ = server_->serverPort();
        else {
            delete server_;
            server_ = nullptr;
        }
    }, Qt::BlockingQueuedConnection);
    return ok;
}

void FakeMes::Stop() {
    QMetaObject::invokeMethod(home_, [this] {
        if (!server_) return;
        // abort closes each connection at once, without sending what is still buffered, and
        // deleting the server then deletes its sockets.
        for (QTcpSocket* s : server_->findChildren<QTcpSocket*>()) s->abort();
        delete server_;  // its connections with it
        server_ = nullptr;
    }, Qt::BlockingQueuedConnection);
}

void FakeMes::Serve(QTcpSocket* socket) {
    // The buffer is owned by the readyRead handler, so it lives as long as the connection and
    // gathers data split over several reads.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        qsizetype length = 0;
        QByteArray authorization;
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            // Header names are matched in lower case; "content-length:" is 15 characters and
            // "authorization:" 14, which mid() skips. Without a Content-Length header the body
            // length is taken as 0.
            if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
            if (l.toLower().startsWith("authorization:")) authorization = l.mid(14).trimmed();
        }
        // The code waits for the full body: with the blank line at offset 100 and a length of 20,
        // it needs 124 bytes.
        if (buffer->size() < end + 4 + length) return;
        const QByteArray body = buffer->mid(end + 4, length);
        // Any request that is not a POST to /mes/checkout is treated as a check-in.
        const bool checkOut = head.startsWith("POST /mes/checkout");
        // Bytes past the body are dropped along with the rest of the buffer.
        buffer->clear();
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        const QString serial = checkOut ? request.value("Serial").toString() : request.value("PrimaryIdentifier").toString();
        QString script;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->authorization = authorization;
            auto it = shared_->scripts.find(serial);
            // A script set with SetScript comes first; otherwise the serial's text before its
            // first '-' is used ("SN-7" gives "SN", a serial with no '-' gives itself).
            script = it != shared_->scripts.end() ? it->second : serial.section('-', 0, 0);
        }
        auto send = [socket](const QByteArray& bytes) {
            socket->write(bytes);
            // disconnectFromHost closes only after pending data is written, and the disconnected
            // signal then schedules the socket's deletion.
            socket->disconnectFromHost();
        };
        if (checkOut) {
            const QString id = request.value("RecordId").toString();
            {
                std::lock_guard lock(shared_->mutex);
                // The check-out is counted and stored before it is answered, so a refused one
                // counts too.
                ++shared_->checkOuts[id];
                shared_->lastCheckOut[id] = request;
            }
            if (script == "REFUSE")
                send(Response(200, R"({"Result":{"Result":"Failed","ResultCode":3,"Message":"unknown route"}})"));
            else
                send(Response(200, R"({"Result":{"Result":"Success","ResultCode":0,"Message":""}})"));
            return;
        }
        {
            std::lock_guard lock(shared_->mutex);
            // Every check-in is counted, whatever its script does next.
            ++shared_->checkIns[serial];
            shared_->lastCheckIn[serial] = request;
        }
        auto decide = [this, serial](const QString& result) {
            std::lock_guard lock(shared_->mutex);
            shared_->decided[serial] = result;
        };
        if (script == "OK" || script == "SLOW") {
            decide("Confirmed");
            const QByteArray answer = Response(200, ValidationAnswer(serial, "Confirmed", ""));
            if (script == "SLOW") {
                // Nothing is written and the connection stays open until ReleaseSlow sends the
                // stored answer or the client gives up.
                socket->setProperty("slowAnswer", answer);  // sent by ReleaseSlow()
            } else {
                send(answer);
            }
        } else if (script == "HOLD") {
            decide("Rejected_Hold");
            send(Response(200, ValidationAnswer(serial, "Rejected_Hold", QString::fromUtf8("on hold: ECO 4711 待复检"))));
        } else if (script == "PASS") {
            decide("Rejected_Pass");
            send(Response(200, ValidationAnswer(serial, "Rejected_Pass", "already passed at ST-3")));
        } else if (script == "ERR") {
            decide("Error");
            send(Response(200, ValidationAnswer(serial, "Error", "route table locked")));
        } else if (script == "DROP") {
            socket->abort();
        } else if (script == "E500") {
            send(Response(500, "{}", "Internal Server Error"));
        } else if (script == "BAD") {
            send(Response(200, "{\"Result\": {\"Result\": \"Success\"}, \"ValidationResults\": [ {\"Unit"));
        } else if (script == "HUGE") {
            // The 10 MiB body is far larger than the 1048576 bytes the check-in test expects the
            // client to accept.
            const QByteArray filler(10 * 1024 * 1024, ' ');
            send(Response(200, "{\"pad\":\"" + filler + "\"}"));
        } else {
            // Every script not handled above gets a 404, including a prefix such as "SN" or a
            // check-in whose script is REFUSE.
            send(Response(404, "{}", "Not Found"));
        }
    });
}

void FakeMes::ReleaseSlow() {
    QMetaObject::invokeMethod(home_, [this] {
        if (!server_) return;
        for (QTcpSocket* s : server_->findChildren<QTcpSocket*>()) {
            const QByteArray answer = s->property("slowAnswer").toByteArray();
            // Only open connections holding a stored answer are served, and clearing the property
            // keeps a second call from sending it again.
            if (answer.isEmpty() || s->state() != QAbstractSocket::ConnectedState) continue;
            s->setProperty("slowAnswer", QVariant());
            s->write(answer);
            s->disconnectFromHost();
        }
    }, Qt::BlockingQueuedConnection);
}

void FakeMes::SetScript(const QString& serial, const QString& script) {
    std::lock_guard lock(shared_->mutex);
    // Applies from the next request on and takes precedence over the serial's prefix.
    shared_->scripts[serial] = script;
}

std::optional<QString> FakeMes::Decided(const QString& serial) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->decided.find(serial);
    if (it == shared_->decided.end()) return std::nullopt;
    return it->second;
}

int FakeMes::CheckIns(const QString& serial) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->checkIns.find(serial);
    return it == shared_->checkIns.end() ? 0 : it->second;
}

int FakeMes::CheckOutsOf(const QString& id) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->checkOuts.find(id);
    return it == shared_->checkOuts.end() ? 0 : it->second;
}

std::map<QString, int> FakeMes::CheckOuts() const {
    std::lock_guard lock(shared_->mutex);
    // Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
    return shared_->checkOuts;
}

std::optional<QJsonObject> FakeMes::LastCheckOut(const QString& id) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->lastCheckOut.find(id);
    if (it == shared_->lastCheckOut.end()) return std::nullopt;
    return it->second;
}

std::optional<QJsonObject> FakeMes::LastCheckIn(const QString& serial) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->lastCheckIn.find(serial);
    if (it == shared_->lastCheckIn.end()) return std::nullopt;
    return it->second;
}

QByteArray FakeMes::LastAuthorization() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->authorization;
}

}  // namespace mestest
