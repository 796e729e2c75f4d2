/*
 * Turns the BUSMODEL_* variables into a ModelConfig, fetching each one by name through the
 * caller's lookup. It starts from the struct's defaults and overwrites only the variables that are
 * set. Variables are read and checked in a fixed order, and the first one that does not parse ends
 * the read: its name, its value and the helper's reason go to *error. List variables are split on
 * ';', and each item goes to ParseFault or ParseForeign. Those fill one struct and leave a reason
 * in `why` when they refuse.
 */
#include "model_config.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace busmodel {
namespace {

// Empty pieces are kept, so "a,,b" gives three parts and "" gives one empty part; callers can
// always index [0]. When no separator is left, substr(start, npos) takes the rest of the text.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A whole number in [low, high]; `base` 0 takes 0x... as hex.
std::optional<long long> Number(const std::string& text, long long low, long long high, int base = 10) {
    // strtoll reads "" as 0 with end already at the terminator, so empty text is refused here.
    // errno is cleared so that an out-of-range ERANGE shows. *end must be the terminator, so "1ms"
    // is refused. A leading '-' gets through strtoll and is stopped only by `low`, so "-1" fails
    // against 0. "0x21" parses as 33 with base 0; with base 10 it stops at 'x' and is refused.
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

// Spaces in a known name are turned into hyphens before comparing, so a kind whose name has a
// space can only be written in its hyphenated form, as in "wrong-command".
std::optional<headsim::FaultKind> KindNamed(const std::string& name) {
    for (int k = 0; k < headsim::kFaultKinds; ++k) {
        std::string known = headsim::FaultName(static_cast<headsim::FaultKind>(k));
        for (char& c : known)
            if (c == ' ') c = '-';
        if (known == name) return static_cast<headsim::FaultKind>(k);
    }
    return std::nullopt;
}

// "kind[,key=value...]", e.g. "late,command=0x21,skip=2,lateness_ms=1700,busy".
bool ParseFault(const std::string& text, headsim::ReplyFault& fault, std::string& why) {
    // A field with no '=' gets an empty value. Only `busy` accepts that, reading it as 1; every
    // other key then fails in Number. Fields left out keep ReplyFault's defaults. A repeated key
    // takes its last value.
    const std::vector<std::string> fields = Split(text, ',');
    const std::optional<headsim::FaultKind> kind = KindNamed(fields[0]);
    // The comma operator stores the reason and then returns false; the same pattern is used for
    // every refusal below.
    if (!kind) return why = "unknown fault kind '" + fields[0] + "'", false;
    fault.kind = *kind;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::size_t eq = fields[i].find('=');
        const std::string key = fields[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : fields[i].substr(eq + 1);
        std::optional<long long> n;
        if (key == "busy") {
            n = value.empty() ? 1 : Number(value, 0, 1);
            if (n) fault.busy = *n == 1;
        } else if (key == "command") {
            // Base 0 accepts hex as well as decimal, so "0x21" and "33" set the same byte; "0x100"
            // (256) is above the 255 limit and is refused.
            n = Number(value, 0, 255, 0);
            if (n) fault.command = static_cast<std::uint8_t>(*n);
        } else if (key == "skip" || key == "count" || key == "reply") {
            n = Number(value, 0, 1000000);
            // One range check serves three int fields, and the nested conditional picks which
            // member receives the value.
            if (n) (key == "skip" ? fault.skip : key == "count" ? fault.count : fault.reply) = static_cast<int>(*n);
        } else if (key == "lateness_ms" || key == "delay_ms") {
            n = Number(value, 0, 600000);
            if (n) (key == "lateness_ms" ? fault.lateness : fault.delay) = std::chrono::milliseconds(*n);
        } else {
            return why = "unknown fault field '" + key + "'", false;
        }
        // Unknown keys have already returned, so n is empty here only when a known key's value
        // failed to parse.
        if (!n) return why = "bad value in '" + fields[i] + "'", false;
    }
    return true;
}

// "vid:pid[:manufacturer[:product]]" with the ids in hex; the product keeps any further colons.
bool ParseForeign(const std::string& text, ForeignEntry& device, std::string& why) {
    // At most three colons split the text, so everything after the third stays in the product:
    // "04b4:E006:Испытатель:Probe:Hub" gives the product "Probe:Hub". Text with no colon leaves
    // one field, so vid and pid stay empty and the text is refused.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 3) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) break;
        fields.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    fields.push_back(text.substr(start));
    const auto vid = fields.size() >= 2 ? Number(fields[0], 0, 0xFFFF, 16) : std::nullopt;
    const auto pid = fields.size() >= 2 ? Number(fields[1], 0, 0xFFFF, 16) : std::nullopt;
    if (!vid || !pid) return why = "'" + text + "' is not vid:pid[:manufacturer[:product]]", false;
    device.vendorId = static_cast<std::uint16_t>(*vid);
    device.productId = static_cast<std::uint16_t>(*pid);
    // A missing manufacturer or product keeps the ForeignEntry defaults.
    if (fields.size() >= 3) device.manufacturer = fields[2];
    if (fields.size() >= 4) device.product = fields[3];
    return true;
}

}  // namespace

std::optional<ModelConfig> ReadModelConfig(const std::function<const char*(const char*)>& lookup,
                                           std::string* error) {
    ModelConfig config;
    std::string why;
    // The message is written as "VARIABLE=value: why", with the whole variable value even when
    // only one list item failed. `why` must be set before fail is called, either by a comma
    // expression or by the parser.
    auto fail = [&](const char* variable, const char* value) -> std::optional<ModelConfig> {
        if (error) *error = std::string(variable) + "=" + value + ": " + why;
        return std::nullopt;
    };
    if (const char* v = lookup("BUSMODEL_LAYOUT")) {
        // "3x4" gives 3 rows and 4 columns. "2x" splits into "2" and "" and is refused. "16x1"
        // fails the per-side limit of 15, and "9x9" passes it but makes 81 units, more than 64.
        const std::vector<std::string> rc = Split(v, 'x');
        const auto rows = rc.size() == 2 ? Number(rc[0], 0, 15) : std::nullopt;
        const auto cols = rc.size() == 2 ? Number(rc[1], 0, 15) : std::nullopt;
        if (!rows || !cols || *rows * *cols > 64)
            return why = "not RxC within 15x15 and 64 units", fail("BUSMODEL_LAYOUT", v);
        config.rows = static_cast<int>(*rows);
        config.cols = static_cast<int>(*cols);
    }
    if (const char* v = lookup("BUSMODEL_MANUFACTURER")) config.manufacturer = v;
    if (const char* v = lookup("BUSMODEL_POLL_US")) {
        const auto us = Number(v, 0, 10000);
        if (!us) return why = "not 0 to 10000", fail("BUSMODEL_POLL_US", v);
        config.pollInterval = std::chrono::microseconds(*us);
    }
    if (const char* v = lookup("BUSMODEL_NOISE")) {
        char* end = nullptr;
        const double noise = std::strtod(v, &end);
        // end == v catches text with no number at all. The negated range test also refuses NaN,
        // since every comparison with NaN is false.
        if (end == v || *end != '\0' || !(noise >= 0 && noise <= 1))
            return why = "not 0 to 1", fail("BUSMODEL_NOISE", v);
        config.noise = noise;
    }
    // An empty value is skipped, because Split would turn it into one empty item that ParseForeign
    // refuses. Devices are kept in the order they are written.
    if (const char* v = lookup("BUSMODEL_FOREIGN"); v && *v) {
        for (const std::string& item : Split(v, ';')) {
            ForeignEntry device;
            if (!ParseForeign(item, device, why)) return fail("BUSMODEL_FOREIGN", v);
            config.foreign.push_back(device);
        }
    }
    // Faults are appended in the order written. A stray ';' makes an empty item, and KindNamed
    // refuses that item.
    if (const char* v = lookup("BUSMODEL_FAULTS"); v && *v) {
        for (const std::string& item : Split(v, ';')) {
            headsim::ReplyFault fault;
            if (!ParseFault(item, fault, why)) return fail("BUSMODEL_FAULTS", v);
            config.faults.push_back(fault);
        }
    }
    if (const char* v = lookup("BUSMODEL_AWAY_MS")) {
        const auto ms = Number(v, 0, 600000);
        if (!ms) return why = "not 0 to 600000", fail("BUSMODEL_AWAY_MS", v);
        config.awayAfterLeaving = std::chrono::milliseconds(*ms);
    }
    if (const char* v = lookup("BUSMODEL_STALE_AT_OPEN")) {
        const auto n = Number(v, 0, 1000000);
        if (!n) return why = "not a count", fail("BUSMODEL_STALE_AT_OPEN", v);
        config.staleAtOpen = static_cast<int>(*n);
    }
    // The path is taken as given, without any check.
    if (const char* v = lookup("BUSMODEL_COUNTERS")) config.countersFile = v;
    return config;
}

}  // namespace busmodel
