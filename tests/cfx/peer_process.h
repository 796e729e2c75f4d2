#pragma once
// The tests' AMQP 1.0 peer (cfx_peer.py on Debian's python3-qpid-proton) as a process the
// test starts on 127.0.0.1 at a free port, kills and starts again on the same port. Started
// with fork and exec (which ThreadSanitizer follows), not through QProcess.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace cfxtest {

struct Received {
    double received = 0;  // seconds since the epoch, when the peer took it
    QString id;           // the AMQP message id
    QString subject;
    QString contentType;
    QJsonObject envelope;  // the body parsed
    QString body;
};

class PeerProcess {
  public:
    struct Options {
        QStringList addresses{QStringLiteral("cfx")};
        QString rejectText;
        bool refuseLogin = false;
        int acceptDelayMs = 0;  // written, then accepted this much later
    };
    // Empty when the peer can run here, else why not (the test then skips).
    static QString Unavailable();
    // A TCP port nothing listens on now.
    static int FreePort();

    PeerProcess(QString folder, Options options);
    ~PeerProcess();  // Kill()

    // Starts (again) and waits until it listens; false with the peer's output in `error`.
    bool Start(QString* error);
    void Kill();  // SIGKILL, as a broker dies
    int Port() const { return port_; }
    QString Url() const { return QStringLiteral("amqp://127.0.0.1:%1").arg(port_); }
    std::vector<Received> Messages() const;  // everything received in every run, in order

  private:
    QString folder_;
    Options options_;
    int port_;
    int pid_ = 0;  // the running peer, 0 when none
    int runs_ = 0;
};

}  // namespace cfxtest
