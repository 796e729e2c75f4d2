// Bring-up and identification of a head, and the lifetime of the engine's threads.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/branding.h"
#include "engine/engine_texts.h"
#include "engine/station_engine.h"

namespace engine {

using headlink::ConfigRecord;

namespace {
constexpr headlink::ColourValue kBlue = headlink::MakeColour(0, 0, 255);
constexpr headlink::ColourValue kGreen = headlink::MakeColour(0, 255, 0);
// Compared as a plain 16-bit number against the head's reported firmware version; any lower
// version makes Identify refuse the head.
constexpr std::uint16_t kLeastFirmware = 0x0056;

Message GateMessage(const char* text) {
    return Message{text, std::string(), MessageIcon::Warning, true};
}

// The device type in upper case, or nullopt when BLOCK_INFO could not be read.
std::optional<std::string> UpperDeviceType(headlink::CUSBChannel& link) {
    headlink::BlockInfo info;
    if (!link.ReadBlockInfo(info)) return std::nullopt;
    return headlink::UpperAscii(info.DeviceType());
}

// Formats the attempt counter into the retry text (attempt 2 of 3 gives "(2/3)") and puts it after
// the last trouble, joined by "; " in English or a full-width comma in Chinese. snprintf cuts the
// formatted part at 159 characters.
PaneStyle RetryPane(bool english, const std::string& trouble, int attempt, int attempts) {
    char text[160];
    std::snprintf(text, sizeof text, english ? texts::kRetryingEn : texts::kRetryingZh, attempt,
                  attempts);
    const std::string shown = trouble.empty() ? text : trouble + (english ? "; " : "，") + text;
    return PaneStyle{shown, headlink::MakeColour(255, 255, 255), headlink::MakeColour(255, 128, 0),
                     PaneBackground::Filled, PaneAlign::Left};
}
}  // namespace

StationEngine::StationEngine(headlink::CUSBChannel& link, StationState& state, StationUi& ui)
    : link_(link), state_(state), ui_(ui) {}

// Stopping first bumps the generation, so running bring-ups give up at their next check. The list
// is swapped out under the lock and joined outside it, so a worker that calls StartWorker while
// finishing does not deadlock against the destructor.
StationEngine::~StationEngine() {
    StopAndJoin();
    std::list<BringUp> pending;
    {
        std::lock_guard lock(threadsMutex_);
        pending.swap(bringUps_);
    }
    for (BringUp& b : pending) b.thread.join();
    StopAndJoin();  // a bring-up that was past its last check may have started one
}

bool StationEngine::English() const { return link_.Config().English(); }

void StationEngine::StartBringUp() {
    // Each bring-up gets a fresh generation; an older bring-up still running sees the mismatch at
    // its next check and returns without touching the UI.
    const std::uint64_t generation = ++generation_;
    StartWorker([this, generation] { BringUpThread(generation); });
}

void StationEngine::StartIdentify(std::function<void(bool)> done) {
    StartWorker([this, done = std::move(done)] {
        const bool ok = Identify() == Outcome::Done;
        if (done) done(ok);
    });
}

// The shared done flag lets later calls tell a finished worker from a running one without
// blocking. Only finished workers are joined here, so the list holds the still-running workers
// plus the new one.
void StationEngine::StartWorker(std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(threadsMutex_);
    // Reap bring-ups that have finished; running ones are joined later.
    for (auto it = bringUps_.begin(); it != bringUps_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = bringUps_.erase(it);
        } else {
            ++it;
        }
    }
    bringUps_.push_back(BringUp{std::thread([body = std::move(body), done] {
                                    body();
                                    done->store(true);
                                }),
                                done});
}

// The generation bump cancels every pending bring-up, and clearing running makes the measurement
// loop leave after its current cycle.
void StationEngine::RequestStop() {
    ++generation_;
    state_.running = 0;
}

void StationEngine::StopAndJoin() {
    RequestStop();
    // Holding measurementMutex_ keeps StartMeasurement from launching a new thread between the
    // stop and the join.
    std::lock_guard lock(measurementMutex_);
    if (measurement_.joinable()) measurement_.join();
}

void StationEngine::BringUpThread(std::uint64_t generation) {
    // A failed exchange is a head fault, never a verdict: try again a few times, then show
    // the head as gone and wait for it to come back.
    std::string trouble;
    // Only a head fault is retried. From the second attempt on, the status pane shows the previous
    // trouble and the attempt number, then the code pauses before trying again. The generation is
    // checked again after the pause because a stop may arrive during it.
    for (int attempt = 1; attempt <= kBringUpAttempts; ++attempt) {
        if (generation != generation_.load()) return;  // superseded or stopped meanwhile
        if (attempt > 1) {
            ui_.SetStatusPane(0, RetryPane(English(), trouble, attempt, kBringUpAttempts));
            link_.Pause(kRetryPause);
            if (generation != generation_.load()) return;
        }
        trouble.clear();
        // Done and Refused both end the loop; only HeadFault goes round again.
        if (BringUpOnce(generation, trouble) != Outcome::HeadFault) return;
    }
    if (generation != generation_.load()) return;
    ui_.HideProgress();
    ui_.HeadUnreachable(trouble);
}

StationEngine::Outcome StationEngine::BringUpOnce(std::uint64_t generation, std::string& trouble) {
    if (!link_.RunOutputStartup(startupPause_)) return Outcome::HeadFault;
    const Outcome identified = Identify(&trouble);
    if (identified != Outcome::Done) return identified;
    // The device type is read again after Identify, because Identify only disables the menus for
    // an unsupported board and still returns Done.
    ui_.HideProgress();
    const std::optional<std::string> type = UpperDeviceType(link_);
    if (!type) return Outcome::HeadFault;
    if (!headlink::IsSupportedDeviceType(*type)) {
        ui_.ShowMessage(GateMessage(texts::kUnsupportedBoard));
        ui_.ExitProgram(0);
        return Outcome::Refused;
    }
    StartMeasurement(generation);
    // If a stop or a newer bring-up arrived while the measurement thread was starting, the head is
    // not reported as ready.
    if (generation == generation_.load()) ui_.HeadReady();
    return Outcome::Done;
}

// The order matters: the config record sets the language and menus, the block info picks the
// branding and the LCD banner, the device type decides whether the station layout is loaded, and
// the firmware check comes next. The config is read last for the colours.
StationEngine::Outcome StationEngine::Identify(std::string* trouble) {
    // Every decision below rests on a reply that arrived; a lost one ends the attempt.
    if (!link_.ReadConfigRecord()) return Outcome::HeadFault;
    const ConfigRecord config = link_.Config();
    const bool english = config.English();
    ui_.SetMenuBar(english ? kMenuEnglish : kMenuChinese);
    if (config.Option(ConfigRecord::CERTIFICATE_OFF)) ui_.SetMenuItemEnabled(kCmdCertificate, false);
    ui_.SetStatusPane(0, PaneStyle{english ? texts::kConnectedEn : texts::kConnectedZh, kBlue,
                                   kGreen, PaneBackground::Filled, PaneAlign::Left});
    ui_.SetMenuEnabled(0, true);
    ui_.SetMenuEnabled(1, true);

    headlink::BlockInfo info;
    if (!link_.ReadBlockInfo(info)) return Outcome::HeadFault;
    const Branding& branding = FindBranding(headlink::UpperAscii(info.LogoKeyword()));
    ui_.SetStatusPane(2, PaneStyle{branding.Text(english), kBlue, kButtonFace, PaneBackground::Filled,
                                   PaneAlign::Right});
    // Only the first 16 characters go to the LCD; a failed LCD write counts as a head fault like
    // any other lost exchange.
    if (!link_.LcdText(std::string_view(branding.lcdBanner).substr(0, 16))) return Outcome::HeadFault;
    if (branding.logo) ui_.LoadLogo();

    const std::optional<std::string> type = UpperDeviceType(link_);
    if (!type) return Outcome::HeadFault;
    // An unsupported board only has its menus disabled here; the refusal and the program exit
    // happen in BringUpOnce.
    if (!headlink::IsSupportedDeviceType(*type)) {
        for (int menu = 0; menu < 4; ++menu) ui_.SetMenuEnabled(menu, false);
    } else {
        for (int menu = 0; menu < 4; ++menu) ui_.SetMenuEnabled(menu, true);
        ui_.SetMenuItemEnabled(kCmdSettings, false);
        ui_.SetMenuItemEnabled(kCmdExpandSetting, true);
        if (!LoadStation(trouble)) return Outcome::HeadFault;
    }

    if (!link_.ReadFirmwareInfo()) return Outcome::HeadFault;
    if (link_.FirmwareInfo().version < kLeastFirmware) {
        ui_.ShowMessage(GateMessage(texts::kFirmwareTooOld));
        ui_.ExitProgram(0);
        return Outcome::Refused;
    }

    // The config record is read again, so the colours come from the head's state after the station
    // was loaded.
    if (!link_.ReadConfigRecord()) return Outcome::HeadFault;
    const ConfigRecord colours = link_.Config();
    state_.Locked([&](StationData& d) { d.LoadColours(colours); });
    return Outcome::Done;
}

void StationEngine::StartMeasurement(std::uint64_t generation) {
    std::lock_guard lock(measurementMutex_);
    // The generation is checked both before and after the join, because joining the old thread can
    // take a whole cycle and a stop may arrive meanwhile.
    if (generation != generation_.load()) return;  // superseded or stopped meanwhile
    // Never two measurement threads: stop the running one before the next starts.
    state_.running = 0;
    if (measurement_.joinable()) measurement_.join();
    if (generation != generation_.load()) return;
    state_.running = 1;
    measuring_ = true;
    measurement_ = std::thread([this] { MeasurementThread(); });
}

}  // namespace engine
