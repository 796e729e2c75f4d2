#pragma once
// A small HTTP/1.1 server on the loopback interface for the download tests. It answers on the
// calling thread's event loop, which the download's own local loop keeps running.
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace updatetest {

struct Route {
    enum class Mode {
        Answer,            // status line, headers and the whole body
        StallBeforeAnswer, // reads the request and never answers
        StallInBody,       // sends the headers and half the body, then nothing
        CloseInBody,       // sends the headers and half the body, then closes
    };
    int status = 200;
    QByteArray body;
    Mode mode = Mode::Answer;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    }
    // Listens on `port` (0: any free port); false when the port is taken.
    bool Listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
    void Close() { server_.close(); }
    quint16 Port() const { return server_.serverPort(); }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
    }

    void Set(const QString& path, Route route) { routes_[path] = std::move(route); }
    const QStringList& Requests() const { return requests_; }

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Read(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        buffers_.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        requests_.append(path);

        const Route route = routes_.value(path, Route{404, "not here", Route::Mode::Answer});
        if (route.mode == Route::Mode::StallBeforeAnswer) return;
        const bool partial = route.mode != Route::Mode::Answer;
        const QByteArray body = partial ? route.body.left(route.body.size() / 2) : route.body;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
        answer += "Content-Type: application/octet-stream\r\n";
        answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        socket->write(answer + body);
        if (route.mode == Route::Mode::StallInBody) return;
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QString, Route> routes_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QStringList requests_;
};

}  // namespace updatetest
