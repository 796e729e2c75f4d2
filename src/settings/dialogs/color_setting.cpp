/*
 * Builds the colour dialog's five colour buttons and three flag boxes and fills them from the
 * link's config mirror at construction. OK re-reads the mirror, writes the five colours and three
 * flags into it and closes, while Cancel closes without touching it. No head exchange happens
 * here. Button maps a control id to its colour button.
 */
#include "settings/dialogs/color_setting.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/dialogs/dialog_support.h"

namespace settings::dialogs {

using headlink::ConfigRecord;

CColorSetting::CColorSetting(headlink::CUSBChannel& link, ColourChooser& chooser, QWidget* parent)
    : QDialog(parent), link_(link) {
    using namespace texts;
    setWindowTitle(kColourTitle);
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    // Each button gets its id through Named and offers the "other colour" choice.
    auto button = [&](int id) {
        auto* b = Named(new CColourButton(chooser, this), id);
        b->EnableOtherButton(kOtherColour);
        return b;
    };
    pass_ = button(IDC_PASS);
    high_ = button(IDC_HIGH);
    low_ = button(IDC_LOW);
    over_ = button(IDC_OVER);
    mask_ = button(IDC_MASK);
    enableBar_ = Named(new QCheckBox(kCustomColours, this), IDC_ENABLE_BAR);
    enableOver_ = Named(new QCheckBox(kCustomOver, this), IDC_ENABLE_OVER);
    enableMask_ = Named(new QCheckBox(kCustomMask, this), IDC_ENABLE_MASK);

    // Row 0 holds the bar flag across both columns, and rows 1 to 3 hold the pass, high and low
    // colours. Row 4 is an 8-pixel gap, and rows 5 and 6 pair the over and mask flags with their
    // buttons.
    grid->addWidget(enableBar_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(kPassColour, this), 1, 0);
    grid->addWidget(pass_, 1, 1);
    grid->addWidget(new QLabel(kHighColour, this), 2, 0);
    grid->addWidget(high_, 2, 1);
    grid->addWidget(new QLabel(kLowColour, this), 3, 0);
    grid->addWidget(low_, 3, 1);
    grid->setRowMinimumHeight(4, 8);
    grid->addWidget(enableOver_, 5, 0);
    grid->addWidget(over_, 5, 1);
    grid->addWidget(enableMask_, 6, 0);
    grid->addWidget(mask_, 6, 1);
    top->addLayout(grid);
    top->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    auto* ok = Named(new QPushButton(kConfirm, this), IDOK_BUTTON);
    auto* cancel = Named(new QPushButton(kAbort, this), IDCANCEL_BUTTON);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // OK goes through the overridden accept, which updates the mirror; Cancel's reject leaves the
    // mirror alone.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The mirror is copied once, so the dialog shows the record as it stood when the dialog was
    // built.
    const ConfigRecord config = link_.Config();
    pass_->SetColour(config.BAR);
    low_->SetColour(config.LOW);
    high_->SetColour(config.HIGH);
    mask_->SetColour(config.MASK);
    over_->SetColour(config.OVER);
    enableBar_->setChecked(config.barFlags & ConfigRecord::ENABLEBAR);
    enableMask_->setChecked(config.barFlags & ConfigRecord::ENABLEMASK);
    enableOver_->setChecked(config.barFlags & ConfigRecord::ENABLEOVER);
    // The size is fixed after the contents are set, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

// Any id other than IDC_HIGH, IDC_LOW, IDC_OVER or IDC_MASK, including a checkbox or push-button
// id, returns the pass button.
CColourButton& CColorSetting::Button(Id id) {
    switch (id) {
        case IDC_HIGH: return *high_;
        case IDC_LOW: return *low_;
        case IDC_OVER: return *over_;
        case IDC_MASK: return *mask_;
        default: return *pass_;
    }
}

void CColorSetting::accept() {
    // The mirror is read again here, so fields the dialog does not edit keep the mirror's current
    // values.
    ConfigRecord config = link_.Config();
    config.BAR = pass_->Colour();
    config.LOW = low_->Colour();
    config.HIGH = high_->Colour();
    config.MASK = mask_->Colour();
    config.OVER = over_->Colour();
    // Sets or clears one bar flag bit and leaves the other bits as they are.
    auto setBit = [&](std::uint8_t bit, bool on) {
        config.barFlags = static_cast<std::uint8_t>(on ? (config.barFlags | bit) : (config.barFlags & ~bit));
    };
    setBit(ConfigRecord::ENABLEBAR, enableBar_->isChecked());
    setBit(ConfigRecord::ENABLEMASK, enableMask_->isChecked());
    setBit(ConfigRecord::ENABLEOVER, enableOver_->isChecked());
    // The mirror is updated before the dialog closes, so a caller that sees OK finds the new
    // values already in place.
    link_.SetConfig(config);
    QDialog::accept();
}

}  // namespace settings::dialogs
