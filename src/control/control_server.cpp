/*
 * Runs the control port's TCP side on its own thread, where a Worker owns the QTcpServer and every
 * client socket. ControlServer's methods reach the Worker only through invokeMethod: blocking for
 * setup and teardown, queued for Send and Close, so the caller never waits on a client. Each
 * accepted socket gets an id, a LineReader and a peer text. Whole lines go out through Input.line,
 * and disconnects and errors go through Gone, which erases the entry. Drop marks a connection
 * closing, so the hub's gone callback runs at most once per connection. Connect wires the Input
 * callbacks to queued hub calls and the hub's Output back to the server.
 */
#include "control/control_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <map>

#include "control/control_hub.h"
#include "control/control_texts.h"
#include "control/protocol.h"

namespace control {

// All of its members run on the server thread, so conns_ needs no lock; ids in conns_ are the
// client numbers the hub sees.
class ControlServer::Worker : public QObject {
public:
    // english_ refers to ControlServer's atomic, so a SetEnglish from the UI thread changes the
    // language of the next refusal without queueing anything here.
    Worker(Limits limits, const std::atomic<bool>& english) : limits_(limits), english_(english) {}

    // Filled by ControlServer::SetInput through a blocking call; each callback is checked for
    // being empty before it is called.
    Input input;

    // On failure server_ is deleted and left null, and the error names the endpoint; on success
    // the port reported is the one actually bound.
    bool Listen(const Endpoint& e, QString* error, quint16* port) {
        server_ = new QTcpServer(this);
        if (!server_->listen(e.address, e.port)) {
            *error = QStringLiteral("control port %1: %2").arg(e.Text(), server_->errorString());
            delete server_;
            server_ = nullptr;
            return false;
        }
        *port = server_->serverPort();
        QObject::connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
        return true;
    }

    void Send(int client, const QByteArray& line) {
        auto it = conns_.find(client);
        // Unknown ids and connections already closing are ignored, so lines sent after a drop
        // vanish quietly.
        if (it == conns_.end() || it->second.closing) return;
        QTcpSocket* s = it->second.socket;
        s->write(line);
        // Checked after the write: with the default bound of 1 << 20, a client whose backlog
        // passes 1,048,576 bytes is aborted, and what it had queued is discarded.
        if (s->bytesToWrite() > limits_.maxQueuedBytes)
            Drop(client, QStringLiteral("it stopped reading (%1 bytes waiting)").arg(s->bytesToWrite()));
    }

    // Closes after what was written; the hub is told once.
    void Drop(int client, const QString& reason, bool flush = false) {
        auto it = conns_.find(client);
        if (it == conns_.end() || it->second.closing) return;
        // Setting closing first makes a second Drop a no-op and makes Gone skip telling the hub
        // again.
        it->second.closing = true;
        QTextStream(stderr) << "control port: client " << it->second.peer << " dropped: " << reason << "\n";
        if (input.gone) input.gone(client, reason);
        QTcpSocket* s = it->second.socket;  // `it` may go with the signals below
        if (flush)
            s->disconnectFromHost();  // writes what waits first
        else
            s->abort();
    }

    void CloseAll() {
        // Taken out first: an abort tells Gone at once, which would change the map under us.
        std::map<int, Conn> conns;
        conns.swap(conns_);
        for (auto& [id, c] : conns) {
            // Without this disconnect, the abort below would run Gone, which would deleteLater a
            // socket that is deleted right after.
            QObject::disconnect(c.socket, nullptr, this, nullptr);
            c.socket->abort();
            delete c.socket;
        }
        delete server_;
        server_ = nullptr;
    }

private:
    // An entry stays in conns_ while closing until Gone erases it on the socket's disconnect or
    // error.
    struct Conn {
        QTcpSocket* socket = nullptr;
        LineReader reader;
        QString peer;
        bool closing = false;
    };

    void Accept() {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            const QString peer = QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
            int open = 0;
            // Only connections not closing count, so clients being dropped do not keep a new one
            // out; with 8 open, a ninth gets the error line.
            for (const auto& [id, c] : conns_) open += c.closing ? 0 : 1;
            if (open >= limits_.maxClients) {
                QTextStream(stderr) << "control port: client " << peer << " refused: " << limits_.maxClients
                                    << " clients are connected\n";
                s->write(EncodeError(QJsonValue::Undefined, QString::fromLatin1(errors::kTooManyClients),
                                     texts::kTooManyClients(english_.load())
                                         .arg(limits_.maxClients)));
                // A refused socket never enters conns_ and the hub is never told of it; it deletes
                // itself once the close completes.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->disconnectFromHost();
                continue;
            }
            // A small kernel buffer: what a client leaves unread shows in the bounded queue soon.
            s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
            // Ids start at 1 and only grow, so a closed client's id is not reused.
            const int id = ++lastId_;
            conns_.emplace(id, Conn{s, LineReader(limits_.maxLineBytes), peer, false});
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, id] { Read(id); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this, id] { Gone(id); });
            QObject::connect(s, &QTcpSocket::errorOccurred, this, [this, id] { Gone(id); });
            if (input.connected) input.connected(id, peer);
        }
    }

    void Read(int id) {
        auto it = conns_.find(id);
        if (it == conns_.end() || it->second.closing) return;
        Conn& c = it->second;
        // Lines completed before an overlong one still reach the hub before the overflow check
        // drops the client.
        const std::vector<QByteArray> lines = c.reader.Feed(c.socket->readAll());
        for (const QByteArray& line : lines)
            if (input.line) input.line(id, line);
        if (c.reader.Overflowed()) {
            c.socket->write(EncodeError(QJsonValue::Undefined, QString::fromLatin1(errors::kLineTooLong),
                                        texts::kLineTooLong(english_.load()).arg(limits_.maxLineBytes)));
            // The error is written straight to the socket because Send would refuse nothing here,
            // and flush lets it leave before the close.
            Drop(id, QStringLiteral("a line longer than %1 bytes").arg(limits_.maxLineBytes), true);
        }
    }

    // Both disconnected and errorOccurred lead here, so the second call finds no entry;
    // deleteLater is used because this runs inside the socket's own signal.
    void Gone(int id) {
        auto it = conns_.find(id);
        if (it == conns_.end()) return;
        if (!it->second.closing && input.gone) input.gone(id, QStringLiteral("disconnected"));
        it->second.socket->deleteLater();
        conns_.erase(it);
    }

    Limits limits_;
    const std::atomic<bool>& english_;
    QTcpServer* server_ = nullptr;
    std::map<int, Conn> conns_;
    int lastId_ = 0;
};

ControlServer::ControlServer(Limits limits) {
    worker_ = new Worker(limits, english_);
    worker_->moveToThread(&thread_);
    // The Worker is deleted on its own thread once the thread finishes, after the destructor's
    // quit.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("control port"));
    thread_.start();
}

ControlServer::~ControlServer() {
    // CloseAll must finish on the worker thread before quit, so that sockets and the listener are
    // destroyed on the thread that owns them.
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->CloseAll(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void ControlServer::SetInput(Input input) {
    // Blocking, so the callbacks are in place before Listen can accept any connection.
    QMetaObject::invokeMethod(worker_, [w = worker_, input] { w->input = input; }, Qt::BlockingQueuedConnection);
}

bool ControlServer::Listen(const Endpoint& endpoint, QString* error) {
    bool ok = false;
    QString why;
    quint16 port = 0;
    // The by-reference capture of locals holds only because the call blocks until the lambda has
    // run.
    QMetaObject::invokeMethod(worker_, [&] { ok = worker_->Listen(endpoint, &why, &port); },
                              Qt::BlockingQueuedConnection);
    port_ = port;
    if (!ok && error) *error = why;
    return ok;
}

void ControlServer::Send(int client, const QByteArray& line) {
    // The line is copied into the lambda, so the caller's buffer may change at once.
    QMetaObject::invokeMethod(worker_, [w = worker_, client, line] { w->Send(client, line); }, Qt::QueuedConnection);
}

void ControlServer::Close(int client, const QString& reason) {
    // Flush is true, so lines already queued for the client are written before the close.
    QMetaObject::invokeMethod(worker_, [w = worker_, client, reason] { w->Drop(client, reason, true); },
                              Qt::QueuedConnection);
}

void Connect(ControlServer& server, ControlHub& hub, std::function<void(int)> clientsChanged) {
    // The server goes before the hub (ControlServer's owner sees to it): nothing it queues
    // can reach a hub that is gone, and Qt drops what is still queued for a deleted hub.
    ControlHub* to = &hub;
    ControlServer::Input input;
    // Each callback only queues the call to the hub's thread; peer and reason are not passed on.
    input.connected = [to](int client, const QString&) {
        QMetaObject::invokeMethod(to, [to, client] { to->ClientConnected(client); }, Qt::QueuedConnection);
    };
    input.line = [to](int client, const QByteArray& line) {
        QMetaObject::invokeMethod(to, [to, client, line] { to->LineReceived(client, line); }, Qt::QueuedConnection);
    };
    input.gone = [to](int client, const QString&) {
        QMetaObject::invokeMethod(to, [to, client] { to->ClientGone(client); }, Qt::QueuedConnection);
    };
    server.SetInput(input);
    ControlHub::Output output;
    output.send = [&server](int client, const QByteArray& line) { server.Send(client, line); };
    output.close = [&server](int client, const QString& reason) { server.Close(client, reason); };
    output.clientsChanged = std::move(clientsChanged);
    // Feeds the atomic read by the worker, so refusals follow the station's language.
    output.languageChanged = [&server](bool english) { server.SetEnglish(english); };
    hub.SetOutput(std::move(output));
}

}  // namespace control
