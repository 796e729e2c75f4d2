/*
 * Builds the head's identity and the exchange-log handle from the station's settings file and the
 * environment, where a set environment variable wins key by key. ReadHeadSettings opens the
 * settings, passes the manufacturer on as UTF-8, keeps the option access code only when
 * ValidAccessCode accepts it, and opens the log only when its variable is non-empty. Each value
 * that cannot be used is left unset and becomes a text in problems, never a failure.
 */
#include "app/head_settings.h"

#include <QByteArray>
#include <cctype>

#include "prefs/station_settings.h"

namespace app {

namespace {
// The environment's value when the variable is set, else the settings file's.
std::string Setting(const char* variable, QSettings& settings, const char* key) {
    if (qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable).toStdString();
    return settings.value(QString::fromLatin1(key)).toString().toStdString();
}
}  // namespace

bool ValidAccessCode(const std::string& code) {
    if (code.size() != headlink::kOptionAccessCodeLength) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto c = static_cast<unsigned char>(code[i]);
        // Indices 0 and 1 must be letters and every later index a digit, so "A123456789" fails at
        // index 1.
        if (i < 2 ? !std::isalpha(c) : !std::isdigit(c)) return false;
    }
    return true;
}

HeadSettings ReadHeadSettings() {
    HeadSettings out;
    const auto settings = prefs::OpenSettings();
    // The manufacturer string is compared as Unicode with the HID string; the link takes UTF-8.
    const QString maker = qEnvironmentVariableIsSet("STATION_HEAD_MANUFACTURER")
                              ? qEnvironmentVariable("STATION_HEAD_MANUFACTURER")
                              : settings->value(QStringLiteral("head/manufacturer")).toString();
    const QByteArray utf8 = maker.toUtf8();
    out.identity.manufacturer.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));

    const std::string code =
        Setting("STATION_OPTION_ACCESS_CODE", *settings, "head/optionAccessCode");
    // An empty code simply means none and raises no problem; only a non-empty invalid code is
    // reported.
    if (ValidAccessCode(code))
        out.identity.optionAccessCode = code;
    else if (!code.empty())
        out.problems.push_back("the option access code \"" + code +
                               "\" is not two letters and eight digits; option writes carry none");

    // The log path comes from the environment only, never the settings file; unset and empty both
    // mean no log.
    const QString logPath = qEnvironmentVariable("STATION_EXCHANGE_LOG");
    if (!logPath.isEmpty()) {
        std::string error;
        std::shared_ptr<headlink::ExchangeLog> log =
            headlink::ExchangeLog::Open(logPath.toStdString(), &error);
        if (log)
            out.exchangeLog = std::move(log);
        else
            out.problems.push_back("the exchange log cannot be written: " + error);
    }
    return out;
}

}  // namespace app
