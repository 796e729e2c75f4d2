/*
 * Posts JSON to the MES with a QNetworkAccessManager and turns each reply into a Reply, holding
 * either the body of a whole 2xx answer or a failure text. Post sets up a single-shot deadline
 * timer, a size guard and a finished handler, all connected with context_ as their receiver, so
 * destroying context_ disconnects them. PostAndWait runs Post inside a local event loop until its
 * callback fires.
 */
#include "mes/mes_client.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "mes/mes_json.h"

namespace mes {

MesClient::MesClient(MesSettings settings) : settings_(std::move(settings)), context_(std::make_unique<QObject>()) {}

MesClient::~MesClient() {
    // Aborting emits finished(); with the context gone first, no callback runs for it.
    const QList<QNetworkReply*> replies = network_.findChildren<QNetworkReply*>();
    context_.reset();
    for (QNetworkReply* reply : replies) reply->abort();
}

void MesClient::Post(const QString& path, const QByteArray& json, std::function<void(Reply)> done) {
    QUrl url = settings_.url;
    QString base = url.path();
    // The path goes under the base URL's path, and a trailing slash is not doubled: a base of /api
    // and path checkin give /api/checkin.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    url.setPath(base + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (!settings_.token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + settings_.token.toUtf8());
    QNetworkReply* reply = network_.post(request, json);

    struct Pending {
        QByteArray body;
        QString cut;  // why the post was aborted by this side
    };
    auto pending = std::make_shared<Pending>();
    // Parented to the reply, the timer is deleted with it.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    const int timeoutMs = settings_.timeoutMs;
    // The deadline runs from the post to finished, so it bounds a slow answer as well as a silent
    // one.
    QObject::connect(deadline, &QTimer::timeout, context_.get(), [reply, pending, timeoutMs] {
        pending->cut = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        reply->abort();
    });
    deadline->start(timeoutMs);
    // The cut is recorded before aborting, so the finished handler reports it instead of the
    // abort's own error.
    auto tooLarge = [pending, reply] {
        pending->cut = QStringLiteral("answer larger than %1 bytes").arg(kMaxAnswerBytes);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context_.get(), [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the limit is refused before any body is read.
        if (length.isValid() && length.toLongLong() > kMaxAnswerBytes) tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, context_.get(), [reply, pending, tooLarge] {
        // After a cut, further data is ignored.
        if (!pending->cut.isEmpty()) return;
        pending->body += reply->readAll();
        if (pending->body.size() > kMaxAnswerBytes) {
            // Clearing frees the partial body; the cut text keeps it from filling again.
            pending->body.clear();
            tooLarge();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context_.get(), [reply, pending, done = std::move(done)] {
        reply->deleteLater();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (pending->cut.isEmpty() && reply->error() == QNetworkReply::NoError) pending->body += reply->readAll();
        // The cut comes first, then any non-2xx status, then connection errors; a 2xx with an
        // error still fails below.
        if (!pending->cut.isEmpty()) {
            out.failure = pending->cut;
        } else if (out.status != 0 && (out.status < 200 || out.status > 299)) {
            out.failure = QStringLiteral("HTTP %1").arg(out.status);
        } else if (reply->error() == QNetworkReply::RemoteHostClosedError) {
            out.failure = QStringLiteral("the connection closed before the answer");
        } else if (reply->error() != QNetworkReply::NoError) {
            out.failure = reply->errorString();
        } else if (out.status == 0) {
            out.failure = QStringLiteral("no HTTP answer");
        } else {
            out.body = std::move(pending->body);
        }
        done(std::move(out));
    });
}

MesClient::Reply MesClient::PostAndWait(const QString& path, const QByteArray& json) {
    QEventLoop loop;
    Reply result;
    bool finished = false;
    Post(path, json, [&](Reply r) {
        result = std::move(r);
        finished = true;
        loop.quit();
    });
    // The loop is skipped if the callback already ran before it could start.
    if (!finished) loop.exec();
    return result;
}

}  // namespace mes
