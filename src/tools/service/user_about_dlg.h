#pragma once
// The about dialog (dialog resource 108): the head's firmware information, the program's
// version, the release history and the distributor picture chosen by the LOGO keyword.
#include <QDialog>
#include <QString>

#include "link/usb_channel.h"

class QGridLayout;
class QLabel;
class QTableWidget;

namespace service {

class CUserAboutDlg : public QDialog {
public:
    static constexpr int kIdType = 1034, kIdFwVersion = 1035, kIdBuildDate = 1036,
                         kIdBootloader = 1037, kIdProgramVersion = 1041, kIdPicture = 1042,
                         kIdHistory = 1043;
    // The manufacturer string the head reported (the station's settings may name it).
    static constexpr int kIdManufacturer = 1090;

    // `link` is the main window's link; `logoKeyword` the upper-cased keyword its opener read.
    CUserAboutDlg(headlink::CUSBChannel& link, QString logoKeyword, QWidget* parent = nullptr);

    // Reads the firmware information (under the link's sequence lock) and fills every control.
    void OnInitDialog();

    const QString& LogoKeyword() const { return logoKeyword_; }
    // The resource of the picture shown (after OnInitDialog).
    const QString& PictureResource() const { return pictureResource_; }

private:
    QLabel* AddValue(QGridLayout* grid, int row, const char* label, int id);
    void FillHistory();
    // Shrinks what may shrink (the picture, the history list) so the whole dialog, its buttons
    // included, fits the screen it opens on.
    void FitToScreen();

    headlink::CUSBChannel& link_;
    QString logoKeyword_;
    QString pictureResource_;
    QLabel* type_ = nullptr;
    QLabel* fwVersion_ = nullptr;
    QLabel* buildDate_ = nullptr;
    QLabel* bootloader_ = nullptr;
    QLabel* manufacturer_ = nullptr;
    QLabel* programVersion_ = nullptr;
    QLabel* picture_ = nullptr;
    QTableWidget* history_ = nullptr;
};

}  // namespace service
