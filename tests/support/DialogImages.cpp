// The dialog tests' disk images: built on Linux, copied from the Linux side's folder on Windows.
#include "support/DialogImages.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifndef _WIN32
#include "support/DiskImages.h"
#endif

namespace morvex::test {

// The driver placed in each floppy image; the Windows build copies images made on Linux but
// defines this too, so tests can compare an image's driver against these bytes.
DriverFixture FloppyDriver() {
    return DriverFixture()
        .size(70000)
        .tableAt(2030)
        .capacity(16)
        .entry(0x1234, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x81);
}

DriverFixture SmallDriver() {
    return DriverFixture().capacity(8).entry(0x0ABC, 0x0100, 0x02);
}

#ifndef _WIN32

namespace {

// Builds a volume holding FloppyDriver's bytes in `folder` (empty for the root), next to the extra
// named files in `others`.
void BuildFloppy(const std::string& path, const std::string& folder,
                 std::vector<std::pair<std::string, std::vector<std::uint8_t>>> others) {
    VolumeRecipe recipe;
    recipe.folder = folder;
    recipe.holeBytes = 512;
    recipe.others = std::move(others);
    BuildVolume(path, recipe, FloppyDriver().bytes());
}

}  // namespace

std::string PreparedImage(std::string_view name, const std::string& to) {
    if (name == "one.img" || name == "dirty.img") {
        BuildFloppy(to, "", {{"README.TXT", {'h', 'i'}}});
        if (name == "dirty.img") {
            // dirty.img differs from one.img in a single byte only: offset 37 is set to 0x01.
            PatchFile(to, 37, {0x01});
        }
    } else if (name == "two.img") {
        BuildFloppy(to, "DOS", {{"SMALL.SYS", SmallDriver().bytes()}});
    } else if (name == "none.img") {
        BuildFloppy(to, "", {});
        // The volume is built with a driver and then it is deleted, so none.img has no
        // KESTRIN.SYS; NOTABLE.SYS, a driver without a table, goes in instead by way of a
        // temporary file beside `to`.
        Shell("mdel -i " + Quoted(to) + " ::/KESTRIN.SYS");
        const std::string other = to + ".sys";
        DriverFixture().tableAt(std::nullopt).write(other);
        Shell("mcopy -i " + Quoted(to) + " " + Quoted(other) + " ::/NOTABLE.SYS");
        std::filesystem::remove(other);
    } else {
        // An unknown name throws rather than leaving `to` unwritten.
        throw std::invalid_argument("no such test image: " + std::string(name));
    }
    return to;
}

std::vector<std::uint64_t> DriverPieces(const std::string& oneImage) {
    const FatLayout layout = ReadFatLayout(oneImage);
    const auto image = ImageBytes(oneImage);
    const std::uint64_t entry = RootEntryOffset(oneImage, layout, "KESTRIN SYS");
    // Bytes 26 and 27 of the root directory entry hold the first cluster, low byte first.
    const auto first = static_cast<std::uint32_t>(image.at(entry + 26) | image.at(entry + 27) << 8);
    std::vector<std::uint64_t> pieces;
    for (const std::uint32_t cluster : ChainOf(oneImage, layout, first)) {
        // Data clusters are numbered from 2, so cluster 2 starts at dataOffset; with 1024-byte
        // clusters, cluster 3 starts 1024 bytes later and adds two pieces, at +0 and +512.
        const std::uint64_t start = layout.dataOffset + (cluster - 2) * layout.clusterBytes;
        for (std::uint64_t at = 0; at < layout.clusterBytes; at += 512) {
            pieces.push_back(start + at);
        }
    }
    return pieces;
}

void BuildDialogImages(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const std::string_view name : kDialogImages) {
        PreparedImage(name, folder + "/" + std::string(name));
    }
    // One offset per line, in chain order, so the Windows DriverPieces can read it back without
    // the image tools.
    std::ofstream out(folder + "/one.img.pieces", std::ios::binary);
    for (const std::uint64_t piece : DriverPieces(folder + "/one.img")) {
        out << piece << '\n';
    }
    if (!out.flush()) {
        throw std::runtime_error("can not write " + folder + "/one.img.pieces");
    }
}

#else

std::string PreparedImage(std::string_view name, const std::string& to) {
    const std::string from = std::string(MORVEX_TEST_IMAGES) + "/" + std::string(name);
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        throw std::runtime_error("can not copy " + from +
                                 " (built on the Linux side): " + error.message());
    }
    return to;
}

// The argument is ignored: the offsets come from the file that BuildDialogImages wrote.
std::vector<std::uint64_t> DriverPieces(const std::string&) {
    const std::string from = std::string(MORVEX_TEST_IMAGES) + "/one.img.pieces";
    std::ifstream in(from, std::ios::binary);
    std::vector<std::uint64_t> pieces;
    // Reading stops at the first token that is not a number; finding no offsets at all is an
    // error.
    for (std::uint64_t piece = 0; in >> piece;) {
        pieces.push_back(piece);
    }
    if (pieces.empty()) {
        throw std::runtime_error("no pieces in " + from);
    }
    return pieces;
}

#endif

}  // namespace morvex::test
