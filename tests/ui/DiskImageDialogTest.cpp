// The setup dialog on drivers inside disk images: the search on "&Refer...", the chooser,
// refusals shown as failed loads, and the save checked with mtools and fsck.fat.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogTest.h"
#include "support/DiskImages.h"
#include "ui/SetupDlg.h"

namespace morvex::test {
namespace {

using namespace fw;
using namespace res;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::CSetupDlg;

#define MORVEX_NEED_IMAGE_TOOLS()                                                       \
    do {                                                                                \
        const std::string missing =                                                     \
            MissingTool({"mkfs.fat", "fsck.fat", "mcopy", "mattrib", "qemu-img"});      \
        if (!missing.empty()) {                                                         \
            GTEST_SKIP() << missing << " is not installed (tools/debian-packages.txt)"; \
        }                                                                               \
    } while (false)

constexpr const char* kNoDriver = "No *.SYS file in the disk image holds a driver's table.";

// A 70,000-byte driver whose table straddles offset 2048, a cluster break of a floppy whose
// driver is copied into 512-byte holes: slot 0 is bytes 2046-2053.
DriverFixture FloppyDriver() {
    return DriverFixture()
        .size(70000)
        .tableAt(2030)
        .capacity(16)
        .entry(0x1234, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x81);
}

// A second, smaller driver, told apart by its capacity and count.
DriverFixture SmallDriver() {
    return DriverFixture().capacity(8).entry(0x0ABC, 0x0100, 0x02);
}

// The editing controls' state, to compare what a step left behind.
struct Loaded {
    std::string path;
    std::string maxEntries;
    std::vector<std::string> entries;
    bool editing = false;

    bool operator==(const Loaded&) const = default;
};

void PrintTo(const Loaded& loaded, std::ostream* out) {
    *out << "path \"" << loaded.path << "\", max \"" << loaded.maxEntries << "\", "
         << loaded.entries.size() << " entries, editing " << loaded.editing;
}

Loaded Look(const DialogDriver& ui) {
    return {ui.Text(IDC_PATH), ui.Text(IDC_MAX_ENTRIES), ui.Items(IDC_ENTRY_LIST),
            ui.IsEnabled(IDC_ENTRY_LIST) && ui.IsEnabled(IDOK) && ui.IsEnabled(IDC_TEXT_OUT)};
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DiskImageDialogTest : public DialogTest {
  protected:
    // A 1.44 MB floppy with `driver` as /DOS/KESTRIN.SYS, fragmented so its table crosses a
    // cluster break, and `others` beside it.
    std::string Floppy(const std::string& name, const std::vector<std::uint8_t>& driver,
                       std::vector<std::pair<std::string, std::vector<std::uint8_t>>> others = {}) {
        VolumeRecipe recipe;
        recipe.folder = "DOS";
        recipe.holeBytes = 512;
        recipe.others = std::move(others);
        const std::string path = dir.file(name);
        BuildVolume(path, recipe, driver);
        return path;
    }

    // The edit both runs make: slot 0's PID, then a new entry.
    static void Edit(DialogDriver& ui) {
        ui.ClickItem(IDC_ENTRY_LIST, 0);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        ui.ClickItem(IDC_ENTRY_LIST, 2);
        ui.ReplaceText(IDC_VID, "0781");
        ui.ReplaceText(IDC_PID, "5567");
        ui.ChooseItem(IDC_PROTOCOL, 4);  // "BULK Only"
        ui.Click(IDC_UPDATE);
    }
};

TEST_F(DiskImageDialogTest, AnImageWithOneDriverOpensItAndSavesOnlyTheTablesBytes) {
    MORVEX_NEED_IMAGE_TOOLS();
    // The image lies deep enough that IMAGE::PATH runs past 128 bytes: shown whole.
    const std::string folder = dir.file(std::string(120, 'f'));
    std::filesystem::create_directory(folder);
    const std::string image = Floppy(std::string(120, 'f') + "/boot.img", FloppyDriver().bytes(),
                                     {{"README.TXT", {'h', 'i'}}});
    const std::string plain = WriteDriver(FloppyDriver());
    const std::string report = dir.file("list.txt");
    const auto imageBefore = ImageBytes(image);
    const auto plainBefore = ReadFileBytes(plain);
    const std::string inside = image + "::/DOS/KESTRIN.SYS";
    ASSERT_GT(inside.size(), 128u);

    // The same edit on a plain copy of the driver: what the driver inside must come to.
    {
        CSetupDlg dialog;
        Run(dialog, [&](DialogDriver& ui) {
            Refer(ui, plain);
            Edit(ui);
            script.AnswerMessageBox(IDYES);
            ui.Click(IDOK);
        });
    }
    CSetupDlg dialog;
    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, image);
        EXPECT_EQ(Look(ui),
                  (Loaded{inside,
                          "16",
                          {" VID_1234&PID_0001", " VID_1234&PID_0002", "---- New entry ----"},
                          true}));
        Edit(ui);
        script.ChooseFile(report);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDC_TEXT_OUT);
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage("Save settings ?", MB_ICONQUESTION | MB_YESNO);
    EXPECT_THAT(ReadText(report), HasSubstr("    File = \"" + inside + "\"\r\n"));
    const auto plainAfter = ReadFileBytes(plain);
    ASSERT_NE(plainAfter, plainBefore);
    EXPECT_EQ(ExtractWithMcopy(image, "/DOS/KESTRIN.SYS"), plainAfter);
    EXPECT_EQ(DifferingOffsets(imageBefore, ImageBytes(image)).size(),
              DifferingOffsets(plainBefore, plainAfter).size());
    EXPECT_EQ(FsckComplaints(image), "");
}

TEST_F(DiskImageDialogTest, SeveralDriversAreChosenFromAndCancelKeepsTheTableLoadedBefore) {
    MORVEX_NEED_IMAGE_TOOLS();
    const std::string image =
        Floppy("two.img", FloppyDriver().bytes(), {{"SMALL.SYS", SmallDriver().bytes()}});
    const std::string plain = WriteDriver(SmallDriver(), "PLAIN.SYS");
    const auto imageBefore = ImageBytes(image);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, plain);
        const Loaded before = Look(ui);
        fw::testing::DriveNextDialog(script, [&](DialogDriver& chooser) {
            EXPECT_EQ(chooser.Title(), "Drivers in the disk image");
            EXPECT_THAT(chooser.StaticTexts(),
                        ElementsAre("Several drivers lie in the disk image; choose the &one "
                                    "to open:"));
            EXPECT_EQ(chooser.Text(IDC_IMAGE_NAME), image);
            EXPECT_THAT(chooser.Items(IDC_DRIVER_LIST),
                        ElementsAre("Volume 1  /SMALL.SYS  capacity 8  count 1",
                                    "Volume 1  /DOS/KESTRIN.SYS  capacity 16  count 2"));
            EXPECT_EQ(chooser.Selection(IDC_DRIVER_LIST), 0);
            EXPECT_TRUE(chooser.IsDefaultButton(IDOK));
            chooser.Click(IDCANCEL);
        });
        Refer(ui, image);
        EXPECT_EQ(Look(ui), before) << "Cancel is as if the image had not been chosen";

        fw::testing::DriveNextDialog(script, [&](DialogDriver& chooser) {
            chooser.ClickItem(IDC_DRIVER_LIST, 1);
            chooser.Click(IDOK);
        });
        Refer(ui, image);
        EXPECT_EQ(Look(ui),
                  (Loaded{image + "::/DOS/KESTRIN.SYS",
                          "16",
                          {" VID_1234&PID_0001", " VID_1234&PID_0002", "---- New entry ----"},
                          true}));

        // The first line, taken with Enter, opens the other driver.
        fw::testing::DriveNextDialog(
            script, [&](DialogDriver& chooser) { chooser.Press(fw::testing::Key::enter); });
        Refer(ui, image);
        EXPECT_EQ(
            Look(ui),
            (Loaded{
                image + "::/SMALL.SYS", "8", {" VID_0ABC&PID_0100", "---- New entry ----"}, true}));
        ui.Click(IDCANCEL);
    });

    EXPECT_THAT(script.MessageBoxes(), ::testing::IsEmpty());
    EXPECT_EQ(ImageBytes(image), imageBefore);
}

// An image that can not be opened shows why, as a driver without a table shows its message:
// the image (or the driver inside) in the path field, no capacity, editing off.
struct Refusal {
    const char* name;
    // Spoils the floppy at `image` (holding /DOS/KESTRIN.SYS); returns the path to choose.
    std::function<std::string(const std::string& image)> spoil;
    const char* message;
    const char* shownInside;  // what follows "IMAGE::" in the path field; null: the image alone
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class DiskImageRefusalTest : public DiskImageDialogTest,
                             public ::testing::WithParamInterface<Refusal> {};

TEST_P(DiskImageRefusalTest, ShowsItsLineAndLeavesEditingOffAndTheImageAlone) {
    MORVEX_NEED_IMAGE_TOOLS();
    const std::string good = WriteDriver(SmallDriver(), "PLAIN.SYS");
    const std::string image = GetParam().spoil(Floppy("boot.img", FloppyDriver().bytes()));
    const auto before = ImageBytes(image);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, good);
        script.AnswerMessageBox(IDOK);
        Refer(ui, image);
        const std::string shown =
            GetParam().shownInside == nullptr ? image : image + "::" + GetParam().shownInside;
        EXPECT_EQ(ui.Text(IDC_PATH), shown);
        EXPECT_EQ(ui.Text(IDC_MAX_ENTRIES), "0");
        EXPECT_FALSE(ui.IsEnabled(IDOK));
        EXPECT_FALSE(ui.IsEnabled(IDC_TEXT_OUT));
        EXPECT_FALSE(ui.IsEnabled(IDC_ENTRY_LIST));
        ui.Click(IDCANCEL);
    });

    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    ExpectLastMessage(GetParam().message, MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(ImageBytes(image), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DiskImageRefusalTest,
    ::testing::Values(
        Refusal{"NoDriver",
                [](const std::string& image) {
                    Shell("mdel -i " + Quoted(image) + " ::/DOS/KESTRIN.SYS");
                    const std::string other = image + ".sys";
                    DriverFixture().tableAt(std::nullopt).write(other);
                    Shell("mcopy -i " + Quoted(image) + " " + Quoted(other) + " ::/NOTABLE.SYS");
                    return image;
                },
                kNoDriver, nullptr},
        Refusal{"DirtyFlag",
                [](const std::string& image) {
                    PatchFile(image, 37, {0x01});
                    return image;
                },
                "The volume is marked in use: it is mounted, or was not unmounted cleanly; "
                "unmount it, or check it with fsck.fat.",
                "/DOS/KESTRIN.SYS"},
        Refusal{"ReadOnlyAttribute",
                [](const std::string& image) {
                    Shell("mattrib -i " + Quoted(image) + " +r ::/DOS/KESTRIN.SYS");
                    return image;
                },
                "The file is marked read-only inside the disk image.", "/DOS/KESTRIN.SYS"},
        Refusal{"Qcow2",
                [](const std::string& image) {
                    const std::string qcow = image + ".qcow2";
                    ConvertImage(image, qcow, "-O qcow2");
                    return qcow;
                },
                "qcow and qcow2 images are not edited in place: convert it to a raw image first "
                "(qemu-img convert -O raw IMAGE NEW.img).",
                nullptr}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(DiskImageDialogTest, ASaveRefusedByTheImageShowsItsLineWritesNothingAndCloses) {
    MORVEX_NEED_IMAGE_TOOLS();
    const std::string image = Floppy("boot.img", FloppyDriver().bytes());
    CSetupDlg dialog;
    std::vector<std::uint8_t> before;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, image);
        Edit(ui);
        // Mounted meanwhile: Linux sets the dirty flag.
        PatchFile(image, 37, {0x01});
        before = ImageBytes(image);
        script.AnswerMessageBox(IDYES);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage(
        "The volume is marked in use: it is mounted, or was not unmounted cleanly; unmount it, "
        "or check it with fsck.fat.",
        MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(ImageBytes(image), before);
}

}  // namespace
}  // namespace morvex::test
