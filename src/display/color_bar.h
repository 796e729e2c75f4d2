#pragma once
// The bar-graph window: takes the place of a frame widget in its owner's dialog, judges the
// station on every timer tick and paints the last prepared frame at most at the screen's pace.
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "display/bar_painter.h"
#include "display/frame_data.h"
#include "display/cell_words.h"
#include "display/scan_marks.h"
#include "engine/station_state.h"

namespace display {

class CColorBar : public QWidget {
public:
    // Works on `state` for its whole life; every frame is drawn from a copy taken under its lock.
    explicit CColorBar(engine::StationState& state, QWidget* parent = nullptr);
    ~CColorBar() override;

    // Takes frame's place (same parent and geometry, or its slot in the parent's layout) and
    // hides it. False when frame is null or this window is already attached.
    bool AttachToControl(QWidget* frame);
    // Starts the repaint timer (5 ms in the main window, 10 ms in the settings preview).
    void StartTimer(int periodMs);
    // One timer tick: judges the whole station, publishes the fail count, runs the hit test and
    // schedules a paint when what the frame shows has changed (at most every kMinPaintMs).
    void Tick();

    // Loads the verdict boxes' logo (resource id 162); false, and no logo, when it is missing.
    bool LoadLogo();
    bool LogoAvailable() const { return logoAvailable_; }
    void SetShowVerdict(bool show);
    // Called on the UI thread after every judging tick with the frame it prepared (the test
    // records follow the parts on the fixture this way).
    void SetJudgedObserver(std::function<void(const FrameData&)> observer) {
        judgedObserver_ = std::move(observer);
    }

    // Whether a failing unit's verdict box also tells why (the station's display option).
    void SetReasonLine(bool on);

    // The scans' marks over the units (serials, the next scan's cell, the recorded cue). The
    // recorded cue goes again by itself after kRecordedCueMs.
    void SetScanMarks(const ScanMarks& marks);
    // Words about the station itself on the cells (golden checks, contact counters).
    void SetCellWords(const CellWords& words);
    const CellWords& Words() const { return words_; }
    const ScanMarks& Marks() const { return marks_; }
    static constexpr int kRecordedCueMs = 1000;
    // Painted over the frame after the scans' marks, in screen points, on every paint of the
    // station's window (words a feature puts on cells); call update() when they change.
    void SetOverlay(std::function<void(QPainter&, const FrameLayout&)> overlay) { overlay_ = std::move(overlay); }
    // Row and column numbers at the grid's edges (the station's window; off by default).
    void SetGridNumbers(bool on);

    // The keyboard: arrow keys move the selected unit, which is then framed while this window
    // has the focus; the Menu key and Shift+F10 ask for the selected unit's context menu (a
    // QContextMenuEvent at the unit's centre, as a right click there would). Off by default:
    // the settings preview takes no focus.
    void EnableKeyboard(bool on);
    // Moves the selection by whole units, within the grid.
    void MoveSelection(int rows, int cols);
    // Moves the chosen channel (display slot) of the selected unit, within the unit; it is then
    // framed, and Ctrl+M steps its mode as a double-click on it does.
    void MoveSlot(int steps);
    // The centre of a unit's cell in this window.
    QPoint UnitCentre(int row, int col) const;

    // For the main window's right-click handler: store the click, then run the hit test; the
    // result is in the state's display options (selectedRow / selectedCol / selectedSlot).
    void StoreMouse(QPoint pos) { mouse_ = pos; }
    void HitTest();

    static constexpr int kMinPaintMs = 16;  // about one refresh of a 60 Hz screen

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RequestPaint();
    // The areas of the event's region as painter rectangles, in device pixels.
    std::vector<Rect> AreasOf(const QRegion& region) const;
    // The window's size in device pixels: the frame is drawn at full resolution.
    QSize DeviceSize() const;
    // A rectangle of device pixels as the screen points that cover it.
    QRect ToPoints(const Rect& r) const;
    // The part of the window's backing store this widget covers, when the frame can be drawn
    // into it directly (a raster backing store at one pixel per pixel, nothing over the widget).
    bool BackingStoreCanvas(QPainter& screen, Canvas& canvas) const;

    engine::StationState& state_;
    QTimer timer_;
    BarPainter painter_;
    std::unique_ptr<FrameData> latest_;  // prepared by the last tick
    // What the screen shows once the paints already asked for are done, and at which size (in
    // device pixels):
    // every pixel where it differs from the screen lies in a region handed to update().
    std::unique_ptr<FrameData> pending_;
    QSize pendingSize_;
    bool prepared_ = false;
    bool dirty_ = true;         // latest_ differs from pending_ or something else needs a paint
    bool repaintAll_ = true;    // something besides the frame (the logo) changed every unit
    QElapsedTimer lastPaintRequest_;
    QImage frameImage_;  // used when the backing store cannot be drawn into directly
    QPoint mouse_;
    bool attached_ = false;
    bool keyboardFrame_ = false;  // the keyboard moved the selection since the focus came
    bool slotFrame_ = false;      // ... and chose a channel inside the unit
    bool logoAvailable_ = false;
    std::function<void(const FrameData&)> judgedObserver_;
    ScanMarks marks_;
    std::function<void(QPainter&, const FrameLayout&)> overlay_;
    CellWords words_;
    bool gridNumbers_ = false;
    QTimer recordedCue_;  // ends the recorded cue
};

}  // namespace display
