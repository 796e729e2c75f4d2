/*
 * Converts between line-edit texts and numbers and builds the message records the settings dialogs
 * show; EditNumber reads the text with ParseNumber, and Plain and Warning differ in icon and in
 * whether the text comes from a language Pair.
 */
#include "settings/dialogs/dialog_support.h"

#include "settings/ini/ini_values.h"

namespace settings::dialogs {

std::string EditText(const QLineEdit* edit) { return edit->text().toStdString(); }

std::int32_t EditNumber(const QLineEdit* edit) { return ParseNumber(EditText(edit)); }

void SetEditNumber(QLineEdit* edit, std::int64_t value) { edit->setText(QString::number(value)); }

engine::Message Plain(const std::string& text) {
    return engine::Message{text, std::nullopt, engine::MessageIcon::None, true};
}

// The flag chooses between the Chinese and English versions through Pair::In.
engine::Message Warning(const texts::Pair& text, bool english) {
    return engine::Message{text.In(english), std::nullopt, engine::MessageIcon::Warning, true};
}

}  // namespace settings::dialogs
