// The setup dialog on drivers inside disk images: the search on "&Refer...", the chooser,
// refusals shown as failed loads, and the save checked against the same edit on a plain copy
// (on Linux with mtools and fsck.fat too). The images are built on Linux; under Wine they are
// copied from the Linux side (support/DialogImages.h).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogTest.h"
#include "support/DialogImages.h"
#include "ui/SetupDlg.h"

#ifndef _WIN32
#include "support/DiskImages.h"
#else
// Under Wine the images come ready-made from the Linux side: no tool is needed here.
#define MORVEX_NEED_IMAGE_TOOLS() \
    do {                          \
    } while (false)
#endif

namespace morvex::test {
namespace {

using namespace fw;
using namespace res;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::CSetupDlg;

constexpr const char* kNoDriver = "No *.SYS file in the disk image holds a driver's table.";
constexpr const char* kVolumeDirty =
    "The volume is marked in use: it is mounted, or was not unmounted cleanly; unmount it, or "
    "check it with fsck.fat.";

// Sets the boot sector's dirty flag of a FAT12 volume, as mounting it on Linux does.
void SetDirtyFlag(const std::string& image) {
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(37);
    file.put(0x01);
    ASSERT_TRUE(file.flush()) << image;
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
    // The image `name` of support/DialogImages.h, in the test's folder.
    std::string Image(std::string_view name) {
        return PreparedImage(name, dir.file(std::string(name)));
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
    const std::string image =
        PreparedImage("one.img", (std::filesystem::path(folder) / "boot.img").string());
    const std::string plain = WriteDriver(FloppyDriver());
    const std::string report = dir.file("list.txt");
    const auto imageBefore = ReadFileBytes(image);
    const auto plainBefore = ReadFileBytes(plain);
    const std::string inside = image + "::/KESTRIN.SYS";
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
    // The image is as before but for the driver's pieces, which hold the plain copy's bytes.
    std::vector<std::uint8_t> expected = imageBefore;
    const auto pieces = DriverPieces(image);
    ASSERT_EQ(pieces.size(), (plainAfter.size() + 511) / 512);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t length = std::min<std::size_t>(512, plainAfter.size() - i * 512);
        std::copy_n(plainAfter.begin() + static_cast<std::ptrdiff_t>(i * 512), length,
                    expected.begin() + static_cast<std::ptrdiff_t>(pieces[i]));
    }
    EXPECT_EQ(ReadFileBytes(image), expected);
#ifndef _WIN32
    EXPECT_EQ(ExtractWithMcopy(image, "/KESTRIN.SYS"), plainAfter);
    EXPECT_EQ(FsckComplaints(image), "");
#endif
}

TEST_F(DiskImageDialogTest, SeveralDriversAreChosenFromAndCancelKeepsTheTableLoadedBefore) {
    MORVEX_NEED_IMAGE_TOOLS();
    const std::string image = Image("two.img");
    const std::string plain = WriteDriver(SmallDriver(), "PLAIN.SYS");
    const auto imageBefore = ReadFileBytes(image);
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
    EXPECT_EQ(ReadFileBytes(image), imageBefore);
}

// An image that can not be opened shows why, as a driver without a table shows its message:
// the image (or the driver inside) in the path field, no capacity, editing off.
struct Refusal {
    const char* name;
    // Makes the image in `folder` (ending in a separator); returns the path to choose.
    std::function<std::string(const std::string& folder)> make;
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
    const std::string image = GetParam().make(dir.file(""));
    const auto before = ReadFileBytes(image);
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
    EXPECT_EQ(ReadFileBytes(image), before);
}

std::function<std::string(const std::string&)> Prepared(std::string_view name) {
    return [name](const std::string& folder) {
        return PreparedImage(name, folder + std::string(name));
    };
}

// Under Wine the images come built: no tool there can spoil one further.
std::vector<Refusal> Refusals() {
    std::vector<Refusal> refusals = {
        {"NoDriver", Prepared("none.img"), kNoDriver, nullptr},
        {"DirtyFlag", Prepared("dirty.img"), kVolumeDirty, "/KESTRIN.SYS"},
    };
#ifndef _WIN32
    refusals.push_back({"ReadOnlyAttribute",
                        [](const std::string& folder) {
                            const std::string image = PreparedImage("one.img", folder + "one.img");
                            Shell("mattrib -i " + Quoted(image) + " +r ::/KESTRIN.SYS");
                            return image;
                        },
                        "The file is marked read-only inside the disk image.", "/KESTRIN.SYS"});
    refusals.push_back({"Qcow2",
                        [](const std::string& folder) {
                            const std::string image = PreparedImage("one.img", folder + "one.img");
                            ConvertImage(image, image + ".qcow2", "-O qcow2");
                            return image + ".qcow2";
                        },
                        "qcow and qcow2 images are not edited in place: convert it to a raw "
                        "image first (qemu-img convert -O raw IMAGE NEW.img).",
                        nullptr});
#endif
    return refusals;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DiskImageRefusalTest, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DiskImageDialogTest, ASaveRefusedByTheImageShowsItsLineWritesNothingAndCloses) {
    MORVEX_NEED_IMAGE_TOOLS();
    const std::string image = Image("one.img");
    CSetupDlg dialog;
    std::vector<std::uint8_t> before;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, image);
        Edit(ui);
        // Mounted meanwhile: Linux sets the dirty flag.
        SetDirtyFlag(image);
        before = ReadFileBytes(image);
        script.AnswerMessageBox(IDYES);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage(kVolumeDirty, MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(ReadFileBytes(image), before);
}

TEST_F(DiskImageDialogTest, AnImageNobodyMayWriteOpensAndItsSaveIsRefusedWithTheImagesLine) {
    MORVEX_NEED_IMAGE_TOOLS();
    const std::string image = Image("one.img");
    namespace fs = std::filesystem;
    fs::permissions(image,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto before = ReadFileBytes(image);
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, image);
        EXPECT_EQ(ui.Text(IDC_PATH), image + "::/KESTRIN.SYS");
        EXPECT_TRUE(ui.IsEnabled(IDOK)) << "shown and edited as a read-only driver file is";
        Edit(ui);
        script.AnswerMessageBox(IDYES);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDOK);
    });

    fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result, IDOK);
    ExpectLastMessage(
        "Can not open the disk image for writing: it is read-only, or another "
        "program (an emulator?) holds it.",
        MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(ReadFileBytes(image), before);
}

}  // namespace
}  // namespace morvex::test
