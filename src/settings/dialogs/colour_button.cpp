/*
 * Implements a tool button that paints its current colour over its face and drops down a menu of
 * 25 fixed swatches, plus an optional button that asks a ColourChooser for any colour. ToQColor
 * reads red from the low byte, green from the next byte and blue from the third, and FromQColor
 * packs a QColor back through MakeColour. BuildPalette builds the menu; it runs in the constructor
 * and again whenever EnableOtherButton changes the caption. A swatch click hides the menu and
 * passes its index to PickPaletteColour, which calls SetColour to store the value and repaint.
 * StandardColourChooser wraps QColorDialog.
 */
#include "settings/dialogs/colour_button.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <array>

namespace settings::dialogs {

namespace {

using headlink::ColourValue;
using headlink::MakeColour;

// Greys, reds, yellows and greens, cyans and blues, and the bar graph's own colours.
constexpr std::array<ColourValue, CColourButton::kPaletteSize> kPalette = {
    MakeColour(0, 0, 0),       MakeColour(64, 64, 64),     MakeColour(128, 128, 128),
    MakeColour(192, 192, 192), MakeColour(255, 255, 255),  MakeColour(128, 0, 0),
    MakeColour(255, 0, 0),     MakeColour(255, 128, 128),  MakeColour(200, 100, 100),
    MakeColour(255, 128, 0),   MakeColour(128, 128, 0),    MakeColour(255, 255, 0),
    MakeColour(200, 200, 100), MakeColour(0, 128, 0),      MakeColour(0, 255, 0),
    MakeColour(100, 255, 100), MakeColour(0, 128, 128),    MakeColour(0, 255, 255),
    MakeColour(0, 0, 128),     MakeColour(0, 0, 255),      MakeColour(150, 150, 255),
    MakeColour(128, 0, 128),   MakeColour(255, 0, 255),    MakeColour(100, 100, 100),
    MakeColour(255, 192, 128),
};

// Bits 0–7 give red, 8–15 green and 16–23 blue; any higher bits are ignored.
QColor ToQColor(ColourValue c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

ColourValue FromQColor(const QColor& c) {
    return MakeColour(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                      static_cast<std::uint8_t>(c.blue()));
}

}  // namespace

std::optional<ColourValue> StandardColourChooser::Choose(ColourValue initial, QWidget* parent) {
    const QColor picked = QColorDialog::getColor(ToQColor(initial), parent);
    // QColorDialog returns an invalid colour when the dialog is cancelled, which becomes nullopt
    // so the caller keeps its colour.
    return picked.isValid() ? std::optional<ColourValue>(FromQColor(picked)) : std::nullopt;
}

CColourButton::CColourButton(ColourChooser& chooser, QWidget* parent)
    : QToolButton(parent), chooser_(chooser) {
    // InstantPopup opens the palette menu on any press of the button, not only on its arrow.
    setPopupMode(QToolButton::InstantPopup);
    setMinimumSize(96, 26);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    BuildPalette();
}

ColourValue CColourButton::PaletteColour(int index) {
    // An index outside 0..24 gives 0 rather than reading past the table; for example, -1 and 25
    // both give 0.
    return index >= 0 && index < kPaletteSize ? kPalette[static_cast<std::size_t>(index)] : 0;
}

void CColourButton::SetColour(ColourValue colour) {
    // Masking to the low 24 bits keeps Colour() comparable with palette and chooser values
    // whatever the caller passes.
    colour_ = colour & 0xFFFFFF;  // the fourth byte is always 0
    update();
}

void CColourButton::PickPaletteColour(int index) {
    // Out-of-range indices are ignored, so the colour is left unchanged rather than set to
    // PaletteColour's fallback of 0.
    if (index < 0 || index >= kPaletteSize) return;
    SetColour(PaletteColour(index));
}

void CColourButton::ChooseOther() {
    // The menu is closed before the modal chooser opens, so it does not stay on screen above or
    // behind the dialog.
    if (palette_) palette_->hide();
    // A cancelled chooser returns nullopt and leaves colour_ as it was.
    if (const auto picked = chooser_.Choose(colour_, window())) SetColour(*picked);
}

void CColourButton::EnableOtherButton(const QString& caption) {
    otherCaption_ = caption;
    BuildPalette();
}

void CColourButton::BuildPalette() {
    // Rebuilding replaces the whole menu; deleting the old one also deletes its panel and
    // swatches, which are its children.
    delete palette_;
    palette_ = new QMenu(this);
    auto* panel = new QWidget(palette_);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    for (int i = 0; i < kPaletteSize; ++i) {
        auto* swatch = new QPushButton(panel);
        swatch->setFixedSize(20, 20);
        swatch->setFlat(true);
        swatch->setAutoFillBackground(true);
        // name() gives the colour as #rrggbb, which the style sheet uses as the swatch background.
        swatch->setStyleSheet(QString("background-color: %1; border: 1px solid #808080;")
                                  .arg(ToQColor(kPalette[static_cast<std::size_t>(i)]).name()));
        // i is captured by value, so each swatch keeps its own index after the loop ends.
        connect(swatch, &QPushButton::clicked, this, [this, i] {
            palette_->hide();
            PickPaletteColour(i);
        });
        // Swatches fill rows of kPaletteColumns; index 7, for example, goes to row 1, column 2.
        grid->addWidget(swatch, i / kPaletteColumns, i % kPaletteColumns);
    }
    box->addLayout(grid);
    // The extra button exists only after EnableOtherButton has set a non-empty caption.
    if (!otherCaption_.isEmpty()) {
        auto* other = new QPushButton(otherCaption_, panel);
        connect(other, &QPushButton::clicked, this, [this] { ChooseOther(); });
        box->addWidget(other);
    }
    // QWidgetAction places the whole panel inside the menu as one item instead of a list of text
    // actions.
    auto* action = new QWidgetAction(palette_);
    action->setDefaultWidget(panel);
    palette_->addAction(action);
    setMenu(palette_);
}

void CColourButton::paintEvent(QPaintEvent* event) {
    // The base class draws the button frame and menu arrow first, so the colour is painted on top
    // of them.
    QToolButton::paintEvent(event);
    // The colour fills the face, leaving room for the menu arrow on the right.
    const QRect face = rect().adjusted(5, 5, -18, -5);
    QPainter painter(this);
    painter.fillRect(face, ToQColor(colour_));
    // A lighter outline marks a disabled button, while the fill keeps the stored colour.
    painter.setPen(isEnabled() ? QColor(64, 64, 64) : QColor(160, 160, 160));
    // The outline is drawn one pixel in from the right and bottom so it lies inside the filled
    // face.
    painter.drawRect(face.adjusted(0, 0, -1, -1));
}

}  // namespace settings::dialogs
