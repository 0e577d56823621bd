// The built morvex-cli listing devices from the running system, run under umockdev-run with
// the devices layer's testbed: the real /sys paths answered by its three devices.
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliRunner.h"

namespace morvex::test {
namespace {

using Json = nlohmann::ordered_json;

TEST(CliTestbed, DevicesJsonListsTheTestbedsThreeDevices) {
    ASSERT_NE(std::getenv("UMOCKDEV_DIR"), nullptr)
        << "run this program under umockdev-run -d tests/devices/testbed.umockdev";

    const CliResult result = RunCliProcess({"devices", "--json"});

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Json devices = Json::parse(result.out).at("devices");
    ASSERT_EQ(devices.size(), 3u) << result.out;
    struct Expected {
        const char* vid;
        const char* pid;
        const char* location;
        Json manufacturer;
        Json interfaces;
        const char* protocol;
    };
    const Expected expected[] = {
        {"0781", "5567", "1-1", "SanDisk",
         Json::parse(R"([{"number": 0, "alternate": 0, "subclass": 6, "protocol": 80}])"), "bulk"},
        {"0644", "0000", "1-2", "TEAC",
         Json::parse(R"([{"number": 0, "alternate": 0, "subclass": 4, "protocol": 0}])"), "cbi"},
        // The composite device's keyboard interface is not a storage interface.
        {"04B4", "0001", "1-3", nullptr,
         Json::parse(R"([{"number": 1, "alternate": 0, "subclass": 2, "protocol": 1}])"), "cb"},
    };
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Json& device = devices[i];
        EXPECT_EQ(device.at("vid"), expected[i].vid) << i;
        EXPECT_EQ(device.at("pid"), expected[i].pid) << i;
        EXPECT_EQ(device.at("location"), expected[i].location) << i;
        EXPECT_EQ(device.at("manufacturer"), expected[i].manufacturer) << i;
        EXPECT_EQ(device.at("interfaces"), expected[i].interfaces) << i;
        EXPECT_EQ(device.at("protocol"), expected[i].protocol) << i;
        // The names are the system usb.ids' own words: a text or unknown, never missing.
        EXPECT_TRUE(device.at("vendorName").is_string() || device.at("vendorName").is_null());
    }
}

}  // namespace
}  // namespace morvex::test
