// The hidapi C functions over a simulated bus: one head at bus timing, optional foreign
// devices in front of it, scripted faults, and counters written at hid_exit (README.md).
#include <hidapi/hidapi.h>

#include <string.h>  // strdup

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/head_constants.h"
#include "link/utf.h"
#include "model_config.h"

namespace {

using headlink::Report;

// hidapi's strings are wchar_t, UTF-32 on Linux; the simulated devices speak UTF-16.
std::wstring Wide(const std::u16string& text) {
    // Decodes UTF-16 into one wchar_t per code point; a lone or reversed surrogate is passed
    // through as its own unit.
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // A high surrogate followed by a low one is one character, e.g. D83D DE00: (0x3D << 10) +
        // 0x200 + 0x10000 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

wchar_t* WideCopy(const std::wstring& text) {
    // calloc zero-fills, so the terminator after the copied text is already there; the result is
    // freed with free, as FreeInfo does, and is null if allocation fails.
    auto* out = static_cast<wchar_t*>(std::calloc(text.size() + 1, sizeof(wchar_t)));
    if (out) std::wmemcpy(out, text.data(), text.size());
    return out;
}

std::mutex g_errorMutex;
// Text that hid_error(NULL) returns, set when an open finds no device; guarded by g_errorMutex.
std::wstring g_error;  // hid_error(NULL)

void SetGlobalError(const wchar_t* text) {
    std::lock_guard lock(g_errorMutex);
    g_error = text ? text : L"";
}

// One simulated bus, built from the BUSMODEL_* configuration, with the station head, any foreign
// devices and the counters that WriteCounters writes out at hid_exit.
struct Model {
    explicit Model(busmodel::ModelConfig c) : config(std::move(c)) {
        head = headsim::SimHead::MakeStation(config.rows, config.cols, 40);
        head->SetTracing(false);  // a program run may last long
        if (config.manufacturer) head->SetManufacturer(headlink::Utf8ToUtf16(*config.manufacturer));
        if (config.pollInterval) head->SetPollInterval(*config.pollInterval);
        // Unit returns a copy, so the noise is set on it and written back with SetUnit for each
        // unit.
        if (config.noise)
            for (int i = 0; i < head->UnitCount(); ++i) {
                headsim::SimUnit unit = head->Unit(i);
                unit.noise = *config.noise;
                head->SetUnit(i, unit);
            }
        for (const headsim::ReplyFault& fault : config.faults) head->AddReplyFault(fault);
        // The program's device watcher talks to udev, not to this bus: nothing to raise.
        bus.SetDeviceEvents(false);
        bus.SetRestartDelay(config.awayAfterLeaving);
        // Foreign devices join the bus before the head, and foreignIds keeps config.foreign's
        // order, which Foreign and Label rely on.
        for (const busmodel::ForeignEntry& entry : config.foreign) {
            headsim::ForeignDevice device;
            device.vendorId = entry.vendorId;
            device.productId = entry.productId;
            device.manufacturer = headlink::Utf8ToUtf16(entry.manufacturer);
            device.product = headlink::Utf8ToUtf16(entry.product);
            foreignIds.push_back(bus.AddForeign(device));
        }
        headId = bus.AddHead(head);
    }

    // The device a path names now: -1 none, else the bus id.
    int DeviceAt(const std::string& path) const {
        // Paths are checked against where the devices are now, so a path kept from before the head
        // left and came back under a new one gives -1.
        if (path.empty()) return -1;
        if (bus.PathOf(headId) == path) return headId;
        for (int id : foreignIds)
            if (bus.PathOf(id) == path) return id;
        return -1;
    }
    std::string Label(int id) const {
        if (id == headId) return "head";
        const auto at = std::find(foreignIds.begin(), foreignIds.end(), id);
        // Index in config order, e.g. the second foreign entry is "foreign1", matching the
        // opens.foreignN counter names.
        return "foreign" + std::to_string(at - foreignIds.begin());
    }
    const busmodel::ForeignEntry* Foreign(int id) const {
        const auto at = std::find(foreignIds.begin(), foreignIds.end(), id);
        // The bus id's position in foreignIds is the index of its entry in config.foreign.
        return at == foreignIds.end() ? nullptr : &config.foreign[static_cast<std::size_t>(at - foreignIds.begin())];
    }
    long long RawReads() const {
        long long n = 0;
        // Sum of every unit's rawReads counter on the head.
        for (int i = 0; i < head->UnitCount(); ++i) n += head->Unit(i).rawReads;
        return n;
    }
    void Count(const std::string& key, long long n = 1) {
        std::lock_guard lock(mutex);
        counters[key] += n;
    }

    // One "name value" line per counter, sorted by name.
    void WriteCounters() {
        // Without a counters file nothing is written.
        if (config.countersFile.empty()) return;
        std::map<std::string, long long> out;
        {
            std::lock_guard lock(mutex);
            out = counters;
            out["handles.open_at_exit"] = liveHandles;
            out["head.paths_opened"] = static_cast<long long>(headPaths.size());
            out["head.raw_reads_before_last_new_path"] = rawReadsAtNewPath;
        }
        long long opens = 0;
        for (const auto& [key, value] : out)
            if (key.rfind("opens.", 0) == 0 && key != "opens.refused") opens += value;
        out["opens.total"] = opens;
        // The += creates the key with 0 when no head open was counted, so readers can use at() on
        // it.
        out["opens.head"] += 0;  // present even when nothing was opened
        for (int k = 0; k < headsim::kFaultKinds; ++k) {
            std::string name = headsim::FaultName(static_cast<headsim::FaultKind>(k));
            // Spaces become hyphens so each line stays two fields that ReadCounters can parse as
            // "name value".
            std::replace(name.begin(), name.end(), ' ', '-');
            out["faults." + name] = head->FaultsInjected(static_cast<headsim::FaultKind>(k));
        }
        out["faults.total"] = head->FaultsInjected();
        out["head.restarts"] = head->RestartCount();
        out["head.raw_reads"] = RawReads();
        out["head.io_writes_changing_several_bytes"] = head->IoWritesChangingSeveralBytes();
        out["head.reports_dropped"] = head->ReportsDropped();
        // Each hid_exit replaces the whole file.
        std::ofstream file(config.countersFile, std::ios::trunc);
        for (const auto& [key, value] : out) file << key << ' ' << value << '\n';
        if (!file) std::fprintf(stderr, "busmodel: cannot write %s\n", config.countersFile.c_str());
    }

    busmodel::ModelConfig config;
    headsim::SimBus bus;
    std::shared_ptr<headsim::SimHead> head;
    int headId = -1;
    std::vector<int> foreignIds;

    std::mutex mutex;  // guards the members below
    std::map<std::string, long long> counters;
    std::set<std::string> headPaths;  // every path the head was opened by
    int headOpens = 0;
    int liveHandles = 0;
    long long rawReadsAtNewPath = 0;
};

std::mutex g_modelMutex;
// Handles keep their own reference, so the model outlives hid_exit while any are open.
std::shared_ptr<Model> g_model;  // from hid_init to hid_exit

// Builds the model on first use from the environment, so hid_enumerate or hid_open_path without a
// prior hid_init also create one.
std::shared_ptr<Model> CurrentModel() {
    std::lock_guard lock(g_modelMutex);
    if (!g_model) {
        std::string error;
        std::optional<busmodel::ModelConfig> config = busmodel::ReadModelConfig(std::getenv, &error);
        if (!config) {
            // A test set up wrongly must not pass as "no head found".
            std::fprintf(stderr, "busmodel: %s\n", error.c_str());
            // A configuration that cannot be read ends the process instead of running with an
            // empty bus.
            std::abort();
        }
        g_model = std::make_shared<Model>(std::move(*config));
    }
    return g_model;
}

// What the interface of bus device `id` tells about itself in an enumeration.
hid_device_info* MakeInfo(const Model& model, int id, const std::string& path) {
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info) return nullptr;
    info->path = strdup(path.c_str());
    // The serial is always empty, as hid_get_serial_number_string reports it.
    info->serial_number = WideCopy(L"");
    info->release_number = 0x0100;
    info->interface_number = 0;
    info->bus_type = HID_API_BUS_USB;
    if (id == model.headId) {
        info->vendor_id = headlink::kHeadVendorId;
        info->product_id = headlink::kHeadProductId;
        info->manufacturer_string = WideCopy(Wide(model.head->Manufacturer()));
        info->product_string = WideCopy(Wide(headlink::Utf8ToUtf16(headlink::kHeadProduct)));
        info->usage_page = 0xFF00;  // vendor defined
        info->usage = 0x0001;
    } else if (const busmodel::ForeignEntry* entry = model.Foreign(id)) {
        info->vendor_id = entry->vendorId;
        info->product_id = entry->productId;
        info->manufacturer_string = WideCopy(Wide(headlink::Utf8ToUtf16(entry->manufacturer)));
        info->product_string = WideCopy(Wide(headlink::Utf8ToUtf16(entry->product)));
        info->usage_page = 0x0001;  // generic desktop, keyboard
        info->usage = 0x0006;
    }
    return info;
}

void FreeInfo(hid_device_info* info) {
    // Walks the whole list, reading next before each node is freed; free ignores the null strings
    // MakeInfo may leave.
    while (info) {
        hid_device_info* next = info->next;
        std::free(info->path);
        std::free(info->serial_number);
        std::free(info->manufacturer_string);
        std::free(info->product_string);
        std::free(info);
        info = next;
    }
}

}  // namespace

// The handle behind hid_device; it holds the model, so close and reads still work after hid_exit.
struct hid_device_ {
    std::shared_ptr<Model> model;
    std::unique_ptr<headlink::HidDevice> device;
    int id = -1;
    std::string path;
    bool nonblocking = false;
    std::mutex mutex;          // guards the members below
    std::deque<Report> stale;  // handed out before anything the bus delivers
    // Built on the first hid_get_device_info and freed by hid_close.
    hid_device_info* info = nullptr;
    std::wstring error;

    bool IsHead() const { return id == model->headId; }
    void SetError(const wchar_t* text) {
        std::lock_guard lock(mutex);
        error = text;
    }
};

extern "C" {

int HID_API_EXPORT hid_init(void) {
    // Only creates the model; it always reports success, since a bad configuration aborts inside.
    CurrentModel();
    return 0;
}

int HID_API_EXPORT hid_exit(void) {
    std::shared_ptr<Model> model;
    {
        std::lock_guard lock(g_modelMutex);
        // The model is taken out under the lock and its counters written outside it; the next call
        // to CurrentModel builds a new one.
        model = std::move(g_model);
    }
    // Handles still open keep the bus alive; the next hid_init starts a fresh one.
    if (model) model->WriteCounters();
    return 0;
}

// A zero vendor or product id matches any; nodes keep the bus's enumeration order through the tail
// pointer.
struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    const std::shared_ptr<Model> model = CurrentModel();
    model->Count("enumerations");
    hid_device_info* first = nullptr;
    hid_device_info** tail = &first;
    for (const headlink::HidInterface& present : model->bus.EnumerateInterfaces()) {
        if ((vendor_id && present.vendorId != vendor_id) || (product_id && present.productId != product_id))
            continue;
        const int id = model->DeviceAt(present.path);
        if (id < 0) continue;  // left between the two looks
        // When MakeInfo returns null the tail stays where it was, so that device is left out.
        if ((*tail = MakeInfo(*model, id, present.path))) tail = &(*tail)->next;
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) { FreeInfo(devs); }

// Opens only a device that is on the bus at this path; each refusal and each success is counted
// under its own key.
HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    const std::shared_ptr<Model> model = CurrentModel();
    const int id = path ? model->DeviceAt(path) : -1;
    std::unique_ptr<headlink::HidDevice> device = id >= 0 ? model->bus.Open(path) : nullptr;
    if (!device) {
        model->Count("opens.refused");
        SetGlobalError(L"No such device");
        return nullptr;
    }
    auto* dev = new hid_device_;
    dev->model = model;
    dev->device = std::move(device);
    dev->id = id;
    dev->path = path;
    model->Count("opens." + model->Label(id));
    std::lock_guard lock(model->mutex);
    ++model->liveHandles;
    if (dev->IsHead()) {
        // rawReadsAtNewPath is taken when the head is opened by a second or later distinct path,
        // e.g. opens by /sim/a, /sim/a, /sim/b take it only at /sim/b.
        if (model->headPaths.insert(dev->path).second && model->headPaths.size() > 1)
            model->rawReadsAtNewPath = model->RawReads();
        // A report the head sent just before the open (an IO reply) waits in the new handle.
        if (++model->headOpens <= model->config.staleAtOpen) {
            Report report{};
            const headlink::IoRecord io = model->head->Io();
            // Byte 0 of a Report is the report number, so the IO bytes start at byte 1.
            std::copy(io.bytes.begin(), io.bytes.end(), report.begin() + 1);
            dev->stale.push_back(report);
        }
    }
    return dev;
}

// Takes the first enumerated match; a null serial matches any, and since every serial is empty
// only an empty one matches.
HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t* serial_number) {
    hid_device_info* list = hid_enumerate(vendor_id, product_id);
    std::string path;
    for (hid_device_info* d = list; d && path.empty(); d = d->next)
        if (!serial_number || std::wcscmp(serial_number, d->serial_number) == 0) path = d->path;
    hid_free_enumeration(list);
    if (path.empty()) {
        SetGlobalError(L"No such device");
        return nullptr;
    }
    return hid_open_path(path.c_str());
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    if (!dev) return;
    {
        std::lock_guard lock(dev->model->mutex);
        // Only the handle count changes here; the model lives on until its last holder lets go.
        --dev->model->liveHandles;
    }
    FreeInfo(dev->info);
    delete dev;
}

// Copies up to one Report, zero-filling the rest, and returns the length it was given; each write
// that succeeds is counted as going to the head or a foreign device.
int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    if (!dev || !data || length == 0) return -1;
    // Byte 0 is the report number; the head's output report is 64 bytes after it.
    if (length > std::tuple_size_v<Report>) {
        dev->SetError(L"Message too long");
        return -1;
    }
    Report report{};
    std::memcpy(report.data(), data, length);
    if (!dev->device->Write(report)) {
        dev->SetError(L"No such device");
        return -1;
    }
    dev->model->Count("writes." + std::string(dev->IsHead() ? "head" : "foreign"));
    return static_cast<int>(length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                                 int milliseconds) {
    if (!dev || !data) return -1;
    Report report{};
    int n = 0;
    {
        std::unique_lock lock(dev->mutex);
        // A stale report goes out before anything is read from the bus, one per call.
        if (!dev->stale.empty()) {
            report = dev->stale.front();
            dev->stale.pop_front();
            // The handle lock is released before Count, which takes the model's lock.
            lock.unlock();
            dev->model->Count("stale.delivered");
            n = static_cast<int>(std::min<std::size_t>(length, headlink::kPayloadLength));
            // Callers get the payload without the report-number byte, at most kPayloadLength bytes
            // and never more than length.
            std::memcpy(data, report.data() + 1, static_cast<std::size_t>(n));
            return n;
        }
    }
    headlink::ReadStatus status;
    do {  // a negative time-out waits for good
        // A negative time-out is waited out in slices of 1000 ms until something other than a
        // time-out comes.
        status = dev->device->Read(report, std::chrono::milliseconds(milliseconds < 0 ? 1000 : milliseconds));
    } while (milliseconds < 0 && status == headlink::ReadStatus::Timeout);
    switch (status) {
        case headlink::ReadStatus::Timeout:
            dev->model->Count("reads.timeout");
            // Zero bytes means nothing arrived in time.
            return 0;
        case headlink::ReadStatus::Failed:
            dev->model->Count("reads.failed");
            dev->SetError(L"No such device");
            return -1;
        case headlink::ReadStatus::Malformed:  // a short report: half of one
            dev->model->Count("reads.short");
            // A malformed report hands out half of kPayloadLength, capped by length.
            n = static_cast<int>(std::min<std::size_t>(length, headlink::kPayloadLength / 2));
            break;
        case headlink::ReadStatus::Ok:
            dev->model->Count("reads.ok");
            n = static_cast<int>(std::min<std::size_t>(length, headlink::kPayloadLength));
            break;
    }
    std::memcpy(data, report.data() + 1, static_cast<std::size_t>(n));
    return n;
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
    // Nonblocking handles poll once with a zero time-out; blocking ones wait for good.
    return hid_read_timeout(dev, data, length, dev && dev->nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
    if (!dev) return -1;
    // Any non-zero value turns nonblocking on.
    dev->nonblocking = nonblock != 0;
    return 0;
}

// Feature and input reports through the control pipe: the head has none.
int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev, const unsigned char*, size_t) {
    if (dev) dev->SetError(L"Broken pipe");
    return -1;
}
int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
    if (dev) dev->SetError(L"Broken pipe");
    return -1;
}
int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
    if (dev) dev->SetError(L"Broken pipe");
    return -1;
}

namespace {
int CopyString(hid_device* dev, const std::optional<std::u16string>& text, wchar_t* string, size_t maxlen) {
    // Fails without touching the buffer when there is no handle, no buffer or no room even for the
    // terminator.
    if (!dev || !string || maxlen == 0) return -1;
    if (!text) {
        dev->SetError(L"No such device");
        return -1;
    }
    const std::wstring wide = Wide(*text);
    // Truncates to maxlen - 1 characters and always terminates, e.g. "Heads" with maxlen 4 becomes
    // "Hea".
    const std::size_t n = std::min(wide.size(), maxlen - 1);
    std::wmemcpy(string, wide.data(), n);
    string[n] = L'\0';
    return 0;
}
}  // namespace

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    // A nullopt from the device is reported as "No such device".
    return CopyString(dev, dev ? dev->device->ManufacturerString() : std::nullopt, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return CopyString(dev, dev ? dev->device->ProductString() : std::nullopt, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return CopyString(dev, dev ? std::optional<std::u16string>(u"") : std::nullopt, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t) {
    if (dev) dev->SetError(L"Broken pipe");
    return -1;
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev) {
    if (!dev) return nullptr;
    std::uint16_t vendorId = 0, productId = 0;
    // Checks the device each call, so a handle whose device left returns null even when info was
    // built earlier.
    if (!dev->device->GetAttributes(vendorId, productId)) {  // gone since the open
        dev->SetError(L"No such device");
        return nullptr;
    }
    std::lock_guard lock(dev->mutex);
    // Built once per handle under its lock; the caller must not free it, hid_close does.
    if (!dev->info) dev->info = MakeInfo(*dev->model, dev->id, dev->path);
    return dev->info;
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
    if (dev) {
        std::lock_guard lock(dev->mutex);
        // The pointer refers to the handle's own string and stays valid only until its next error
        // or its close.
        return dev->error.empty() ? L"Success" : dev->error.c_str();
    }
    std::lock_guard lock(g_errorMutex);
    // Without a handle, the last open error of any thread, or "Success" if none was set.
    return g_error.empty() ? L"Success" : g_error.c_str();
}

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version(void) {
    // A static object, so the returned pointer stays valid for the whole run.
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str(void) { return HID_API_VERSION_STR; }

}  // extern "C"
