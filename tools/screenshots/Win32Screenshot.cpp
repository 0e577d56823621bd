// Shows the setup dialog with a driver loaded, its first entry selected, and holds it on the
// screen until told to go, for a picture of the whole screen taken from outside:
//   morvex_win32_screenshot <driver file> <ready file> <done file> [path shown [--image]]
// The ready file appears once the dialog is drawn; the dialog closes once the done file
// appears (or after a minute). The path shown, if given, stands in the location field
// instead of the driver's own path. With --image the file is a disk image holding two
// drivers: the chooser is held first (the ready and done files with ".chooser" added, the
// second driver selected, the path shown as the image's name), then OK opens that driver.
#include "framework/win32/Win32Api.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "Resources.h"
#include "framework/Backend.h"
#include "framework/PromptScript.h"
#include "framework/testing/DialogDriver.h"
#include "framework/win32/Win32Backend.h"
#include "framework/win32/Win32Text.h"
#include "ui/SetupDlg.h"

using namespace morvex;
using namespace morvex::fw;

namespace {

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(win32::FromAnsiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Keeps the dialog alive (painting, answering the system) while it waits.
void HoldUntil(const std::string& done) {
    for (int waited = 0; waited < 60000 && !Exists(done); waited += 50) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            win32::DispatchAsModalLoop(message);
        }
        ::Sleep(50);
    }
}

}  // namespace

int main(int argc, char** argv) {
    BackendSession backend(argc, argv);
    if (argc < 4 || argc > 6 || (argc == 6 && std::string(argv[5]) != "--image")) {
        std::fprintf(stderr,
                     "usage: %s <driver file> <ready file> <done file> [path shown [--image]]\n",
                     argv[0]);
        return 2;
    }
    const std::string driver = argv[1];
    const std::string ready = argv[2];
    const std::string done = argv[3];
    const std::string shown = argc >= 5 ? argv[4] : driver;
    const bool image = argc == 6;

    PromptScript script;
    ui::CSetupDlg setup;
    testing::DriveNextDialog(script, [&](testing::DialogDriver& ui) {
        if (image) {
            testing::DriveNextDialog(script, [&](testing::DialogDriver& chooser) {
                chooser.Dialog().GetDlgItem(res::IDC_IMAGE_NAME)->SetWindowText(shown);
                chooser.ClickItem(res::IDC_DRIVER_LIST, 1);
                std::ofstream(ready + ".chooser") << "ready\n";
                HoldUntil(done + ".chooser");
                chooser.Click(IDOK);
            });
        }
        script.ChooseFile(driver);
        ui.Click(res::IDC_REFER);
        ui.ClickItem(res::IDC_ENTRY_LIST, 0);
        // After the last exchange, which writes the dialog's own path into the field.
        std::string field = shown;
        if (image) {
            const std::string inside = ui.Text(res::IDC_PATH);
            const std::size_t split = inside.rfind("::");
            field = shown + (split == std::string::npos ? "" : inside.substr(split));
        }
        setup.GetDlgItem(res::IDC_PATH)->SetWindowText(field);
        std::ofstream(ready) << "ready\n";
        HoldUntil(done);
        ui.Click(IDCANCEL);
    });
    setup.DoModal();

    for (const std::string& problem : script.Problems()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    return script.Problems().empty() && Exists(ready) ? 0 : 1;
}
