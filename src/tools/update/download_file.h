#pragma once
// Downloading one file over HTTP or HTTPS into a local file, with the result codes the update
// check reports. The transfer runs in a local event loop, so the calling (UI) thread keeps
// handling events, painting included, and the download can be cancelled meanwhile.
#include <QString>
#include <chrono>
#include <functional>
#include <string>

class QNetworkReply;
class QUrl;

namespace tools {

enum DownloadCode : int {
    kDownloadOk = 0,
    kDownloadBadUrl = -1,        // not an http or https URL with a host
    kDownloadNoConnection = -2,  // no connection, or the transfer failed or stalled
    kDownloadRequestFailed = -3, // the request could not be made
    kDownloadRefused = -4,       // the server answered with a status other than 200
    kDownloadEmptyUrl = -5,
    kDownloadEmptyName = -6,
    kDownloadFileError = -7,     // the local file could not be created or written
    kDownloadBadName = -8,       // the local name is not a plain file name
    kDownloadReplacesProgram = -9,
    kDownloadCancelled = -10,
};

// The message the operator sees for a result code (UTF-8).
std::string DownloadMessage(int code);

struct DownloadOptions {
    QString folder;  // where the local name is saved; empty: the current directory
    // A connection attempt (up to the request being sent) gives up after connectTimeout; a
    // refused or timed-out attempt is repeated connectRetries times after connectBackoff.
    std::chrono::milliseconds connectTimeout{20000};
    std::chrono::milliseconds connectBackoff{1000};
    int connectRetries = 1;
    // Once the request is sent, a transfer with no progress for this long gives up.
    std::chrono::milliseconds stallTimeout{6000};
    // The running program's file, which a download never replaces; empty: this process's.
    QString runningProgram;
};

class Downloader {
public:
    explicit Downloader(DownloadOptions options = {});
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;
    ~Downloader();

    // Downloads `url` to `localName` in the options' folder and returns a DownloadCode. The body
    // goes to a temporary file in that folder that replaces the target only when complete; after
    // any failure the folder holds what it held before.
    int Run(const QString& url, const QString& localName);

    // Ends a running download with kDownloadCancelled (for a cancel button; UI thread).
    void Cancel();

    // Called on every progress of the body: bytes received, total (-1 while unknown).
    std::function<void(qint64, qint64)> onProgress;

private:
    struct Attempt {
        int code = kDownloadOk;
        bool retry = false;
    };
    Attempt RunOnce(const QUrl& url, const QString& target);
    bool WaitBackoff();

    DownloadOptions options_;
    bool cancelled_ = false;
    QNetworkReply* reply_ = nullptr;
    std::function<void()> wake_;  // ends the back-off wait
};

// One download with default session options but the given folder and program file.
int DownloadFile(const QString& url, const QString& localName, const DownloadOptions& options = {});

}  // namespace tools
