/*
 * Reports on and drives the CFX outbox of the local records database, in one of three modes chosen
 * by flags. With --dry-run it prints each pending message's JSON and changes nothing. With
 * --resend it hands the settings to Publisher::SendNow and then reports what was sent, what is
 * still waiting and what the broker set aside. With no flag it only counts the waiting messages
 * and lists the set-aside ones. In every mode the database file must already exist.
 */
#include "cli/cli_cfx.h"

#include <QFileInfo>

#include "cfx/cfx_outbox.h"
#include "cfx/cfx_settings.h"
#include "cfx/publisher.h"
#include "cli/cli.h"

namespace cli {

int Cfx(const Options& o, QTextStream& out, QTextStream& err) {
    const QString path = LocalPath(o);
    if (!QFileInfo::exists(path)) {
        err << "station-records: no records database at " << path << "\n";
        return kFailed;
    }
    cfx::Publisher::Options p;
    p.localPath = path;
    p.config = cfx::LoadCfxConfig();
    // A configuration problem is printed but is not fatal, so --dry-run and the plain report still
    // run with whatever settings did load.
    if (!p.config.problem.isEmpty()) err << "station-records: " << p.config.problem << "\n";
    cfx::Outbox outbox(path, p.config.handle);
    QString error;
    if (o.flags.contains(QStringLiteral("dry-run"))) {
        const auto pending = outbox.Pending(&error);
        if (!error.isEmpty()) {
            err << "station-records: " << error << "\n";
            return kFailed;
        }
        for (const QByteArray& json : pending) out << QString::fromUtf8(json) << "\n";
        // An empty outbox under --dry-run gives kNothingFound, so scripts can tell "nothing to
        // send" from a successful listing.
        return pending.empty() ? kNothingFound : kOk;
    }
    if (o.flags.contains(QStringLiteral("resend"))) {
        if (!p.config.Configured()) {
            err << "station-records: CFX is not configured: set cfx/handle, cfx/broker and "
                   "cfx/address in the "
                   "station's settings\n";
            return kUsage;
        }
        // The true argument has SendNow include set-aside messages, as the subcommand's
        // description says; this mode runs only once handle, broker and address are all
        // configured.
        const cfx::Publisher::Status s = cfx::Publisher::SendNow(p, true, std::chrono::seconds(60));
        out << "sent " << s.sent << " CFX messages; " << s.waiting << " waiting";
        if (s.setAside) out << "; " << s.setAside << " set aside by the broker";
        out << "\n";
        for (const QString& line : s.setAsideReasons)
            err << "station-records: set aside " << line << "\n";
        if (!s.reason.isEmpty()) {
            err << "station-records: " << s.reason << "\n";
            return kFailed;
        }
        // Even a send with no error exits kFailed while anything is still waiting or set aside, so
        // a caller sees that messages remain undelivered.
        return s.setAside || s.waiting ? kFailed : kOk;
    }
    const long long waiting = outbox.CountWaiting(&error);
    // Both calls share `error`; the single check that follows treats a failure of either, or a
    // negative count, as a database error.
    const QStringList aside = outbox.SetAsideList(&error);
    if (waiting < 0 || !error.isEmpty()) {
        err << "station-records: " << error << "\n";
        return kFailed;
    }
    out << waiting << " CFX messages waiting for "
        << (p.config.Configured() ? p.config.Describe()
                                  : QStringLiteral("a broker (CFX is not configured)"))
        << "; " << aside.size() << " set aside by the broker (cfx --resend sends them again)\n";
    for (const QString& line : aside) out << "set aside " << line << "\n";
    // Set-aside messages make even a successful report exit kFailed, because they will not be sent
    // again without --resend.
    return aside.isEmpty() ? kOk : kFailed;
}

}  // namespace cli
