#pragma once
// The MES hand-off's settings, kept in the per-user settings file under mes/: the MES's address
// (mes/url; empty: no hand-off), how long a check-in may take (mes/timeoutMs), what the station
// does while the MES is away (mes/whenAway: block or mark) and the operation it asks about
// (mes/operation). The token is never kept there nor shown: it comes from the environment
// variable STATION_MES_TOKEN or a file "mes-token" beside the settings file that only its owner
// may read (as libpq reads the line database's password from PGPASSWORD or ~/.pgpass).
#include <QString>
#include <QStringList>
#include <QUrl>

namespace mes {

// block: the position waits with "MES away" until the MES answers; mark: the part is tested and
// its record marked "not checked in", the check-in is sent later.
enum class WhenAway { Block, Mark };
QString WhenAwayName(WhenAway policy);

inline constexpr const char* kTokenVariable = "STATION_MES_TOKEN";
inline constexpr const char* kTokenFileName = "mes-token";
inline constexpr int kDefaultTimeoutMs = 2000;

struct MesSettings {
    QUrl url;  // the MES's base address: check-ins go to <url>/checkin, check-outs to <url>/checkout
    int timeoutMs = kDefaultTimeoutMs;
    WhenAway whenAway = WhenAway::Block;
    QString operation;
    QString token;  // sent as "Authorization: Bearer <token>" when set
    // Settings that could not be taken as written, with what was done instead (to be shown).
    QStringList problems;
    bool On() const { return url.isValid() && !url.isEmpty(); }
    // What the change log keeps: "off", or the address (without any user or password), the
    // policy, the time-out and the operation. Never the token.
    QString PolicyText() const;
};

MesSettings LoadMesSettings();
// The token from the environment or the token file; empty when there is none. A token file
// others may read is not used, and `problem` says so.
QString ReadToken(QString* problem);

}  // namespace mes
