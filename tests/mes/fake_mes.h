#pragma once
// A small MES for the tests: HTTP on 127.0.0.1 (a QTcpServer on a thread of its own), scripted
// per serial. A serial's script is taken from the text before its first '-' unless one was set:
//   OK confirm, HOLD reject hold, PASS reject pass, ERR answer Error, SLOW confirm only when
//   ReleaseSlow() is called (later than any time-out until then),
//   DROP close the connection unanswered, E500 HTTP 500, BAD malformed JSON, HUGE a 10 MB body.
// Check-outs are accepted (or refused with "REFUSE" as the serial's script) and counted by
// record id. It can be stopped and started again on the same port.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace mestest {

class FakeMes {
public:
    FakeMes();
    ~FakeMes();
    // Listens (again) on 127.0.0.1; the first start picks a free port, later ones reuse it.
    bool Start();
    // Stops listening and drops every open connection.
    void Stop();
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/mes").arg(port_); }

    void SetScript(const QString& serial, const QString& script);
    // The result it decided for the serial's last check-in ("Confirmed", ...), if any.
    std::optional<QString> Decided(const QString& serial) const;
    int CheckIns(const QString& serial) const;
    int CheckOutsOf(const QString& recordId) const;
    std::map<QString, int> CheckOuts() const;
    std::optional<QJsonObject> LastCheckOut(const QString& recordId) const;
    std::optional<QJsonObject> LastCheckIn(const QString& serial) const;
    QByteArray LastAuthorization() const;
    // Sends the answers SLOW serials are waiting for (to connections still open).
    void ReleaseSlow();

private:
    struct Shared;
    void Serve(QTcpSocket* socket);
    std::shared_ptr<Shared> shared_;
    QThread thread_;
    QObject* home_ = nullptr;  // lives on thread_
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
};

}  // namespace mestest
