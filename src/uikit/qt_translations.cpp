/*
 * Loads Qt's Chinese translation once and keeps it, then adds it to the application or removes it
 * as the station's language changes.
 */
#include "uikit/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace uikit {

bool QtTranslations::Follow(bool english) {
    if (english) {
        if (installed_) QCoreApplication::removeTranslator(&chinese_);
        installed_ = false;
        return true;
    }
    // A failed load is tried again on the next Chinese call.
    if (!loaded_)
        loaded_ = chinese_.load(QStringLiteral("qtbase_zh_CN"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded_ && !installed_) installed_ = QCoreApplication::installTranslator(&chinese_);
    return installed_;
}

}  // namespace uikit
