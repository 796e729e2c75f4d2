// The shipped program, unchanged, on the bus model: LD_LIBRARY_PATH puts the model in place
// of libhidapi-hidraw, STATION_HEAD is unset so the real hidapi transport is taken, and the
// exchange log and the model's counters tell what happened on the bus.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/exchange_log.h"
#include "link/protocol.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Counters = std::map<std::string, long long>;

struct Outcome {
    int exitCode = -1;
    bool timedOut = false;
    std::string errors;  // the program's stderr
    Counters counters;
    std::vector<headlink::LogEntry> log;
};

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether a variable of the test's own environment could steer the program or the model.
bool Steers(const std::string& entry) {
    for (const char* prefix : {"STATION_", "BUSMODEL_", "LD_LIBRARY_PATH=", "QT_QPA_PLATFORM=", "XDG_", "HOME="})
        if (entry.rfind(prefix, 0) == 0) return true;
    return false;
}

// Runs the program in `dir` with the model configured by `variables` until it quits itself
// after `quitAfterMs` (killed if it has not ended 20 s later).
Outcome RunProgram(const fs::path& dir, const std::map<std::string, std::string>& variables, int quitAfterMs) {
    fs::create_directories(dir / "home");
    std::map<std::string, std::string> set = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"LD_LIBRARY_PATH", BUSMODEL_DIR},
        {"HOME", (dir / "home").string()},
        {"XDG_CONFIG_HOME", (dir / "home/.config").string()},
        {"XDG_DATA_HOME", (dir / "home/.local/share").string()},
        {"XDG_CACHE_HOME", (dir / "home/.cache").string()},
        {"XDG_STATE_HOME", (dir / "home/.local/state").string()},
        {"XDG_RUNTIME_DIR", (dir / "run").string()},
        {"STATION_SETTINGS_FILE", (dir / "station.conf").string()},
        {"STATION_LOCK_DIR", (dir / "lock").string()},
        {"STATION_EXCHANGE_LOG", (dir / "exchange.log").string()},
        {"STATION_QUIT_AFTER_MS", std::to_string(quitAfterMs)},
        {"BUSMODEL_COUNTERS", (dir / "counters").string()},
    };
    for (const auto& [name, value] : variables) set[name] = value;
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (!Steers(*e)) entries.emplace_back(*e);
    for (const auto& [name, value] : set) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = STATION_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    Outcome outcome;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        outcome.errors = "cannot start " + program + ": " + std::strerror(spawned);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(quitAfterMs + 20000);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!outcome.timedOut) outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.errors = ReadText(err);
    std::ifstream counters(dir / "counters");
    std::string name;
    long long value = 0;
    while (counters >> name >> value) outcome.counters[name] = value;
    std::ifstream log(dir / "exchange.log");
    if (auto parsed = headlink::ParseExchangeLog(log)) outcome.log = std::move(*parsed);
    return outcome;
}

long long Counter(const Outcome& o, const std::string& name) {
    const auto it = o.counters.find(name);
    return it == o.counters.end() ? 0 : it->second;
}

// The paths of the heads the program connected to, in order ("head <path> manufacturer ...").
std::vector<std::string> ConnectedPaths(const Outcome& o, std::string* lastNote = nullptr) {
    std::vector<std::string> paths;
    for (const headlink::LogEntry& e : o.log)
        if (e.event == headlink::LogEvent::Note && e.text.rfind("head ", 0) == 0) {
            const std::string path = e.text.substr(5, e.text.find(' ', 5) - 5);
            if (paths.empty() || paths.back() != path) paths.push_back(path);
            if (lastNote) *lastNote = e.text;
        }
    return paths;
}

// Raw reads after the last connection whose first reply came (in the thread that asked).
int RawReadsAnsweredSinceLastConnect(const Outcome& o) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < o.log.size(); ++i)
        if (o.log[i].event == headlink::LogEvent::Note && o.log[i].text.rfind("head ", 0) == 0) start = i;
    int answered = 0;
    std::map<std::string, bool> askedRaw;  // per thread: its last write began a raw read
    for (std::size_t i = start; i < o.log.size(); ++i) {
        const headlink::LogEntry& e = o.log[i];
        if (e.event == headlink::LogEvent::Write) {
            askedRaw[e.thread] = e.bytes[1] == 0xAA && e.bytes[2] == 0x55 && e.bytes[3] == headlink::CMD_READ_RAW;
        } else if (e.event == headlink::LogEvent::Read && askedRaw[e.thread]) {
            ++answered;
            askedRaw[e.thread] = false;
        }
    }
    return answered;
}

struct ProgramCase {
    const char* name;
    std::map<std::string, std::string> variables;
    int quitAfterMs;
    std::size_t connections;  // heads connected, in order (a replug gives a new path)
    const char* manufacturer;  // what the log's connection note names (UTF-8)
    long long firstDeviceOpens;  // opens of the device in front of the head
    int missedLooks = 0;         // searches at least that often found no head (it was away)
    int faults = 0;              // faults the head injects during the run
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

constexpr char kKeyboard[] = "046d:c31c:Logitech:USB Keyboard";

class ProgramOnBus : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramOnBus, FindsMeasuresAndClosesCleanly) {
    const ProgramCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / (std::string("program-on-bus-") + c.name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const Outcome o = RunProgram(dir, c.variables, c.quitAfterMs);
    const std::string where = "in " + dir.string() + "; stderr:\n" + o.errors;

    ASSERT_FALSE(o.timedOut) << where;
    EXPECT_EQ(o.exitCode, 0) << where;
    ASSERT_FALSE(o.counters.empty()) << "hid_exit never ran " << where;
    EXPECT_EQ(Counter(o, "handles.open_at_exit"), 0) << "a handle was left open";

    std::string note;
    const std::vector<std::string> paths = ConnectedPaths(o, &note);
    EXPECT_EQ(paths.size(), c.connections) << where;
    EXPECT_EQ(Counter(o, "head.paths_opened"), static_cast<long long>(c.connections));
    int missed = 0;
    for (const headlink::LogEntry& e : o.log) missed += e.event == headlink::LogEvent::Note && e.text == "no head found";
    EXPECT_GE(missed, c.missedLooks) << "the program stopped looking while the head was away";
    EXPECT_NE(note.find(std::string("manufacturer \"") + c.manufacturer + "\""), std::string::npos) << note;

    // Measuring went on after the last connection, with every raw read answered by the head.
    EXPECT_GE(RawReadsAnsweredSinceLastConnect(o), 10) << where;
    EXPECT_GT(Counter(o, "head.raw_reads"), Counter(o, "head.raw_reads_before_last_new_path"));
    // A keyboard in front of the head is never opened, not even while the head is away;
    // a look-alike with the head's ids is, once per search.
    EXPECT_EQ(Counter(o, "opens.foreign0"), c.firstDeviceOpens);
    EXPECT_EQ(Counter(o, "head.io_writes_changing_several_bytes"), 0);
    EXPECT_EQ(Counter(o, "faults.total"), c.faults);
    if (c.variables.count("BUSMODEL_STALE_AT_OPEN")) {
        EXPECT_EQ(Counter(o, "stale.delivered"), 1);
    }
    if (!HasFailure()) fs::remove_all(dir);  // a failed run keeps its log, counters and stderr
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramOnBus,
    ::testing::Values(
        // The head drops off the bus at its 300th command and is back 1.5 s later; no
        // device event tells the program, which finds it again by enumerating.
        ProgramCase{"ReplugWithoutDeviceEvents",
                    {{"BUSMODEL_FOREIGN", kKeyboard},
                     {"BUSMODEL_FAULTS", "unplug,skip=299"},
                     {"BUSMODEL_AWAY_MS", "1500"}},
                    12000, 2, "Simulated Test Head", 0, 0, 1},
        // Away for 5 s: the program keeps enumerating until the head is back.
        ProgramCase{"LongAbsenceWithoutDeviceEvents",
                    {{"BUSMODEL_FOREIGN", kKeyboard},
                     {"BUSMODEL_FAULTS", "unplug,skip=299"},
                     {"BUSMODEL_AWAY_MS", "5000"}},
                    14000, 2, "Simulated Test Head", 0, 1, 1},
        // Raw reads answered by a stray report, a duplicated first reply and a reply 1.7 s
        // late, and an IO read answered 1.7 s late by a busy head: measuring goes on, and no
        // IO record goes back to the head with bytes the program did not read from it.
        ProgramCase{"ReplyFaultsWhileMeasuring",
                    {{"BUSMODEL_FAULTS",
                      "stray,command=0x30,skip=40;duplicated,command=0x30,skip=80,reply=0;"
                      "late,command=0x30,skip=120,lateness_ms=1700;"
                      "late,command=0x24,skip=60,lateness_ms=1700,busy"}},
                    10000, 1, "Simulated Test Head", 0, 0, 4},
        // A report waits as the head is opened (an IO reply): the bring-up gates read on.
        ProgramCase{"StaleReportAtBringUp",
                    {{"BUSMODEL_FOREIGN", kKeyboard}, {"BUSMODEL_STALE_AT_OPEN", "1"}},
                    5000, 1, "Simulated Test Head", 0},
        // A look-alike with a manufacturer name of the same length in the same script is
        // opened and passed over; the note names the head's in UTF-8.
        ProgramCase{"NonLatinManufacturer",
                    {{"STATION_HEAD_MANUFACTURER", "Испытатель"},
                     {"BUSMODEL_MANUFACTURER", "Испытатель"},
                     {"BUSMODEL_FOREIGN", "04b4:e006:Испытатоль:ProbeLinkHubV4"}},
                    5000, 1, "Испытатель", 1}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
