#pragma once
// The video window inside a camera window's picture area: paints the latest delivered frame
// stretched over its whole area (black until the first frame).
#include <QVideoFrame>
#include <QWidget>
#include <atomic>
#include <mutex>

namespace camera {

class VideoPicture final : public QWidget {
public:
    explicit VideoPicture(QWidget* parent = nullptr);

    // Any thread: keeps the frame and asks for one repaint (repaints are not queued up).
    void SetFrame(const QVideoFrame& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::mutex mutex_;
    QVideoFrame frame_;
    std::atomic<bool> repaintPending_{false};
};

}  // namespace camera
