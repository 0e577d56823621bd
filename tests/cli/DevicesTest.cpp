// devices, list --names and add --device over devices and usb.ids the tests give: the JSON
// shape, the aligned lines, and which adds reach the driver.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/AttachedDevices.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using devices::AttachedDevice;
using devices::UsbInterface;
using Json = nlohmann::ordered_json;

// Tabs and runs of spaces as the real file has them; 04b4's product is not listed.
const std::string kUsbIds =
    "# usb.ids for the tests\n"
    "0781  SanDisk Corp.\n"
    "\t5567  Cruzer Blade\n"
    "04b4  Cypress Semiconductor Corp.\n"
    "1234  Brain Actuated Technologies\n"
    "\t0002  Example Stick\n";

// Known to kUsbIds by vendor and product, with strings of its own; the JSON case expects interface
// subclass 6, protocol 80 and the suggestion bulk.
AttachedDevice Stick() {
    return AttachedDeviceBuilder(0x0781, 0x5567)
        .location("1-1")
        .strings("SanDisk", "Cruzer Blade")
        .storage(kBulkOnlyProtocol);
}

// A UAS drive without strings, unknown to usb.ids: alternate 1 speaks UAS only.
AttachedDevice UasDrive() {
    // Neither vendor nor product is in kUsbIds, so every name field comes out null and the text
    // listing leaves its name blank.
    return AttachedDeviceBuilder(0x152D, 0x0578)
        .location("2-1.4")
        .storage(kUasProtocol, 0x06, 0, 1);
}

// A keyboard with a CB storage interface: only the storage interface is listed.
AttachedDevice Composite() {
    // A device's own strings may hold control characters.
    return AttachedDeviceBuilder(0x04B4, 0x0001)
        .location("1-3")
        .strings(std::nullopt, "Combo\x1b[2J")
        .interface({0, 0, 3, 1, 0x01})
        .storage(kCbProtocol, 0x02, 1);
}

// Vendor 0644 is absent from kUsbIds, so its names come only from its own strings; its storage
// interface has subclass 4 and suggests cbi.
AttachedDevice Floppy() {
    return AttachedDeviceBuilder(0x0644, 0x0000)
        .location("1-2")
        .strings("TEAC", "FD-05PUB")
        .storage(kCbiProtocol, 0x04);
}

// Named in kUsbIds, but subclass 0xFF leaves the text listing with no protocol to suggest.
AttachedDevice VendorOwn() {
    return AttachedDeviceBuilder(0x1234, 0x0002).location("3-2").storage(kVendorProtocol, 0xFF);
}

// Always sets devices, even to an empty list, so a run never asks the system for its devices; an
// empty usbIds writes an empty file, which gives no names.
CliEnvironment WithDevices(std::vector<AttachedDevice> devices, std::string usbIds = kUsbIds) {
    CliEnvironment environment;
    environment.devices = std::move(devices);
    environment.usbIds = std::move(usbIds);
    return environment;
}

struct JsonCase {
    std::string name;
    AttachedDevice device;
    std::string expected;  // the device's object
};

// gtest prints a parameter with PrintTo, so failures show the case name instead of the struct's
// raw bytes.
void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

class DevicesJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(DevicesJsonTest, DescribesTheDeviceInTheDocumentedShape) {
    const CliResult result = RunCli({"devices", "--json"}, WithDevices({GetParam().device}));

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // parse throws on text that is not JSON, which fails the test as well.
    const Json document = Json::parse(result.out);
    // The expected device object is wrapped as the only element of the top-level devices list.
    EXPECT_EQ(document, Json::parse(R"({"devices": [)" + GetParam().expected + "]}"));
    // Key order is part of the shape scripts and readers rely on.
    EXPECT_EQ(document.dump(), Json::parse(R"({"devices": [)" + GetParam().expected + "]}").dump());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DevicesJsonTest,
    ::testing::Values(
        JsonCase{"BulkStickWithNames", Stick(),
                 R"({"vid": "0781", "pid": "5567", "location": "1-1", "manufacturer": "SanDisk",
                     "product": "Cruzer Blade", "vendorName": "SanDisk Corp.",
                     "productName": "Cruzer Blade",
                     "interfaces": [{"number": 0, "alternate": 0, "subclass": 6, "protocol": 80}],
                     "protocol": "bulk"})"},
        JsonCase{"UnknownStringsAreNullAndUasHasNoProtocol", UasDrive(),
                 R"({"vid": "152D", "pid": "0578", "location": "2-1.4", "manufacturer": null,
                     "product": null, "vendorName": null, "productName": null,
                     "interfaces": [{"number": 0, "alternate": 1, "subclass": 6, "protocol": 98}],
                     "protocol": null})"},
        JsonCase{"CompositeListsItsStorageInterfaceOnly", Composite(),
                 R"({"vid": "04B4", "pid": "0001", "location": "1-3", "manufacturer": null,
                     "product": "Combo\u001b[2J", "vendorName": "Cypress Semiconductor Corp.",
                     "productName": null,
                     "interfaces": [{"number": 1, "alternate": 0, "subclass": 2, "protocol": 1}],
                     "protocol": "cb"})"},
        JsonCase{"FloppyIsCbi", Floppy(),
                 R"({"vid": "0644", "pid": "0000", "location": "1-2", "manufacturer": "TEAC",
                     "product": "FD-05PUB", "vendorName": null, "productName": null,
                     "interfaces": [{"number": 0, "alternate": 0, "subclass": 4, "protocol": 0}],
                     "protocol": "cbi"})"}),
    [](const auto& info) { return info.param.name; });

// usbIds is the file's whole text; an empty one gives a file without names.
struct TextCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<AttachedDevice> devices;
    std::string usbIds;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class DevicesTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DevicesTextTest, PrintsExactly) {
    const TextCase& c = GetParam();
    const CliResult result = RunCli(c.args, WithDevices(c.devices, c.usbIds));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.expected);
}

// Columns are as wide as their widest cell plus two spaces: "2-1.4" makes the location column 7,
// so "1-1" is followed by four spaces, and the 41-character Brain Actuated name makes the name
// column 43, so the 26-character SanDisk name gets 17. A device with nothing to suggest ends with
// two spaces and the reason instead of --protocol, and the composite's escape byte shows as a
// space. Without usb.ids the names are the devices' own strings.
INSTANTIATE_TEST_SUITE_P(
    Cli, DevicesTextTest,
    ::testing::Values(
        TextCase{"OneAlignedLinePerDeviceWithTheAddOptionsOrWhyNot",
                 {"devices"},
                 {Stick(), UasDrive(), Composite(), VendorOwn()},
                 kUsbIds,
                 "1-1    VID_0781&PID_5567  SanDisk Corp. Cruzer Blade                 --vid "
                 "0781 --pid 5567 --protocol bulk\n"
                 "2-1.4  VID_152D&PID_0578                                             --vid "
                 "152D --pid 0578  No protocol to suggest: the device speaks only UAS (USB "
                 "Attached SCSI), which the driver does not.\n"
                 "1-3    VID_04B4&PID_0001  Cypress Semiconductor Corp. Combo [2J      --vid "
                 "04B4 --pid 0001 --protocol cb\n"
                 "3-2    VID_1234&PID_0002  Brain Actuated Technologies Example Stick  --vid "
                 "1234 --pid 0002  No protocol to suggest: the device uses its vendor's own "
                 "protocol.\n"},
        TextCase{"TheDevicesOwnStringsWithoutUsbIds",
                 {"devices"},
                 {Stick(), Floppy()},
                 "",
                 "1-1  VID_0781&PID_5567  SanDisk Cruzer Blade  --vid 0781 --pid 5567 "
                 "--protocol bulk\n"
                 "1-2  VID_0644&PID_0000  TEAC FD-05PUB         --vid 0644 --pid 0000 "
                 "--protocol cbi\n"},
        TextCase{"NoNameColumnWhenNoDeviceHasAName",
                 {"devices"},
                 {UasDrive()},
                 "",
                 "2-1.4  VID_152D&PID_0578  --vid 152D --pid 0578  No protocol to suggest: the "
                 "device speaks only UAS (USB Attached SCSI), which the driver does not.\n"},
        TextCase{"NoDeviceIsOneLine",
                 {"devices"},
                 {},
                 kUsbIds,
                 "No USB mass-storage device is attached.\n"},
        TextCase{"NoDeviceIsAnEmptyJsonList",
                 {"devices", "--json"},
                 {},
                 kUsbIds,
                 "{\n  \"devices\": []\n}\n"}),
    [](const auto& info) { return info.param.name; });

// A device's strings are its own bytes: JSON gets U+FFFD where they are not UTF-8, and the
// listing goes on.
TEST(DevicesTest, StringsThatAreNotUtf8BecomeReplacementCharacters) {
    // Only the two strings are changed, so the rest of the device stays the bulk stick.
    AttachedDevice device = Stick();
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, \xFFD would be read as a single escape.
    device.manufacturer =
        "San\xFF"
        "Disk";
    // The length constructor keeps the embedded zero byte; a plain literal would stop the string
    // at "Cruzer".
    device.product = std::string("Cruzer\0Blade", 12);

    const CliResult result = RunCli({"devices", "--json"}, WithDevices({device}));

    ASSERT_EQ(result.status, 0) << result.err;
    const Json listed = Json::parse(result.out)["devices"][0];
    // Only the invalid byte is replaced; the bytes around it are kept as they were.
    EXPECT_EQ(listed["manufacturer"],
              "San\xEF\xBF\xBD"
              "Disk");
    // The zero byte is valid UTF-8 and comes back unchanged, all 12 bytes of the string with it.
    EXPECT_EQ(listed["product"], std::string("Cruzer\0Blade", 12));
}

TEST(DevicesTest, AnOutputThatTakesNothingIsAFailure) {
    // outputFails swaps in the in-process runner's refusing stream; both forms must report the
    // failed write rather than status 0.
    CliEnvironment environment = WithDevices({Stick()});
    environment.outputFails = true;

    for (const auto& args : {std::vector<std::string>{"devices"}, {"devices", "--json"}}) {
        const CliResult result = RunCli(args, environment);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "morvex-cli: Can not write to standard output.\n");
    }
}

// The system could not be asked: one line on the error stream says why, status 1; neither an
// empty list nor an add.
TEST(DevicesTest, AListerThatCannotAskIsAFailureNotAnEmptyList) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    // devicesFailure takes precedence over the empty device list, so every command sees a lister
    // that fails.
    CliEnvironment environment = WithDevices({});
    environment.devicesFailure = "/sys/bus/usb/devices: Permission denied";

    // The add case runs against a real driver file, which must stay byte for byte as it was after
    // all three runs.
    for (const auto& args : {std::vector<std::string>{"devices"},
                             {"devices", "--json"},
                             {"add", driver, "--device", "0781:5567"}}) {
        // Labels each run by its first and last word, such as "add 0781:5567".
        SCOPED_TRACE(args.front() + " " + args.back());
        const CliResult result = RunCli(args, environment);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // The lister's reason is quoted whole between the program's prefix and a closing full
        // stop.
        EXPECT_EQ(result.err,
                  "morvex-cli: The attached devices could not be read: /sys/bus/usb/devices: "
                  "Permission denied.\n");
    }
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// Two sticks of one model, only the second with a protocol to suggest (the first reports UAS
// alone): the second speaks for both, wherever it is listed.
TEST(AddDeviceModelTest, TheDeviceWithASuggestionSpeaksForItsModel) {
    // Same model as Stick at another location, with only a UAS interface, so it has no suggestion
    // of its own.
    const AttachedDevice uasOnly =
        AttachedDeviceBuilder(0x0781, 0x5567).location("1-4").storage(kUasProtocol);
    ASSERT_FALSE(uasOnly.suggestion.Choice().has_value());
    // Both orders, so the result cannot depend on which of the two is listed first.
    for (const auto& attached : {std::vector<AttachedDevice>{uasOnly, Stick()},
                                 std::vector<AttachedDevice>{Stick(), uasOnly}}) {
        TempDir dir;
        const DriverFixture fixture = StandardDriver();
        const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
        const auto before = ReadFileBytes(driver);

        const CliResult result =
            RunCli({"add", driver, "--device", "0781:5567"}, WithDevices(attached));

        EXPECT_EQ(result.status, 0) << result.err;
        // Bulk (0x03) goes into slot 4 and the count becomes 5, in either order.
        EXPECT_TRUE(ReadFileBytes(driver) ==
                    WithCount(WithSlot(before, fixture, 4, 0x0781, 0x5567, 0x03), fixture, 5))
            << attached.front().location;
    }
}

// Four entries, two of them known to the test's usb.ids (one by its vendor only), one of
// them write-protected.
DriverFixture NamedDriver() {
    // The codes print as BULK Only, write-protected CBI, CB and CBI: the 0x80 bit marks write
    // protection, as the --write-protect case's 0x82 also shows.
    return DriverFixture()
        .capacity(8)
        .entry(0x0781, 0x5567, 0x03)
        .entry(0x1234, 0x0002, 0x81)
        .entry(0x04B4, 0x0009, 0x02)
        .entry(0xBEEF, 0x0001, 0x01);
}

// WithDevices({}) gives the test's usb.ids with no attached devices. The mark column is as wide as
// "(Write Protected)" plus two spaces, names start past it even on unmarked lines, and the unnamed
// BEEF entry ends without padding.
TEST(ListNamesTest, PutsTheNamesAfterEachEntryAlignedPastTheMark) {
    TempDir dir;
    const std::string driver = NamedDriver().write(dir.file("KESTRIN.SYS"));

    const CliResult result = RunCli({"list", driver, "--names"}, WithDevices({}));

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "File:     " + driver +
                  "\n"
                  "Capacity: 8\n"
                  "Count:    4\n"
                  "0  VID_0781&PID_5567  BULK Only                                        SanDisk "
                  "Corp. Cruzer Blade\n"
                  "1  VID_1234&PID_0002  CBI                           (Write Protected)  Brain "
                  "Actuated Technologies Example Stick\n"
                  "2  VID_04B4&PID_0009  CB( Non Interrupt Endpoint )                     Cypress "
                  "Semiconductor Corp.\n"
                  "3  VID_BEEF&PID_0001  CBI\n");
}

// The last entry is named like every other, in both forms.
TEST(ListNamesTest, TheLastEntryIsNamedToo) {
    // BEEF comes first, so the named entry is the last one.
    TempDir dir;
    const std::string driver = DriverFixture()
                                   .capacity(8)
                                   .entry(0xBEEF, 0x0001, 0x01)
                                   .entry(0x0781, 0x5567, 0x03)
                                   .write(dir.file("KESTRIN.SYS"));

    const CliResult text = RunCli({"list", driver, "--names"}, WithDevices({}));
    const CliResult json = RunCli({"list", driver, "--names", "--json"}, WithDevices({}));

    ASSERT_EQ(text.status, 0) << text.err;
    // No entry is write-protected, so there is no mark column: the names follow the protocol after
    // two spaces.
    EXPECT_TRUE(text.out.ends_with("1  VID_0781&PID_5567  BULK Only  SanDisk Corp. Cruzer Blade\n"))
        << text.out;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out)["entries"][1]["productName"], "Cruzer Blade");
}

TEST(ListNamesTest, JsonEntriesGainTheNamesOrNull) {
    TempDir dir;
    const std::string driver = NamedDriver().write(dir.file("KESTRIN.SYS"));

    // The same driver listed with and without names, so each entry can be compared field by field.
    const CliResult named = RunCli({"list", driver, "--json", "--names"}, WithDevices({}));
    const CliResult plain = RunCli({"list", driver, "--json"}, WithDevices({}));

    ASSERT_EQ(named.status, 0) << named.err;
    const Json entries = Json::parse(named.out)["entries"];
    // Per entry: both names for 0781 and 1234, the vendor alone for 04B4, nothing for BEEF.
    const std::vector<std::pair<Json, Json>> expected{
        {"SanDisk Corp.", "Cruzer Blade"},
        {"Brain Actuated Technologies", "Example Stick"},
        {"Cypress Semiconductor Corp.", nullptr},
        {nullptr, nullptr}};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i]["vendorName"], expected[i].first) << i;
        EXPECT_EQ(entries[i]["productName"], expected[i].second) << i;
        // The names come last; everything before them is the plain listing.
        Json without = entries[i];
        without.erase("vendorName");
        without.erase("productName");
        // Comparing dump text also checks that the plain keys keep their order ahead of the names.
        EXPECT_EQ(without.dump(), Json::parse(plain.out)["entries"][i].dump()) << i;
    }
}

TEST(ListNamesTest, AMissingUsbIdsGivesNoNamesNotAnError) {
    TempDir dir;
    const std::string driver = NamedDriver().write(dir.file("KESTRIN.SYS"));
    // Text not in the usb.ids form, ending in control bytes, must read as a file with no names
    // rather than fail.
    CliEnvironment environment = WithDevices({}, "not a usb.ids\n\x01\x02");

    const CliResult text = RunCli({"list", driver, "--names"}, environment);
    const CliResult json = RunCli({"list", driver, "--names", "--json"}, environment);

    EXPECT_EQ(text.status, 0) << text.err;
    // The plain run uses the default environment and no --names, so the named output must match it
    // exactly.
    EXPECT_EQ(text.out, RunCli({"list", driver}).out);
    ASSERT_EQ(json.status, 0) << json.err;
    const Json listed = Json::parse(json.out);
    for (const Json& entry : listed["entries"]) {
        EXPECT_EQ(entry["vendorName"], nullptr);
        EXPECT_EQ(entry["productName"], nullptr);
    }
}

// code 0 marks a case that must leave the driver unchanged, as a dry run or a failure does.
struct DeviceAddCase {
    std::string name;
    std::vector<std::string> args;  // after "add DRIVER"
    int status;
    std::string says;       // a part of the output (status 0) or of the error line
    std::uint16_t vid = 0;  // the new slot 4, when the add is saved
    std::uint16_t pid = 0;
    std::uint8_t code = 0;
};

void PrintTo(const DeviceAddCase& c, std::ostream* os) {
    *os << c.name;
}

class AddDeviceTest : public ::testing::TestWithParam<DeviceAddCase> {};

TEST_P(AddDeviceTest, AddsTheAttachedDeviceOrLeavesTheDriverUntouched) {
    const DeviceAddCase& c = GetParam();
    TempDir dir;
    const DriverFixture fixture = StandardDriver();
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    std::vector<std::string> args{"add", driver};
    args.insert(args.end(), c.args.begin(), c.args.end());

    // Three attached devices: one with a suggestion, one UAS-only without one, and a CBI floppy.
    const CliResult result = RunCli(args, WithDevices({Stick(), UasDrive(), Floppy()}));

    EXPECT_EQ(result.status, c.status) << result.err;
    // A dry run returns 0 but has code 0, so it counts as unsaved.
    const bool saved = c.status == 0 && c.code != 0;
    if (c.status == 0) {
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
    } else {
        EXPECT_EQ(result.out, "");
        // A failure must be exactly one line on the error stream.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    EXPECT_TRUE(ReadFileBytes(driver) ==
                (saved ? WithCount(WithSlot(before, fixture, 4, c.vid, c.pid, c.code), fixture, 5)
                       : before));
}

// Here status 2 comes with malformed or conflicting options and 1 with a device that cannot be
// added. "644:0" reads as VID_0644&PID_0000 and "152d" as 152D, so ids may be short or lower case,
// while five digits are too long; --write-protect turns CB's 0x02 into 0x82.
INSTANTIATE_TEST_SUITE_P(
    Cli, AddDeviceTest,
    ::testing::Values(
        DeviceAddCase{"AttachedWithItsSuggestion",
                      {"--device", "0781:5567"},
                      0,
                      "4  VID_0781&PID_5567  BULK Only",
                      0x0781,
                      0x5567,
                      0x03},
        DeviceAddCase{"EitherCaseAndShortIds",
                      {"--device", "644:0"},
                      0,
                      "VID_0644&PID_0000  CBI",
                      0x0644,
                      0x0000,
                      0x01},
        DeviceAddCase{"ProtocolOverridesTheSuggestion",
                      {"--device", "0781:5567", "--protocol", "CB", "--write-protect"},
                      0,
                      "VID_0781&PID_5567  CB( Non Interrupt Endpoint )",
                      0x0781,
                      0x5567,
                      0x82},
        DeviceAddCase{"NoSuggestionButAProtocol",
                      {"--device", "152d:0578", "--protocol", "bulk"},
                      0,
                      "VID_152D&PID_0578  BULK Only",
                      0x152D,
                      0x0578,
                      0x03},
        DeviceAddCase{"DryRunWritesNothing",
                      {"--device", "0781:5567", "--dry-run"},
                      0,
                      "Dry run, nothing written"},
        DeviceAddCase{"NotAttached",
                      {"--device", "0781:5568"},
                      1,
                      "add: no USB mass-storage device VID_0781&PID_5568 is attached"},
        DeviceAddCase{"NoSuggestionWithoutProtocol",
                      {"--device", "152D:0578"},
                      1,
                      "add: VID_152D&PID_0578: No protocol to suggest: the device speaks only UAS "
                      "(USB Attached SCSI), which the driver does not. Give --protocol."},
        DeviceAddCase{"WithVid", {"--device", "0781:5567", "--vid", "0781"}, 2, "--vid"},
        DeviceAddCase{"WithPid", {"--pid", "1", "--device", "0781:5567"}, 2, "--pid"},
        DeviceAddCase{"NotVidColonPid", {"--device", "07815567"}, 2, "VID:PID"},
        DeviceAddCase{"IdTooLong", {"--device", "00781:5567"}, 2, "VID:PID"},
        DeviceAddCase{"EmptyDevice", {"--device=", "--dry-run"}, 2, "--device"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test
