// The bus model's settings: what the README's examples mean, and that a mistyped value is
// refused (the library then aborts rather than run a bus nobody asked for).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model_config.h"

namespace busmodel {
namespace {

// The map plays the part of getenv. The returned pointer points into the map's own string, and the
// map outlives the ReadModelConfig call because it is the caller's argument.
std::optional<ModelConfig> Read(const std::map<std::string, std::string>& variables, std::string* error = nullptr) {
    return ReadModelConfig(
        [&](const char* name) -> const char* {
            const auto it = variables.find(name);
            return it == variables.end() ? nullptr : it->second.c_str();
        },
        error);
}

// Unset fields keep their defaults: the duplicated fault leaves command at 0, and the first
// foreign entry, given only its ids, keeps the product "USB Keyboard". Upper-case hex "E006"
// parses, and the product after the third colon keeps its colon.
TEST(ModelConfig, FaultsAndDevicesAsTheReadmeWritesThem) {
    const auto config = Read({{"BUSMODEL_FAULTS", "late,command=0x21,skip=2,lateness_ms=1700,busy;duplicated,reply=1;wrong-command"},
                              {"BUSMODEL_FOREIGN", "046d:c31c;04b4:E006:Испытатель:Probe:Hub"},
                              {"BUSMODEL_LAYOUT", "3x4"}});
    ASSERT_TRUE(config);
    EXPECT_EQ(config->rows, 3);
    EXPECT_EQ(config->cols, 4);
    ASSERT_EQ(config->faults.size(), 3u);
    const headsim::ReplyFault& late = config->faults[0];
    EXPECT_EQ(late.kind, headsim::FaultKind::Late);
    EXPECT_EQ(late.command, 0x21);
    EXPECT_EQ(late.skip, 2);
    EXPECT_EQ(late.lateness.count(), 1700);
    EXPECT_TRUE(late.busy);
    EXPECT_EQ(config->faults[1].kind, headsim::FaultKind::Duplicated);
    EXPECT_EQ(config->faults[1].reply, 1);
    EXPECT_EQ(config->faults[1].command, 0);
    EXPECT_EQ(config->faults[2].kind, headsim::FaultKind::WrongCommand);
    ASSERT_EQ(config->foreign.size(), 2u);
    EXPECT_EQ(config->foreign[0].vendorId, 0x046D);
    EXPECT_EQ(config->foreign[0].product, "USB Keyboard");
    EXPECT_EQ(config->foreign[1].productId, 0xE006);
    EXPECT_EQ(config->foreign[1].manufacturer, "Испытатель");
    EXPECT_EQ(config->foreign[1].product, "Probe:Hub");
}

// Sets one variable to one value, which must be refused on its own.
struct Refused {
    const char* variable;
    const char* value;
};

class ModelConfigRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ModelConfigRefuses, NamesTheVariable) {
    std::string error;
    EXPECT_FALSE(Read({{GetParam().variable, GetParam().value}}, &error));
    // rfind with position 0 only matches at the very start, so this checks that the error begins
    // with "VARIABLE=" as fail writes it.
    EXPECT_EQ(error.rfind(std::string(GetParam().variable) + "=", 0), 0u) << error;
}

// Each pair reaches a different refusal: a missing column, too many units, a side above 15, an
// out-of-range or suffixed poll, noise above 1, a non-hex id, a missing pid, an unknown kind, a
// bad value, an unknown field, command 256, a negative wait and a word for a count.
INSTANTIATE_TEST_SUITE_P(
    Values, ModelConfigRefuses,
    ::testing::Values(Refused{"BUSMODEL_LAYOUT", "2x"}, Refused{"BUSMODEL_LAYOUT", "9x9"},
                      Refused{"BUSMODEL_LAYOUT", "16x1"}, Refused{"BUSMODEL_POLL_US", "20000"},
                      Refused{"BUSMODEL_POLL_US", "1ms"}, Refused{"BUSMODEL_NOISE", "2"},
                      Refused{"BUSMODEL_FOREIGN", "zz:1"}, Refused{"BUSMODEL_FOREIGN", "046d"},
                      Refused{"BUSMODEL_FAULTS", "bogus"}, Refused{"BUSMODEL_FAULTS", "late,lateness_ms=x"},
                      Refused{"BUSMODEL_FAULTS", "stray,colour=1"}, Refused{"BUSMODEL_FAULTS", "lost,command=0x100"},
                      Refused{"BUSMODEL_AWAY_MS", "-1"}, Refused{"BUSMODEL_STALE_AT_OPEN", "once"}));

}  // namespace
}  // namespace busmodel
