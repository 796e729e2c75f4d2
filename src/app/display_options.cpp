#include "app/display_options.h"

#include "prefs/station_settings.h"

namespace app {

DisplayOptions ReadDisplayOptions() {
    DisplayOptions options;
    const auto settings = prefs::OpenSettings();
    // Anything but a clear false keeps the default: a damaged entry must not hide the reason.
    const QVariant reason = settings->value(QStringLiteral("display/reasonLine"), options.reasonLine);
    const QString text = reason.toString().trimmed().toLower();
    options.reasonLine = !(text == QLatin1String("false") || text == QLatin1String("0") ||
                           text == QLatin1String("off") || text == QLatin1String("no"));
    return options;
}

}  // namespace app
