// The device list of the running system, run under umockdev-run with testbed.umockdev: on
// Linux the real /sys paths answered by the testbed, on Windows SetupAPI under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devices/DeviceList.h"

namespace morvex::devices {
namespace {

#ifndef _WIN32
TEST(Testbed, ListsTheTestbedsMassStorageDevices) {
    ASSERT_NE(std::getenv("UMOCKDEV_DIR"), nullptr)
        << "run this program under umockdev-run -d testbed.umockdev";
    const DeviceListing listing = ListAttachedDevices();
    EXPECT_EQ(listing.failure, std::nullopt);
    const auto& devices = listing.devices;
    ASSERT_EQ(devices.size(), 3u);

    EXPECT_EQ(devices[0].location, "1-1");
    EXPECT_EQ(devices[0].vid, 0x0781);
    EXPECT_EQ(devices[0].pid, 0x5567);
    EXPECT_EQ(devices[0].manufacturer, "SanDisk");
    EXPECT_EQ(devices[0].product, "Cruzer Blade");
    EXPECT_EQ(devices[0].suggestion.Choice(), ProtocolChoice::bulkOnly);

    EXPECT_EQ(devices[1].location, "1-2");
    EXPECT_EQ(devices[1].interfaces, (std::vector<UsbInterface>{{0, 0, 8, 4, 0x00}}));
    EXPECT_EQ(devices[1].suggestion.Choice(), ProtocolChoice::cbi);

    EXPECT_EQ(devices[2].location, "1-3");
    EXPECT_FALSE(devices[2].manufacturer.has_value());
    EXPECT_EQ(devices[2].interfaces,
              (std::vector<UsbInterface>{{0, 0, 3, 1, 0x01}, {1, 0, 8, 2, 0x01}}));
    EXPECT_EQ(devices[2].suggestion.Choice(), ProtocolChoice::cbNonInterrupt);
}
#else
// Wine's USB driver turns the testbed's devices into device nodes when the whole Wine session
// starts inside the testbed: the stick and the floppy on their own nodes, the composite
// device as a parent with a node per interface.
TEST(Testbed, ListsTheTestbedsMassStorageDevicesThroughSetupApi) {
    ASSERT_NE(std::getenv("UMOCKDEV_DIR"), nullptr)
        << "run this program under umockdev-run -d testbed.umockdev, Wine started inside it";
    // Wine's USB driver adds the device nodes as it finds the devices, after the session has
    // started, and later on a busy machine: wait for them, as a user would for a plugged stick.
    std::vector<AttachedDevice> devices;
    for (int attempt = 0; attempt < 300 && devices.size() < 3; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        DeviceListing listing = ListAttachedDevices();
        ASSERT_EQ(listing.failure, std::nullopt);
        devices = std::move(listing.devices);
    }
    ASSERT_EQ(devices.size(), 3u);
    const auto find = [&](std::uint16_t vid) -> const AttachedDevice& {
        for (const auto& device : devices) {
            if (device.vid == vid) {
                return device;
            }
        }
        ADD_FAILURE() << "no device " << std::hex << vid;
        return devices.front();
    };
    EXPECT_EQ(find(0x0781).pid, 0x5567);
    EXPECT_EQ(find(0x0781).interfaces, (std::vector<UsbInterface>{{0, 0, 8, 6, 0x50}}));
    EXPECT_EQ(find(0x0781).suggestion.Choice(), ProtocolChoice::bulkOnly);
    EXPECT_FALSE(find(0x0781).location.empty());
    EXPECT_EQ(find(0x0644).suggestion.Choice(), ProtocolChoice::cbi);
    EXPECT_EQ(find(0x04B4).interfaces,
              (std::vector<UsbInterface>{{0, 0, 3, 1, 0x01}, {1, 0, 8, 2, 0x01}}));
    EXPECT_EQ(find(0x04B4).suggestion.Choice(), ProtocolChoice::cbNonInterrupt);
}
#endif

}  // namespace
}  // namespace morvex::devices
