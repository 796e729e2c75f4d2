#include "peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>
#include <chrono>
#include <thread>

namespace cfxtest {

QString PeerProcess::Unavailable() {
    if (!QFileInfo::exists(QStringLiteral(CFX_PEER_PYTHON)))
        return QStringLiteral("no %1 (python3-qpid-proton is listed in scripts/packages.txt)")
            .arg(CFX_PEER_PYTHON);
    // Debian's python3-qpid-proton, for the system's interpreter.
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/proton/__init__.py")))
        return QStringLiteral(
            "the Python binding of Qpid Proton is missing: install python3-qpid-proton "
            "(scripts/install-deps)");
    return QString();
}

int PeerProcess::FreePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

PeerProcess::PeerProcess(QString folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)), port_(FreePort()) {}

PeerProcess::~PeerProcess() {
    Kill();
}

bool PeerProcess::Start(QString* error) {
    Kill();
    const QString ready = folder_ + QStringLiteral("/peer-ready-%1").arg(++runs_);
    const QString log = folder_ + QStringLiteral("/peer-%1.log").arg(runs_);
    QStringList args{QStringLiteral(CFX_PEER_PYTHON), QStringLiteral(CFX_PEER_SCRIPT),
                     QStringLiteral("--port"),        QString::number(port_),
                     QStringLiteral("--out"),         folder_ + QStringLiteral("/received.jsonl"),
                     QStringLiteral("--ready-file"),  ready};
    for (const QString& a : options_.addresses) args << QStringLiteral("--address") << a;
    if (!options_.rejectText.isEmpty())
        args << QStringLiteral("--reject-text") << options_.rejectText;
    if (options_.refuseLogin) args << QStringLiteral("--refuse-login");
    if (options_.acceptDelayMs > 0)
        args << QStringLiteral("--accept-delay-ms") << QString::number(options_.acceptDelayMs);
    // Everything the child needs is made before the fork: it only redirects and execs.
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray logPath = log.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = QStringLiteral("cannot start the AMQP peer: fork failed");
        return false;
    }
    if (pid == 0) {
        const int fd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;
    // The port was free a moment ago; a peer that lost it to another program says so and ends.
    for (int i = 0; i < 600; ++i) {
        if (QFileInfo::exists(ready)) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    QFile output(log);
    output.open(QIODevice::ReadOnly);
    *error = QStringLiteral("the AMQP peer did not start: ") + QString::fromUtf8(output.readAll());
    Kill();
    return false;
}

void PeerProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
}

std::vector<Received> PeerProcess::Messages() const {
    std::vector<Received> out;
    QFile file(folder_ + QStringLiteral("/received.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty()) continue;  // a line cut by a kill
        Received r;
        r.received = o.value(QStringLiteral("received")).toDouble();
        r.id = o.value(QStringLiteral("id")).toString();
        r.subject = o.value(QStringLiteral("subject")).toString();
        r.contentType = o.value(QStringLiteral("content_type")).toString();
        r.body = o.value(QStringLiteral("body")).toString();
        r.envelope = QJsonDocument::fromJson(r.body.toUtf8()).object();
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace cfxtest
