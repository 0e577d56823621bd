// apply on drivers inside disk images: the plan and the all-or-nothing save of a plain driver
// file, made through the image on floppy and hard-disk images, --volume across several
// drivers, refusals among them, and the driver put back through the image after a failed save.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/DiskImages.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// StandardDriver's entries with slot 0 turned CBI and 0781:5567 added: "~", three "=", "+".
constexpr const char* kListing = R"({"entries": [
    {"vid": "04B4", "pid": "0001", "protocol": "cbi", "writeProtect": false},
    {"vid": "1234", "pid": "0002", "protocol": "cbi", "writeProtect": true},
    {"vid": "0D7D", "pid": "0100", "protocol": "unknown", "writeProtect": false},
    {"vid": "0abc", "pid": "0010", "protocol": "cb", "writeProtect": false},
    {"vid": "0781", "pid": "5567", "protocol": "bulk", "writeProtect": false}]})";

// The driver file kListing makes of StandardDriver (or of `fixture`, a copy of another size).
std::vector<std::uint8_t> Applied(const DriverFixture& fixture = StandardDriver()) {
    auto bytes = WithSlot(fixture.bytes(), fixture, 0, 0x04B4, 0x0001, 0x01);
    return WithCount(WithSlot(bytes, fixture, 4, 0x0781, 0x5567, 0x03), fixture, 5);
}

std::string Summary(const std::string& driver, const std::string& rest) {
    return driver + ": " + rest + "\n";
}
const std::string kApplied = "1 to add, 1 to change, 0 kept, 0 conflicts";
const std::string kNoChanges = "0 to add, 0 to change, 0 kept, 0 conflicts. No changes.";

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A floppy volume file with StandardDriver (or `driver`) fragmented in /DOS.
void BuildFloppy(const std::string& path, const DriverFixture& driver = StandardDriver()) {
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    recipe.holeBytes = 512;
    BuildVolume(path, recipe, driver.bytes());
}

// Two floppy-sized FAT12 primaries, each with StandardDriver as /DOS/KESTRIN.SYS: the path
// and the search both need --volume.
constexpr std::uint64_t kVolumeAt[] = {63 * 512, 4096 * 512};
constexpr std::uint64_t kVolumeBytes = 2880 * 512;

void BuildTwoVolumeDisk(const TempDir& dir, const std::string& path) {
    BuildFloppy(dir.file("volume.vol"));
    BuildPartitionedDisk(
        path, 8u << 20,
        "label: dos\nstart=63, size=2880, type=1\n"
        "start=4096, size=2880, type=1\n",
        {{kVolumeAt[0], dir.file("volume.vol")}, {kVolumeAt[1], dir.file("volume.vol")}});
}

// The volume `number` (1-based) of the two-volume disk as a file of its own, for mcopy and
// fsck.fat.
std::string VolumeOf(const TempDir& dir, const std::string& disk, int number) {
    const std::string volume = dir.file("slice" + std::to_string(number) + ".vol");
    SliceFile(disk, kVolumeAt[number - 1], kVolumeBytes, volume);
    return volume;
}

std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

struct ImageCase {
    std::string name;
    bool disk;           // the two-volume hard disk; else a floppy
    std::string driver;  // as typed, {image} standing for the image's path
    std::vector<std::string> extra;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyImageTest : public ::testing::TestWithParam<ImageCase> {};

// The plan and the bytes are a plain copy's; only the driver's bytes of the image change, the
// volume stays clean; applied again, the image is only read.
TEST_P(ApplyImageTest, ChangesWhatAPlainCopyGetsThenNothing) {
    MORVEX_NEED_IMAGE_TOOLS();
    const ImageCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.file(c.disk ? "hd.img" : "a.img");
    c.disk ? BuildTwoVolumeDisk(dir, image) : BuildFloppy(image);
    std::string driver = c.driver;
    driver.replace(driver.find("{image}"), 7, image);
    WriteText(dir.file("wanted.json"), kListing);
    StandardDriver().write(dir.file("plain.sys"));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();
    const CliResult plain = RunCli({"apply", "wanted.json", "plain.sys"}, environment);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_TRUE(ReadFileBytes(dir.file("plain.sys")) == Applied());
    const auto before = ImageBytes(image);

    const CliResult result = RunCli(Args({"apply", "wanted.json", driver}, c.extra), environment);

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string expected = plain.out;
    expected.replace(expected.find("plain.sys: "), 11, driver + ": ");
    EXPECT_EQ(result.out, expected);
    const auto after = ImageBytes(image);
    EXPECT_EQ(DifferingOffsets(before, after).size(),
              DifferingOffsets(StandardDriver().bytes(), Applied()).size());
    const std::string volume = c.disk ? VolumeOf(dir, image, 2) : image;
    EXPECT_TRUE(ExtractWithMcopy(volume, "/DOS/KESTRIN.SYS") == Applied());
    EXPECT_EQ(FsckComplaints(volume), "");
    if (c.disk) {
        EXPECT_TRUE(ExtractWithMcopy(VolumeOf(dir, image, 1), "/DOS/KESTRIN.SYS") ==
                    StandardDriver().bytes())
            << "the other volume's driver changed";
    }

    const auto earlier = std::filesystem::last_write_time(image) - std::chrono::hours(24);
    std::filesystem::last_write_time(image, earlier);
    FaultyFileSystem files;
    files.Inject(Fault::openFails, OpenMode::readWriteExisting);
    environment.files = &files;
    const CliResult again = RunCli(Args({"apply", "wanted.json", driver}, c.extra), environment);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.substr(again.out.rfind('\n', again.out.size() - 2) + 1),
              Summary(driver, kNoChanges));
    EXPECT_EQ(files.struck(), 0) << "opened for writing with nothing to change";
    EXPECT_TRUE(ImageBytes(image) == after);
    EXPECT_EQ(std::filesystem::last_write_time(image), earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyImageTest,
    ::testing::Values(ImageCase{"FloppyPath", false, "{image}::/DOS/KESTRIN.SYS", {}},
                      ImageCase{"FloppySearched", false, "{image}", {}},
                      ImageCase{"FloppyLowerCase", false, "{image}::dos\\kestrin.sys", {}},
                      ImageCase{
                          "HardDiskPath", true, "{image}::/DOS/KESTRIN.SYS", {"--volume", "2"}},
                      ImageCase{"HardDiskSearched", true, "{image}", {"--volume", "2"}}),
    [](const auto& info) { return info.param.name; });

// A volume marked in use is refused when apply opens it for writing: one line for it, nothing
// written to it, and the plain driver and the other image applied all the same.
TEST(ApplyImageSeveral, ARefusedImageStopsNeitherTheOthersNorIsWritten) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    BuildFloppy(dir.file("dirty.img"));
    // The FAT12 boot sector's dirty bit, which Linux sets while it has the volume mounted.
    const std::uint8_t flags = ImageBytes(dir.file("dirty.img")).at(37);
    PatchFile(dir.file("dirty.img"), 37, {static_cast<std::uint8_t>(flags | 0x01)});
    BuildFloppy(dir.file("good.img"));
    StandardDriver().write(dir.file("plain.sys"));
    WriteText(dir.file("wanted.json"), kListing);
    const auto dirtyBefore = ImageBytes(dir.file("dirty.img"));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    const CliResult result =
        RunCli({"apply", "wanted.json", "plain.sys", "dirty.img", "good.img::/DOS/KESTRIN.SYS"},
               environment);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "morvex-cli: dirty.img: The volume is marked in use: it is mounted, or was not "
              "unmounted cleanly; unmount it, or check it with fsck.fat.\n");
    EXPECT_NE(result.out.find(Summary("plain.sys", kApplied)), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(Summary("good.img::/DOS/KESTRIN.SYS", kApplied)), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("dirty.img"), std::string::npos) << result.out;
    EXPECT_TRUE(ImageBytes(dir.file("dirty.img")) == dirtyBefore);
    EXPECT_TRUE(ReadFileBytes(dir.file("plain.sys")) == Applied());
    EXPECT_TRUE(ExtractWithMcopy(dir.file("good.img"), "/DOS/KESTRIN.SYS") == Applied());
    EXPECT_EQ(FsckComplaints(dir.file("good.img")), "");
}

// The files of the --volume tests: the two-volume disk, a floppy and a plain driver.
struct VolumeFiles {
    TempDir dir;
    std::string disk = dir.file("hd.img");
    std::vector<std::uint8_t> diskBefore;
    CliEnvironment environment;

    VolumeFiles() {
        BuildTwoVolumeDisk(dir, disk);
        BuildFloppy(dir.file("a.img"));
        StandardDriver().write(dir.file("plain.sys"));
        WriteText(dir.file("wanted.json"), kListing);
        diskBefore = ImageBytes(disk);
        environment.workingDirectory = dir.path();
    }

    std::vector<std::uint8_t> DiskDriver(int volume) const {
        return ExtractWithMcopy(VolumeOf(dir, disk, volume), "/DOS/KESTRIN.SYS");
    }
    std::vector<std::uint8_t> FloppyDriver() const {
        return ExtractWithMcopy(dir.file("a.img"), "/DOS/KESTRIN.SYS");
    }
};

// --volume serves every DRIVER in an image, and is a usage error of a plain driver file alone:
// the worst status, 2, and the images applied on the volume it names.
TEST(ApplyImageVolume, ServesEveryImageAndIsAUsageErrorOfADriverFile) {
    MORVEX_NEED_IMAGE_TOOLS();
    VolumeFiles files;

    const CliResult result = RunCli(
        {"apply", "wanted.json", "hd.img", "a.img::/DOS/KESTRIN.SYS", "plain.sys", "--volume", "1"},
        files.environment);

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "morvex-cli: plain.sys: --volume picks a volume of a disk image; DRIVER is a "
              "driver file\n");
    EXPECT_NE(result.out.find(Summary("hd.img", kApplied)), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(Summary("a.img::/DOS/KESTRIN.SYS", kApplied)), std::string::npos)
        << result.out;
    EXPECT_TRUE(files.DiskDriver(1) == Applied());
    EXPECT_TRUE(files.DiskDriver(2) == StandardDriver().bytes());
    EXPECT_TRUE(files.FloppyDriver() == Applied());
    EXPECT_TRUE(ReadFileBytes(files.dir.file("plain.sys")) == StandardDriver().bytes());
}

// Without --volume the disk's search finds a driver on each volume: that driver alone is
// refused, with the candidates as the user would type them (in the JSON too), and the others
// are applied.
TEST(ApplyImageVolume, AnImageWithSeveralDriversIsRefusedWithItsCandidates) {
    MORVEX_NEED_IMAGE_TOOLS();
    VolumeFiles files;

    const CliResult result =
        RunCli({"apply", "wanted.json", "hd.img", "a.img::dos/kestrin.sys", "plain.sys", "--json"},
               files.environment);

    EXPECT_EQ(result.status, 1);
    const std::string candidates =
        "hd.img::/DOS/KESTRIN.SYS --volume 1\nhd.img::/DOS/KESTRIN.SYS --volume 2";
    EXPECT_EQ(result.err, candidates + "\n");
    const auto json = nlohmann::json::parse(result.out);
    ASSERT_EQ(json["drivers"].size(), 3u);
    EXPECT_EQ(json["drivers"][0]["result"], "unreadable");
    EXPECT_EQ(json["drivers"][0]["status"], 1);
    EXPECT_EQ(json["drivers"][0]["error"], candidates);
    EXPECT_EQ(json["drivers"][1]["driver"], "a.img::dos/kestrin.sys");
    EXPECT_EQ(json["drivers"][1]["file"], files.dir.file("a.img") + "::/DOS/KESTRIN.SYS");
    EXPECT_EQ(json["drivers"][1]["result"], "applied");
    EXPECT_EQ(json["drivers"][2]["result"], "applied");
    EXPECT_TRUE(ImageBytes(files.disk) == files.diskBefore);
    EXPECT_TRUE(files.FloppyDriver() == Applied());
    EXPECT_TRUE(ReadFileBytes(files.dir.file("plain.sys")) == Applied());
}

// A handle that, the first time a handle written through closes, releases the file but
// reports failure, as a lost network share may.
class CloseAfterWriteFails final : public FileHandle {
  public:
    CloseAfterWriteFails(std::unique_ptr<FileHandle> inner, bool& struck)
        : m_inner(std::move(inner)), m_struck(struck) {}
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        return m_inner->ReadAt(offset, dest);
    }
    std::optional<std::size_t> WriteAt(std::uint64_t offset,
                                       std::span<const std::uint8_t> src) override {
        m_wrote = true;
        return m_inner->WriteAt(offset, src);
    }
    bool Sync() override { return m_inner->Sync(); }
    bool Close() override {
        const bool closed = m_inner->Close();
        if (!m_wrote || m_struck) {
            return closed;
        }
        m_struck = true;
        return false;
    }

  private:
    std::unique_ptr<FileHandle> m_inner;
    bool& m_struck;
    bool m_wrote = false;
};

// The system's file layer, where only the first close after a write fails: the save has gone
// through, the file is released, and opening it again works.
class FirstCloseFails final : public FileSystem {
  public:
    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override {
        auto file = SystemFileSystem().Open(path, mode);
        if (file == nullptr) {
            return file;
        }
        return std::make_unique<CloseAfterWriteFails>(std::move(file), m_struck);
    }
    bool struck() const { return m_struck; }

  private:
    bool m_struck = false;
};

struct CloseCase {
    std::string name;
    std::string driver;  // as typed in the test's folder
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyFailedCloseTest : public ::testing::TestWithParam<CloseCase> {};

// After a close that failed, the driver is opened again the way it was found (through the
// image for a driver inside one) and put back as it was.
TEST_P(ApplyFailedCloseTest, PutsTheDriverBackThroughTheWayItWasOpened) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    BuildFloppy(dir.file("a.img"));
    StandardDriver().write(dir.file("plain.sys"));
    WriteText(dir.file("wanted.json"), kListing);
    const auto imageBefore = ImageBytes(dir.file("a.img"));
    FirstCloseFails files;
    CliEnvironment environment;
    environment.workingDirectory = dir.path();
    environment.files = &files;

    const CliResult result = RunCli({"apply", "wanted.json", GetParam().driver}, environment);

    EXPECT_TRUE(files.struck());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: " + GetParam().driver +
                              ": Can not update driver's image. The driver was put back as it "
                              "was: nothing is applied.\n");
    EXPECT_TRUE(ImageBytes(dir.file("a.img")) == imageBefore);
    EXPECT_TRUE(ReadFileBytes(dir.file("plain.sys")) == StandardDriver().bytes());
}

INSTANTIATE_TEST_SUITE_P(Cli, ApplyFailedCloseTest,
                         ::testing::Values(CloseCase{"DriverFile", "plain.sys"},
                                           CloseCase{"ImagePath", "a.img::/DOS/KESTRIN.SYS"},
                                           CloseCase{"ImageSearched", "a.img"}),
                         [](const auto& info) { return info.param.name; });

class ApplyImageSaveFaultTest : public ::testing::TestWithParam<Fault> {};

// Every step of the held image failing in turn, from the image's parsing to the read-back:
// status 0 only with the whole plan in the image, otherwise the image as it was, unless the
// message says putting the driver back failed too.
TEST_P(ApplyImageSaveFaultTest, LeavesNoPartOfThePlanInTheImage) {
    MORVEX_NEED_IMAGE_TOOLS();
    const Fault fault = GetParam();
    TempDir dir;
    const std::string image = dir.file("a.img");
    // Every step is tried: a driver of 16 clusters rather than 137 keeps the read faults' run
    // short, with its table, load, save and read-back as in any other.
    const DriverFixture driverFile = StandardDriver().size(8192);
    BuildFloppy(image, driverFile);
    const auto before = ImageBytes(image);
    WriteText(dir.file("wanted.json"), kListing);
    CliEnvironment environment;
    environment.workingDirectory = dir.path();
    const std::string driver = "a.img::/DOS/KESTRIN.SYS";
    ASSERT_EQ(RunCli({"apply", "wanted.json", driver}, environment).status, 0);
    const auto applied = ImageBytes(image);
    ASSERT_TRUE(ExtractWithMcopy(image, "/DOS/KESTRIN.SYS") == Applied(driverFile));

    const std::string prefix = "morvex-cli: " + driver + ": ";
    const std::string putBack =
        prefix +
        "Can not update driver's image. The driver was put back as it was: nothing "
        "is applied.\n";
    const std::string partial =
        prefix +
        "Can not update driver's image. Putting the driver back failed too: it may "
        "hold part of the changes.\n";
    constexpr int kMaxSteps = 2000;
    int struckInTheSave = 0;
    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(::testing::Message() << FaultName(fault) << " at step " << nth);
        WriteFileBytes(image, before);
        FaultyFileSystem files;
        files.Inject(fault, OpenMode::readWriteExisting, nth);
        environment.files = &files;

        const CliResult result = RunCli({"apply", "wanted.json", driver}, environment);

        const auto after = ImageBytes(image);
        if (files.struck() == 0) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(after == applied);
            break;
        }
        if (result.status == 0) {
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(after == applied) << "status 0 for an image without the plan";
            continue;
        }
        ASSERT_EQ(result.status, 1) << result.err;
        if (result.err == partial) {
            EXPECT_FALSE(FaultLeavesFileWritable(fault));
            for (std::size_t i = 0; i < after.size(); ++i) {
                ASSERT_TRUE(after[i] == before[i] || after[i] == applied[i])
                    << "stray byte at " << i;
            }
            continue;
        }
        struckInTheSave += result.err == putBack ? 1 : 0;
        EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(after == before) << "part of the plan is in the image";
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
    EXPECT_GT(nth, 1) << "the fault never struck";
    if (FaultLeavesFileWritable(fault)) {
        EXPECT_GT(struckInTheSave, 0) << "the save never failed and was put back";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, ApplyImageSaveFaultTest, ::testing::ValuesIn(kEveryFault),
                         FaultCaseName());

}  // namespace
}  // namespace morvex::test
