/*
 * Reads the MES hand-off settings from the per-user settings file and builds the text the change
 * log keeps. LoadMesSettings starts from the defaults and replaces each one only when its stored
 * value passes its check. A value that fails adds a readable line to problems. The address decides
 * whether the hand-off is on, and only then is ReadToken asked for the token: the environment
 * first, the token file second.
 */
#include "mes/mes_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "prefs/station_settings.h"

namespace mes {

QString WhenAwayName(WhenAway policy) {
    return policy == WhenAway::Mark ? QStringLiteral("mark") : QStringLiteral("block");
}

QString MesSettings::PolicyText() const {
    if (!On()) return QStringLiteral("off");
    return QStringLiteral("url=%1; whenAway=%2; timeoutMs=%3; operation=%4")
        .arg(url.toString(QUrl::RemoveUserInfo), WhenAwayName(whenAway))
        .arg(timeoutMs)
        .arg(operation);
}

QString ReadToken(QString* problem) {
    // A set variable wins over the file; whitespace is trimmed, so a variable holding only spaces
    // falls through to the file.
    const QString fromEnvironment = qEnvironmentVariable(kTokenVariable).trimmed();
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString path = QFileInfo(prefs::SettingsPath()).absoluteDir().filePath(QLatin1String(kTokenFileName));
    QFile file(path);
    // A missing file is not a problem: the token stays empty and problem is left untouched.
    if (!file.exists()) return QString();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther;
#ifndef Q_OS_WIN
    // Any group or other read or write bit refuses the file, for example mode 640 or 604.
    if (file.permissions() & others) {
        *problem = QStringLiteral("the MES token file %1 may be read by others and is not used (chmod 600)").arg(path);
        return QString();
    }
#endif
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read the MES token file %1: %2").arg(path, file.errorString());
        return QString();
    }
    // At most 4096 bytes are read, and only the first line, trimmed, becomes the token, so a
    // trailing newline or further lines are dropped.
    return QString::fromUtf8(file.read(4096)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

MesSettings LoadMesSettings() {
    const auto s = prefs::OpenSettings();
    MesSettings m;
    const QString url = s->value(QStringLiteral("mes/url")).toString().trimmed();
    if (!url.isEmpty()) {
        const QUrl parsed(url, QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        // An address without an http or https scheme or without a host is noted, and url stays
        // empty, which keeps On() false.
        if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            parsed.host().isEmpty())
            m.problems << QStringLiteral("mes/url \"%1\" is no http or https address: the MES hand-off is off")
                              .arg(url.left(200));
        else
            m.url = parsed;
    }
    const QVariant timeout = s->value(QStringLiteral("mes/timeoutMs"));
    // Only a key that is present is checked; for example "30" or "abc" adds a problem and leaves
    // 2000.
    if (timeout.isValid()) {
        bool ok = false;
        const int ms = timeout.toString().trimmed().toInt(&ok);
        if (ok && ms >= 50 && ms <= 120000)
            m.timeoutMs = ms;
        else
            m.problems << QStringLiteral("mes/timeoutMs \"%1\" is not 50 to 120000: %2 ms is used")
                              .arg(timeout.toString().left(40))
                              .arg(kDefaultTimeoutMs);
    }
    const QString policy = s->value(QStringLiteral("mes/whenAway")).toString().trimmed().toLower();
    // Case is ignored; an absent value or "block" keeps Block without a problem.
    if (policy == QLatin1String("mark"))
        m.whenAway = WhenAway::Mark;
    else if (!policy.isEmpty() && policy != QLatin1String("block"))
        m.problems << QStringLiteral("mes/whenAway \"%1\" is neither block nor mark: block is used").arg(policy.left(40));
    m.operation = s->value(QStringLiteral("mes/operation")).toString().trimmed();
    // The token is read only when the hand-off is on, so token file problems are reported only
    // then.
    if (m.On()) {
        QString problem;
        m.token = ReadToken(&problem);
        if (!problem.isEmpty()) m.problems << problem;
    }
    return m;
}

}  // namespace mes
