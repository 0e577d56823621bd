// The setup dialog's saves cut off by a power failure at every moment, on a plain driver and
// inside a disk image: each state the driver could be left in holds the old table, the new
// one, or one that counts only complete entries.
#include <functional>
#include <set>

#include "DialogTest.h"
#include "support/DialogImages.h"
#include "support/DiskImages.h"
#include "support/PowerCut.h"
#include "support/PowerCutImage.h"
#include "ui/SetupDlg.h"

namespace morvex::test {
namespace {

using namespace fw;
using namespace res;
using ui::CSetupDlg;

// A free slot's last three bytes, which an add leaves as the driver shipped them.
constexpr std::array<std::uint8_t, 3> kFreeSlotRest{0, 0, 0};

// List positions of the protocol drop-down.
constexpr int kCbi = 1;
constexpr int kCbiFirmware = 2;
constexpr int kInitializer = 3;
constexpr int kBulkOnly = 4;

void Edit(DialogDriver& ui, int item, const char* vid, const char* pid, int protocol) {
    ui.ClickItem(IDC_ENTRY_LIST, item);
    ui.ReplaceText(IDC_VID, vid);
    ui.ReplaceText(IDC_PID, pid);
    ui.ChooseItem(IDC_PROTOCOL, protocol);
    ui.Click(IDC_UPDATE);
}

void WriteProtect(DialogDriver& ui, int item) {
    ui.ClickItem(IDC_ENTRY_LIST, item);
    ui.Click(IDC_WRITE_PROTECT);
    ui.Click(IDC_UPDATE);
}

struct DialogSaveCase {
    std::string name;
    std::function<void(DialogDriver&)> edit;
    DriverFixture expected;  // the driver as the save must leave it
};

void PrintTo(const DialogSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerCutDialogTest : public DialogTest,
                           public ::testing::WithParamInterface<DialogSaveCase> {};
class PowerCutDialogImageTest : public DialogTest {};

TEST_P(PowerCutDialogTest, LeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    const std::string driver = WriteDriver(SectorSplitDriver());
    PowerCutFileSystem files;
    CSetupDlg dialog(nullptr, files);

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        GetParam().edit(ui);
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    ExpectLastMessage("Save settings ?", MB_ICONQUESTION | MB_YESNO);
    const auto after = ReadFileBytes(driver);
    ASSERT_TRUE(after == GetParam().expected.bytes()) << "the save left other bytes";
    ExpectOnlySafeStates(SimulatePowerCuts(files, driver, after));
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, PowerCutDialogTest,
    ::testing::Values(
        DialogSaveCase{"Add", [](DialogDriver& ui) { Edit(ui, 3, "0781", "5567", kBulkOnly); },
                       SectorSplitDriver().entry(0x0781, 0x5567, 0x03, kFreeSlotRest)},
        DialogSaveCase{"Update",
                       [](DialogDriver& ui) { Edit(ui, 2, "0BDA", "0109", kCbiFirmware); },
                       SectorSplitDriver().slot(2, 0x0BDA, 0x0109, 0x41)},
        DialogSaveCase{"WriteProtect", [](DialogDriver& ui) { WriteProtect(ui, 0); },
                       SectorSplitDriver().slot(0, 0x04B4, 0x0001, 0x83)},
        DialogSaveCase{"SeveralEdits",
                       [](DialogDriver& ui) {
                           Edit(ui, 1, "1111", "2222", kInitializer);
                           WriteProtect(ui, 2);
                           Edit(ui, 3, "0781", "5567", kBulkOnly);
                           Edit(ui, 4, "05DC", "A400", kCbi);
                       },
                       SectorSplitDriver()
                           .slot(1, 0x1111, 0x2222, 0x04)
                           .slot(2, 0x0D7D, 0x0100, 0x82)
                           .entry(0x0781, 0x5567, 0x03, kFreeSlotRest)
                           .entry(0x05DC, 0xA400, 0x01, kFreeSlotRest)}),
    [](const auto& info) { return info.param.name; });

// Saves inside a floppy image (FloppyDriver in 512-byte holes): the count, slot 0 and the
// slots after it lie in three clusters apart. An update of slot 0's VID and PID is the one
// thing that may tear.
struct ImageSaveCase {
    std::string name;
    std::function<void(DialogDriver&)> edit;
    DriverFixture expected;
    std::set<int> tears;
};

TEST_F(PowerCutDialogImageTest, InsideAnImageLeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    MORVEX_NEED_IMAGE_TOOLS();
    const ImageSaveCase cases[] = {
        {"SeveralEdits",
         [](DialogDriver& ui) {
             WriteProtect(ui, 0);
             Edit(ui, 2, "0781", "5567", kBulkOnly);
             Edit(ui, 3, "05DC", "A400", kCbi);
         },
         FloppyDriver()
             .slot(0, 0x1234, 0x0001, 0x83)
             .entry(0x0781, 0x5567, 0x03, kFreeSlotRest)
             .entry(0x05DC, 0xA400, 0x01, kFreeSlotRest),
         {}},
        {"UpdateAcrossClusters",
         [](DialogDriver& ui) { Edit(ui, 0, "AAAA", "BBBB", kCbi); },
         FloppyDriver().slot(0, 0xAAAA, 0xBBBB, 0x01),
         {0}},
    };
    for (const ImageSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = PreparedImage("one.img", dir.file(c.name + ".img"));
        PowerCutFileSystem files;
        CSetupDlg dialog(nullptr, files);
        Run(dialog, [&](DialogDriver& ui) {
            Refer(ui, image);
            c.edit(ui);
            script.AnswerMessageBox(IDYES);
            ui.Click(IDOK);
        });

        ExpectLastMessage("Save settings ?", MB_ICONQUESTION | MB_YESNO);
        const auto after = ReadFileBytes(image);
        const DriverBytesOf driverOf = DriverInsideImage("/KESTRIN.SYS");
        const auto driver = driverOf(after);
        ASSERT_TRUE(driver == c.expected.bytes()) << "the save left other bytes";
        ExpectOnlySafeStates(SimulatePowerCuts(files, image, after, driverOf), c.tears);
    }
}

}  // namespace
}  // namespace morvex::test
