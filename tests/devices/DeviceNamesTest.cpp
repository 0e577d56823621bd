// How a line names a device, and the listing the picker and morvex-cli share: devices with
// their names, or why there are none.
#include <gtest/gtest.h>

#include <fstream>

#include "devices/DeviceList.h"
#include "support/AttachedDevices.h"
#include "support/TempDir.h"

namespace morvex::devices {
namespace {

using test::AttachedDeviceBuilder;

// The cases fix the naming rules. A usb.ids name is preferred to the device's own string, field by
// field, and a blank name gives way to the string. A product shows only after some vendor,
// otherwise the name is empty. Control characters become blanks: the expected "A [2J B" shows that
// blanks at a string's ends do not remain.
TEST(DeviceName, ShowsAProductOnlyAfterItsVendor) {
    struct Case {
        const char* title;
        AttachedDevice device;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"usb.ids' names", AttachedDeviceBuilder(1, 2).names("SanDisk Corp.", "Cruzer Blade"),
         "SanDisk Corp. Cruzer Blade"},
        {"usb.ids' names before the device's strings",
         AttachedDeviceBuilder(1, 2).names("SanDisk Corp.", {}).strings("SanDisk", "Cruzer"),
         "SanDisk Corp. Cruzer"},
        {"the device's strings alone", AttachedDeviceBuilder(1, 2).strings("TEAC", "FD-05PUB"),
         "TEAC FD-05PUB"},
        {"a vendor alone", AttachedDeviceBuilder(1, 2).names("SanDisk Corp.", {}), "SanDisk Corp."},
        // It would read as the vendor's name.
        {"a product alone", AttachedDeviceBuilder(1, 2).names({}, "Cruzer Blade"), ""},
        {"a product string alone", AttachedDeviceBuilder(1, 2).strings({}, "Cruzer Blade"), ""},
        {"a blank name gives way to the string",
         AttachedDeviceBuilder(1, 2).names(" \t", {}).strings("TEAC", {}), "TEAC"},
        {"control characters become blanks",
         AttachedDeviceBuilder(1, 2).strings("A\x1b[2J", "\tB\n"), "A [2J B"},
        {"nothing known", AttachedDeviceBuilder(1, 2), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceName(c.device), c.expected) << c.title;
    }
}

// ListNamedDevices takes a lister and the usb.ids files to try. The first file named here does not
// exist, yet the names from the second still reach the devices.
TEST(ListNamedDevices, NamesWhatTheListerGivesOrPassesOnItsFailure) {
    test::TempDir dir;
    const std::string usbIds = dir.file("usb.ids");
    // A minimal usb.ids: a vendor line, then its product on a line that starts with a tab.
    std::ofstream(usbIds, std::ios::binary) << "0781  SanDisk Corp.\n\t5567  Cruzer Blade\n";
    const AttachedDevice stick =
        AttachedDeviceBuilder(0x0781, 0x5567).storage(test::kBulkOnlyProtocol);

    // The lister returns no failure and the one stick with no names of its own, so the names can
    // only have come from usb.ids.
    const DeviceListing named = ListNamedDevices({[&] {
                                                      return DeviceListing{std::nullopt, {stick}};
                                                  },
                                                  {dir.file("missing"), usbIds}});
    EXPECT_EQ(named.failure, std::nullopt);
    ASSERT_EQ(named.devices.size(), 1u);
    EXPECT_EQ(named.devices[0].vendorName, "SanDisk Corp.");
    EXPECT_EQ(named.devices[0].productName, "Cruzer Blade");

    // A failing lister's text is passed on unchanged, with no devices, even though a readable
    // usb.ids is given.
    const DeviceListing failed = ListNamedDevices({[] {
                                                       return DeviceListing{"no bus", {}};
                                                   },
                                                   {usbIds}});
    EXPECT_EQ(failed.failure, "no bus");
    EXPECT_TRUE(failed.devices.empty());
}

}  // namespace
}  // namespace morvex::devices
