#pragma once
// The narrow interface through which the engine dresses the user interface. The main window
// implements it (marshalling every call to the UI thread); tests use a recording one.
// Every function may be called from any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "link/records.h"

namespace engine {

enum class PaneBackground { None = 0, Filled = 1, Hatched = 2 };
enum class PaneAlign { Left = 0, Right = 2 };

struct PaneStyle {
    std::string text;  // UTF-8
    headlink::ColourValue textColour = 0;
    headlink::ColourValue background = 0;
    PaneBackground mode = PaneBackground::None;
    PaneAlign align = PaneAlign::Left;
    bool operator==(const PaneStyle&) const = default;
};

// The platform's button-face colour, the panes' background until one is set.
inline constexpr headlink::ColourValue kButtonFace = headlink::MakeColour(240, 240, 240);

enum class MessageIcon { None, Information, Warning, Error };

struct Message {
    std::string text;                    // UTF-8
    std::optional<std::string> caption;  // nullopt: the program's name; "" an empty caption
    MessageIcon icon = MessageIcon::None;
    bool ownedByMainWindow = true;
};

inline constexpr int kMenuEnglish = 129;
inline constexpr int kMenuChinese = 131;
inline constexpr int kCmdSettings = 32773;      // Edit > settings
inline constexpr int kCmdCertificate = 32809;   // Help > certificate
inline constexpr int kCmdExpandSetting = 32787; // Expand board > Setting

class StationUi {
public:
    virtual ~StationUi() = default;

    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetStatusPane(int pane, const PaneStyle& style) = 0;

    virtual void ShowProgress() = 0;
    // Hides the progress bar if it is shown.
    virtual void HideProgress() = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void StepProgress() = 0;
    // What the progress control says while it shows: "%v" stands for its position and "%m"
    // for its maximum; empty: the percentage. HideProgress puts the percentage back.
    virtual void SetProgressText(const std::string& format) { (void)format; }

    // Makes menu resource 129 (English) or 131 (Chinese) the window's menu bar.
    virtual void SetMenuBar(int menuId) = 0;
    // Enables or greys a whole menu of the bar, by position 0..3.
    virtual void SetMenuEnabled(int position, bool enabled) = 0;
    // Enables or greys one menu item, by command id.
    virtual void SetMenuItemEnabled(int commandId, bool enabled) = 0;

    virtual void RequestRepaint() = 0;
    virtual void LoadLogo() = 0;

    // Shows a modal message; a worker thread waits until the operator dismisses it.
    virtual void ShowMessage(const Message& message) = 0;
    // Ends the whole program with this exit code.
    virtual void ExitProgram(int code) = 0;

    // Whether the expand-board dialog is open; must answer at once from any thread.
    virtual bool ExpandDialogOpen() = 0;
    // Asks an open expand-board dialog to show the state just loaded.
    virtual void RefreshExpandDialog() = 0;

    // The bring-up gave up: the head does not answer. Show the disconnected state and wait for
    // the head to come back, as after a removal; `reason` (may be empty) says what failed.
    virtual void HeadUnreachable(const std::string& reason) { (void)reason; }
    // The bring-up succeeded: the head answers and is being measured.
    virtual void HeadReady() {}
};

}  // namespace engine
