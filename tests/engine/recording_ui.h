/*
 * Records every StationUi call under a single mutex, so the engine's thread can call it while the
 * test thread reads back through the getters. Each override saves its arguments in a field, and
 * maps keep the latest value per pane, menu position or command id. Only the pane texts are kept
 * as a history. Each getter returns a copy taken under the lock, while expandOpen is an atomic
 * that a test sets directly.
 */
#pragma once
// A StationUi that records every call, for assertions.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/station_ui.h"

namespace enginetest {

class RecordingUi : public engine::StationUi {
public:
    // The unique_lock from Lock() is a temporary that lives until the end of the full expression,
    // so the assignment after the comma runs with the mutex held.
    void SetTitle(const std::string& title) override { Lock(), title_ = title; }
    // panes_ keeps only the latest style per pane, and paneTexts_ appends every text it was given.
    void SetStatusPane(int pane, const engine::PaneStyle& style) override {
        auto l = Lock();
        panes_[pane] = style;
        paneTexts_[pane].push_back(style.text);
    }
    void ShowProgress() override { Lock(), progressShown_ = true; }
    void HideProgress() override { Lock(), progressShown_ = false; }
    void SetProgressRange(int low, int high) override { Lock(), progressRange_ = {low, high}; }
    void SetProgressPosition(int position) override { Lock(), progress_ = position; }
    // Counts up from the last position set, without any check against the range.
    void StepProgress() override { Lock(), ++progress_; }
    void SetProgressText(const std::string& format) override { Lock(), progressText_ = format; }
    void SetMenuBar(int menuId) override { Lock(), menuBar_ = menuId; }
    void SetMenuEnabled(int position, bool enabled) override { Lock(), menus_[position] = enabled; }
    void SetMenuItemEnabled(int commandId, bool enabled) override { Lock(), items_[commandId] = enabled; }
    void RequestRepaint() override { Lock(), ++repaints_; }
    void LoadLogo() override { Lock(), logo_ = true; }
    void ShowMessage(const engine::Message& message) override { Lock(), messages_.push_back(message); }
    void ExitProgram(int code) override { Lock(), exitCode_ = code; }
    // Reads the atomic without taking the mutex.
    bool ExpandDialogOpen() override { return expandOpen.load(); }
    void RefreshExpandDialog() override { Lock(), ++expandRefreshes_; }
    void HeadUnreachable(const std::string& reason) override { Lock(), unreachable_.push_back(reason); }

    // Set by a test to make the engine see the expand dialog as open.
    std::atomic<bool> expandOpen{false};

    std::string Title() { return Lock(), title_; }
    // operator[] adds a default PaneStyle for a pane that was never set, so such a pane reads as
    // default.
    engine::PaneStyle Pane(int pane) { return Lock(), panes_[pane]; }
    bool ProgressShown() { return Lock(), progressShown_; }
    std::pair<int, int> ProgressRange() { return Lock(), progressRange_; }
    int Progress() { return Lock(), progress_; }
    std::string ProgressText() { return Lock(), progressText_; }
    int MenuBar() { return Lock(), menuBar_; }
    // nullopt means the position was never touched, as distinct from being disabled.
    std::optional<bool> MenuEnabled(int position) {
        auto l = Lock();
        auto it = menus_.find(position);
        return it == menus_.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    std::optional<bool> ItemEnabled(int commandId) {
        auto l = Lock();
        auto it = items_.find(commandId);
        return it == items_.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    int Repaints() { return Lock(), repaints_; }
    bool Logo() { return Lock(), logo_; }
    std::vector<engine::Message> Messages() { return Lock(), messages_; }
    // Stays nullopt until ExitProgram is called.
    std::optional<int> ExitCode() { return Lock(), exitCode_; }
    int ExpandRefreshes() { return Lock(), expandRefreshes_; }
    // Every text a pane showed, in order.
    std::vector<std::string> PaneTexts(int pane) { return Lock(), paneTexts_[pane]; }
    std::vector<std::string> Unreachable() { return Lock(), unreachable_; }

private:
    std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

    // Guards every field below it; expandOpen is kept outside.
    std::mutex mutex_;
    std::string title_;
    std::map<int, engine::PaneStyle> panes_;
    bool progressShown_ = false;
    std::string progressText_;
    std::pair<int, int> progressRange_{0, 0};
    int progress_ = 0;
    int menuBar_ = 0;
    std::map<int, bool> menus_, items_;
    int repaints_ = 0;
    bool logo_ = false;
    std::vector<engine::Message> messages_;
    std::optional<int> exitCode_;
    int expandRefreshes_ = 0;
    std::map<int, std::vector<std::string>> paneTexts_;
    std::vector<std::string> unreachable_;
};

}  // namespace enginetest
