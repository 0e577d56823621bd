// Renders the setup dialog (with a driver loaded), the About box and the device picker (with
// devices made up here, named from the usb.ids the program would read) to PNG files, and the
// whole screen while the setup dialog shows; given a disk image holding two drivers, also the
// chooser and the setup dialog with the second one loaded:
//   morvex_ui_screenshots <output folder> <driver file> [path shown [image [image shown]]]
// The paths shown, if given, stand in the location field (and the chooser's image name)
// instead of the files' own paths, so that a picture does not show the folder of the machine
// that took it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Resources.h"
#include "devices/DeviceList.h"
#include "framework/Backend.h"
#include "framework/PromptScript.h"
#include "framework/testing/DialogDriver.h"
#include "platform/Paths.h"
#include "ui/SetupDlg.h"

using namespace morvex;
using namespace morvex::fw;

namespace {

// A device as a lister reports it: its own strings and its mass-storage interfaces as
// (alternate, protocol); the protocol suggested is the one the rule draws from them.
devices::AttachedDevice Device(std::uint16_t vid, std::uint16_t pid, std::string location,
                               std::string manufacturer, std::string product,
                               std::vector<std::pair<std::uint8_t, std::uint8_t>> interfaces) {
    devices::AttachedDevice device;
    device.vid = vid;
    device.pid = pid;
    device.location = std::move(location);
    device.manufacturer = std::move(manufacturer);
    device.product = std::move(product);
    for (const auto& [alternate, protocol] : interfaces) {
        device.interfaces.push_back({0, alternate, devices::kMassStorageClass, 0x06, protocol});
    }
    device.suggestion = devices::SuggestProtocol(device.interfaces);
    return device;
}

// What a desk might have plugged in: a stick, a floppy drive, a UAS bridge with a Bulk-Only
// alternate, a UAS-only bridge, and one the sample driver's table already has. Their names
// come from the system's usb.ids, long ones included, as a user meets them.
devices::DeviceListing SampleDevices() {
    return {std::nullopt,
            {
                Device(0x0781, 0x5567, "1-1", "SanDisk", "Cruzer Blade", {{0, 0x50}}),
                Device(0x0644, 0x0000, "1-2", "TEAC", "FD-05PUB", {{0, 0x00}}),
                Device(0x174C, 0x55AA, "2-1", "ASMedia", "ASM1153E", {{0, 0x50}, {1, 0x62}}),
                Device(0x152D, 0x0578, "2-2", "JMicron", "JMS578", {{0, 0x62}}),
                Device(0x1234, 0x0001, "1-3", "Generic", "USB Flash Disk", {{0, 0x50}}),
            }};
}

}  // namespace

int main(int argc, char** argv) {
    BackendSession backend(argc, argv);
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr,
                     "usage: %s <output folder> <driver file> [path shown [image [image shown]]]\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // A file dialog hands back full paths; so does this stand-in for it.
    const std::string driver = std::filesystem::absolute(argv[2]).string();
    const std::string shown = argc >= 4 ? argv[3] : driver;
    const std::string image = argc >= 5 ? std::filesystem::absolute(argv[4]).string() : "";
    const std::string imageShown = argc == 6 ? argv[5] : image;
    bool saved = true;

    PromptScript script;
    ui::CSetupDlg setup;
    // The usb.ids the program itself would read: the system's, or on Windows the one beside it.
    devices::DeviceSource source = devices::SystemDeviceSource(platform::ProgramPath());
    source.list = SampleDevices;
    setup.SetDeviceSource(std::move(source));
    testing::DriveNextDialog(script, [&](testing::DialogDriver& ui) {
        script.ChooseFile(driver);
        ui.Click(res::IDC_REFER);
        ui.ClickItem(res::IDC_ENTRY_LIST, 1);
        // After the last exchange, which writes the dialog's own path into the field.
        setup.GetDlgItem(res::IDC_PATH)->SetWindowText(shown);
        saved = ui.SaveImage(folder + "/setup-dialog.png") && saved;
        saved = ui.SaveScreenImage(folder + "/screen.png") && saved;

        testing::DriveNextDialog(script, [&](testing::DialogDriver& about) {
            saved = about.SaveImage(folder + "/about-box.png") && saved;
            about.Click(IDOK);
        });
        script.ChooseMenuItem(res::IDM_ABOUTBOX);
        ui.ContextMenu();

        testing::DriveNextDialog(script, [&](testing::DialogDriver& picker) {
            saved = picker.SaveImage(folder + "/device-picker.png") && saved;
            picker.Click(IDCANCEL);
        });
        script.ChooseMenuItem(res::IDM_DEVICES);
        ui.ContextMenu();

        if (!image.empty()) {
            testing::DriveNextDialog(script, [&](testing::DialogDriver& chooser) {
                chooser.Dialog().GetDlgItem(res::IDC_IMAGE_NAME)->SetWindowText(imageShown);
                chooser.ClickItem(res::IDC_DRIVER_LIST, 1);
                saved = chooser.SaveImage(folder + "/driver-chooser.png") && saved;
                chooser.Click(IDOK);
            });
            script.ChooseFile(image);
            ui.Click(res::IDC_REFER);
            ui.ClickItem(res::IDC_ENTRY_LIST, 1);
            const std::string inside = ui.Text(res::IDC_PATH);
            setup.GetDlgItem(res::IDC_PATH)
                ->SetWindowText(imageShown + inside.substr(std::min(image.size(), inside.size())));
            saved = ui.SaveImage(folder + "/setup-dialog-image.png") && saved;
        }
        ui.Click(IDCANCEL);
    });
    setup.DoModal();

    for (const std::string& problem : script.Problems()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    if (!saved || !script.Problems().empty()) {
        std::fprintf(stderr, "the pictures could not be made\n");
        return 1;
    }
    return 0;
}
