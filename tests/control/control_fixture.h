#pragma once
// A station window on the simulated head with its control port open on a free local port, and
// a line client that waits by running the event loop (the port answers on the UI thread).
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <deque>
#include <optional>

#include "prefs/station_settings.h"
#include "window_fixture.h"

namespace controltest {

using apptest::Pump;

inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class LineClient {
public:
    // True once connected, even when the station closes the connection at once.
    bool Connect(quint16 port) {
        bool connected = false;
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [&connected] { connected = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        const bool ok = Pump([&] { return connected; }, 5000);
        QObject::disconnect(&socket, &QTcpSocket::connected, nullptr, nullptr);
        return ok;
    }
    void SendRaw(const QByteArray& bytes) { socket.write(bytes); }
    void Send(const QJsonObject& request) { SendRaw(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n'); }
    // The next answer (events seen meanwhile are kept in `events`).
    std::optional<QJsonObject> Answer(int timeoutMs = 15000) {
        std::optional<QJsonObject> found;
        Pump([&] {
            Take();
            if (answers.empty()) return false;
            found = answers.front();
            answers.pop_front();
            return true;
        }, timeoutMs);
        return found;
    }
    QJsonObject Ask(const QJsonObject& request, int timeoutMs = 15000) {
        Send(request);
        return Answer(timeoutMs).value_or(QJsonObject{{"ok", false}, {"error", "no answer"}});
    }
    // Closed by the station (after reading what it sent).
    bool ClosedByPeer(int timeoutMs = 5000) {
        return Pump([&] {
            Take();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }
    void Take() {
        buffer += socket.readAll();
        for (qsizetype nl; (nl = buffer.indexOf('\n')) >= 0;) {
            const QJsonObject o = QJsonDocument::fromJson(buffer.left(nl)).object();
            buffer.remove(0, nl + 1);
            (o.contains("event") ? events : answers).push_back(o);
        }
    }

    QTcpSocket socket;
    QByteArray buffer;
    std::deque<QJsonObject> answers;
    std::deque<QJsonObject> events;
};

inline QJsonObject Req(const char* name, QJsonObject fields = {}) {
    fields.insert("request", QString::fromLatin1(name));
    return fields;
}

struct ControlFixture : apptest::WindowFixture {
    void SetUp() override {
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        port = FreePort();
        auto s = prefs::OpenSettings();
        s->setValue("records/station", "LINE-7");
        s->setValue("records/database", dir.filePath("records.sqlite"));
        s->setValue("control/listen", QStringLiteral("127.0.0.1:%1").arg(port));
    }
    void TearDown() override { window.reset(); }
    void Setting(const char* key, const QVariant& value) { prefs::OpenSettings()->setValue(QString::fromLatin1(key), value); }

    // Opens the window and waits until every position is judged on fresh readings.
    bool OpenMeasuring() {
        Open();
        return Measuring() && Pump([&] {
                   const auto* hub = window->Control().Hub();
                   if (!hub || hub->Views().size() != 4) return false;
                   for (const auto& v : hub->Views())
                       if (!v.fresh) return false;
                   return true;
               }, 10000);
    }

    QTemporaryDir dir;
    quint16 port = 0;
};

}  // namespace controltest
