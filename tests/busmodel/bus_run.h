#pragma once
// One run of the real hidapi transport against the bus model: sets the model's BUSMODEL_*
// variables for the run's hid_init and reads the counters its hid_exit writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "link/exchange_log.h"
#include "link/hidapi/hidapi_transport.h"
#include "link/usb_channel.h"

namespace busmodeltest {

using Counters = std::map<std::string, long long>;
using Variables = std::map<std::string, std::string>;

// Reads "name value" lines (what the model writes at hid_exit).
inline Counters ReadCounters(const std::filesystem::path& file) {
    Counters counters;
    std::ifstream in(file);
    std::string name;
    long long value = 0;
    while (in >> name >> value) counters[name] = value;
    return counters;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path TempDir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto dir = std::filesystem::temp_directory_path() / ("busmodel-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class BusRun {
public:
    // `variables`: BUSMODEL_* names and values (BUSMODEL_COUNTERS is set here).
    explicit BusRun(const Variables& variables, const std::string& manufacturer = "")
        : dir_(TempDir()) {
        for (const char* name : kVariables) ::unsetenv(name);
        for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("BUSMODEL_COUNTERS", (dir_ / "counters").c_str(), 1);
        transport_ = std::make_shared<headlink::HidapiTransport>();  // hid_init reads them
        channel = std::make_unique<headlink::CUSBChannel>(transport_);
        channel->SetHeadIdentity({manufacturer, ""});
        channel->SetExchangeLog(headlink::ExchangeLog::Open((dir_ / "exchange.log").string()));
    }
    ~BusRun() {
        Finish();
        for (const char* name : kVariables) ::unsetenv(name);
        // A failed test keeps its log and counters to look at.
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir_);
    }

    headlink::HidapiTransport& Transport() { return *transport_; }

    // Closes the link and the transport (hid_exit) and returns the model's counters.
    Counters Finish() {
        if (channel || transport_) {
            channel.reset();
            transport_.reset();
        }
        return ReadCounters(dir_ / "counters");
    }
    std::string Log() const { return ReadText(dir_ / "exchange.log"); }

    std::unique_ptr<headlink::CUSBChannel> channel;

private:
    static constexpr const char* kVariables[] = {
        "BUSMODEL_LAYOUT", "BUSMODEL_MANUFACTURER", "BUSMODEL_POLL_US", "BUSMODEL_NOISE",
        "BUSMODEL_FOREIGN", "BUSMODEL_FAULTS", "BUSMODEL_AWAY_MS", "BUSMODEL_STALE_AT_OPEN",
        "BUSMODEL_COUNTERS"};
    std::filesystem::path dir_;
    std::shared_ptr<headlink::HidapiTransport> transport_;
};

}  // namespace busmodeltest
