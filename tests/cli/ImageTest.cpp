// morvex-cli on drivers inside disk images: IMAGE::PATH, the search of a plain IMAGE, --volume,
// find, and the same refusals and guarantees as on a plain driver file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/DiskImages.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// Options shared by every add here. On the standard driver, which holds four entries, they land in
// slot 4, which is why the edits expect the line "4  VID_0781&PID_5567  BULK Only".
const std::vector<std::string> kAddArgs{"--vid", "0781", "--pid", "5567", "--protocol", "bulk"};

// Takes head by value and appends tail to it, so calls can nest: Args(Args({"add", x}, kAddArgs),
// {"--dry-run"}) gives add, x, the add options, then --dry-run.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A floppy with the standard driver fragmented in /DOS and, if asked, a second one elsewhere.
std::string Floppy(const TempDir& dir, bool second = false, const std::string& name = "a.img") {
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    recipe.holeBytes = 512;
    if (second) {
        // Both files carry the standard driver's bytes, so a search of the image finds two files
        // with a table and has no single one to pick.
        recipe.others = {{"OLD.SYS", StandardDriver().bytes()}};
    }
    BuildVolume(dir.file(name), recipe, StandardDriver().bytes());
    return dir.file(name);
}

// The driver's bytes after the same command on a plain copy.
std::vector<std::uint8_t> PlainResult(const TempDir& dir, const std::vector<std::string>& args) {
    // Writes a fresh standard driver as plain.sys and runs the same command on it; the bytes it
    // ends with are what the copy inside the image must hold.
    const std::string plain = StandardDriver().write(dir.file("plain.sys"));
    // Splices the plain file's path in after the command word: {"add", "--vid", ...} becomes
    // {"add", plain, "--vid", ...}. Because args.front() and args.begin() + 1 are used, args must
    // not be empty.
    std::vector<std::string> full{args.front(), plain};
    full.insert(full.end(), args.begin() + 1, args.end());
    // EXPECT rather than ASSERT, since a gtest ASSERT can only return from a void function; a
    // failed run is still reported, and the file's bytes are returned as they are.
    EXPECT_EQ(RunCli(full).status, 0);
    return ReadFileBytes(plain);
}

// One way of naming the driver on the command line, plus options appended after the add options.
struct Spelled {
    std::string name;
    std::string driver;  // {image} stands for the image's path
    std::vector<std::string> extra;
};

// Makes gtest show each case by its name.
void PrintTo(const Spelled& s, std::ostream* os) {
    *os << s.name;
}

class ImageEditTest : public ::testing::TestWithParam<Spelled> {};

// However the driver is named, the edit is the plain copy's, in place.
TEST_P(ImageEditTest, AddChangesOnlyTheTableInsideTheImage) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    const auto before = ImageBytes(image);
    std::string driver = GetParam().driver;
    // Swaps the seven characters of "{image}" for the image's path. Every spelling must hold the
    // placeholder, since std::string::replace throws std::out_of_range when find returns npos.
    driver.replace(driver.find("{image}"), 7, image);
    // Builds add, the driver spelling, the add options, then the case's extra options, such as
    // --volume 1.
    const CliResult result = RunCli(Args(Args({"add", driver}, kAddArgs), GetParam().extra));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "4  VID_0781&PID_5567  BULK Only\n");

    const auto expected = PlainResult(dir, Args({"add"}, kAddArgs));
    EXPECT_EQ(ExtractWithMcopy(image, "/DOS/KESTRIN.SYS"), expected);
    // The image may differ from before in exactly as many bytes as the plain copy differs from the
    // standard driver, so nothing but the driver's own changed bytes, not the file system's
    // records, may move.
    EXPECT_EQ(DifferingOffsets(before, ImageBytes(image)).size(),
              DifferingOffsets(StandardDriver().bytes(), expected).size());
    // An empty string means the file system checker found nothing to complain about after the
    // edit.
    EXPECT_EQ(FsckComplaints(image), "");
}

// The four spellings are the stored path, a lowercase path with backslashes and no leading slash,
// the stored path with --volume 1, and the image alone, which works only because this floppy holds
// one driver with a table.
INSTANTIATE_TEST_SUITE_P(
    Cli, ImageEditTest,
    ::testing::Values(Spelled{"ImagePath", "{image}::/DOS/KESTRIN.SYS", {}},
                      Spelled{"LowerCaseBackslashes", "{image}::dos\\kestrin.sys", {}},
                      Spelled{"WithVolume", "{image}::/DOS/KESTRIN.SYS", {"--volume", "1"}},
                      Spelled{"ImageAloneIsSearched", "{image}", {}}),
    [](const auto& info) { return info.param.name; });

// A floppy image whose first 64 KiB hold the driver whole: read as a driver, its table would be
// found and patched as if the file lay there in one piece.
TEST(ImageMendTest, APlainPathToAnImageIsNeverPatchedAsADriver) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = dir.file("boot.img");
    // A small driver of 4096 bytes, with capacity 8 and one entry, that BuildVolume stores in one
    // piece near the image's start.
    const auto small = DriverFixture().size(4096).capacity(8).entry(1, 2, 3).bytes();
    // The default recipe puts the driver in the root folder, which is why list names it
    // ::/KESTRIN.SYS.
    BuildVolume(image, VolumeRecipe{}, small);
    const auto before = ImageBytes(image);
    // Guards the test's premise: if std::search cannot find the whole driver inside the first
    // 65536 bytes, the case would prove nothing.
    ASSERT_NE(std::search(before.begin(), before.begin() + 65536, small.begin(), small.end()),
              before.begin() + 65536)
        << "the driver is not in the image's first 64 KiB";

    // The bare image path must be searched through its file system, so file names the driver
    // inside the image rather than the image itself.
    const CliResult listed = RunCli({"list", image, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto json = nlohmann::json::parse(listed.out);
    EXPECT_EQ(json["file"], image + "::/KESTRIN.SYS");
    EXPECT_EQ(json["tableOffset"], 0x200);

    // The same add then runs on a plain copy of the small driver. The file extracted from the
    // image must match that copy byte for byte, and the image may change in only as many bytes as
    // the copy did.
    ASSERT_EQ(RunCli(Args({"add", image}, kAddArgs)).status, 0);
    const std::string plain = dir.file("plain.sys");
    WriteFileBytes(plain, small);
    ASSERT_EQ(RunCli(Args({"add", plain}, kAddArgs)).status, 0);
    EXPECT_EQ(ExtractWithMcopy(image, "/KESTRIN.SYS"), ReadFileBytes(plain));
    EXPECT_EQ(DifferingOffsets(before, ImageBytes(image)).size(),
              DifferingOffsets(small, ReadFileBytes(plain)).size());
    EXPECT_EQ(FsckComplaints(image), "");
}

// A fixed VHD whose first sector is blank tells what it is only by its footer, far past the
// 64 KiB a driver's load reads; the driver's table up front must not make it a driver.
TEST(ImageMendTest, AFixedVhdKnownOnlyByItsFooterIsNeverPatchedAsADriver) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    // Two MiB of zeros (2u << 20 is 2,097,152 bytes), so sector 0 stays blank and only the VHD
    // footer at the end tells what the file is.
    std::vector<std::uint8_t> raw(2u << 20);
    const auto driver = StandardDriver().bytes();
    // Puts the driver's first 16384 bytes at offset 4096, well inside the first 64 KiB, where a
    // driver load would see its table.
    std::copy(driver.begin(), driver.begin() + 16384, raw.begin() + 4096);
    WriteFileBytes(dir.file("blank.raw"), raw);
    const std::string image = dir.file("blank.vhd");
    // qemu-img turns the raw file into a fixed VHD (format vpc, subformat fixed). force_size keeps
    // the disk size as given instead of rounding it to a disk geometry.
    ConvertImage(dir.file("blank.raw"), image, "-f raw -O vpc -o subformat=fixed,force_size=on");
    const auto before = ImageBytes(image);
    // Runs list, add and add --dry-run in turn. Each must fail with status 1 and the same message,
    // and must leave every byte of the image as it was.
    for (const auto& args :
         {std::vector<std::string>{"list", image}, Args({"add", image}, kAddArgs),
          Args(Args({"add", image}, kAddArgs), {"--dry-run"})}) {
        // Labels failures "list", "add" or "add --dry-run"; only the dry run ends in that flag.
        SCOPED_TRACE(args.front() + (args.back() == "--dry-run" ? " --dry-run" : ""));
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "morvex-cli: No *.SYS file in the disk image holds a driver's table.\n");
        EXPECT_EQ(ImageBytes(image), before);
    }
}

TEST(ImageSearchTest, SeveralDriversAreListedAsTheUserWouldTypeThem) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    // Floppy(dir, true) adds /OLD.SYS beside /DOS/KESTRIN.SYS, so the search finds two drivers.
    const std::string image = Floppy(dir, true);
    const auto before = ImageBytes(image);
    const CliResult result = RunCli(Args({"add", image}, kAddArgs));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // With more than one driver, the add is refused with nothing on standard output. Each
    // candidate goes to standard error as a full argument, IMAGE::PATH --volume N, and here the
    // root file comes first.
    EXPECT_EQ(result.err,
              image + "::/OLD.SYS --volume 1\n" + image + "::/DOS/KESTRIN.SYS --volume 1\n");
    EXPECT_EQ(ImageBytes(image), before);
}

TEST(ImageSearchTest, AnImageWithoutDriversIsRefused) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = dir.file("empty.img");
    // The only .SYS file is built with tableAt(std::nullopt), so it has no table. The search ends
    // with the same message the VHD case gets.
    BuildVolume(image, VolumeRecipe{}, DriverFixture().tableAt(std::nullopt).bytes());
    const CliResult result = RunCli({"list", image});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: No *.SYS file in the disk image holds a driver's table.\n");
}

// A command that must be refused, with its exit status and a piece of its message. In these cases,
// 2 marks arguments that cannot be accepted and 1 marks files that cannot be used as asked.
struct Refusal {
    std::string name;
    std::vector<std::string> args;  // {image} and {driver} stand for the files' paths
    int status;
    std::string err;  // a part of the one line
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class ImageRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(ImageRefusalTest, ExitsWithOneLineAndLeavesTheFilesAlone) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    // Marks the driver read-only inside the FAT volume with mattrib, which the ReadOnlyInside case
    // needs. The mark is set in every case, before the qcow2 copy is made from the image.
    Shell("mattrib -i " + Quoted(image) + " +r ::/DOS/KESTRIN.SYS");
    ConvertImage(image, dir.file("a.qcow2"), "-f raw -O qcow2");
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    std::vector<std::string> args = GetParam().args;
    // Replaces the first {image}, {driver} or {qcow} in each argument with its path. For example,
    // "{image}.gone" becomes the image's path followed by .gone, a file that does not exist.
    for (auto& arg : args) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{image}", image},
                                         {"{driver}", driver},
                                         {"{qcow}", dir.file("a.qcow2")}}) {
            if (const auto at = arg.find(key); at != std::string::npos) {
                arg.replace(at, key.size(), value);
            }
        }
    }
    const auto imageBefore = ImageBytes(image);
    const auto driverBefore = ReadFileBytes(driver);
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().err), std::string::npos) << result.err;
    // Exactly one newline on standard error: the refusal is a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Both the image and the plain driver must keep every byte, whatever the case.
    EXPECT_EQ(ImageBytes(image), imageBefore);
    EXPECT_EQ(ReadFileBytes(driver), driverBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ImageRefusalTest,
    ::testing::Values(
        Refusal{"ReadOnlyInside", Args({"add", "{image}::/DOS/KESTRIN.SYS"}, kAddArgs), 1,
                "marked read-only inside the disk image"},
        Refusal{"Qcow2", {"list", "{qcow}::/DOS/KESTRIN.SYS"}, 1, "qemu-img convert -O raw"},
        Refusal{"Qcow2Searched", {"list", "{qcow}"}, 1, "qemu-img convert -O raw"},
        Refusal{"NoSuchVolume",
                {"list", "{image}::/DOS/KESTRIN.SYS", "--volume", "2"},
                1,
                "no such volume"},
        Refusal{"VolumeZero", {"list", "{image}", "--volume", "0"}, 1, "no such volume"},
        Refusal{"VolumeNotANumber", {"list", "{image}", "--volume", "one"}, 2, "volume number"},
        Refusal{"NegativeVolume", {"list", "{image}", "--volume=-1"}, 2, "volume number"},
        Refusal{"NoSuchFile", {"list", "{image}::/DOS/NONE.SYS"}, 1, "not in the disk image"},
        Refusal{"Folder", {"list", "{image}::/DOS"}, 1, "names a folder"},
        Refusal{"VolumeOnADriverFile", {"list", "{driver}", "--volume", "1"}, 2, "--volume"},
        Refusal{"PathInsideADriverFile", {"list", "{driver}::/X.SYS"}, 2, "IMAGE::PATH"},
        Refusal{"MissingImage", {"list", "{image}.gone::/X.SYS"}, 1, "Can not read the disk image"},
        Refusal{"ReportOverTheImage",
                {"report", "{image}::/DOS/KESTRIN.SYS", "{image}"},
                2,
                "OUTPUT is the disk image"},
        Refusal{"FindOnADriverFile", {"find", "{driver}"}, 1, "Not a disk image"}),
    [](const auto& info) { return info.param.name; });

TEST(ImageListTest, JsonAndReportNameTheDriverWhereItLives) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    // The driver is named in lowercase and without a leading slash. JSON, the report and the text
    // list must all spell it as the image stores it, image::/DOS/KESTRIN.SYS.
    const CliResult listed = RunCli({"list", image + "::dos/kestrin.sys", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto json = nlohmann::json::parse(listed.out);
    const std::string spelled = image + "::/DOS/KESTRIN.SYS";
    EXPECT_EQ(json["file"], spelled);
    EXPECT_EQ(json["tableOffset"], kTableAt);
    EXPECT_EQ(json["count"], 4);
    // A report written to "-" goes to standard output, and its File line ends in CR LF.
    const CliResult report = RunCli({"report", image + "::dos/kestrin.sys", "-"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("File = \"" + spelled + "\"\r\n"), std::string::npos) << report.out;
    // The image alone is searched, and the first line of the text list names the driver that was
    // found.
    const CliResult text = RunCli({"list", image});
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "File:     " + spelled);
}

TEST(FindTest, ListsEveryVolumeWithItsDrivers) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    // The volume with its two drivers is built as one.vol, then placed in the disk at byte 4096 *
    // 512.
    const std::string volume = Floppy(dir, true, "one.vol");
    // Volume 1 unformatted, volume 2 the floppy's volume.
    BuildPartitionedDisk(dir.file("hd.img"), 8u << 20,
                         "label: dos\nstart=63, size=2000, type=1\n"
                         "start=4096, size=2880, type=1\n",
                         {{4096 * 512, volume}});
    const CliResult json = RunCli({"find", dir.file("hd.img"), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // Offsets are start sectors times 512: 63 * 512 = 32256 and 4096 * 512 = 2097152. Volume 1 has
    // no file system, so fileSystem is null and its driver list is empty.
    const auto expected = nlohmann::json::parse(R"({"image": ")" + dir.file("hd.img") + R"(",
        "container": "raw", "volumes": [
        {"number": 1, "offset": 32256, "fileSystem": null, "drivers": []},
        {"number": 2, "offset": 2097152, "fileSystem": "FAT12", "drivers": [
            {"path": "/OLD.SYS", "capacity": 16, "count": 4},
            {"path": "/DOS/KESTRIN.SYS", "capacity": 16, "count": 4}]}]})");
    // Both sides are parsed into nlohmann::json, whose objects keep keys sorted, so the output's
    // key order does not affect this comparison.
    EXPECT_EQ(nlohmann::json::parse(json.out), expected);
    // The text form prints one line per driver found, so the unformatted volume 1 does not appear
    // at all.
    const CliResult text = RunCli({"find", dir.file("hd.img")});
    EXPECT_EQ(text.out,
              "volume 2  FAT12  /OLD.SYS  capacity 16  count 4\n"
              "volume 2  FAT12  /DOS/KESTRIN.SYS  capacity 16  count 4\n");
}

}  // namespace
}  // namespace morvex::test
