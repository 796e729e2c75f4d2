#pragma once
// Modal message boxes go through this interface, so tests can answer them without a window.
#include <QWidget>
#include <string>
#include <vector>

#include "engine/station_ui.h"

namespace uikit {

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // Shows the message modally on the UI thread and returns when it is dismissed.
    virtual void Show(const engine::Message& message, QWidget* owner) = 0;
    // Asks a yes/no question modally on the UI thread; true for yes. A presenter that cannot ask
    // answers no, so nothing is done unasked.
    virtual bool Ask(const engine::Message& message, QWidget* owner) {
        (void)message, (void)owner;
        return false;
    }
    // Offers `choices` (UTF-8 button texts) modally; returns the index chosen. The last choice
    // is the one that does nothing: Esc and closing the box pick it, and so does a presenter
    // that cannot ask. `preferred` is the default button.
    virtual int Choose(const engine::Message& message, const std::vector<std::string>& choices,
                       int preferred, QWidget* owner) {
        (void)message, (void)preferred, (void)owner;
        return static_cast<int>(choices.size()) - 1;
    }
};

// The real one: a QMessageBox.
class BoxPresenter final : public MessagePresenter {
public:
    void Show(const engine::Message& message, QWidget* owner) override;
    // Yes and No, No the default: Enter alone never says yes.
    bool Ask(const engine::Message& message, QWidget* owner) override;
    int Choose(const engine::Message& message, const std::vector<std::string>& choices, int preferred,
               QWidget* owner) override;
};

}  // namespace uikit
