#pragma once
// What the widget tests share: messages recorded instead of shown, and an event pump.
#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "uikit/message_presenter.h"

namespace testsupport {

class RecordingPresenter : public uikit::MessagePresenter {
public:
    void Show(const engine::Message& message, QWidget*) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(message);
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& m : shown_) out.push_back(m.text);
        return out;
    }
    std::vector<engine::Message> Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    // Questions are recorded apart from messages and answered with `answer`.
    bool Ask(const engine::Message& message, QWidget*) override {
        std::lock_guard lock(mutex_);
        asked_.push_back(message);
        return answer;
    }
    // Choices are recorded with the questions and answered with `choice` (-1: the last one).
    int Choose(const engine::Message& message, const std::vector<std::string>& choices, int preferred,
               QWidget*) override {
        std::lock_guard lock(mutex_);
        asked_.push_back(message);
        offered_.push_back(choices);
        preferred_.push_back(preferred);
        const int c = choice;
        return c < 0 ? static_cast<int>(choices.size()) - 1 : c;
    }
    std::vector<std::vector<std::string>> Offered() {
        std::lock_guard lock(mutex_);
        return offered_;
    }
    std::vector<int> Preferred() {
        std::lock_guard lock(mutex_);
        return preferred_;
    }
    std::atomic<int> choice{-1};
    std::vector<engine::Message> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    std::atomic<bool> answer{true};

private:
    std::mutex mutex_;
    std::vector<engine::Message> shown_;
    std::vector<engine::Message> asked_;
    std::vector<std::vector<std::string>> offered_;
    std::vector<int> preferred_;
};

// Runs the event loop until the condition holds or the time is up; what worker threads have
// posted is delivered before each look and once more after the condition holds.
template <typename F>
bool Pump(F condition, int timeoutMs = 3000) {
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition()) {
            QApplication::processEvents();
            return true;
        }
    } while (t.elapsed() <= timeoutMs);
    return false;
}

}  // namespace testsupport
