// morvex-cli find: the drivers a disk image holds, volume by volume, as text or JSON.
#include <nlohmann/json.hpp>

#include "DiskOutcomeTexts.h"
#include "cli/Commands.h"
#include "cli/Messages.h"
#include "disk/DiskImage.h"

namespace morvex::cli {

// Registers the find subcommand and runs it: RunFind makes IMAGE absolute, opens it for shared
// reading, and lets disk::DiskImage parse it before walking its volumes in order. For each volume
// it tries to open a FAT file system and search it for driver candidates. It builds the JSON item
// and the text lines in the same pass, so the choice between them is made only at the end. A
// failure before the walk ends the command with kExitRefused and the core's message. A failure
// inside one volume only leaves that volume without drivers.
CLI::App* SetupFind(CLI::App& app, FindOptions& options) {
    CLI::App* command = app.add_subcommand(
        "find",
        "List the drivers in a disk image: every *.SYS file whose first 64 KiB hold a "
        "table");
    command->footer(
        "One line per driver: volume, file system, path, capacity and count. The image is "
        "read, never written.");
    command->add_option("IMAGE", options.image, "The disk image")->required()->type_name("");
    command->add_flag("--json", options.json,
                      "Print one JSON object: image, container and volumes (number, offset, "
                      "fileSystem, drivers with path, capacity and count)");
    return command;
}

int RunFind(const FindOptions& options, Console& console, FileSystem& files) {
    // A name that cannot be made absolute gets the same unreadable-image message as a file that
    // cannot be opened.
    const auto path = AbsoluteFileName(options.image);
    if (!path) {
        return console.Fail(kExitRefused,
                            res::MessageFor(disk::DiskOutcome::imageUnreadable).value());
    }
    // Only read, never written: an emulator running the image does not keep us from looking.
    auto handle = files.Open(*path, OpenMode::readShared);
    if (handle == nullptr) {
        return console.Fail(kExitRefused,
                            res::MessageFor(disk::DiskOutcome::imageUnreadable).value());
    }
    std::unique_ptr<disk::DiskImage> image;
    // Open fills `image` only on ok; any other outcome is reported with its own message from
    // res::MessageFor.
    if (const auto outcome = disk::DiskImage::Open(*handle, image);
        outcome != disk::DiskOutcome::ok) {
        return console.Fail(kExitRefused, res::MessageFor(outcome).value());
    }
    nlohmann::ordered_json volumes = nlohmann::ordered_json::array();
    std::string text;
    for (const disk::Volume& volume : image->Volumes()) {
        nlohmann::ordered_json item;
        item["number"] = volume.number;
        item["offset"] = volume.offset;
        // Null remains for a volume that OpenFat cannot read as FAT. Such a volume also keeps an
        // empty drivers array and adds no text line.
        item["fileSystem"] = nullptr;
        item["drivers"] = nlohmann::ordered_json::array();
        std::unique_ptr<disk::FatVolume> fat;
        if (image->OpenFat(volume.number, fat) == disk::DiskOutcome::ok) {
            const std::string fileSystem(disk::FatTypeName(fat->Type()));
            item["fileSystem"] = fileSystem;
            std::vector<disk::DriverCandidate> found;
            // A failed search is not reported: the volume keeps its file system name but lists no
            // drivers.
            if (disk::FindDrivers(*fat, volume.number, found) == disk::DiskOutcome::ok) {
                for (const auto& driver : found) {
                    nlohmann::ordered_json entry;
                    entry["path"] = driver.path;
                    entry["capacity"] = driver.capacity;
                    entry["count"] = driver.count;
                    item["drivers"].push_back(std::move(entry));
                    // Each driver gives a line like "volume 1  <type>  <path>  capacity 32  count
                    // 3", with two spaces between fields. A volume without drivers gives no line,
                    // so the printed text can be empty.
                    text += "volume " + std::to_string(volume.number) + "  " + fileSystem + "  " +
                            driver.path + "  capacity " + std::to_string(driver.capacity) +
                            "  count " + std::to_string(driver.count) + "\n";
                }
            }
        }
        volumes.push_back(std::move(item));
    }
    if (options.json) {
        nlohmann::ordered_json document;
        document["image"] = *path;
        document["container"] = std::string(disk::ContainerName(image->Container()));
        document["volumes"] = std::move(volumes);
        // The JSON replaces the text built above; bytes in a path that are not UTF-8 become U+FFFD
        // instead of making dump throw.
        text =
            document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    if (!console.Print(text)) {
        return console.Fail(kExitRefused, message::kCannotWriteOutput);
    }
    return kExitSuccess;
}

}  // namespace morvex::cli
