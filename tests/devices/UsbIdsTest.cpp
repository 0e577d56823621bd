// usb.ids names: the vendor list read from small texts, the search for the file, and the
// system's own copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "devices/UsbIds.h"
#include "support/TempDir.h"

namespace morvex::devices {
namespace {

struct Lookup {
    std::uint16_t vid;
    std::optional<std::uint16_t> pid;  // none: the vendor's name
    std::optional<std::string> name;   // none: no name
};

struct TextCase {
    const char* title;
    std::string text;
    std::vector<Lookup> lookups;
};

std::optional<std::string> Find(const UsbIdsIndex& index, const Lookup& lookup) {
    const auto name =
        lookup.pid ? index.ProductName(lookup.vid, *lookup.pid) : index.VendorName(lookup.vid);
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

std::vector<TextCase> TextCases() {
    const std::string longName(300, 'x');
    return {
        {"plain",
         "0781  SanDisk Corp.\n\t5567  Cruzer Blade\n\t5571  Cruzer Fit\n",
         {{0x0781, {}, "SanDisk Corp."},
          {0x0781, 0x5567, "Cruzer Blade"},
          {0x0781, 0x5571, "Cruzer Fit"},
          {0x0781, 0x5570, {}},
          {0x0782, {}, {}}}},
        {"CR LF",
         "0781  SanDisk Corp.\r\n\t5567  Cruzer Blade\r\n",
         {{0x0781, {}, "SanDisk Corp."}, {0x0781, 0x5567, "Cruzer Blade"}}},
        {"trailing blanks",
         "0781  SanDisk Corp. \t \n\t5567  Cruzer Blade  \r\n",
         {{0x0781, {}, "SanDisk Corp."}, {0x0781, 0x5567, "Cruzer Blade"}}},
        {"three spaces and tab runs",
         "0781\t\tSanDisk Corp.\n\t5567   Cruzer  Blade\n",
         {{0x0781, {}, "SanDisk Corp."}, {0x0781, 0x5567, "Cruzer  Blade"}}},
        {"comments, blank lines and interfaces",
         "# Version: 2025.07.26\n\n0781  SanDisk Corp.\n   \n# note\n\t5567  Cruzer Blade\n"
         "\t\t00  Mass storage interface\n\t\t01  Second\n\t5571  Cruzer Fit\n",
         {{0x0781, 0x5567, "Cruzer Blade"}, {0x0781, 0x5571, "Cruzer Fit"}, {0x0781, 0x0000, {}}}},
        {"keyword sections end the vendor list",
         "0781  SanDisk Corp.\n\n# List of known device classes\nC 08  Mass Storage\n"
         "\t06  SCSI\n\t\t50  Bulk-Only\n0001  After the vendors\n\t0002  Nor this\n",
         {{0x0781, {}, "SanDisk Corp."}, {0x0001, {}, {}}, {0x0001, 0x0002, {}}}},
        {"names of any length",
         "1234  " + longName + "\n\t0001  " + longName + "\n",
         {{0x1234, {}, longName}, {0x1234, 0x0001, longName}}},
        {"UTF-8 kept as it is",
         "0bda  Realtek Semiconductor Corp.\n\t0129  Lecteur \xc3\xa0 cartes \xe2\x80\x93 "
         "\xe6\x97\xa5\xe6\x9c\xac\n",
         {{0x0bda, 0x0129, "Lecteur \xc3\xa0 cartes \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac"}}},
        {"upper-case hex",
         "ABCD  Upper Inc.\n\tEF01  Device\n",
         {{0xabcd, {}, "Upper Inc."}, {0xabcd, 0xef01, "Device"}}},
        {"truncated file",
         "0781  SanDisk Corp.\n\t5567  Cruzer Bl\n\t55",
         {{0x0781, 0x5567, "Cruzer Bl"}, {0x0781, 0x0055, {}}}},
        {"a last line without a line end",
         "0781  SanDisk Corp.\n\t5567  Cruzer Blade",
         {{0x0781, {}, "SanDisk Corp."}, {0x0781, 0x5567, "Cruzer Blade"}}},
        {"a vendor without a name still owns its products",
         "0781\n\t5567  Cruzer Blade\n",
         {{0x0781, {}, {}}, {0x0781, 0x5567, "Cruzer Blade"}}},
        {"a product before any vendor has no vendor",
         "\t5567  Orphan\n0781  SanDisk Corp.\n",
         {{0x0781, {}, "SanDisk Corp."}, {0x0781, 0x5567, {}}}},
        {"unsorted, the first of two equal ids wins",
         "2000  Second\n\t0001  B\n1000  First\n1000  Again\n",
         {{0x1000, {}, "First"}, {0x2000, {}, "Second"}, {0x2000, 0x0001, "B"}}},
        {"five hex digits are no id",
         "12345  Not a vendor\n0781  SanDisk Corp.\n",
         {{0x1234, {}, {}}, {0x0781, {}, {}}}},
        {"garbage",
         std::string("\x00\xff\x7f garbage\n0781  SanDisk Corp.\n", 32),
         {{0x0781, {}, {}}}},
        {"empty", "", {{0x0781, {}, {}}}},
    };
}

TEST(UsbIdsIndex, ReadsTheVendorListOfEveryKindOfText) {
    for (const auto& c : TextCases()) {
        const auto index = UsbIdsIndex::FromText(c.text);
        for (const auto& lookup : c.lookups) {
            EXPECT_EQ(Find(index, lookup), lookup.name)
                << c.title << ": " << std::hex << lookup.vid << ":"
                << (lookup.pid ? *lookup.pid : 0xFFFFFu);
        }
    }
}

// The names of a few devices, read in pieces, are those of the whole index, wherever the
// pieces end: in an id, in a name, between CR and LF, on a line end.
TEST(UsbIdsIndex, ReadsTheNamesOfAFewDevicesInPiecesOfAnySize) {
    for (const auto& c : TextCases()) {
        std::vector<UsbDeviceIds> devices;
        for (const auto& lookup : c.lookups) {
            devices.push_back({lookup.vid, lookup.pid.value_or(0xFFFF)});
        }
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}, kUsbIdsPiece}) {
            const auto index = UsbIdsIndex::FromText(c.text, devices, piece);
            for (const auto& lookup : c.lookups) {
                EXPECT_EQ(Find(index, lookup), lookup.name)
                    << c.title << " in pieces of " << piece << ": " << std::hex << lookup.vid << ":"
                    << (lookup.pid ? *lookup.pid : 0xFFFFFu);
            }
        }
    }
}

TEST(UsbIdsIndex, NamesNoDeviceThatWasNotAskedFor) {
    const std::string text =
        "0781  SanDisk Corp.\n\t5567  Cruzer Blade\n\t5571  Cruzer Fit\n"
        "0951  Kingston Technology\n\t1666  DataTraveler 100 G3\n"
        "0781  SanDisk again\n\t5567  Cruzer Blade again\n";
    // An unknown device keeps the whole text read.
    const std::vector<UsbDeviceIds> devices = {
        {0x0781, 0x5567}, {0x0781, 0x5567}, {0x1111, 0x2222}};
    const auto index = UsbIdsIndex::FromText(text, devices);
    EXPECT_EQ(index.VendorName(0x0781), "SanDisk Corp.");
    EXPECT_EQ(index.ProductName(0x0781, 0x5567), "Cruzer Blade");
    EXPECT_FALSE(index.ProductName(0x0781, 0x5571).has_value());
    EXPECT_FALSE(index.VendorName(0x0951).has_value());
    EXPECT_FALSE(index.ProductName(0x0951, 0x1666).has_value());
    // One name each, the first: the repeated ids are not kept.
    EXPECT_EQ(index.VendorCount() + index.ProductCount(), 2u);
    EXPECT_EQ(UsbIdsIndex::FromText(text, {}).VendorCount(), 0u);
}

void WriteText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Every name, or those of the devices asked for: both find the file the same way.
std::unique_ptr<UsbNames> MakeNames(std::vector<std::string> candidates, bool onlyAFew) {
    if (onlyAFew) {
        return std::make_unique<UsbNames>(std::move(candidates),
                                          std::vector<UsbDeviceIds>{{0x0781, 0x5567}});
    }
    return std::make_unique<UsbNames>(std::move(candidates));
}

TEST(UsbNames, ReadsTheFirstFileFoundOnTheFirstLookup) {
    for (const bool onlyAFew : {false, true}) {
        SCOPED_TRACE(onlyAFew ? "a few devices" : "every name");
        test::TempDir dir;
        const std::string first = dir.file("first.ids");
        const std::string second = dir.file("second.ids");
        WriteText(second, "0781  From the second\n");
        // A larger file than any usb.ids is passed over like a missing one (sparse: no disk).
        const std::string huge = dir.file("huge.ids");
        WriteText(huge, "0781  From the huge one\n");
        std::filesystem::resize_file(huge, (64u << 20) + 1);
        // So are a folder of that name and a missing file; the first file is written after
        // the names were made and before the first lookup, which finds it.
        std::filesystem::create_directory(dir.file("folder.ids"));
        const auto names = MakeNames(
            {dir.file("missing.ids"), dir.file("folder.ids"), huge, first, second}, onlyAFew);
        WriteText(first, "0781  From the first\n\t5567  Cruzer Blade\n");
        EXPECT_EQ(names->VendorName(0x0781), "From the first");
        EXPECT_EQ(names->ProductName(0x0781, 0x5567), "Cruzer Blade");
        EXPECT_EQ(names->Source(), first);
        // Read once: a change afterwards is not seen.
        WriteText(first, "0781  Changed\n");
        EXPECT_EQ(names->VendorName(0x0781), "From the first");
    }
}

TEST(UsbNames, NoFileOrAnUnreadableOneGivesNoNames) {
    test::TempDir dir;
    WriteText(dir.file("garbage.ids"), "C 08  Mass Storage\n");
    WriteText(dir.file("empty.ids"), "");
    WriteText(dir.file("later.ids"), "0781  SanDisk Corp.\n");
    for (const bool onlyAFew : {false, true}) {
        // A readable file without names decides all the same: the later copy is not read.
        for (const auto& candidates :
             std::vector<std::vector<std::string>>{{},
                                                   {dir.file("missing.ids")},
                                                   {dir.file("garbage.ids"), dir.file("later.ids")},
                                                   {dir.file("empty.ids"), dir.file("later.ids")},
                                                   {dir.path()}}) {
            const auto names = MakeNames(candidates, onlyAFew);
            EXPECT_FALSE(names->VendorName(0x0781).has_value());
            EXPECT_FALSE(names->ProductName(0x0781, 0x5567).has_value());
            EXPECT_TRUE(names->Source().empty());
        }
    }
}

#ifndef _WIN32
// The Debian package usb.ids is in the package list: the system's copy must be found.
TEST(UsbNames, TheSystemFileNamesSanDisk) {
    UsbNames names(UsbIdsSearchPath({}));
    EXPECT_FALSE(names.Source().empty());
    ASSERT_TRUE(names.VendorName(0x0781).has_value());
    EXPECT_NE(names.VendorName(0x0781)->find("SanDisk"), std::string_view::npos);
}

// On the real file, naming a few devices gives the whole index's names, over ids spread
// across the list and with pieces that end anywhere.
TEST(UsbNames, AFewDevicesOfTheSystemFileHaveTheWholeIndexsNames) {
    const UsbNames system(UsbIdsSearchPath({}));
    ASSERT_FALSE(system.Source().empty());
    std::ifstream in(system.Source(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto whole = UsbIdsIndex::FromText(text);
    std::vector<UsbDeviceIds> devices = {{0x0781, 0x5567}, {0x0951, 0x1666}, {0xffff, 0xffff}};
    for (std::uint32_t vid = 0; vid <= 0xFFFF; vid += 97) {
        devices.push_back({static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(vid * 31)});
    }
    std::size_t named = 0;
    for (const std::size_t piece : {std::size_t{7}, kUsbIdsPiece}) {
        const auto few = UsbIdsIndex::FromText(text, devices, piece);
        for (const auto& device : devices) {
            EXPECT_EQ(few.VendorName(device.vid), whole.VendorName(device.vid))
                << std::hex << device.vid;
            EXPECT_EQ(few.ProductName(device.vid, device.pid),
                      whole.ProductName(device.vid, device.pid))
                << std::hex << device.vid << ":" << device.pid;
        }
        named = few.VendorCount();
    }
    // The spread does hit names, or the comparison would prove little.
    EXPECT_GT(named, 10u);
}
#else
TEST(UsbNames, OnWindowsTheFileBesideTheProgramIsTheOnlyCandidate) {
    const auto candidates = UsbIdsSearchPath("C:\\Program Files\\MORVEX");
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0], "C:\\Program Files\\MORVEX\\usb.ids");
    EXPECT_EQ(UsbIdsSearchPath("A:\\")[0], "A:\\usb.ids");
}
#endif

}  // namespace
}  // namespace morvex::devices
