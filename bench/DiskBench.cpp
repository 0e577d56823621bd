// Benchmarks of a driver inside a large disk image: locating it by its path, loading it through
// the image's file layer, and the search of every volume for drivers, on a 2 GiB FAT32 image
// with 10,000 files in 100 folders, built once with mkfs.fat and mtools.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"
#include "image/DriverImage.h"
#include "image/EntryTable.h"

namespace morvex {
namespace {

constexpr const char* kDriverPath = "/DOS/DRIVERS/KESTRIN.SYS";

// Where the image is kept between runs: building it takes a while, reading it does not.
std::string ImagePath() {
    const char* given = std::getenv("MORVEX_BENCH_IMAGE");
    return given != nullptr
               ? given
               : (std::filesystem::temp_directory_path() / "morvex-bench-fat32.img").string();
}

bool Run(const std::string& command) {
    return std::system(("MTOOLS_SKIP_CHECK=1 " + command).c_str()) == 0;
}

bool HasTool(const std::string& tool) {
    return Run("command -v " + tool + " >/dev/null 2>&1 || test -x /usr/sbin/" + tool +
               " || test -x /sbin/" + tool);
}

// A 20,000-byte driver whose table (16 slots, 4 used) starts at 0x200.
std::vector<std::uint8_t> Driver() {
    std::vector<std::uint8_t> bytes(20000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>((i * 131 + 7) % 251);
        bytes[i] = b == '$' ? 0x25 : b;
    }
    const std::size_t table = 0x200;
    std::copy(kTableMarker.begin(), kTableMarker.end(), bytes.begin() + table);
    bytes[table + 11] = 0;
    WriteU16LE(std::span<std::uint8_t, 2>(&bytes[table + kCapacityOffset], 2), 16);
    WriteU16LE(std::span<std::uint8_t, 2>(&bytes[table + kCountOffset], 2), 4);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* slot = &bytes[SlotOffset(table, i)];
        std::fill(slot, slot + kEntrySize, std::uint8_t{0});
        if (i < 4) {
            WriteU16LE(std::span<std::uint8_t, 2>(slot, 2), static_cast<std::uint16_t>(0x1000 + i));
            slot[kCodeOffset] = 1;
        }
    }
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The image: 100 folders of 100 files each (99 data files of 1-4 KiB and one *.SYS file
// without a table, as HIMEM.SYS would be), the driver in /DOS/DRIVERS. False when a tool is
// missing or a step fails.
bool BuildImage(const std::string& image) {
    if (std::filesystem::exists(image)) {
        return true;
    }
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd"}) {
        if (!HasTool(tool)) {
            std::cerr << "morvex_disk_bench: " << tool
                      << " is not installed (Debian: dosfstools, mtools); skipped\n";
            return false;
        }
    }
    const auto tree = std::filesystem::temp_directory_path() / "morvex-bench-tree";
    std::filesystem::remove_all(tree);
    for (int folder = 0; folder < 100; ++folder) {
        const auto dir = tree / ("DIR" + std::to_string(folder));
        std::filesystem::create_directories(dir);
        for (int file = 0; file < 99; ++file) {
            WriteFile(dir / ("FILE" + std::to_string(file) + ".DAT"),
                      std::vector<std::uint8_t>(1024 + 31 * static_cast<std::size_t>(file),
                                                static_cast<std::uint8_t>(file)));
        }
        WriteFile(dir / "HIMEM.SYS", std::vector<std::uint8_t>(3000, 0x90));
    }
    std::filesystem::create_directories(tree / "DOS" / "DRIVERS");
    WriteFile(tree / "DOS" / "DRIVERS" / "KESTRIN.SYS", Driver());
    const std::string partial = image + ".part";
    std::filesystem::remove(partial);
    const std::string mkfs =
        "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C -F 32 '" + partial + "' 2097152 >/dev/null";
    const std::string copy = "cd '" + tree.string() + "' && mcopy -s -i '" + partial + "' * ::/";
    const bool built = Run(mkfs) && Run(copy);
    std::filesystem::remove_all(tree);
    if (!built) {
        std::cerr << "morvex_disk_bench: building the image failed; skipped\n";
        return false;
    }
    std::filesystem::rename(partial, image);
    return true;
}

// Opening the image and finding the driver by its path, with its chain checked: what
// `morvex-cli list IMAGE::PATH` does before reading the driver.
void BM_LocateDriver(benchmark::State& state) {
    const std::string image = ImagePath();
    for (auto _ : state) {
        auto handle = SystemFileSystem().Open(image, OpenMode::readShared);
        std::unique_ptr<disk::DiskImage> disk;
        disk::Located located;
        std::vector<std::uint32_t> chain;
        if (handle == nullptr || disk::DiskImage::Open(*handle, disk) != disk::DiskOutcome::ok ||
            disk->Locate(kDriverPath, std::nullopt, located) != disk::DiskOutcome::ok ||
            located.fat->FileChain(located.entry, chain) != disk::DiskOutcome::ok) {
            state.SkipWithError("the driver was not found");
            break;
        }
        benchmark::DoNotOptimize(chain.data());
        handle->Close();
    }
}
BENCHMARK(BM_LocateDriver)->Unit(benchmark::kMillisecond);

// The same and the driver's first 64 KiB read through the image's file layer, as list loads it.
void BM_LoadInsideImage(benchmark::State& state) {
    const std::string image = ImagePath();
    disk::DiskFileSystem files(SystemFileSystem(), image);
    DriverImage driver(files);
    driver.AllocateBuffer();
    for (auto _ : state) {
        auto file = files.Open(kDriverPath, OpenMode::readShared);
        if (file == nullptr || driver.LoadFrom(*file) != LoadOutcome::loaded) {
            state.SkipWithError("the driver did not load");
            break;
        }
        file->Close();
    }
}
BENCHMARK(BM_LoadInsideImage)->Unit(benchmark::kMillisecond);

// The search of a plain IMAGE argument: every folder walked, every *.SYS file's first 64 KiB
// read and looked into.
void BM_SearchDrivers(benchmark::State& state) {
    const std::string image = ImagePath();
    for (auto _ : state) {
        auto handle = SystemFileSystem().Open(image, OpenMode::readShared);
        std::unique_ptr<disk::DiskImage> disk;
        std::unique_ptr<disk::FatVolume> fat;
        std::vector<disk::DriverCandidate> found;
        if (handle == nullptr || disk::DiskImage::Open(*handle, disk) != disk::DiskOutcome::ok ||
            disk->OpenFat(1, fat) != disk::DiskOutcome::ok ||
            disk::FindDrivers(*fat, 1, found) != disk::DiskOutcome::ok || found.size() != 1) {
            state.SkipWithError("the search did not find the one driver");
            break;
        }
        handle->Close();
    }
}
BENCHMARK(BM_SearchDrivers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvex

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!morvex::BuildImage(morvex::ImagePath())) {
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
