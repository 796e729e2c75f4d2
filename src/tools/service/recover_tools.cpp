/*
 * Builds a tool window for switching a head to one-to-one or one-to-N with a combo box and a
 * switch button. After output startup the combo selection is set from the head's EXPANDBOARDCOL
 * and the window is marked ready. Pressing the button shows a note for the chosen mode, then runs
 * the switch as a head operation. That operation's returned closure shows the text
 * SwitchOutcomeText picks for the outcome.
 */
#include "tools/service/recover_tools.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "tools/service/service_texts.h"

namespace service {

CRecoverTools::CRecoverTools(std::shared_ptr<headlink::HidTransport> transport,
                             std::shared_ptr<headlink::DeviceWatcher> watcher,
                             uikit::MessagePresenter& messages, ToolOptions options,
                             QWidget* parent)
    : ToolWindow(std::move(transport), std::move(watcher), messages, std::move(options),
                 texts::kRecoverResourceTitle, texts::kRecoverTitleRemoved, parent) {
    auto* label = new QLabel(QString::fromUtf8(texts::kRecoverModeLabel), this);
    mode_ = new QComboBox(this);
    mode_->setObjectName(QString::number(kIdMode));
    // Items are added in the order kRecoverModes lists them; index 0 is the one-to-one mode.
    for (const char* item : texts::kRecoverModes) mode_->addItem(QString::fromUtf8(item));
    // Nothing is selected until the head's layout is known.
    mode_->setCurrentIndex(-1);
    mode_->setMinimumWidth(140);
    label->setBuddy(mode_);
    switchButton_ = new QPushButton(QString::fromUtf8(texts::kRecoverSwitchButton), this);
    switchButton_->setObjectName(QString::number(kIdSwitchButton));
    connect(switchButton_, &QPushButton::clicked, this, &CRecoverTools::OnSwitch);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    layout->addWidget(label);
    layout->addWidget(mode_, 1);
    layout->addWidget(switchButton_);
    setMinimumWidth(340);
    ShowControlsEnabled(false);
}

CRecoverTools::~CRecoverTools() { Shutdown(); }

void CRecoverTools::ShowControlsEnabled(bool enabled) {
    mode_->setEnabled(enabled);
    switchButton_->setEnabled(enabled);
}

void CRecoverTools::AfterOutputStartup() {
    // Item EXPANDBOARDCOL - 1: a one-to-one head (0 columns) shows no selection.
    const int columns = Link().Config().EXPANDBOARDCOL;
    OnUi([this, columns] {
        if (Closing()) return;
        // Eight columns select index 7, and one column selects index 0. Zero columns, or more than
        // there are items, leave no selection.
        mode_->setCurrentIndex(columns >= 1 && columns <= mode_->count() ? columns - 1 : -1);
        SetReady(true);
    });
}

void CRecoverTools::OnSwitch() {
    const int s = mode_->currentIndex();
    // With no selection (index -1) the button does nothing.
    if (s < 0 || s >= mode_->count()) return;
    const QString mode = mode_->itemText(s);
    // The note is shown before the head work starts.
    ShowMessage(QString::fromUtf8(s == 0 ? texts::kRecoverOneToOneNote : texts::kRecoverOneToNNote));
    // Checked after the note, so no head operation starts once the window is closing.
    if (Closing()) return;
    RunHeadOperation([this, s, mode]() -> std::function<void()> {
        const SwitchOutcome outcome =
            s == 0 ? SwitchToOneToOne(Link()) : SwitchToOneToN(Link(), s + 1, &Cancelled());
        // The item text is captured so that the unconfirmed-type message can name the mode.
        return [this, outcome, mode] { ShowMessage(SwitchOutcomeText(outcome, mode)); };
    });
}

QString SwitchOutcomeText(SwitchOutcome outcome, const QString& mode) {
    switch (outcome) {
        case SwitchOutcome::Done: return QString::fromUtf8(texts::kRecoverDone);
        case SwitchOutcome::LayoutWrittenUnconfirmed:
            return QString::fromUtf8(texts::kRecoverTypeUnconfirmed).arg(mode);
        // Failed, and any value outside the three listed, falls through to the failure text below.
        case SwitchOutcome::Failed: break;
    }
    return QString::fromUtf8(texts::kRecoverFailed);
}

}  // namespace service
