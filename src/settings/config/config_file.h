#pragma once
// The configuration file: File > Save writes the station's whole set-up (config record, unit
// table, every unit's area, the display grid) into an INI file, File > Load writes it back into
// the head and the station state.
//
// Division of work with the main window, in the commands' order:
//   1. CheckSaveAllowed / CheckLoadAllowed: refused when the head's lock flags forbid the command;
//   2. the window's file dialog (filter texts::kFileFilter, default extension ".ini");
//   3. SaveConfigFile / LoadConfigFile on a worker thread, reporting progress through ConfigUi;
//   4. the window shows the returned message;
//   5. after a load, once the operator has closed that message: RestartAfterLoad.
// None of these functions touches the user interface other than through ConfigUi.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/station_state.h"
#include "engine/station_ui.h"
#include "link/usb_channel.h"

namespace settings {

// What the operator sees while a save or load runs; implemented by the window.
class ConfigUi {
public:
    virtual ~ConfigUi() = default;
    // `done` of `total` units handled: once with 0 before the first unit, then after each unit
    // (total is 0 when the head has no per-unit set-up). Called on the worker thread and never
    // while a link lock is held, so an implementation may wait for the UI thread.
    virtual void Progress(int done, int total) = 0;
};

// The outcome of a command, for the window's message box.
struct ConfigResult {
    bool ok = false;
    std::string message;                 // UTF-8; empty only for a lock check that passed
    std::optional<std::string> caption;  // nullopt: the program's name
    engine::MessageIcon icon = engine::MessageIcon::None;
    // Set only by a load that went through completely: RestartAfterLoad then restarts the head.
    bool restartHead = false;

    explicit operator bool() const { return ok; }
};

// Run before the file dialog. Refused ("保存菜单被禁止！" / "载入菜单被禁止！") when bit 3 / bit 2
// of the lock flags in the link's config record mirror is set; ok with no message otherwise.
// Reads the mirror only.
ConfigResult CheckSaveAllowed(const headlink::CUSBChannel& link);
ConfigResult CheckLoadAllowed(const headlink::CUSBChannel& link);

// Writes the set-up into `path`: an existing file is read first and only the station's keys are
// rewritten in it; the file is replaced as a whole at the end (temporary file renamed into
// place), and only when every head read succeeded. Runs the lock check again.
ConfigResult SaveConfigFile(headlink::CUSBChannel& link, engine::StationState& state,
                            const std::filesystem::path& path, ConfigUi& ui);

// Writes the set-up in `path` into the head and GUIROW / GUICOL into the station state. Refused
// before anything changes when the lock flags forbid it, the device types differ or the file's
// layout exceeds what the station holds (engine::LayoutAccepted). A head exchange that fails
// stops the load at once: the message says so and restartHead stays false.
ConfigResult LoadConfigFile(headlink::CUSBChannel& link, engine::StationState& state,
                            const std::filesystem::path& path, ConfigUi& ui);

// The load's last step, once the operator has closed its message: CMD_RESTART, sent only when
// `loaded` is a complete load. Returns whether the command went out.
bool RestartAfterLoad(headlink::CUSBChannel& link, const ConfigResult& loaded);

}  // namespace settings
