#pragma once
// The quick recovery tool (dialog resource 165): puts a head back into one-to-one or one-to-N
// (N = 2..8 units on one expand board) in one step.
#include "tools/service/recovery_switch.h"
#include "tools/service/tool_window.h"

class QComboBox;
class QPushButton;

namespace service {

class CRecoverTools : public ToolWindow {
public:
    static constexpr int kIdMode = 1063;
    static constexpr int kIdSwitchButton = 1064;

    CRecoverTools(std::shared_ptr<headlink::HidTransport> transport,
                  std::shared_ptr<headlink::DeviceWatcher> watcher,
                  uikit::MessagePresenter& messages, ToolOptions options = {},
                  QWidget* parent = nullptr);
    ~CRecoverTools() override;

    // The switch button (control 1064).
    void OnSwitch();

protected:
    void ShowControlsEnabled(bool enabled) override;
    void ClearHeadData() override {}
    void AfterOutputStartup() override;

private:
    QComboBox* mode_ = nullptr;
    QPushButton* switchButton_ = nullptr;
};

// The text shown for a switch outcome; `mode` is the combo item ("一拖八").
QString SwitchOutcomeText(SwitchOutcome outcome, const QString& mode);

}  // namespace service
