#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialogs) in the station's
// language: the distribution's translations of Qt are installed while the station speaks
// Chinese and removed when it speaks English.
#include <QTranslator>

namespace uikit {

class QtTranslations {
public:
    // Follows the language; true when Qt's texts are now in it (false for Chinese when the
    // translations are not installed: Qt's texts then stay English).
    bool Follow(bool english);

private:
    QTranslator chinese_;
    bool loaded_ = false, installed_ = false;
};

}  // namespace uikit
