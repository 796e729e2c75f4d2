#include "pg_server.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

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

PgServer::PgServer() : asRoot_(::geteuid() == 0) {
    dir_.setAutoRemove(true);
    if (asRoot_ && dir_.isValid()) {
        if (const passwd* pw = ::getpwnam("postgres")) {
            if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) asRoot_ = false;
        }
    }
}

PgServer::~PgServer() { Stop(); }

QStringList PgServer::Wrap(const QString& program, const QStringList& args) const {
    // setpriv replaces itself with the program, so the process we hold is the server itself.
    if (!asRoot_) return QStringList{program} + args;
    return QStringList{QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                       QStringLiteral("--init-groups"), program} +
           args;
}

bool PgServer::RunAsPostgres(const QString& program, const QStringList& args, QString* why) {
    QStringList all = Wrap(program, args);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(asRoot_ ? QStringLiteral("setpriv") : all.takeFirst(), all);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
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
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->start(asRoot_ ? QStringLiteral("setpriv") : all.takeFirst(), all);
    if (!server_->waitForStarted(10000)) {
        *why = QStringLiteral("the server did not start: ") + server_->errorString();
        return false;
    }
    // Ready when a connection succeeds.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        if (server_->state() == QProcess::NotRunning) {
            *why = QStringLiteral("the server ended: ") + QString::fromLocal8Bit(server_->readAll());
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
    if (!server_) return;
    if (server_->state() != QProcess::NotRunning) {
        // SIGINT: fast shutdown; SIGQUIT: immediate, as after a crash.
        ::kill(static_cast<pid_t>(server_->processId()), immediate ? SIGQUIT : SIGINT);
        if (!server_->waitForFinished(20000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }
    server_.reset();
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

records::LineConfig PgServer::Line(const QString& database) const {
    records::LineConfig line;
    line.host = dir_.path();
    line.port = kPort;
    line.database = database;
    line.user = QStringLiteral("postgres");
    return line;
}

PgCheck::PgCheck(const records::LineConfig& line) {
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
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

long long PgCheck::Count(const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

}  // namespace recordstest
