/*
 * Downloads one http or https URL into a file in a chosen folder, driving Qt's network classes
 * from local event loops on the calling thread. Run checks the arguments and the target path, then
 * calls RunOnce for each attempt and WaitBackoff between attempts. RunOnce streams the body into a
 * QSaveFile that is committed only after a clean finish with status 200. Cancel works through the
 * state the three share: cancelled_, the live reply in reply_ and the back-off wake-up in wake_.
 * DownloadMessage turns each result code into the operator's text.
 */
#include "tools/update/download_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include "tools/update/version_info.h"

namespace tools {
namespace {

// The system's proxy configuration, except for the local machine.
class SystemProxies final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        // Hosts named localhost in any case, or loopback addresses, go direct; every other query
        // gets the system's proxy list.
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// When both files exist, canonical paths are compared so that links to one file match. A missing
// file has no canonical path, so otherwise the cleaned absolute paths are compared.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo first(a), second(b);
    if (first.exists() && second.exists()) return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

// These errors mean the request itself could not be made, so Run reports kDownloadRequestFailed
// rather than a connection failure.
bool IsProtocolError(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::OperationNotImplementedError;
}

}  // namespace

// Any value outside DownloadCode, for example 5, falls through to the unknown-error text.
std::string DownloadMessage(int code) {
    switch (code) {
        case kDownloadOk: return "下载成功！";
        case kDownloadBadUrl: return "不正确！";
        case kDownloadNoConnection: return "建立网络连接失败！";
        case kDownloadRequestFailed: return "向服务器发起GET请求失败！";
        case kDownloadRefused: return "服务器不接受请求！";
        case kDownloadEmptyUrl: return "参数一不能为空！";
        case kDownloadEmptyName: return "参数二不能为空！";
        case kDownloadFileError: return "保存文件时创建或写入文件失败！";
        case kDownloadBadName: return "文件名不正确，只能是本目录下的文件名！";
        case kDownloadReplacesProgram: return "不能用下载的文件覆盖正在运行的程序！";
        case kDownloadCancelled: return "下载已取消！";
        default: return "未知错误！";
    }
}

Downloader::Downloader(DownloadOptions options) : options_(std::move(options)) {}

Downloader::~Downloader() = default;

// Meant to run from a slot while Run sits in one of its event loops. Aborting the reply finishes
// it, which quits RunOnce's loop, and wake_ ends WaitBackoff early.
void Downloader::Cancel() {
    cancelled_ = true;
    if (reply_) reply_->abort();
    if (wake_) wake_();
}

int Downloader::Run(const QString& url, const QString& localName) {
    // Cleared first, so a Cancel made before this call does not end this download.
    cancelled_ = false;
    if (url.isEmpty()) return kDownloadEmptyUrl;
    if (localName.isEmpty()) return kDownloadEmptyName;
    // Checked before any path is built, so the target cannot lie outside the folder.
    if (!IsPlainFileName(localName.toStdString())) return kDownloadBadName;

    const QDir folder(options_.folder.isEmpty() ? QDir::currentPath() : options_.folder);
    const QString target = folder.absoluteFilePath(localName);
    const QString program = options_.runningProgram.isEmpty()
                                ? QCoreApplication::applicationFilePath()
                                : options_.runningProgram;
    // Refuses a local name that resolves to the running program's file before anything is fetched.
    if (SameFile(target, program)) return kDownloadReplacesProgram;

    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        return kDownloadBadUrl;

    // With connectRetries 1, attempts 0 and 1 run. A retryable result on attempt 0 waits
    // connectBackoff and then tries again. Attempt 1 returns its code whatever its retry flag
    // says.
    for (int attempt = 0;; ++attempt) {
        if (cancelled_) return kDownloadCancelled;
        const Attempt result = RunOnce(parsed, target);
        if (!result.retry || attempt >= options_.connectRetries) return result.code;
        if (!WaitBackoff()) return kDownloadCancelled;
    }
}

// Returns false when Cancel ran during the wait. wake_ is cleared afterwards because it captures
// the local loop by reference.
bool Downloader::WaitBackoff() {
    QEventLoop loop;
    QTimer::singleShot(options_.connectBackoff, &loop, &QEventLoop::quit);
    wake_ = [&loop] { loop.quit(); };
    loop.exec();
    wake_ = nullptr;
    return !cancelled_;
}

Downloader::Attempt Downloader::RunOnce(const QUrl& url, const QString& target) {
    // A fresh manager for each attempt. It is destroyed on return, and the reply with it.
    QNetworkAccessManager manager;
    manager.setProxyFactory(new SystemProxies);  // the manager owns it
    QNetworkRequest request(url);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);

    // stop records why RunOnce aborted the reply itself; fail keeps only the first reason.
    enum class Stop { None, ConnectTimeout, Stall, FileError };
    Stop stop = Stop::None;
    bool sent = false;
    // Writes go to a temporary file that replaces the target only on commit. The file is opened on
    // the first accepted data.
    QSaveFile file(target);
    bool fileOpen = false;
    qint64 received = 0;

    QNetworkReply* reply = manager.get(request);
    // Published so that Cancel can abort this reply while the loop below runs.
    reply_ = reply;
    // One timer does two jobs: it is the connect timeout until requestSent, then a stall timeout
    // restarted on each sign of progress.
    QTimer timer;
    timer.setSingleShot(true);
    const auto statusOk = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    };
    const auto fail = [&](Stop why) {
        if (stop == Stop::None) stop = why;
        reply->abort();
    };
    // Writes what has arrived when the server accepted the request; anything else is dropped.
    const auto store = [&] {
        const QByteArray data = reply->readAll();
        // The buffer is always drained, but the body of a non-200 answer, such as an error page,
        // is dropped, and so is data that arrives after a stop.
        if (!statusOk() || stop != Stop::None) return;
        if (!fileOpen) {
            fileOpen = file.open(QIODevice::WriteOnly);
            if (!fileOpen) return fail(Stop::FileError);
        }
        // A short write aborts the attempt as a file error.
        if (file.write(data) != data.size()) return fail(Stop::FileError);
        received += data.size();
        // Reported per arrival: the reply's own progress signal is rate-limited and may stay
        // silent while a transfer stalls.
        if (onProgress && !data.isEmpty()) {
            const QVariant total = reply->header(QNetworkRequest::ContentLengthHeader);
            // total is -1 when the server sent no Content-Length.
            onProgress(received, total.isValid() ? total.toLongLong() : -1);
        }
    };
    const auto progressed = [&] {
        // Before the request is sent, activity does not extend the connect timeout.
        if (sent) timer.start(options_.stallTimeout);
    };

    // Firing before requestSent counts as a connect timeout, which may be retried; firing after it
    // counts as a stall, which is not retried.
    QObject::connect(&timer, &QTimer::timeout, reply,
                     [&] { fail(sent ? Stop::Stall : Stop::ConnectTimeout); });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] {
        sent = true;
        progressed();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progressed);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progressed);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        progressed();
        store();
    });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(options_.connectTimeout);
    // A reply that has already finished would not emit finished again, so exec is skipped for it.
    if (!reply->isFinished()) loop.exec();
    timer.stop();
    reply_ = nullptr;
    // Picks up data still buffered after the last readyRead, but only on a clean finish.
    if (stop == Stop::None && !cancelled_ && reply->error() == QNetworkReply::NoError) store();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // The handlers capture locals by reference, while the reply lives on until the manager is
    // destroyed.
    reply->disconnect();  // the manager deletes it; none of the handlers above may run again

    // An uncommitted QSaveFile removes its temporary file: every early return leaves no file.
    if (stop == Stop::FileError) return {kDownloadFileError, false};
    if (cancelled_) return {kDownloadCancelled, false};
    // The status wins over timeouts: a 404 that later stalls is still kDownloadRefused and is not
    // retried.
    if (status.isValid() && status.toInt() != 200) return {kDownloadRefused, false};
    // Only a timeout before the request went out is retryable.
    if (stop == Stop::ConnectTimeout) return {kDownloadNoConnection, true};
    if (stop == Stop::Stall) return {kDownloadNoConnection, false};
    if (error != QNetworkReply::NoError) {
        // A status with an error means the headers arrived but the body broke off.
        if (status.isValid()) return {kDownloadNoConnection, false};  // the body broke off
        if (IsProtocolError(error)) return {kDownloadRequestFailed, false};
        // Retried only when the request never went out.
        return {kDownloadNoConnection, !sent};
    }
    // A 200 with an empty body never opened the file. It is opened here so that commit creates an
    // empty target.
    if (!fileOpen && !file.open(QIODevice::WriteOnly)) return {kDownloadFileError, false};
    if (!file.commit()) return {kDownloadFileError, false};
    return {kDownloadOk, false};
}

// One download with no progress callback and no way to cancel it.
int DownloadFile(const QString& url, const QString& localName, const DownloadOptions& options) {
    Downloader downloader(options);
    return downloader.Run(url, localName);
}

}  // namespace tools
