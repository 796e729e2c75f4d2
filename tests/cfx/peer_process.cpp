#include "peer_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>
#include <chrono>
#include <thread>

namespace cfxtest {

QString PeerProcess::Unavailable() {
    if (!QFileInfo::exists(QStringLiteral(CFX_PEER_PYTHON)))
        return QStringLiteral("no %1 (python3-qpid-proton is listed in scripts/packages.txt)").arg(CFX_PEER_PYTHON);
    QProcess probe;
    probe.start(QStringLiteral(CFX_PEER_PYTHON), {QStringLiteral("-c"), QStringLiteral("import proton")});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return QStringLiteral("%1 cannot import proton: install python3-qpid-proton (scripts/install-deps)")
            .arg(CFX_PEER_PYTHON);
    return QString();
}

int PeerProcess::FreePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

PeerProcess::PeerProcess(QString folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)), port_(FreePort()) {}

PeerProcess::~PeerProcess() { Kill(); }

bool PeerProcess::Start(QString* error) {
    Kill();
    const QString ready = folder_ + QStringLiteral("/peer-ready-%1").arg(++runs_);
    QStringList args{QStringLiteral(CFX_PEER_SCRIPT), QStringLiteral("--port"), QString::number(port_),
                     QStringLiteral("--out"), folder_ + QStringLiteral("/received.jsonl"),
                     QStringLiteral("--ready-file"), ready};
    for (const QString& a : options_.addresses) args << QStringLiteral("--address") << a;
    if (!options_.rejectText.isEmpty()) args << QStringLiteral("--reject-text") << options_.rejectText;
    if (options_.refuseLogin) args << QStringLiteral("--refuse-login");
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(QStringLiteral(CFX_PEER_PYTHON), args);
    // The port was free a moment ago; a peer that lost it to another program says so and ends.
    for (int i = 0; i < 400; ++i) {
        if (QFileInfo::exists(ready)) return true;
        if (process_->state() == QProcess::NotRunning) break;
        process_->waitForFinished(50);
    }
    *error = QStringLiteral("the AMQP peer did not start: ") + QString::fromUtf8(process_->readAll());
    Kill();
    return false;
}

void PeerProcess::Kill() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(10000);
    }
    process_.reset();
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
