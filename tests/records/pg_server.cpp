/*
 * Starts a throwaway PostgreSQL server for tests, in a temporary folder removed on destruction.
 * Start runs initdb once, then runs postgres with its Unix socket in that folder and no TCP
 * address, and polls with a PgCheck connection until one opens. When the process runs as root, the
 * folder is handed to the postgres user and each command goes through setpriv. A forked watchdog
 * sends SIGQUIT to the server once the pipe's write end closes, so an exiting test process does
 * not leave the server running; Stop ends the watchdog before the server. PgCheck opens one named
 * Qt connection per instance, built from Line.
 */
#include "pg_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>

namespace recordstest {
namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
constexpr int kPort = 5432;  // only names the socket file inside the private folder

}  // namespace

// If chown to the postgres user fails, commands run without setpriv, as the current user.
PgServer::PgServer() : asRoot_(::geteuid() == 0) {
    dir_.setAutoRemove(true);
    if (asRoot_ && dir_.isValid()) {
        if (const passwd* pw = ::getpwnam("postgres")) {
            if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) asRoot_ = false;
        }
    }
}

PgServer::~PgServer() { Stop(); }

// Returns the argument list for setpriv without the word setpriv itself; callers prepend it when
// asRoot_ holds.
QStringList PgServer::Wrap(const QString& program, const QStringList& args) const {
    // setpriv replaces itself with the program, so the process we hold is the server itself.
    if (!asRoot_) return QStringList{program} + args;
    return QStringList{QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                       QStringLiteral("--init-groups"), program} +
           args;
}

// The argv strings are built before fork because the child may make only async-signal-safe calls;
// bytes owns the storage argv points into. Returns the child's pid, or -1 if fork fails.
pid_t PgServer::Spawn(const QStringList& command, const QString& log) {
    std::vector<QByteArray> bytes;
    for (const QString& a : command) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray logName = QFile::encodeName(log);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        const int fd = ::open(logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // If the log cannot be opened, the child keeps the parent's stdout and stderr; an exec
        // failure exits with 127.
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

QString PgServer::ReadLog(const QString& log) const {
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

bool PgServer::RunAsPostgres(const QString& program, const QStringList& args, QString* why) {
    QStringList all = Wrap(program, args);
    if (asRoot_) all.prepend(QStringLiteral("setpriv"));
    const QString log = dir_.filePath(QStringLiteral("command.log"));
    // Removing the old log makes the failure message carry only this command's output.
    QFile::remove(log);
    const pid_t pid = Spawn(all, log);
    int status = 0;
    // Fails on a fork or wait failure, on death by signal, or on any nonzero exit status.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = program + QStringLiteral(" failed: ") + ReadLog(log);
        return false;
    }
    return true;
}

void PgServer::StartWatchdog() {
    int fds[2];
    // O_CLOEXEC keeps the write end out of every program exec'd later, so only this process holds
    // it, and the watchdog's read returns 0 once it closes, including when the process dies.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t server = server_;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        char byte;
        // Nothing is ever written to the pipe. read returns 0 only at end of file, and errors
        // simply retry.
        while (::read(fds[0], &byte, 1) != 0) {
        }
        ::kill(server, SIGQUIT);
        ::_exit(0);
    }
    ::close(fds[0]);
    watchdog_ = pid;
    watchdogPipe_ = fds[1];
}

// The watchdog is killed before its pipe is closed. If the pipe were closed first, the watchdog
// would send SIGQUIT to a server that Stop means to shut down more gently.
void PgServer::StopWatchdog() {
    if (watchdog_ > 0) {
        ::kill(watchdog_, SIGKILL);
        ::waitpid(watchdog_, nullptr, 0);
        watchdog_ = -1;
    }
    if (watchdogPipe_ >= 0) {
        ::close(watchdogPipe_);
        watchdogPipe_ = -1;
    }
}

bool PgServer::Running() {
    if (server_ <= 0) return false;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child lives. Any other result means it was reaped
    // or cannot be waited for, so server_ is cleared and later calls skip it.
    if (::waitpid(server_, &status, WNOHANG) == 0) return true;
    server_ = -1;
    return false;
}

bool PgServer::Start(QString* why) {
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFile::exists(kBin + QStringLiteral("postgres"))) {
        *why = QStringLiteral("the postgresql package is not installed");
        return false;
    }
    const QString data = dir_.filePath(QStringLiteral("data"));
    // initdb runs only once per object, so a Start after Stop reuses the same data folder and its
    // databases.
    if (!initialised_) {
        if (!RunAsPostgres(kBin + QStringLiteral("initdb"),
                           {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"),
                            QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--no-sync"),
                            QStringLiteral("--no-locale"), QStringLiteral("-E"), QStringLiteral("UTF8")},
                           why))
            return false;
        initialised_ = true;
    }
    QStringList all = Wrap(kBin + QStringLiteral("postgres"),
                           {QStringLiteral("-D"), data, QStringLiteral("-k"), dir_.path(), QStringLiteral("-p"),
                            QString::number(kPort), QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                            QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                            QStringLiteral("max_connections=30")});
    if (asRoot_) all.prepend(QStringLiteral("setpriv"));
    const QString log = dir_.filePath(QStringLiteral("server.log"));
    server_ = Spawn(all, log);
    if (server_ < 0) {
        *why = QStringLiteral("the server did not start");
        return false;
    }
    StartWatchdog();
    // Ready when a connection succeeds.
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms for up to 60 seconds, giving up early with the server log if the server
    // exits.
    while (t.elapsed() < 60000) {
        if (!Running()) {
            *why = QStringLiteral("the server ended: ") + ReadLog(log);
            return false;
        }
        PgCheck probe(Line(QStringLiteral("postgres")));
        if (probe.Db().isOpen()) return true;
        QThread::msleep(50);
    }
    *why = QStringLiteral("the server did not become ready");
    Stop(true);
    return false;
}

void PgServer::Stop(bool immediate) {
    StopWatchdog();
    if (!Running()) return;
    // SIGINT: fast shutdown; SIGQUIT: immediate, as after a crash.
    ::kill(server_, immediate ? SIGQUIT : SIGINT);
    // Up to 2000 checks, 10 ms apart, for about 20 seconds in all, before falling back to SIGKILL.
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(server_, nullptr, WNOHANG) == server_) {
            server_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
}

bool PgServer::CreateDatabase(const QString& name, QString* why) {
    PgCheck admin(Line(QStringLiteral("postgres")));
    QSqlQuery q(admin.Db());
    // A name from the test itself, quoted as an identifier.
    if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name))) {
        *why = q.lastError().text();
        return false;
    }
    return true;
}

// A host that is a folder path makes libpq use the Unix socket there rather than TCP.
records::LineConfig PgServer::Line(const QString& database) const {
    records::LineConfig line;
    line.host = dir_.path();
    line.port = kPort;
    line.database = database;
    line.user = QStringLiteral("postgres");
    return line;
}

PgCheck::PgCheck(const records::LineConfig& line) {
    // The counter gives each instance its own connection name, since Qt keeps one connection per
    // name.
    static std::atomic<int> next{0};
    name_ = QStringLiteral("pg-check-%1").arg(next.fetch_add(1));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    db_.setHostName(line.host);
    db_.setPort(line.port);
    db_.setDatabaseName(line.database);
    db_.setUserName(line.user);
    db_.open();
}

PgCheck::~PgCheck() {
    db_.close();
    // The handle is released before removeDatabase, which otherwise warns that the connection is
    // still in use.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// Returns the first column of the first row, or -1 if the query fails or yields no row.
long long PgCheck::Count(const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

}  // namespace recordstest
