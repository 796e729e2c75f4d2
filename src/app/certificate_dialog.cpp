/*
 * Draws a fixed certificate picture in code and shows it in a modal dialog whose OK and Cancel
 * buttons both just close it. ShowCertificate builds the dialog on the stack and returns only
 * after the user closes it; the result of exec is ignored.
 */
#include "app/certificate_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace app {
namespace {

// Picture 151, the certificate in its frame, drawn on picture 138's parchment tone.
QPixmap CertificatePicture() {
    // The outer frame, 6 pixels wide, starts at 12 and spans 396 × 276, leaving a 12-pixel margin
    // on each side of the 420 × 300 picture; the thin inner line sits another 12 pixels in.
    QPixmap picture(420, 300);
    picture.fill(QColor(246, 238, 214));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 40), 6));
    p.drawRect(12, 12, 396, 276);
    p.setPen(QPen(QColor(150, 110, 40), 1));
    p.drawRect(24, 24, 372, 252);
    // Only font family names are given here; when a family is not installed, Qt substitutes
    // another font, so the text's look depends on the machine.
    QFont title(QStringLiteral("Noto Serif CJK SC"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(120, 30, 30));
    p.drawText(QRect(24, 50, 372, 50), Qt::AlignCenter, QString::fromUtf8("软件著作权证书"));
    QFont body(QStringLiteral("Noto Sans CJK SC"));
    body.setPixelSize(15);
    p.setFont(body);
    p.setPen(QColor(60, 50, 40));
    p.drawText(QRect(40, 120, 340, 90), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromUtf8("电容触摸屏传感器测试站软件\nCapacitive Sensor Test Station"));
    // The red seal is a filled circle of radius 30 centred at (330, 236), drawn without an outline
    // because the pen is cleared first.
    p.setBrush(QColor(200, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(330, 236), 30, 30);
    return picture;
}

}  // namespace

void ShowCertificate(QWidget* parent) {
    QDialog dialog(parent);
    // The object name carries the dialog's number, so the dialog can be found by that name.
    dialog.setObjectName(QStringLiteral("152"));
    dialog.setWindowTitle(QString::fromUtf8("软件著作权证书"));
    // The layout, label and buttons are parented to the dialog, so they are destroyed with it when
    // the function returns.
    auto* layout = new QVBoxLayout(&dialog);
    auto* picture = new QLabel(&dialog);
    picture->setPixmap(CertificatePicture());
    layout->addWidget(picture);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

}  // namespace app
