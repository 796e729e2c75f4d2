#include "uikit/message_presenter.h"

#include <QCoreApplication>
#include <QMessageBox>



namespace uikit {

void BoxPresenter::Show(const engine::Message& message, QWidget* owner) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.icon) {
        case engine::MessageIcon::Information: icon = QMessageBox::Information; break;
        case engine::MessageIcon::Warning: icon = QMessageBox::Warning; break;
        case engine::MessageIcon::Error: icon = QMessageBox::Critical; break;
        case engine::MessageIcon::None: break;
    }
    const QString caption = message.caption ? QString::fromUtf8(*message.caption) : QCoreApplication::applicationName();
    QMessageBox box(icon, caption, QString::fromUtf8(message.text), QMessageBox::Ok,
                    message.ownedByMainWindow ? owner : nullptr);
    box.exec();
}

}  // namespace uikit
