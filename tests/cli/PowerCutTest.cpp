// morvex-cli's saves cut off by a power failure at every moment, on a plain driver and (POSIX,
// where the images are built) inside a disk image: each state the driver could be left in
// holds the old table, the new one, or one that counts only complete entries.
#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/PowerCut.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include "support/DiskImages.h"
#include "support/PowerCutImage.h"
#endif

namespace morvex::test {
namespace {

// A free slot's last three bytes, which an add leaves as the driver shipped them.
constexpr std::array<std::uint8_t, 3> kFreeSlotRest{0, 0, 0};

struct CliSaveCase {
    std::string name;
    std::vector<std::string> args;  // "{driver}" stands for the driver's path
    DriverFixture expected;         // the driver as the command must leave it
};

void PrintTo(const CliSaveCase& c, std::ostream* os) {
    *os << c.name;
}

// What apply is given: slot 0 write-protected, two entries added, the rest as they are.
constexpr const char* kListing = R"({"entries": [
    {"vid": "04B4", "pid": "0001", "protocol": "bulk", "writeProtect": true},
    {"vid": "1234", "pid": "0002", "protocol": "cbi", "writeProtect": false},
    {"vid": "0D7D", "pid": "0100", "protocol": "cb", "writeProtect": false},
    {"vid": "0781", "pid": "5567", "protocol": "bulk", "writeProtect": false},
    {"vid": "05DC", "pid": "A400", "protocol": "cbi", "writeProtect": false}]})";

const CliSaveCase kCliSaves[] = {
    {"Add",
     {"add", "{driver}", "--vid", "0781", "--pid", "5567", "--protocol", "bulk"},
     SectorSplitDriver().entry(0x0781, 0x5567, 0x03, kFreeSlotRest)},
    {"Update",
     {"update", "{driver}", "2", "--vid", "0bda", "--pid", "0109", "--protocol", "cbi-fw"},
     SectorSplitDriver().slot(2, 0x0BDA, 0x0109, 0x41)},
    {"WriteProtect",
     {"update", "{driver}", "0", "--write-protect"},
     SectorSplitDriver().slot(0, 0x04B4, 0x0001, 0x83)},
    {"AddWriteProtected",
     {"add", "{driver}", "--vid", "05dc", "--pid", "a400", "--protocol", "cbi", "--write-protect"},
     SectorSplitDriver().entry(0x05DC, 0xA400, 0x81, kFreeSlotRest)},
    {"Apply",
     {"apply", "{dir}/wanted.json", "{driver}"},
     SectorSplitDriver()
         .slot(0, 0x04B4, 0x0001, 0x83)
         .entry(0x0781, 0x5567, 0x03, kFreeSlotRest)
         .entry(0x05DC, 0xA400, 0x01, kFreeSlotRest)},
};

class CliPowerCut : public ::testing::TestWithParam<CliSaveCase> {
  protected:
    // Runs the case on `driver` (a path, or IMAGE::PATH) with every write recorded.
    void Save(const TempDir& dir, const std::string& driver, PowerCutFileSystem& files) {
        const std::string listing = kListing;
        WriteFileBytes(dir.file("wanted.json"), {listing.begin(), listing.end()});
        CliEnvironment environment;
        environment.files = &files;
        const CliResult result =
            RunCliInProcess(Expand(GetParam().args, driver, dir.path()), environment);
        ASSERT_EQ(result.status, 0) << result.err;
    }
};

TEST_P(CliPowerCut, LeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    TempDir dir;
    const std::string driver = SectorSplitDriver().write(dir.file("KESTRIN.SYS"));
    PowerCutFileSystem files;
    ASSERT_NO_FATAL_FAILURE(Save(dir, driver, files));

    const auto after = ReadFileBytes(driver);
    ASSERT_TRUE(after == GetParam().expected.bytes()) << "the command left other bytes";
    ExpectOnlySafeStates(SimulatePowerCuts(files, driver, after));
}

#ifndef _WIN32
// The same inside a floppy image, the driver in 512-byte holes: the count and the slots it
// takes in lie in clusters apart, and each write is split at their break.
TEST_P(CliPowerCut, InsideAnImageLeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    recipe.holeBytes = 512;
    const std::string image = dir.file("a.img");
    BuildVolume(image, recipe, SectorSplitDriver().bytes());
    PowerCutFileSystem files;
    ASSERT_NO_FATAL_FAILURE(Save(dir, image + "::/DOS/KESTRIN.SYS", files));

    const auto after = ReadFileBytes(image);
    const DriverBytesOf driverOf = DriverInsideImage("/DOS/KESTRIN.SYS");
    ASSERT_TRUE(driverOf(after) == GetParam().expected.bytes()) << "the command left other bytes";
    ExpectOnlySafeStates(SimulatePowerCuts(files, image, after, driverOf));
}
#endif

INSTANTIATE_TEST_SUITE_P(Cli, CliPowerCut, ::testing::ValuesIn(kCliSaves),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test
