/*
 * Lists the MES check-outs held in the local database and can first try to send them. With
 * --resend or --retry-refused it loads the MES settings and calls CheckOutSender::SendNow once;
 * without an MES URL it stops with a usage error. It then opens the database and prints the
 * waiting and refused counts, with at most kListed entries of each. A failed send does not stop
 * the listing, so the operator still sees what is left.
 */
#include "cli/cli_mes.h"

#include <QDateTime>
#include <QFileInfo>

#include "mes/check_out_queue.h"
#include "mes/check_out_sender.h"
#include "records/local_database.h"

namespace cli {
namespace {

// These repeat the values of cli::ExitCode in cli.h, so the two must stay equal.
constexpr int kOk = 0, kUsage = 2, kFailed = 3;
constexpr int kListed = 1000;  // at most this many of each list are printed

// Chained QString::arg fills the lowest remaining marker each time: the first call sets %1 to %3
// (id, serial, ISO end time), the next sets %4 (attempt), the last sets %5 and %6 (verdict, MES).
// Only a refused entry gets its reason appended.
QString Line(const mes::ListedCheckOut& c, bool refused) {
    QString line = QStringLiteral("  %1  %2  %3  attempt %4  %5  %6")
                       .arg(c.id, c.serial, QDateTime::fromMSecsSinceEpoch(c.endMs).toString(Qt::ISODate))
                       .arg(c.attempt)
                       .arg(c.verdict, c.mes);
    if (refused) line += QStringLiteral("  -- refused: ") + c.reason;
    return line;
}

}  // namespace

int Mes(const Options& o, QTextStream& out, QTextStream& err) {
    const QString path = LocalPath(o);
    if (!QFileInfo::exists(path)) {
        err << "station-records: no records database at " << path << "\n";
        return kFailed;
    }
    // Either flag triggers a send; retryRefused goes on to SendNow, so refused check-outs are
    // offered again only under --retry-refused.
    const bool resend = o.flags.contains(QStringLiteral("resend")), retryRefused = o.flags.contains(QStringLiteral("retry-refused"));
    int code = kOk;
    if (resend || retryRefused) {
        mes::CheckOutSender::Options s;
        s.localPath = path;
        s.settings = mes::LoadMesSettings();
        for (const QString& problem : s.settings.problems) err << "station-records: " << problem << "\n";
        if (!s.settings.On()) {
            err << "station-records: no MES: set mes/url in the station's settings\n";
            return kUsage;
        }
        const mes::CheckOutSender::Status status = mes::CheckOutSender::SendNow(s, retryRefused);
        out << "sent " << status.sent << " check-outs; " << status.waiting << " waiting; " << status.refused
            << " refused\n";
        if (!status.reason.isEmpty()) {
            err << "station-records: " << status.reason << "\n";
            // The exit code becomes kFailed, but the function keeps going so the remaining queue
            // is still printed.
            code = kFailed;  // what is left is listed below
        }
    }
    records::LocalDatabase db;
    const auto opened = db.Open(path, false);
    if (!opened.ok) {
        err << "station-records: " << opened.error << "\n";
        return kFailed;
    }
    QString error;
    // The three queries share `error` and are checked once afterwards, so a failure in any of them
    // ends the command before anything is printed.
    const mes::QueueCounts counts = mes::CountCheckOuts(db.Db(), &error);
    const auto waiting = mes::ListCheckOuts(db.Db(), false, kListed, &error);
    const auto refused = mes::ListCheckOuts(db.Db(), true, kListed, &error);
    if (!error.isEmpty()) {
        err << "station-records: " << error << "\n";
        return kFailed;
    }
    out << "waiting: " << counts.waiting << "\n";
    for (const auto& c : waiting) out << Line(c, false) << "\n";
    // The retry hint is printed only when at least one check-out was refused.
    out << "refused: " << counts.refused << (counts.refused ? " (mes --retry-refused sends them again)" : "") << "\n";
    for (const auto& c : refused) out << Line(c, true) << "\n";
    // An empty queue still returns kOk (or kFailed from a failed send); this command never returns
    // kNothingFound.
    return code;
}

}  // namespace cli
