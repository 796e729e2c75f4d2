#pragma once
// The colour dialog (resource 157, "颜色设置"): the five bar colours and the three flags that
// choose them over the built-in gradients. It edits the link's config record mirror only; the
// caller reads the record before and writes it back after OK.
#include <QDialog>

#include "link/usb_channel.h"
#include "settings/dialogs/colour_button.h"

class QCheckBox;

namespace settings::dialogs {

class CColorSetting : public QDialog {
public:
    enum Id {
        IDC_PASS = 1060, IDC_ENABLE_BAR = 1061, IDC_HIGH = 1062, IDC_LOW = 1063,
        IDC_ENABLE_OVER = 1064, IDC_OVER = 1065, IDC_ENABLE_MASK = 1066, IDC_MASK = 1067,
        IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2,
    };

    CColorSetting(headlink::CUSBChannel& link, ColourChooser& chooser, QWidget* parent = nullptr);

    CColourButton& Button(Id id);
    // OK: the five colours and the three flags into the mirror, then closes with OK.
    void accept() override;

private:
    headlink::CUSBChannel& link_;
    CColourButton *pass_ = nullptr, *high_ = nullptr, *low_ = nullptr;
    CColourButton *over_ = nullptr, *mask_ = nullptr;
    QCheckBox *enableBar_ = nullptr, *enableOver_ = nullptr, *enableMask_ = nullptr;
};

}  // namespace settings::dialogs
