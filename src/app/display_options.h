#pragma once
// The station's own display options, kept in the per-user settings file under display/.
namespace app {

struct DisplayOptions {
    // A failing unit's verdict box also tells why: worst channel or similarity (display/reasonLine).
    bool reasonLine = true;
};

// The options as the settings file holds them; defaults for what it lacks or cannot be read.
DisplayOptions ReadDisplayOptions();

}  // namespace app
