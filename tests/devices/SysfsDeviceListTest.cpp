// The Linux device list over fake sysfs trees written by the test.
#include <gtest/gtest.h>

#include <fstream>

#include "FakeUsb.h"
#include "devices/DeviceList.h"
#include "devices/SysfsDeviceList.h"
#include "support/TempDir.h"

namespace morvex::devices {
namespace {

using test::FakeUsbDevice;
using test::UsbDescriptors;

// The descriptors carry vid 1 and pid 2 while idVendor says 0781. The expected 0x0781 below shows
// that the list takes the ids from the attribute files.
std::vector<std::uint8_t> OneInterface(std::uint8_t subclass, std::uint8_t protocol) {
    return UsbDescriptors()
        .Device(1, 2)
        .Configuration(1)
        .Interface(0, 0, 8, subclass, protocol)
        .Bytes();
}

// Defaults to configuration "1" with no interface folders and no descriptors file. Callers add
// what a case needs.
FakeUsbDevice Device(std::string name, std::string vid = "0781", std::string pid = "5567") {
    FakeUsbDevice device;
    device.name = std::move(name);
    device.idVendor = std::move(vid);
    device.idProduct = std::move(pid);
    return device;
}

// Fields in the order number, class, subclass, protocol, driver.
test::FakeInterfaceFolder Folder(std::uint8_t number, std::uint8_t cls, std::uint8_t subclass,
                                 std::uint8_t protocol, std::string driver = "usb-storage") {
    return test::FakeInterfaceFolder{number, cls, subclass, protocol, std::move(driver)};
}

// Every kind of device the list must take or leave, in one tree.
void WriteTree(test::FakeSysfs& sysfs) {
    // The root hub: a hub, not storage.
    auto hub = Device("usb1", "1d6b", "0002");
    // The only interface is class 9, so the root hub is not expected in the list.
    hub.descriptors =
        UsbDescriptors().Device(0x1d6b, 2).Configuration(1).Interface(0, 0, 9, 0, 0).Bytes();
    sysfs.Add(hub);

    auto stick = Device("1-1", "0781", "5567");
    // The leading blank is expected back as it was written, since the list does not trim the
    // device's strings.
    stick.manufacturer = " SanDisk";
    stick.product = "Cruzer Blade";
    stick.descriptors = OneInterface(0x06, 0x50);
    stick.interfaces = {Folder(0, 8, 6, 0x50)};
    sysfs.Add(stick);

    auto floppy = Device("1-2", "0644", "0000");
    floppy.descriptors = OneInterface(0x04, 0x00);
    floppy.interfaces = {Folder(0, 8, 4, 0x00)};
    sysfs.Add(floppy);

    // Port 10 sorts after port 2. A keyboard and an ATAPI CD.
    auto composite = Device("1-10", "04B4", "0001");
    // An empty manufacturer file is expected to read as unknown, the same as no file.
    composite.manufacturer = "";
    composite.descriptors = UsbDescriptors()
                                .Device(0x04b4, 1)
                                .Configuration(1)
                                .Interface(0, 0, 3, 1, 1)
                                .Interface(1, 0, 8, 2, 1)
                                .Bytes();
    // The list is expected to keep both interfaces of the active configuration, the keyboard too,
    // and to suggest CB from the second.
    composite.interfaces = {Folder(0, 3, 1, 1, "usbhid"), Folder(1, 8, 2, 1)};
    sysfs.Add(composite);

    // uas bound: the interface folder says 62h, the current alternate; alternate 0 is 50h.
    auto uas = Device("2-1.4", "174c", "55aa");
    // The descriptors hold both alternates while the folder shows only 62h. The expected two
    // interfaces and Bulk-Only suggestion show that the list reads alternates from the
    // descriptors.
    uas.descriptors = UsbDescriptors()
                          .Device(0x174c, 0x55aa)
                          .Configuration(1)
                          .Interface(0, 0, 8, 6, 0x50)
                          .Interface(0, 1, 8, 6, 0x62)
                          .Bytes();
    uas.interfaces = {Folder(0, 8, 6, 0x62, "uas")};
    sysfs.Add(uas);

    // Mass storage only in configuration 2, which is not the active one.
    auto inactive = Device("2-2", "1111", "2222");
    inactive.descriptors = UsbDescriptors()
                               .Device(0x1111, 0x2222)
                               .Configuration(1)
                               .Interface(0, 0, 0xFF, 0, 0)
                               .Configuration(2)
                               .Interface(0, 0, 8, 6, 0x50)
                               .Bytes();
    // The active configuration is the default "1", whose only interface is vendor class, so this
    // device is expected to be left out.
    inactive.interfaces = {Folder(0, 0xFF, 0, 0, "vendor")};
    sysfs.Add(inactive);

    auto unconfigured = Device("2-3");
    // Value 0 means no configuration is active, so nothing is expected from this device.
    unconfigured.configurationValue = "0";
    unconfigured.descriptors = OneInterface(0x06, 0x50);
    sysfs.Add(unconfigured);

    auto noVendor = Device("2-4");
    // No idVendor file, so the device is expected to be left out even though its descriptors hold
    // storage.
    noVendor.idVendor = std::nullopt;
    noVendor.descriptors = OneInterface(0x06, 0x50);
    sysfs.Add(noVendor);

    // Descriptors that end inside the interface descriptor.
    auto cut = Device("2-5");
    auto bytes = OneInterface(0x06, 0x50);
    // 18 (device) + 9 (configuration) + 6 keeps only 6 of the interface descriptor's 9 bytes, so
    // no interface can be read.
    bytes.resize(18 + 9 + 6);
    cut.descriptors = bytes;
    cut.interfaces = {Folder(0, 8, 6, 0x50)};
    sysfs.Add(cut);

    auto noDescriptors = Device("2-6");
    // There are interface folders but no descriptors file. The expected list shows the folders
    // alone do not make a device count.
    noDescriptors.interfaces = {Folder(0, 8, 6, 0x50)};
    sysfs.Add(noDescriptors);

    // Five hex digits cannot be a 16-bit id, so the device is expected to be left out.
    auto badVendor = Device("2-7", "07811");
    badVendor.descriptors = OneInterface(0x06, 0x50);
    sysfs.Add(badVendor);
}

// Of the tree's ten devices only four are expected, in port order: 1-10 sorts after 1-2 by number,
// not by text.
TEST(ListSysfsDevices, ListsMassStorageInTheActiveConfigurationOnly) {
    test::TempDir dir;
    test::FakeSysfs sysfs(dir.file("sys"));
    WriteTree(sysfs);

    const auto devices = ListSysfsDevices(sysfs.root()).devices;
    struct Expected {
        const char* location;
        std::uint16_t vid, pid;
        std::size_t interfaces;
        std::optional<ProtocolChoice> choice;
    };
    const std::vector<Expected> expected = {
        {"1-1", 0x0781, 0x5567, 1, ProtocolChoice::bulkOnly},
        {"1-2", 0x0644, 0x0000, 1, ProtocolChoice::cbi},
        {"1-10", 0x04B4, 0x0001, 2, ProtocolChoice::cbNonInterrupt},
        {"2-1.4", 0x174C, 0x55AA, 2, ProtocolChoice::bulkOnly},
    };
    ASSERT_EQ(devices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(devices[i].location, expected[i].location);
        EXPECT_EQ(devices[i].vid, expected[i].vid) << expected[i].location;
        EXPECT_EQ(devices[i].pid, expected[i].pid) << expected[i].location;
        EXPECT_EQ(devices[i].interfaces.size(), expected[i].interfaces) << expected[i].location;
        EXPECT_EQ(devices[i].suggestion.Choice(), expected[i].choice) << expected[i].location;
        // The listing alone gives no usb.ids names. Only AddNames fills them.
        EXPECT_FALSE(devices[i].vendorName.has_value());
    }
    // The device's own strings as written, without the line end; an empty one is unknown.
    EXPECT_EQ(devices[0].manufacturer, " SanDisk");
    EXPECT_EQ(devices[0].product, "Cruzer Blade");
    EXPECT_FALSE(devices[1].manufacturer.has_value());
    EXPECT_FALSE(devices[2].manufacturer.has_value());
    // The second interface of the UAS device is alternate 1 of interface 0, taken from the
    // descriptors.
    EXPECT_EQ(devices[3].interfaces[1], (UsbInterface{0, 1, 8, 6, 0x62}));
}

// A tree that cannot be read is not one without devices: only a system that has a bus folder
// answers "none" (with no usb in it, it has no USB at all).
TEST(ListSysfsDevices, SaysWhenTheTreeCannotBeReadAndListsNothingWhenItIsEmpty) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("empty/bus/usb/devices"));
    std::filesystem::create_directories(dir.file("nousb/bus/pci"));
    std::filesystem::create_directories(dir.file("file/bus/usb"));
    std::ofstream(dir.file("file/bus/usb/devices")) << "not a folder";
    struct Case {
        std::string root;
        bool readable;
    };
    // The temporary root has no bus folder, and in "file" the devices entry is a regular file.
    // Both are failures, like a missing root. An empty devices folder, or a bus folder with no
    // usb, is readable and lists nothing.
    for (const Case& c :
         {Case{dir.file("missing"), false}, Case{dir.path(), false}, Case{dir.file("file"), false},
          Case{dir.file("empty"), true}, Case{dir.file("nousb"), true}}) {
        const DeviceListing listing = ListSysfsDevices(c.root);
        EXPECT_TRUE(listing.devices.empty()) << c.root;
        EXPECT_EQ(listing.failure.has_value(), !c.readable) << c.root;
        if (listing.failure) {
            // The failure text starts with the devices folder's path and ": ", so a user sees
            // which path could not be read.
            EXPECT_TRUE(listing.failure->starts_with(
                (std::filesystem::path(c.root) / "bus" / "usb" / "devices").string() + ": "))
                << *listing.failure;
        }
    }
}

TEST(AddNames, FillsTheNamesUsbIdsHas) {
    test::TempDir dir;
    test::FakeSysfs sysfs(dir.file("sys"));
    WriteTree(sysfs);
    {
        std::ofstream ids(dir.file("usb.ids"), std::ios::binary);
        ids << "0781  SanDisk Corp.\n\t5567  Cruzer Blade\n174c  ASMedia Technology Inc.\n";
    }
    UsbNames names({dir.file("usb.ids")});
    auto devices = ListSysfsDevices(sysfs.root()).devices;
    // 0781 has both names in the file. 0644 is absent, so its names stay unset. 174c has only a
    // vendor line, so its product name stays unset.
    AddNames(devices, names);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].vendorName, "SanDisk Corp.");
    EXPECT_EQ(devices[0].productName, "Cruzer Blade");
    EXPECT_FALSE(devices[1].vendorName.has_value());
    EXPECT_EQ(devices[3].vendorName, "ASMedia Technology Inc.");
    EXPECT_FALSE(devices[3].productName.has_value());
}

}  // namespace
}  // namespace morvex::devices
