/*
 * Turns the station settings and environment into control-port settings: the listen and Modbus
 * endpoints, the token a non-loopback listen needs, and the bins. Problems are gathered as texts
 * in out.problems rather than failing, and a listen address with no usable token is dropped.
 */
#include "control/control_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "control/control_texts.h"
#include "prefs/station_settings.h"

namespace control {

QString Endpoint::Text() const {
    // IPv6 is bracketed so the port's colon stays unambiguous, e.g. ::1 on 5020 gives
    // "[::1]:5020".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

std::optional<Endpoint> ParseEndpoint(const QString& given, QString* error, bool english) {
    const QString text = given.trimmed();
    auto fail = [&](const QString& why) -> std::optional<Endpoint> {
        if (error) *error = QStringLiteral("\"%1\": %2").arg(text, why);
        return std::nullopt;
    };
    // An optional host (bracketed, or free of colons and brackets) and a colon, then 1 to 5
    // digits; so "5020" matches, and an unbracketed IPv6 address does not.
    static const QRegularExpression form(QStringLiteral("^(?:(\\[[^\\]]+\\]|[^:\\[\\]]+):)?([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return fail(texts::kBadAddress(english));
    Endpoint e;
    const int port = m.captured(2).toInt();
    // Five digits allow up to 99999, so "70000" and "0" are refused here.
    if (port < 1 || port > 65535) return fail(texts::kBadPort(english));
    e.port = static_cast<quint16>(port);
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('['))) host = host.mid(1, host.size() - 2);
    // A bare port or "localhost" listens on the IPv4 loopback 127.0.0.1.
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        e.address = QHostAddress(QHostAddress::LocalHost);
    else if (!e.address.setAddress(host))
        return fail(texts::kNotAnAddress(english).arg(host));
    return e;
}

QString DefaultTokenFile() {
    return QFileInfo(prefs::SettingsPath()).dir().filePath(QStringLiteral("control-token"));
}

QByteArray ReadToken(const QString& file, QString* error, bool english) {
    // A non-empty environment token takes precedence, and the file is then not checked at all.
    const QByteArray fromEnv = qgetenv(kTokenVariable).trimmed();
    if (!fromEnv.isEmpty()) return fromEnv;
    QFile f(file);
    if (!f.exists()) {
        if (error) *error = texts::kNoToken(english).arg(QLatin1String(kTokenVariable), file);
        return {};
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Any group or other read or write bit refuses the file, even if the token in it is fine.
    if (f.permissions() & others) {
        if (error) *error = texts::kTokenReadable(english).arg(file);
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = texts::kTokenUnreadable(english).arg(file, f.errorString());
        return {};
    }
    // Only the first line is read, bounded at 4096 bytes; an empty token sets the error but is
    // still returned.
    const QByteArray token = f.readLine(4096).trimmed();
    if (token.isEmpty() && error) *error = texts::kTokenEmpty(english).arg(file);
    return token;
}

ControlSettings LoadControlSettings(bool english) {
    ControlSettings out;
    const auto settings = prefs::OpenSettings();
    QString listen = settings->value(QStringLiteral("control/listen")).toString();
    const QByteArray fromEnv = qgetenv(kListenVariable);
    // A non-empty environment value overrides the stored listen setting.
    if (!fromEnv.isEmpty()) listen = QString::fromLocal8Bit(fromEnv);
    QString error;
    if (!listen.trimmed().isEmpty()) {
        out.listen = ParseEndpoint(listen, &error, english);
        if (!out.listen) out.problems << QStringLiteral("control/listen %1").arg(error);
    }
    // Only a non-loopback listen needs a token; if it cannot be read, listening is given up rather
    // than opened without one.
    if (out.listen && !out.listen->Loopback()) {
        QString file = settings->value(QStringLiteral("control/token")).toString();
        if (file.isEmpty()) file = DefaultTokenFile();
        out.token = ReadToken(file, &error, english);
        if (out.token.isEmpty()) {
            out.problems << texts::kNeedsToken(english).arg(out.listen->Text(), error);
            out.listen.reset();
        }
    }
    const QString modbus = settings->value(QStringLiteral("control/modbus")).toString();
    if (!modbus.trimmed().isEmpty()) {
        out.modbus = ParseEndpoint(modbus, &error, english);
        if (!out.modbus) out.problems << QStringLiteral("control/modbus %1").arg(error);
    }
    const QVariant binsValue = settings->value(QStringLiteral("control/bins"));
    // QSettings reads an unquoted "PASS=1,FAIL=2" as a list of its comma-separated parts.
    const QString binsText = binsValue.typeId() == QMetaType::QStringList
                                 ? binsValue.toStringList().join(QLatin1Char(','))
                                 : binsValue.toString();
    // On a parse failure out.bins is left as constructed, and the problem text says so.
    if (const auto bins = ParseBins(binsText, &error, english))
        out.bins = *bins;
    else
        out.problems << error + texts::kDefaultBins(english);
    return out;
}

}  // namespace control
