/*
 * Paints the icon with QPainter onto a transparent image, placing every shape as a fraction of the
 * size: a rounded panel with a top-to-bottom gradient, a translucent limit band, five bars and a
 * base line. ProgramIcon renders it at seven sizes into one QIcon.
 */
#include "app/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <array>

namespace app {

namespace {

// Heights of the bars as parts of the panel's inner height; the fourth one fails.
constexpr std::array kBarHeights{0.55, 0.70, 0.62, 0.92, 0.66};
constexpr int kFailingBar = 3;

}  // namespace

QImage DrawProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const double s = size;
    const QRectF panel(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    QLinearGradient shade(panel.topLeft(), panel.bottomLeft());
    shade.setColorAt(0.0, QColor(0x2b, 0x4c, 0x73));
    shade.setColorAt(1.0, QColor(0x14, 0x26, 0x3d));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(panel, s * 0.16, s * 0.16);

    // The limit band the bars are judged against.
    const double top = s * 0.16, bottom = s * 0.80;
    // The limit sits 80% of the bar span up from the bottom. At s = 100: top 16, bottom 80, limit
    // 80 - 51.2 = 28.8. Only the 0.92 bar, whose top is at 21.1, rises above it.
    const double limit = bottom - (bottom - top) * 0.80;
    painter.setBrush(QColor(0xff, 0xff, 0xff, 0x30));
    painter.drawRect(QRectF(s * 0.12, limit, s * 0.76, s * 0.03));

    const double left = s * 0.15, width = s * 0.70;
    // At s = 100 the pitch is 70 / 5 = 14. Each bar is 72% of the pitch wide, with a 14% gap on
    // each side.
    const double pitch = width / kBarHeights.size();
    for (std::size_t i = 0; i < kBarHeights.size(); ++i) {
        const double height = (bottom - top) * kBarHeights[i];
        const QRectF bar(left + pitch * i + pitch * 0.14, bottom - height, pitch * 0.72, height);
        painter.setBrush(int(i) == kFailingBar ? QColor(0xe5, 0x48, 0x3f) : QColor(0x3f, 0xc7, 0x6a));
        painter.drawRect(bar);
    }

    // The base line under the bars.
    painter.setBrush(QColor(0xe8, 0xee, 0xf4));
    // The base line is at least 1 px thick. At 16 px, 0.035 × 16 = 0.56 would otherwise be too
    // thin to show.
    painter.drawRect(QRectF(s * 0.12, bottom, s * 0.76, std::max(1.0, s * 0.035)));
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
    return icon;
}

}  // namespace app
