/*
 * Shows an engine::Message as a modal QMessageBox. The icon and caption come from the message, and
 * the caption falls back to the application name. The owner becomes the box's parent only when the
 * message says it belongs to the main window; otherwise the box has no parent. Show offers OK, Ask
 * offers Yes and No, and Choose makes one button per choice and maps the clicked button back to
 * its index.
 */
#include "uikit/message_presenter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>



namespace uikit {

namespace {

// Maps each engine icon kind to Qt's. None, and any value not listed, stays NoIcon.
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

int BoxPresenter::Choose(const engine::Message& message, const std::vector<std::string>& choices,
                         int preferred, QWidget* owner) {
    // Kept as an int so that an empty list gives -1 and returns at once. The unsigned size minus
    // one would wrap instead.
    const int last = static_cast<int>(choices.size()) - 1;
    if (last < 0) return -1;
    QMessageBox box(IconOf(message), CaptionOf(message), QString::fromUtf8(message.text),
                    QMessageBox::NoButton, message.ownedByMainWindow ? owner : nullptr);
    std::vector<QPushButton*> buttons;
    // Only the last button gets RejectRole, so it is the choice that closing the box stands for.
    // Every other button accepts.
    for (int k = 0; k <= last; ++k)
        buttons.push_back(box.addButton(QString::fromStdString(choices[static_cast<std::size_t>(k)]),
                                        k == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    // A preferred index outside 0..last is ignored, and Qt picks the default button itself.
    if (preferred >= 0 && preferred <= last) box.setDefaultButton(buttons[static_cast<std::size_t>(preferred)]);
    box.setEscapeButton(buttons.back());
    box.exec();
    // Maps the clicked button back to its index. For choices {"Save","Discard","Cancel"}, Esc
    // clicks buttons[2] and the result is 2. If no button matches, the answer is last, the choice
    // that does nothing.
    for (int k = 0; k <= last; ++k)
        if (box.clickedButton() == buttons[static_cast<std::size_t>(k)]) return k;
    return last;
}

}  // namespace uikit
