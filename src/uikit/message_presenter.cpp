#include "uikit/message_presenter.h"

#include <QCoreApplication>
#include <QMessageBox>



namespace uikit {

namespace {

QMessageBox::Icon IconOf(const engine::Message& message) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.icon) {
        case engine::MessageIcon::Information: icon = QMessageBox::Information; break;
        case engine::MessageIcon::Warning: icon = QMessageBox::Warning; break;
        case engine::MessageIcon::Error: icon = QMessageBox::Critical; break;
        case engine::MessageIcon::None: break;
    }
    return icon;
}

QString CaptionOf(const engine::Message& message) {
    return message.caption ? QString::fromUtf8(*message.caption) : QCoreApplication::applicationName();
}

}  // namespace

void BoxPresenter::Show(const engine::Message& message, QWidget* owner) {
    QMessageBox box(IconOf(message), CaptionOf(message), QString::fromUtf8(message.text), QMessageBox::Ok,
                    message.ownedByMainWindow ? owner : nullptr);
    box.exec();
}

bool BoxPresenter::Ask(const engine::Message& message, QWidget* owner) {
    QMessageBox box(IconOf(message), CaptionOf(message), QString::fromUtf8(message.text),
                    QMessageBox::Yes | QMessageBox::No, message.ownedByMainWindow ? owner : nullptr);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace uikit
