#pragma once
// Helpers shared by the settings dialogs: controls named by their template ids, numbers read
// from edit texts, and the messages every dialog shows.
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "engine/station_ui.h"
#include "settings/dialogs/dialog_texts.h"

namespace settings::dialogs {

// Every control carries its template id as object name, so the owner and tests can find it.
template <typename T>
T* Named(T* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}
template <typename T>
T* Control(const QWidget& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
}

// An edit's text as the 8-bit text the number readers take.
std::string EditText(const QLineEdit* edit);
// Decimal number from an edit's start (leading blanks, sign, digits; no digits give 0).
std::int32_t EditNumber(const QLineEdit* edit);
void SetEditNumber(QLineEdit* edit, std::int64_t value);

// A message box with the program's name as caption and an OK button.
engine::Message Plain(const std::string& text);
engine::Message Warning(const texts::Pair& text, bool english);

}  // namespace settings::dialogs
