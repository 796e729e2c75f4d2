// The main window's commands: menus, context menu, signalling options, language, analog
// settings, one-key setting and the configuration file.
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>

#include "app/main_window.h"
#include "app/texts.h"
#include "display/color_bar.h"
#include "display/evaluation.h"
#include "display/unit_notes.h"
#include "settings/config/config_file.h"
#include "settings/config/config_texts.h"
#include "tools/service/service_tools.h"
#include "app/certificate_dialog.h"
#include "camera/video_dialog.h"
#include "tools/update/update_check.h"
#include "settings/dialogs/color_setting.h"
#include "settings/dialogs/colour_button.h"
#include "settings/dialogs/expand_dlg.h"
#include "settings/dialogs/setting_dlg.h"

namespace app {

using headlink::ConfigRecord;

namespace {
// One analog setting's submenu: commands first to first+count-1 stand for values firstValue
// upward, and the two member pointers let one code path read or write the same setting in the
// station's copy and in the head's record.
struct AnalogSetting {
    int first, count;
    int firstValue;  // the value of the submenu's first item
    // A unit whose firmware is below this is refused; SetAnalog prints the version as its high
    // byte then its low byte.
    std::uint16_t leastVersion;
    const char* message;
    std::uint8_t engine::UnitSettings::*setting;         // the station's copy
    std::uint8_t headlink::UnitParameterRecord::*field;  // the head's record
};
// The menus of the four analog settings, their least unit firmware and the refusal text.
using P = headlink::UnitParameterRecord;
using S = engine::UnitSettings;
// Gain is the one setting whose values start at 1: its seven commands set 1 to 7, while current's
// eight commands set 0 to 7.
constexpr AnalogSetting kGain{kCmdGainFirst, 7, 1, 0x0108, texts::kFirmwareTooOld108, &S::USERGAIN, &P::USERGAIN};
constexpr AnalogSetting kCurrent{kCmdCurrentFirst, 8, 0, 0x0108, texts::kFirmwareTooOld108, &S::CURRENT, &P::CURRENT};
constexpr AnalogSetting kDischarge{kCmdDischargeFirst, 8, 0, 0x0110, texts::kFirmwareTooOld110, &S::DISCHARGETIME,
                                   &P::DISCHARGETIME};
constexpr AnalogSetting kDelay{kCmdDelayFirst, 4, 0, 0x0110, texts::kFirmwareTooOld110, &S::DELAYTIME, &P::DELAYTIME};

// Finds the setting whose command range holds command, trying them in this order; null means the
// command is not an analog one.
const AnalogSetting* AnalogOf(int command) {
    for (const AnalogSetting* s : {&kGain, &kCurrent, &kDischarge, &kDelay})
        if (command >= s->first && command < s->first + s->count) return s;
    return nullptr;
}

engine::Message Plain(const char* text) {
    return engine::Message{text, std::nullopt, engine::MessageIcon::None, true};
}
}  // namespace

void CVareredaduzudEvavDlgDlg::ConnectMenus() {
    // Every menu-bar action carries its command number in data(), so one handler sends them all
    // through OnCommand.
    connect(menus_.bar, &QMenuBar::triggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
    // Check marks are refreshed each time a menu opens, so they follow the config mirror at that
    // moment; empty menu slots are skipped.
    for (QMenu* m : menus_.menus)
        if (m) connect(m, &QMenu::aboutToShow, this, &CVareredaduzudEvavDlgDlg::UpdateMenuChecks);
}

void CVareredaduzudEvavDlgDlg::Refuse(const char* text) { messages_.Show(Plain(text), this); }

// Row-major index over the expand-board columns of the config mirror: row 2, column 3 with 4
// columns gives unit 11.
int CVareredaduzudEvavDlgDlg::CurrentUnit() const {
    const auto d = state_.Locked([](const engine::StationData& s) { return s.display; });
    return d.selectedRow * link_.Config().EXPANDBOARDCOL + d.selectedCol;
}

void CVareredaduzudEvavDlgDlg::UpdateMenuChecks() {
    const ConfigRecord c = link_.Config();
    auto check = [](std::map<int, QAction*>& actions, int command, bool on) {
        auto it = actions.find(command);
        if (it != actions.end()) it->second->setChecked(on);
    };
    check(menus_.actions, kCmdExcessIndication, c.GUIOVERD != 0);
    check(menus_.actions, kCmdBuzzerEnable, c.Option(ConfigRecord::BUZZERENABLE));
    check(menus_.actions, kCmdBuzzerInvert, c.Option(ConfigRecord::BUZZERINVERT));
    check(menus_.actions, kCmdLedEnable, c.Option(ConfigRecord::LEDENABLE));
    check(menus_.actions, kCmdLedInvert, c.Option(ConfigRecord::LEDINVERT));
    check(menus_.actions, kCmdChinese, !c.English());
    check(menus_.actions, kCmdEnglish, c.English());
    // The analog marks follow the selected unit; a unit with no settings shows default-constructed
    // values.
    const int n = CurrentUnit();
    const engine::UnitSettings s = state_.Locked([n](const engine::StationData& d) {
        const engine::UnitSettings* u = d.Settings(n);
        return u ? *u : engine::UnitSettings{};
    });
    for (const AnalogSetting* a : {&kGain, &kCurrent, &kDischarge, &kDelay})
        for (int v = 0; v < a->count; ++v)
            check(contextActions_, a->first + v, v + a->firstValue == s.*(a->setting));
}

QMenu* CVareredaduzudEvavDlgDlg::PrepareContextMenu(QPoint pos) {
    // No menu while closing or while the grid has neither rows nor columns; a context-menu lock in
    // the head's config gives a notice instead.
    if (closing_) return nullptr;
    const auto grid = state_.Locked([](const engine::StationData& d) { return std::pair(d.GUIROW, d.GUICOL); });
    if (grid.first == 0 && grid.second == 0) return nullptr;
    if (link_.Config().Locked(ConfigRecord::LOCK_CONTEXT_MENU)) {
        Refuse(texts::kContextMenuLocked);
        return nullptr;
    }
    bar_->StoreMouse(pos);
    bar_->HitTest();
    // The menu is rebuilt on every opening; the old one is deleted and its action map cleared so
    // contextActions_ holds only actions of the new menu.
    delete contextMenu_;
    contextActions_.clear();
    contextMenu_ = BuildContextMenu(this, contextActions_);
    connect(contextMenu_, &QMenu::triggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
    connect(contextMenu_, &QMenu::aboutToShow, this, &CVareredaduzudEvavDlgDlg::UpdateMenuChecks);
    headlink::BlockInfo info;
    link_.ReadBlockInfo(info);
    QString title;
    // The unit-setting item gets a row and column title only for a supported device type;
    // otherwise its text stays empty.
    if (headlink::IsSupportedDeviceType(headlink::UpperAscii(info.DeviceType()))) {
        const auto d = state_.Locked([](const engine::StationData& s) { return s.display; });
        title = QString::fromUtf8(English() ? texts::kUnitSettingEn : texts::kUnitSettingZh)
                    .arg(d.selectedRow)
                    .arg(d.selectedCol);
    }
    contextActions_[kCmdUnitSetting]->setText(title);
    UpdateMenuChecks();
    return contextMenu_;
}

void CVareredaduzudEvavDlgDlg::OnCommand(int command) {
    if (closing_) return;  // the head belongs to the closing sequence now
    // Analog commands are tested before the switch because each one spans a range of command
    // numbers.
    if (AnalogOf(command)) return SetAnalog(command);
    switch (command) {
        case kCmdExcessIndication: return ToggleExcessIndication();
        case kCmdClearExcess:
            state_.Locked([](engine::StationData& d) { d.ClearExcessLatches(); });
            return;
        case kCmdBuzzerEnable: return ToggleOption(ConfigRecord::BUZZERENABLE);
        case kCmdBuzzerInvert: return ToggleOption(ConfigRecord::BUZZERINVERT);
        case kCmdLedEnable: return ToggleOption(ConfigRecord::LEDENABLE);
        case kCmdLedInvert: return ToggleOption(ConfigRecord::LEDINVERT);
        case kCmdChinese: return SwitchLanguage(false);
        case kCmdEnglish: return SwitchLanguage(true);
        case kCmdOneKey: return StartOneKey();
        case kCmdAbout:
            service::ShowAboutDialog(link_, this);
            return;
        case kCmdSave: return SaveOrLoadConfig(true);
        case kCmdLoad: return SaveOrLoadConfig(false);
        case kCmdSetting: return OpenSettings(false);
        case kCmdUnitSetting:
            // Locks in the head's config turn the parameter and expand menus into a refusal
            // notice.
            if (link_.Config().Locked(ConfigRecord::LOCK_PARAMETER_MENU)) return Refuse(texts::kParameterMenuLocked);
            return OpenSettings(true);
        case kCmdExpandSetting:
            if (link_.Config().Locked(ConfigRecord::LOCK_EXPAND_MENU)) return Refuse(texts::kExpandMenuLocked);
            return OpenExpandBoards();
        case kCmdColour: return OpenColours();
        case kCmdCertificate: return ShowCertificate(this);
        case kCmdCheckUpdates: return tools::CheckUpdates(messages_, this);
        case kCmdCamera:
            camera::OpenCameraWindow(messages_, this);
            return;
        case kCmdStatistics:
        case kCmdUnitStatistics: return OpenStatistics();
        case kCmdFailurePareto: return OpenPareto();
        default:
            // Any other command goes to the records handler first and reaches trust_ only when
            // records_ does not take it.
            if (!records_->OnCommand(command)) trust_->OnCommand(command);
            return;
    }
}

std::string CVareredaduzudEvavDlgDlg::DeviceTypeUpper() {
    headlink::BlockInfo info;
    link_.ReadBlockInfo(info);
    return headlink::UpperAscii(info.DeviceType());
}

void CVareredaduzudEvavDlgDlg::OpenSettings(bool selectedUnit) {
    const auto display = state_.Locked([](const engine::StationData& d) { return d.display; });
    const int col = selectedUnit ? display.selectedCol : 0;
    const int row = selectedUnit ? display.selectedRow : 0;
    const std::string type = DeviceTypeUpper();
    settings::dialogs::CSettingDlg dialog(link_, state_, messages_, type, col, row, this);
    // The unit's record is re-read only after an accepted dialog opened for the selected unit of a
    // supported device type.
    if (dialog.exec() != QDialog::Accepted || !selectedUnit || !headlink::IsSupportedDeviceType(type)) return;
    RefreshUnitRecord(col, row);
}

void CVareredaduzudEvavDlgDlg::RefreshUnitRecord(int col, int row) {
    const int n = row * link_.Config().EXPANDBOARDCOL + col;
    // Indices outside the station's unit table are ignored.
    if (n < 0 || n >= engine::kMaxUnits) return;
    // The unit table's channel count for this unit limits how many channels are copied below.
    const int count = link_.UnitTableMirror().entries[n].Count();
    std::array<std::uint8_t, 128> bytes{};
    engine::ChannelValues arrays[3];
    const headlink::UnitArray which[3] = {headlink::UnitArray::REFERENCE, headlink::UnitArray::THRESHOLD_HIGH,
                                          headlink::UnitArray::THRESHOLD_LOW};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        // The read is placed before && so every array is read even after a failure, and each
        // decode runs on whatever bytes are there; only the combined ok decides whether anything
        // is stored.
        ok = link_.ReadUnitArray(which[k], static_cast<unsigned>(n), bytes) && ok;
        arrays[k] = headlink::DecodeU16Array(bytes);
    }
    engine::ChannelBytes mask{};
    ok = link_.ReadUnitArea(static_cast<unsigned>(n), headlink::kMaskOffset, mask) && ok;
    if (!ok) return;  // keep what the screen showed rather than half-read values
    const headlink::UnitParameterRecord p = link_.UnitParameters();
    state_.Locked([&](engine::StationData& d) {
        engine::UnitChannelRecord* r = d.Record(col, row);
        // A position with no record is skipped; the screen is still repainted.
        if (!r) return;
        engine::CopyChannels(r->REFERENCE, std::span<const std::uint16_t>(arrays[0]), count);
        engine::CopyChannels(r->THRESHOLD_HIGH, std::span<const std::uint16_t>(arrays[1]), count);
        engine::CopyChannels(r->THRESHOLD_LOW, std::span<const std::uint16_t>(arrays[2]), count);
        engine::CopyChannels(r->MASK, std::span<const std::uint8_t>(mask), count);
        r->VIEWDATARANGE_MAX = p.VIEWDATARANGE_MAX;
        r->VIEWDATARANGE_MIN = p.VIEWDATARANGE_MIN;
        // The record stores the Pearson flag as 1 or 0.
        r->PEARSONEN = p.PEARSONEN() ? 1 : 0;
        r->PEARSONTHRES = p.PEARSONTHRES;
    });
    bar_->update();
}

void CVareredaduzudEvavDlgDlg::OpenExpandBoards() {
    settings::dialogs::CExpandDlg dialog(
        link_, messages_,
        [this](settings::dialogs::CExpandDlg* open) {
            expandDialog_ = open;
            SetExpandDialogOpen(open != nullptr);
        },
        this);
    // before serves only the change log's old value.
    const ConfigRecord before = link_.Config();
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog wrote the head's record, so it is read back; the grid, the unit table and the
    // restart then all use the new rows and columns, in that order.
    link_.ReadConfigRecord();
    const ConfigRecord c = link_.Config();
    records_->LogChange(-1, QStringLiteral("expand boards"),
                        QStringLiteral("%1 x %2").arg(before.EXPANDBOARDROW).arg(before.EXPANDBOARDCOL),
                        QStringLiteral("%1 x %2").arg(c.EXPANDBOARDROW).arg(c.EXPANDBOARDCOL));
    state_.Locked([&](engine::StationData& d) { d.SetGrid(c.EXPANDBOARDROW, c.EXPANDBOARDCOL); });
    link_.ReadUnitTable();
    // The head restarts with the new layout; its return is a device arrival and a new bring-up.
    link_.Restart();
}

void CVareredaduzudEvavDlgDlg::OpenColours() {
    // The dialog edits the mirror: it starts from the head's record, and the bar graph takes
    // the new colours only once the head has them.
    if (!link_.ReadConfigRecord()) {
        messages_.Show(engine::Message{texts::kReadFailed, std::nullopt, engine::MessageIcon::Warning, true}, this);
        return;
    }
    // read is what the head held before the dialog edited the mirror; a failed write returns the
    // mirror to it.
    const ConfigRecord read = link_.Config();
    settings::dialogs::StandardColourChooser chooser;
    settings::dialogs::CColorSetting dialog(link_, chooser, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const ConfigRecord c = link_.Config();
    if (!link_.WriteConfigRecord()) return RefuseChange(read);
    // The station data takes the colours only after the head accepted the write.
    state_.Locked([&](engine::StationData& d) { d.LoadColours(c); });
}

void CVareredaduzudEvavDlgDlg::SetAnalog(int command) {
    const AnalogSetting& s = *AnalogOf(command);
    const int n = CurrentUnit();
    // A selected position outside the unit table does nothing.
    if (n < 0 || n >= engine::kMaxUnits) return;
    const std::uint16_t version = state_.Locked([n](const engine::StationData& d) { return d.Firmware(n); });
    if (version < s.leastVersion) {
        char text[512];
        // The version is printed as two numbers, high byte then low: firmware 0x0107 prints 1 and
        // 7.
        std::snprintf(text, sizeof text, s.message, version >> 8, version & 0xFF);
        messages_.Show(engine::Message{text, std::string(texts::kVersionCaption),
                                       engine::MessageIcon::Information, true},
                       this);
        return;
    }
    // Command to value: for current, first+5 gives 5; for gain, first+5 gives 6.
    const auto value = static_cast<std::uint8_t>(command - s.first + s.firstValue);
    // The read result is kept for later; the station's copy below changes whether or not the read
    // worked.
    bool ok = link_.ReadUnitParameterRecord(static_cast<unsigned>(n));
    headlink::UnitParameterRecord record = link_.UnitParameters();
    const int previous = state_.Locked([&](const engine::StationData& d) { return int(d.Settings(n)->*(s.setting)); });
    state_.Locked([&](engine::StationData& d) { d.Settings(n)->*(s.setting) = value; });
    record.*(s.field) = value;
    // Never write back a record that could not be read: its other fields would be stale.
    ok = ok && link_.WriteUnitParameterRecord(static_cast<unsigned>(n), record);
    const char* name = s.setting == &S::USERGAIN ? "gain"
                       : s.setting == &S::CURRENT ? "current"
                       : s.setting == &S::DISCHARGETIME ? "discharge time" : "delay time";
    // Only a change the head took is logged; a failed read or write shows the write-failed warning
    // instead.
    if (ok) records_->LogChange(n, QString::fromLatin1(name), QString::number(previous), QString::number(value));
    if (!ok) messages_.Show(engine::Message{texts::kWriteFailed, std::nullopt, engine::MessageIcon::Warning, true}, this);
}

void CVareredaduzudEvavDlgDlg::ToggleOption(std::uint8_t bit) {
    std::lock_guard seq(link_.SequenceLock());  // nobody else changes the mirror meanwhile
    const ConfigRecord before = link_.Config();
    ConfigRecord c = before;
    // XOR flips only this option bit and leaves the other options as the mirror has them.
    c.options ^= bit;
    link_.SetConfig(c);
    // The bit's new value goes out with the bit as its mask, then the whole record is written; &&
    // skips the record write when the option write failed.
    bool ok = link_.WriteOptions(headlink::BLOCK_CONFIG, 0, c.options & bit, bit);
    ok = ok && link_.WriteConfigRecord();
    // A failed write restores the mirror to before, so the check mark keeps the head's state.
    if (!ok) RefuseChange(before);
}

void CVareredaduzudEvavDlgDlg::RefuseChange(const ConfigRecord& before) {
    // A change the head did not take is no change: the mirror, and with it the check marks
    // and every later write of the record, keeps what the head had.
    link_.SetConfig(before);
    messages_.Show(engine::Message{texts::kWriteFailed, std::nullopt, engine::MessageIcon::Warning, true}, this);
}

// Read-modify-write under the sequence lock: the record is read from the head again so change
// applies to its current state. A failed read restores the previous mirror, a failed write
// restores what was read, and the return says whether the head took the change.
bool CVareredaduzudEvavDlgDlg::ChangeConfig(const std::function<void(ConfigRecord&)>& change) {
    std::lock_guard seq(link_.SequenceLock());
    const ConfigRecord before = link_.Config();
    if (!link_.ReadConfigRecord()) {
        RefuseChange(before);
        return false;
    }
    const ConfigRecord read = link_.Config();
    ConfigRecord c = read;
    change(c);
    link_.SetConfig(c);
    if (!link_.WriteConfigRecord()) {
        RefuseChange(read);
        return false;
    }
    return true;
}

void CVareredaduzudEvavDlgDlg::ToggleExcessIndication() {
    // Any non-zero GUIOVERD counts as on and becomes 0; 0 becomes 1.
    if (!ChangeConfig([](ConfigRecord& c) { c.GUIOVERD = c.GUIOVERD == 0 ? 1 : 0; })) return;
    const std::uint8_t on = link_.Config().GUIOVERD;
    state_.Locked([&](engine::StationData& d) {
        // Latches are cleared on every toggle, so switching it back on starts from no latched
        // excess.
        d.ClearExcessLatches();
        d.display.excessIndication = on;
    });
    // on is the new state, so the log's old value is its opposite.
    records_->LogChange(-1, QStringLiteral("excess indication"), on ? "off" : "on", on ? "on" : "off");
}

void CVareredaduzudEvavDlgDlg::SwitchLanguage(bool english) {
    if (!ChangeConfig([english](ConfigRecord& c) {
            // Sets or clears only the ENGLISH bit; the other options stay as read from the head.
            c.options = english ? (c.options | ConfigRecord::ENGLISH) : (c.options & ~ConfigRecord::ENGLISH);
        }))
        return;
    // The identification reloads the whole station: it runs beside the window, not in it.
    engine_->StartIdentify([this](bool) {
        // The title is set through OnUi, and the language is read only when that runs, after the
        // identification.
        OnUi([this] { SetTitle(English() ? texts::kTitleConnectedEn : texts::kTitleConnectedZh); });
    });
}

namespace {
// The units One Key would take (fresh readings) and those among them that fail now.
struct OneKeyUnits {
    // Units with a record and fresh readings; each of them lands in exactly one of passing and
    // failing.
    int fresh = 0;
    std::vector<std::pair<int, int>> passing;  // (col, row)
    QStringList failing;                       // "R0C1 CH7 HIGH 2600>1703"
};

OneKeyUnits SurveyOneKeyUnits(const engine::StationData& d) {
    OneKeyUnits units;
    for (int row = 0; row < d.GUIROW; ++row)
        for (int col = 0; col < d.GUICOL; ++col) {
            const engine::UnitChannelRecord* r = d.Record(col, row);
            // Units without a record or without fresh readings are neither counted nor listed.
            if (!r || !r->freshReadings) continue;
            ++units.fresh;
            if (display::JudgeUnit(*r) == display::VERDICT_FAIL)
                units.failing << QString::fromStdString(display::PositionName(row, col) + " " +
                                                        display::FormatReason(display::ExplainFailure(*r)));
            else
                units.passing.emplace_back(col, row);
        }
    return units;
}
}  // namespace

void CVareredaduzudEvavDlgDlg::StartOneKey() {
    // A second run is refused while one is going.
    if (oneKey_.Running()) return Refuse(texts::kOneKeyRunning);
    // Every limit of the station changes: the operator says yes to it first, knowing how many
    // units it takes (those without fresh readings keep their baseline) and which of them fail
    // now, since re-baselining a failing unit makes its fault the new normal.
    const OneKeyUnits units = state_.Locked([](const engine::StationData& d) { return SurveyOneKeyUnits(d); });
    // With no fresh readings there is nothing to re-baseline.
    if (units.fresh == 0) return Refuse(English() ? texts::kOneKeyNoReadingsEn : texts::kOneKeyNoReadingsZh);
    const bool en = English();
    auto text = [en](const char* english, const char* chinese) { return QString::fromUtf8(en ? english : chinese); };
    // All units are taken unless the operator picks only the passing ones.
    engine::UnitPositions only = engine::UnitPositions::All();
    QString taken = QStringLiteral("all units");
    // With no failing unit a yes-or-no question is enough; otherwise a three-way choice defaults
    // to the passing units only.
    if (units.failing.isEmpty()) {
        const QString question = text(texts::kOneKeyAskEn, texts::kOneKeyAskZh).arg(units.fresh);
        if (!messages_.Ask(engine::Message{question.toStdString(), std::nullopt, engine::MessageIcon::Warning, true},
                           this))
            return;
    } else {
        // One failing unit gets a singular text; several get their count and one line each.
        const bool one = units.failing.size() == 1;
        const QString failing =
            one ? text(texts::kOneKeyFailingOneEn, texts::kOneKeyFailingOneZh).arg(units.failing.front())
                : text(texts::kOneKeyFailingManyEn, texts::kOneKeyFailingManyZh)
                      .arg(QString::number(units.failing.size()), units.failing.join(QLatin1Char('\n')));
        const QString which = text(texts::kOneKeyWhichEn, texts::kOneKeyWhichZh)
                                  .arg(static_cast<int>(units.passing.size()))
                                  .arg(units.fresh);
        enum Choice { kOnlyPassing, kAllUnits, kCancel };
        const int choice = messages_.Choose(
            engine::Message{(failing + QStringLiteral("\n\n") + which).toStdString(), std::nullopt,
                            engine::MessageIcon::Warning, true},
            {text(texts::kOneKeyOnlyPassingEn, texts::kOneKeyOnlyPassingZh).toStdString(),
             text(texts::kOneKeyAllUnitsEn, texts::kOneKeyAllUnitsZh).toStdString(),
             text(texts::kCancelEn, texts::kCancelZh).toStdString()},
            kOnlyPassing, this);
        // Cancel, or any answer that is neither of the first two buttons, starts nothing.
        if (choice != kOnlyPassing && choice != kAllUnits) return;
        if (choice == kOnlyPassing) {
            // Choosing only passing units when none pass is refused rather than starting an empty
            // run.
            if (units.passing.empty())
                return Refuse(en ? texts::kOneKeyNoPassingEn : texts::kOneKeyNoPassingZh);
            only = engine::UnitPositions{};
            QStringList names;
            for (const auto& [col, row] : units.passing) {
                only.Add(col, row);
                names << QString::fromStdString(display::PositionName(row, col));
            }
            taken = QStringLiteral("passing units %1").arg(names.join(QLatin1Char(' ')));
        }
    }
    // The start is logged before Start is called, so a refused start still leaves this entry.
    records_->LogChange(-1, QStringLiteral("One Key Setting"), QString(), QStringLiteral("started: %1").arg(taken));
    // The progress control is shown at 0 before Start is called; the progress callback sets the
    // range once totals are known.
    ShowProgress();
    SetProgressPosition(0);
    const bool started = oneKey_.Start(
        [this](engine::OneKeySetting::Outcome outcome) {
            HideProgress();
            // NotSupported ends with the progress hidden and no message.
            if (outcome == engine::OneKeySetting::Outcome::NotSupported) return;
            ShowMessage(outcome == engine::OneKeySetting::Outcome::Done
                            ? Plain(texts::kOneKeyDone)
                            : engine::Message{texts::kOneKeyFailed, std::nullopt, engine::MessageIcon::Warning, true});
        },
        [this](int done, int total) {
            SetProgressRange(0, total);
            SetProgressPosition(done);
        },
        only);
    // Start refuses when a run is already going; the progress shown above is then hidden again.
    if (!started) {
        HideProgress();
        Refuse(texts::kOneKeyRunning);
    }
}

namespace {
// Progress of a save or load, shown on the status bar's progress control.
class ProgressToWindow : public settings::ConfigUi {
public:
    explicit ProgressToWindow(engine::StationUi& ui) : ui_(ui) {}
    void Progress(int done, int total) override {
        // The first report, done 0, sets the range and shows the control; later reports only move
        // the position.
        if (done == 0) {
            ui_.SetProgressRange(0, total);
            ui_.ShowProgress();
        }
        ui_.SetProgressPosition(done);
    }

private:
    engine::StationUi& ui_;
};
}  // namespace

void CVareredaduzudEvavDlgDlg::SaveOrLoadConfig(bool save) {
    // configBusy_ refuses a second save or load while a worker is still running.
    if (configBusy_) return Refuse(texts::kConfigBusy);
    const settings::ConfigResult allowed = save ? settings::CheckSaveAllowed(link_) : settings::CheckLoadAllowed(link_);
    if (!allowed.ok) {
        messages_.Show(engine::Message{allowed.message, allowed.caption, allowed.icon, true}, this);
        return;
    }
    const QString filter = QString::fromUtf8(settings::texts::kFileFilter);
    const std::optional<QString> path =
        save ? files_->SaveFile(this, filter, QString::fromUtf8(settings::texts::kDefaultExtension))
             : files_->OpenFile(this, filter);
    if (!path) return;
    // A load is logged as soon as a file is chosen, before the load runs or succeeds.
    if (!save) records_->LogChange(-1, QStringLiteral("configuration file loaded"), QString(), *path);
    configBusy_ = true;
    // The earlier worker has already cleared configBusy_, but it must be joined before its
    // std::thread is replaced, since assigning over a joinable std::thread calls std::terminate.
    if (configWorker_.joinable()) configWorker_.join();
    // The head exchanges take seconds: they run on a worker while the window keeps painting.
    configWorker_ = std::thread([this, save, file = path->toStdString()] {
        ProgressToWindow progress(*this);
        const settings::ConfigResult result = save ? settings::SaveConfigFile(link_, state_, file, progress)
                                                   : settings::LoadConfigFile(link_, state_, file, progress);
        // The worker reports through the window's HideProgress and ShowMessage, which run on this
        // thread, not the window's.
        HideProgress();
        ShowMessage(engine::Message{result.message, result.caption, result.icon, true});
        // After a load, RestartAfterLoad gets the result and decides about the head from it.
        if (!save) settings::RestartAfterLoad(link_, result);
        // Cleared last, so a new save or load is refused until this one has reported.
        configBusy_ = false;
    });
}

}  // namespace app
