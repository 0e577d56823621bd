// Renders the setup dialog (with a driver loaded), the About box and the device picker (with
// devices made up here, named from the system's usb.ids) to PNG files, and the whole screen
// while the setup dialog shows; given a disk image holding two drivers, also the chooser and
// the setup dialog with the second one loaded:
//   morvex_ui_screenshots <output folder> <driver file> [path shown [image [image shown]]]
// The paths shown, if given, stand in the location field (and the chooser's image name)
// instead of the files' own paths, so that a picture does not show the folder of the machine
// that took it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Resources.h"
#include "devices/DeviceList.h"
#include "framework/Backend.h"
#include "framework/PromptScript.h"
#include "framework/testing/DialogDriver.h"
#include "ui/SetupDlg.h"

using namespace morvex;
using namespace morvex::fw;

namespace {

devices::AttachedDevice Device(std::uint16_t vid, std::uint16_t pid, std::string manufacturer,
                               std::string product, std::optional<ProtocolChoice> choice,
                               devices::SuggestionReason reason) {
    devices::AttachedDevice device;
    device.vid = vid;
    device.pid = pid;
    device.manufacturer = std::move(manufacturer);
    device.product = std::move(product);
    device.suggestion = {choice, reason};
    return device;
}

// What a desk might have plugged in: a stick, a floppy drive, a UAS disk, one the sample
// driver's table already has.
std::vector<devices::AttachedDevice> SampleDevices() {
    using devices::SuggestionReason;
    std::vector<devices::AttachedDevice> found = {
        Device(0x0781, 0x5567, "SanDisk", "Cruzer Blade", ProtocolChoice::bulkOnly,
               SuggestionReason::suggested),
        Device(0x0644, 0x0000, "TEAC", "FD-05PUB", ProtocolChoice::cbi,
               SuggestionReason::suggested),
        Device(0x174C, 0x55AA, "ASMedia", "ASM1153E", std::nullopt, SuggestionReason::uasOnly),
        Device(0x1234, 0x0001, "Generic", "USB Flash Disk", ProtocolChoice::bulkOnly,
               SuggestionReason::suggested),
    };
    static const devices::UsbNames names(devices::UsbIdsSearchPath({}));
    devices::AddNames(found, names);
    return found;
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
    setup.SetDeviceSource(SampleDevices);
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
