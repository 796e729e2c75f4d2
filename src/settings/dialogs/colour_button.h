#pragma once
// A button that shows a colour and, when pressed, offers a palette of colours in 5 columns and
// an extra button that opens the standard colour chooser.
#include <QToolButton>
#include <optional>

#include "link/records.h"

class QMenu;

namespace settings::dialogs {

// The standard colour chooser, behind an interface so tests never open a modal window.
class ColourChooser {
public:
    virtual ~ColourChooser() = default;
    // The colour picked, or nullopt when the operator cancelled.
    virtual std::optional<headlink::ColourValue> Choose(headlink::ColourValue initial,
                                                        QWidget* parent) = 0;
};

class StandardColourChooser final : public ColourChooser {
public:
    std::optional<headlink::ColourValue> Choose(headlink::ColourValue initial, QWidget* parent) override;
};

class CColourButton : public QToolButton {
public:
    static constexpr int kPaletteColumns = 5;
    static constexpr int kPaletteSize = 25;

    CColourButton(ColourChooser& chooser, QWidget* parent = nullptr);

    headlink::ColourValue Colour() const { return colour_; }
    void SetColour(headlink::ColourValue colour);
    // Adds the palette's extra button with this caption ("其它").
    void EnableOtherButton(const QString& caption);

    // What the palette's buttons do.
    static headlink::ColourValue PaletteColour(int index);
    void PickPaletteColour(int index);
    void ChooseOther();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildPalette();

    ColourChooser& chooser_;
    headlink::ColourValue colour_ = 0;
    QString otherCaption_;
    QMenu* palette_ = nullptr;
};

}  // namespace settings::dialogs
