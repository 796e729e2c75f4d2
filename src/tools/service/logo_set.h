#pragma once
// The LOGO keyword tool (dialog resource 164): shows the keyword stored in the head and sets it.
#include "tools/service/tool_window.h"

class QLineEdit;
class QPushButton;

namespace service {

class CLogoSet : public ToolWindow {
public:
    static constexpr int kIdKeyword = 1044;
    static constexpr int kIdSetButton = 1062;

    CLogoSet(std::shared_ptr<headlink::HidTransport> transport,
             std::shared_ptr<headlink::DeviceWatcher> watcher, uikit::MessagePresenter& messages,
             ToolOptions options = {}, QWidget* parent = nullptr);
    ~CLogoSet() override;

    // The set button (control 1062).
    void OnSetLogo();

protected:
    void ShowControlsEnabled(bool enabled) override;
    void ClearHeadData() override;
    void AfterOutputStartup() override;

private:
    QLineEdit* keyword_ = nullptr;
    QPushButton* setButton_ = nullptr;
};

}  // namespace service
