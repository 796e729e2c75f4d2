#pragma once
// The control port's TCP side: a QTcpServer in a thread of its own that cuts each client's
// stream into lines and hands them on, and writes the lines it is given. It refuses a ninth
// client and a line over 64 KB (with an error line, then closes), and drops a client that stops
// reading once its queue passes its bound, logging why: no client can stall the station.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "control/control_settings.h"
#include "control/line_reader.h"

namespace control {

class ControlHub;

class ControlServer {
public:
    struct Limits {
        int maxClients = 8;
        qint64 maxQueuedBytes = 1 << 20;  // written but not yet taken by the client
        int maxLineBytes = kMaxLineBytes;
    };
    // Called on the server's thread.
    struct Input {
        std::function<void(int client, const QString& peer)> connected;
        std::function<void(int client, const QByteArray& line)> line;
        std::function<void(int client, const QString& reason)> gone;
    };

    explicit ControlServer(Limits limits);
    ControlServer() : ControlServer(Limits{}) {}
    ~ControlServer();  // closes every connection and ends the thread

    // Set before Listen.
    void SetInput(Input input);
    // Listens (waits for the server's thread to try); false with why.
    bool Listen(const Endpoint& endpoint, QString* error);
    quint16 Port() const { return port_; }

    // From any thread: queued to the server's thread.
    void Send(int client, const QByteArray& line);
    void Close(int client, const QString& reason);
    // The language of the server's own refusals (too many clients, a line too long).
    void SetEnglish(bool english) { english_ = english; }

private:
    class Worker;
    QThread thread_;
    Worker* worker_ = nullptr;  // lives in thread_
    quint16 port_ = 0;
    std::atomic<bool> english_{true};
};

// Wires a server to a hub: lines to the hub on its thread, answers back to the server.
void Connect(ControlServer& server, ControlHub& hub, std::function<void(int)> clientsChanged = {});

}  // namespace control
