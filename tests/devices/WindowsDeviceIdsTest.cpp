// The Windows USB IDs as SetupAPI gives them, and the merge of interface nodes into devices.
#include <gtest/gtest.h>

#include "devices/WindowsDeviceIds.h"

namespace morvex::devices {
namespace {

// The cases show the expected rules: VID and PID are four hex digits each, in any case and either
// order; REV is passed over; MI must be two hex digits, so MI_0A gives interface 10 and MI_1
// fails. A trailing '&', a missing PID, a prefix other than USB, or VID8086 written without its
// underscore all give no ID.
TEST(ParseHardwareId, ReadsVidPidAndTheInterfaceOfAChild) {
    const std::vector<std::pair<const char*, std::optional<HardwareId>>> cases = {
        {"USB\\VID_0781&PID_5567&REV_0100", HardwareId{0x0781, 0x5567, {}}},
        {"USB\\VID_0781&PID_5567", HardwareId{0x0781, 0x5567, {}}},
        {"usb\\vid_0781&pid_55ab&rev_0100&mi_01", HardwareId{0x0781, 0x55AB, 1}},
        {"USB\\VID_0781&PID_5567&MI_0A", HardwareId{0x0781, 0x5567, 10}},
        {"USB\\PID_5567&VID_0781", HardwareId{0x0781, 0x5567, {}}},
        {"USB\\VID_781&PID_5567", std::nullopt},
        {"USB\\VID_0781&PID_556G", std::nullopt},
        {"USB\\VID_0781&PID_5567&MI_1", std::nullopt},
        {"USB\\VID_0781", std::nullopt},
        {"USB\\VID_0781&PID_5567&", std::nullopt},
        {"USB\\ROOT_HUB20&VID8086&PID1E2D", std::nullopt},
        {"HID\\VID_0781&PID_5567", std::nullopt},
        {"USBSTOR\\DiskSanDisk_Cruzer_Blade", std::nullopt},
        {"", std::nullopt},
    };
    // Each case is compared as a whole optional, so a wrong interface number fails as surely as a
    // wrong VID; the text is printed to name the failing case.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseHardwareId(text), expected) << text;
    }
}

// Only the full class, subclass and protocol triplet is read, each as exactly two hex digits:
// shorter forms, DevClass_ and COMPOSITE give nothing.
TEST(ParseCompatibleId, ReadsTheFullTripletInAnyCase) {
    const std::vector<std::pair<const char*, std::optional<CompatibleId>>> cases = {
        {"USB\\Class_08&SubClass_06&Prot_50", CompatibleId{0x08, 0x06, 0x50}},
        {"USB\\CLASS_08&SUBCLASS_04&PROT_00", CompatibleId{0x08, 0x04, 0x00}},
        {"USB\\Class_ff&SubClass_ff&Prot_ff", CompatibleId{0xFF, 0xFF, 0xFF}},
        {"USB\\Class_08&SubClass_06", std::nullopt},
        {"USB\\Class_08", std::nullopt},
        {"USB\\DevClass_00&SubClass_00&Prot_00", std::nullopt},
        {"USB\\COMPOSITE", std::nullopt},
        {"USB\\Class_8&SubClass_06&Prot_50", std::nullopt},
        {"USB\\Class_08&SubClass_06&Prot_500", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseCompatibleId(text), expected) << text;
    }
}

// The location defaults to empty, so interface nodes, which carry none, are written without it.
UsbDeviceNode Node(std::string instance, std::string parent, std::vector<std::string> hardware,
                   std::vector<std::string> compatible, std::string location = {}) {
    return UsbDeviceNode{std::move(instance), std::move(parent), std::move(hardware),
                         std::move(compatible), std::move(location)};
}

TEST(MergeDeviceNodes, ListsMassStorageDevicesWithTheirInterfaceNodes) {
    // The root hub's hardware ID does not parse and the vendor-specific device has class ff rather
    // than 08, so neither is expected among the results.
    const std::vector<UsbDeviceNode> nodes = {
        Node("USB\\ROOT_HUB20\\4&1", "PCI\\VEN_8086", {"USB\\ROOT_HUB20&VID8086&PID1E2D"}, {}),
        // A stick: its interface's class on its own node.
        Node("USB\\VID_0781&PID_5567\\4C5300", "USB\\ROOT_HUB20\\4&1",
             {"USB\\VID_0781&PID_5567&REV_0100", "USB\\VID_0781&PID_5567"},
             {"USB\\Class_08&SubClass_06&Prot_50", "USB\\Class_08&SubClass_06", "USB\\Class_08"},
             "Port_#0001.Hub_#0001"),
        // Two of the same composite device (keyboard + ATAPI CD); the children come in any
        // order and name their parents.
        Node("USB\\VID_04B4&PID_0001\\5&A", "USB\\ROOT_HUB20\\4&1",
             {"USB\\VID_04B4&PID_0001&REV_0001"},
             {"USB\\DevClass_00&SubClass_00&Prot_00", "USB\\COMPOSITE"}, "Port_#0002.Hub_#0001"),
        Node("USB\\VID_04B4&PID_0001\\5&B", "USB\\ROOT_HUB20\\4&1",
             {"USB\\VID_04B4&PID_0001&REV_0001"}, {"USB\\COMPOSITE"}, "Port_#0003.Hub_#0001"),
        Node("USB\\VID_04B4&PID_0001&MI_01\\6&B", "usb\\vid_04b4&pid_0001\\5&b",
             {"USB\\VID_04B4&PID_0001&REV_0001&MI_01"}, {"USB\\Class_08&SubClass_02&Prot_01"}),
        Node("USB\\VID_04B4&PID_0001&MI_00\\6&A", "USB\\VID_04B4&PID_0001\\5&A",
             {"USB\\VID_04B4&PID_0001&REV_0001&MI_00"}, {"USB\\Class_03&SubClass_01&Prot_01"}),
        Node("USB\\VID_04B4&PID_0001&MI_01\\6&A", "USB\\VID_04B4&PID_0001\\5&A",
             {"USB\\VID_04B4&PID_0001&REV_0001&MI_01"}, {"USB\\Class_08&SubClass_02&Prot_01"}),
        // A vendor-specific device: not mass storage.
        Node("USB\\VID_1234&PID_0001\\1", "USB\\ROOT_HUB20\\4&1", {"USB\\VID_1234&PID_0001"},
             {"USB\\Class_ff&SubClass_ff&Prot_ff"}),
        // A child whose parent node is missing still names its device (by VID and PID).
        Node("USB\\VID_0BDA&PID_0129&MI_00\\7&C", "USB\\VID_0BDA&PID_0129\\X",
             {"USB\\VID_0BDA&PID_0129&MI_00"}, {"USB\\Class_08&SubClass_06&Prot_62"}),
    };
    const auto devices = MergeDeviceNodes(nodes);
    // Four devices: the stick, the two composites and the orphan interface of 0BDA.
    ASSERT_EQ(devices.size(), 4u);

    EXPECT_EQ(devices[0].vid, 0x0781);
    EXPECT_EQ(devices[0].pid, 0x5567);
    EXPECT_EQ(devices[0].location, "Port_#0001.Hub_#0001");
    // The stick has no MI part, so the triplet from its own node becomes interface 0.
    EXPECT_EQ(devices[0].interfaces, (std::vector<UsbInterface>{{0, 0, 8, 6, 0x50}}));
    EXPECT_EQ(devices[0].suggestion.Choice(), ProtocolChoice::bulkOnly);

    // The first composite gets both of its children. Interface 0 (class 3) is listed before
    // interface 1 even though the MI_01 child of the other composite comes earlier in the input.
    EXPECT_EQ(devices[1].location, "Port_#0002.Hub_#0001");
    EXPECT_EQ(devices[1].interfaces,
              (std::vector<UsbInterface>{{0, 0, 3, 1, 0x01}, {1, 0, 8, 2, 0x01}}));
    EXPECT_EQ(devices[1].suggestion.Choice(), ProtocolChoice::cbNonInterrupt);
    // Both composites share VID and PID, so each child must join through its parent's instance ID.
    // The child of 5&B names that parent in lower case, so the match ignores case.
    EXPECT_EQ(devices[2].location, "Port_#0003.Hub_#0001");
    EXPECT_EQ(devices[2].interfaces, (std::vector<UsbInterface>{{1, 0, 8, 2, 0x01}}));

    EXPECT_EQ(devices[3].vid, 0x0BDA);
    // No node has VID 0BDA and PID 0129, so the child stands as a device of its own. Its location
    // is the parent instance ID it names.
    EXPECT_EQ(devices[3].location, "USB\\VID_0BDA&PID_0129\\X");
    // Subclass 06 with protocol 0x62 leads to no protocol choice, only NoSuggestion::uasOnly.
    EXPECT_EQ(devices[3].suggestion, ProtocolSuggestion(NoSuggestion::uasOnly));
}

// A composite device whose child names a parent that is not listed (SetupAPI reports a node
// and its children at different moments): the child joins the device with its VID and PID,
// not a device of its own beside it.
TEST(MergeDeviceNodes, AChildWhoseParentIsNotFoundJoinsItsDeviceByVidAndPid) {
    // The child names an instance (\GONE) that is not listed, but the listed composite has the
    // same VID and PID.
    const std::vector<UsbDeviceNode> nodes = {
        Node("USB\\VID_0781&PID_5580\\AA", "USB\\ROOT_HUB20\\4&1", {"USB\\VID_0781&PID_5580"},
             {"USB\\COMPOSITE"}, "Port_#0004.Hub_#0001"),
        Node("USB\\VID_0781&PID_5580&MI_00\\8&D", "USB\\VID_0781&PID_5580\\GONE",
             {"USB\\VID_0781&PID_5580&MI_00"}, {"USB\\Class_08&SubClass_06&Prot_50"}),
    };
    const auto devices = MergeDeviceNodes(nodes);
    // One device, not two: the child joins the composite by VID and PID instead of standing alone
    // like the 0BDA interface above.
    ASSERT_EQ(devices.size(), 1u);
    // The location comes from the composite's own node, not from the parent ID the child names.
    EXPECT_EQ(devices[0].location, "Port_#0004.Hub_#0001");
    EXPECT_EQ(devices[0].interfaces, (std::vector<UsbInterface>{{0, 0, 8, 6, 0x50}}));
    EXPECT_EQ(devices[0].suggestion.Choice(), ProtocolChoice::bulkOnly);
}

}  // namespace
}  // namespace morvex::devices
