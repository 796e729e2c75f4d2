#pragma once
// Modal message boxes go through this interface, so tests can answer them without a window.
#include <QWidget>

#include "engine/station_ui.h"

namespace uikit {

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // Shows the message modally on the UI thread and returns when it is dismissed.
    virtual void Show(const engine::Message& message, QWidget* owner) = 0;
};

// The real one: a QMessageBox.
class BoxPresenter final : public MessagePresenter {
public:
    void Show(const engine::Message& message, QWidget* owner) override;
};

}  // namespace uikit
