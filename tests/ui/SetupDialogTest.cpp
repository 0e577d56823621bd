// The setup dialog driven as a user drives it: real clicks and keys on the real widgets,
// prompts answered ahead, the driver file and the report checked on disk.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogTest.h"
#include "support/FaultyFileSystem.h"
#include "ui/SetupDlg.h"

namespace morvex::test {
namespace {

using namespace fw;
using namespace res;
using fw::testing::Key;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::CSetupDlg;

// The controls EnableEditing switches, and those that always stay enabled.
constexpr int kEditingControls[] = {IDC_ENTRY_LIST,    IDC_PID,    IDC_VID,      IDC_PROTOCOL,
                                    IDC_WRITE_PROTECT, IDC_UPDATE, IDC_TEXT_OUT, IDOK};
// IDC_PATH is listed here, so the path box stays enabled even while a failed load turns editing
// off.
constexpr int kAlwaysEnabled[] = {IDC_REFER, IDCANCEL, IDC_PATH};

// Everything a user can see of the dialog's controls.
struct Screen {
    // Look fills exactly five keys: the path, both IDs, the capacity box and the Update/Add
    // button's caption.
    std::map<int, std::string> texts;
    // Keyed only by the kEditingControls IDs; the always-enabled controls are not recorded.
    std::map<int, bool> enabled;
    std::vector<std::string> entries;
    // -1 is the list box's no-selection value, the state
    // UpdateWithNothingSelectedInTheListDoesNothing sets by hand.
    int entry = -1;
    int protocol = -1;
    bool writeProtect = false;

    // Defaulted equality compares every member, so two Screens match only if all texts, enabled
    // states, items, both selections and the check box agree.
    bool operator==(const Screen&) const = default;
};

// Only reads the controls, so a Screen taken before an action can be compared with one taken after
// to show that nothing visible changed.
Screen Look(const DialogDriver& ui) {
    Screen screen;
    for (const int id : {IDC_PATH, IDC_VID, IDC_PID, IDC_MAX_ENTRIES, IDC_UPDATE}) {
        screen.texts[id] = ui.Text(id);
    }
    for (const int id : kEditingControls) {
        screen.enabled[id] = ui.IsEnabled(id);
    }
    screen.entries = ui.Items(IDC_ENTRY_LIST);
    screen.entry = ui.Selection(IDC_ENTRY_LIST);
    screen.protocol = ui.Selection(IDC_PROTOCOL);
    screen.writeProtect = ui.IsChecked(IDC_WRITE_PROTECT);
    return screen;
}

// Asserts one of the two states at once: every editing control on or off together, with the
// always-enabled ones on in either case.
void ExpectEditing(const DialogDriver& ui, bool enabled) {
    for (const int id : kEditingControls) {
        EXPECT_EQ(ui.IsEnabled(id), enabled) << "control " << id;
    }
    for (const int id : kAlwaysEnabled) {
        EXPECT_TRUE(ui.IsEnabled(id)) << "control " << id;
    }
}

// Binary mode keeps the report's \r\n pairs as written, so the expected strings can spell them
// out.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table of capacity 16: two entries (the second write-protected) and a zeroed slot 2.
DriverFixture TwoEntries() {
    // After loading, the list shows the two entries and then the marker, three items in all; the
    // 0x81 entry is the one the report lists as write protected.
    return DriverFixture()
        .capacity(16)
        .entry(0x1234, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x81)
        .slot(2, 0x0000, 0x0000, 0x00);
}

using SetupDialogTest = DialogTest;

TEST_F(SetupDialogTest, TypicalRunLoadsAddsUpdatesWritesTheReportAndSaves) {
    // This path is what the path box and the report's File line must show after loading.
    const std::string driver = WriteDriver(TwoEntries());
    const std::string report = dir.file("list.txt");
    CSetupDlg dialog;

    // The lambda runs while the dialog is open; the returned value is the dialog's end code, IDOK
    // here because Save closed it.
    const int result = Run(dialog, [&](DialogDriver& ui) {
        EXPECT_EQ(ui.Title(), "KESTRIN.SYS VID/PID Setup");
        EXPECT_EQ(ui.Focused(), IDC_REFER);
        // Before any load every text is empty and nothing is selected. Passing Look(ui).enabled as
        // the expected map leaves the enabled states out of this comparison;
        // EditingFollowsTheTwoStates checks those instead.
        EXPECT_EQ(Look(ui), (Screen{{{IDC_PATH, ""},
                                     {IDC_VID, ""},
                                     {IDC_PID, ""},
                                     {IDC_MAX_ENTRIES, ""},
                                     {IDC_UPDATE, "&Update"}},
                                    Look(ui).enabled,
                                    {},
                                    -1,
                                    -1,
                                    false}));

        Refer(ui, driver);
        EXPECT_EQ(ui.Text(IDC_PATH), driver);
        // The capacity box shows the fixture's capacity(16) in decimal.
        EXPECT_EQ(ui.Text(IDC_MAX_ENTRIES), "16");
        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST),
                    ElementsAre(" VID_1234&PID_0001", " VID_1234&PID_0002", "---- New entry ----"));
        EXPECT_EQ(ui.Selection(IDC_ENTRY_LIST), 0);
        EXPECT_EQ(ui.Text(IDC_VID), "1234");
        EXPECT_EQ(ui.Text(IDC_PID), "0001");
        // A stored protocol of 0x03 selects list position 4; EachProtocolPositionWritesItsCode
        // checks the mapping in the other direction.
        EXPECT_EQ(ui.Selection(IDC_PROTOCOL), 4);  // "BULK Only"

        // Add a new entry through the marker.
        ui.ClickItem(IDC_ENTRY_LIST, 2);
        // Selecting the marker turns Update into Add; applying then inserts the new entry in front
        // of the marker.
        EXPECT_EQ(ui.Text(IDC_UPDATE), "&Add");
        ui.ReplaceText(IDC_VID, "04b4");
        // Short and lower-case hex is padded and raised on Update: "04b4" and "1" come out as
        // VID_04B4&PID_0001.
        ui.ReplaceText(IDC_PID, "1");
        ui.ChooseItem(IDC_PROTOCOL, 1);  // "CBI"
        ui.Click(IDC_UPDATE);
        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST),
                    ElementsAre(" VID_1234&PID_0001", " VID_1234&PID_0002", " VID_04B4&PID_0001",
                                "---- New entry ----"));

        // Update the first entry.
        ui.ClickItem(IDC_ENTRY_LIST, 0);
        ui.ReplaceText(IDC_PID, "0003");
        ui.ChooseItem(IDC_PROTOCOL, 2);  // "CBI(F/W download)"
        ui.Click(IDC_UPDATE);
        // Update replaces the item in place, so the list keeps its four items.
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST)[0], " VID_1234&PID_0003");

        // Prompts are queued before the click that raises them: first the file choice for the
        // Text-out dialog, then OK for its result message.
        script.ChooseFile(report);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDC_TEXT_OUT);
        ExpectLastMessage("Text-out done.", MB_OK);

        // IDYES answers "Save settings ?", the only path by which these edits reach the file.
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage("Save settings ?", MB_ICONQUESTION | MB_YESNO);
    // Saved table: entry 0 now holds PID 0003 with code 0x41 (protocol position 2), entry 1 is
    // untouched, and the added entry fills the slot TwoEntries had zeroed, with code 0x01
    // (position 1).
    EXPECT_EQ(ReadFileBytes(driver), DriverFixture()
                                         .capacity(16)
                                         .entry(0x1234, 0x0003, 0x41)
                                         .entry(0x1234, 0x0002, 0x81)
                                         .entry(0x04B4, 0x0001, 0x01)
                                         .bytes());
    // Every report line ends in \r\n, and NumberOfEntry counts the three entries. Each protocol
    // name ends in a space, except on the write-protected line, which ends in its suffix instead.
    EXPECT_EQ(
        ReadText(report),
        "***** DOS USB Driver PID/VID Setting List ****\r\n\r\n"
        "    File = \"" +
            driver +
            "\"\r\n\r\n"
            "    TotalEntrySpace = 16\r\n"
            "    NumberOfEntry   = 3\r\n\r\n"
            "    VID = 1234  PID = 0003    Protocol = CBI( with F/W download for KVOR-3 ) \r\n"
            "    VID = 1234  PID = 0002    Protocol = CBI (Write Protected)\r\n"
            "    VID = 04B4  PID = 0001    Protocol = CBI \r\n");
}

TEST_F(SetupDialogTest, EditingFollowsTheTwoStates) {
    const std::string good = WriteDriver(TwoEntries());
    // tableAt(std::nullopt) builds an image with no table, which loading rejects with "Invalid
    // driver's image."
    const std::string noTable = WriteDriver(DriverFixture().tableAt(std::nullopt), "PLAIN.SYS");
    FaultyFileSystem files;
    // Passing a FaultyFileSystem lets the test make a later read fail on demand.
    CSetupDlg dialog(nullptr, files);

    Run(dialog, [&](DialogDriver& ui) {
        SCOPED_TRACE("dialog start");
        // With nothing loaded, editing is off.
        ExpectEditing(ui, false);

        Refer(ui, good);
        ExpectEditing(ui, true);

        // This OK is queued for the invalid-image message that the next load raises; loading that
        // image turns editing off again.
        script.AnswerMessageBox(IDOK);
        Refer(ui, noTable);
        ExpectEditing(ui, false);

        // A good load after a failed one turns editing back on, so neither state sticks.
        Refer(ui, good);
        ExpectEditing(ui, true);

        // From here every open for reading fails, so reloading the same good file raises "Can not
        // read driver's image." and editing turns off again.
        files.Inject(Fault::readFails, OpenMode::readExisting);
        script.AnswerMessageBox(IDOK);
        Refer(ui, good);
        ExpectEditing(ui, false);
        ui.Click(IDCANCEL);
    });
}

// Every message the dialog raises, with its icon and buttons.
struct MessageCase {
    // Becomes the test name through MessageCaseName and is what PrintTo shows, so it must be a
    // valid test name.
    const char* name;
    std::string_view text;
    // The MB_ flags the last message box must carry.
    unsigned type;
    bool noMemory = false;                 // the buffer cannot be obtained
    std::optional<Fault> fault = {};       // injected for every file opened
    DriverFixture fixture = TwoEntries();  // the driver chosen
    // When set, the test loads the driver first and then runs these actions, passing the temporary
    // folder's path; when empty, the message must come from loading itself.
    std::function<void(DialogDriver&, PromptScript&, const std::string&)> act = {};
};

// Prints only the name, so failure output names the case instead of dumping the struct's fields.
void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

std::string MessageCaseName(const ::testing::TestParamInfo<MessageCase>& info) {
    return info.param.name;
}

class SetupDialogMessageTest : public DialogTest,
                               public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SetupDialogMessageTest, ShowsItsMessageWithItsIconAndButtons) {
    const MessageCase& c = GetParam();
    const std::string driver = WriteDriver(c.fixture);
    FaultyFileSystem files;
    // The third argument supplies the buffer for the image; returning nullptr makes loading fail
    // before any file dialog opens.
    CSetupDlg dialog(nullptr, files, [&](std::size_t size) {
        return c.noMemory ? nullptr : std::make_unique<std::uint8_t[]>(size);
    });

    Run(dialog, [&](DialogDriver& ui) {
        // The fault is injected inside Run, so it applies to the opens the dialog makes after it
        // is shown.
        if (c.fault) {
            files.Inject(*c.fault, OpenMode::readExisting);
        }
        if (c.act) {
            Refer(ui, driver);
            c.act(ui, script, dir.path());
        } else {
            // The message comes from loading; no file dialog follows a memory failure.
            script.AnswerMessageBox(IDOK);
            // With no memory, the Refer click shows its message without a file dialog, so no file
            // choice is queued for it.
            if (c.noMemory) {
                ui.Click(IDC_REFER);
            } else {
                Refer(ui, driver);
            }
        }
        // SaveSettings and CannotUpdate end the dialog through IDOK; every other case leaves it
        // open and needs Cancel for Run to finish.
        if (dialog.IsRunning()) {
            ui.Click(IDCANCEL);
        }
    });

    // Keeps ExpectLastMessage from running on an empty list of messages.
    ASSERT_FALSE(script.MessageBoxes().empty());
    ExpectLastMessage(c.text, c.type);
}

// Lets each act lambda read as a list of answers.
void Answer(PromptScript& script, int answer) {
    script.AnswerMessageBox(answer);
}

// One test instance per message, each named after its case.
INSTANTIATE_TEST_SUITE_P(
    EveryMessage, SetupDialogMessageTest,
    ::testing::Values(
        MessageCase{"NotEnoughMemory", "Not enoght memory space.", MB_ICONEXCLAMATION | MB_OK,
                    true},
        MessageCase{"CannotRead", "Can not read driver's image.", MB_ICONEXCLAMATION | MB_OK, false,
                    Fault::readFails},
        MessageCase{"InvalidImage", "Invalid driver's image.", MB_ICONEXCLAMATION | MB_OK, false,
                    std::nullopt, DriverFixture().tableAt(std::nullopt)},
        MessageCase{"MaximumEntryOver", "Maximum entry over.", MB_ICONEXCLAMATION | MB_OK, false,
                    std::nullopt,
                    DriverFixture().capacity(4).entry(1, 1, 3).entry(2, 2, 3).entry(3, 3, 3),
                    [](DialogDriver& ui, PromptScript& script, const std::string&) {
                        // With capacity 4 and three entries already stored, adding a fourth
                        // through the marker at index 3 is refused.
                        ui.ClickItem(IDC_ENTRY_LIST, 3);
                        Answer(script, IDOK);
                        ui.Click(IDC_UPDATE);
                    }},
        MessageCase{"InvalidHex", "Invalid hex string.", MB_ICONEXCLAMATION | MB_OK, false,
                    std::nullopt, TwoEntries(),
                    [](DialogDriver& ui, PromptScript& script, const std::string&) {
                        // 'g' is not hex; the error appears on Update, not while typing.
                        ui.ReplaceText(IDC_VID, "12g4");
                        Answer(script, IDOK);
                        ui.Click(IDC_UPDATE);
                    }},
        MessageCase{"InvalidProtocol", "Invalid protocol type.", MB_ICONEXCLAMATION | MB_OK, false,
                    std::nullopt, DriverFixture().entry(0x1111, 0x2222, 0x07),
                    [](DialogDriver& ui, PromptScript& script, const std::string&) {
                        // The only entry stores 0x07, which is none of the five codes
                        // EachProtocolPositionWritesItsCode writes; applying the entry unchanged
                        // raises the message.
                        Answer(script, IDOK);
                        ui.Click(IDC_UPDATE);
                    }},
        MessageCase{"DuplicateEntry", "The same VID/PID is already exist.",
                    MB_ICONEXCLAMATION | MB_OK, false, std::nullopt,
                    DriverFixture().entry(0x1234, 1, 3).entry(0x5678, 2, 3),
                    [](DialogDriver& ui, PromptScript& script, const std::string&) {
                        // Giving the second entry the first entry's VID and PID is refused when
                        // applied.
                        ui.ClickItem(IDC_ENTRY_LIST, 1);
                        ui.ReplaceText(IDC_VID, "1234");
                        ui.ReplaceText(IDC_PID, "0001");
                        Answer(script, IDOK);
                        ui.Click(IDC_UPDATE);
                    }},
        MessageCase{"SaveSettings", "Save settings ?", MB_ICONQUESTION | MB_YESNO, false,
                    std::nullopt, TwoEntries(),
                    [](DialogDriver& ui, PromptScript& script, const std::string&) {
                        // IDNO answers the question itself, so the question is the last message
                        // shown.
                        Answer(script, IDNO);
                        ui.Click(IDOK);
                    }},
        MessageCase{"CannotUpdate", "Can not update driver's image.", MB_ICONEXCLAMATION | MB_OK,
                    false, std::nullopt, TwoEntries(),
                    [](DialogDriver& ui, PromptScript& script, const std::string& folder) {
                        // Deleting the driver file after loading makes the save fail; IDYES
                        // answers the question and IDOK the failure message.
                        std::filesystem::remove(folder + "/KESTRIN.SYS");
                        Answer(script, IDYES);
                        Answer(script, IDOK);
                        ui.Click(IDOK);
                    }},
        MessageCase{"TextOutFailure", "Text-out failure.", MB_ICONEXCLAMATION | MB_OK, false,
                    std::nullopt, TwoEntries(),
                    [](DialogDriver& ui, PromptScript& script, const std::string& folder) {
                        // The report path lies in a folder that does not exist, so the file cannot
                        // be created.
                        script.ChooseFile(folder + "/no such folder/list.txt");
                        Answer(script, IDOK);
                        ui.Click(IDC_TEXT_OUT);
                    }},
        MessageCase{"TextOutDone", "Text-out done.", MB_OK, false, std::nullopt, TwoEntries(),
                    [](DialogDriver& ui, PromptScript& script, const std::string& folder) {
                        script.ChooseFile(folder + "/list.txt");
                        Answer(script, IDOK);
                        ui.Click(IDC_TEXT_OUT);
                    }}),
    MessageCaseName);

TEST_F(SetupDialogTest, MessagesFromLoadingAreAnsweredBeforeAnythingElseHappens) {
    // Each loading message is the only prompt after the file dialog: a memory failure
    // shows no file dialog at all.
    CSetupDlg dialog(nullptr, SystemFileSystem(), [](std::size_t) { return nullptr; });
    // The allocator always returns nullptr, so the Refer click must show its message with no file
    // dialog and leave editing off.
    Run(dialog, [&](DialogDriver& ui) {
        script.AnswerMessageBox(IDOK);
        ui.Click(IDC_REFER);
        EXPECT_THAT(script.FileDialogs(), IsEmpty());
        ExpectEditing(ui, false);
        ui.Click(IDCANCEL);
    });
}

TEST_F(SetupDialogTest, EnterInTheVendorIdSavesAsTheDefaultButton) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_VID, "ABCD");
        // Once a driver is loaded, IDOK is the default button, so Enter in the VID edit acts as
        // Save and asks the question.
        EXPECT_TRUE(ui.IsDefaultButton(IDOK));
        script.AnswerMessageBox(IDNO);
        ui.Press(Key::enter);
    });

    // Answering No still ends the dialog with IDOK, and the typed but unapplied VID never reaches
    // the file.
    EXPECT_EQ(result, IDOK);
    ExpectLastMessage("Save settings ?", MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(ReadFileBytes(driver), before);
}

TEST_F(SetupDialogTest, EnterDoesNothingWhileSaveIsDisabled) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // Nothing is loaded, so IDOK is disabled; Enter from the path box must neither close the
        // dialog nor raise a prompt.
        ui.Focus(IDC_PATH);
        ui.Press(Key::enter);
        EXPECT_TRUE(dialog.IsRunning());
        EXPECT_THAT(script.MessageBoxes(), IsEmpty());
        ui.Click(IDCANCEL);
    });
}

TEST_F(SetupDialogTest, NoToSaveSettingsWritesNothingAndCloses) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST)[0], " VID_1234&PID_0009");
        // No discards the applied PID 0009; the dialog still closes with IDOK.
        script.AnswerMessageBox(IDNO);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ReadFileBytes(driver), before);
}

TEST_F(SetupDialogTest, YesRightAfterLoadingWritesBackTheBytesRead) {
    // Longer than the 64 KiB read: the tail stays as it was, the length too.
    DriverFixture fixture = TwoEntries();
    // 70000 bytes exceeds the 65536-byte read, and the ten bytes written at 69990 are the file's
    // last ones, past that limit.
    fixture.size(70000).bytesAt(69990, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string driver = WriteDriver(fixture);
    FaultyFileSystem files;
    CSetupDlg dialog(nullptr, files);

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // Counting opens around the click shows that Yes really wrote, rather than skipping an
        // unchanged image.
        const int opensBefore = files.opens();
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
        EXPECT_EQ(files.opens(), opensBefore + 1) << "the save opened the driver file";
    });

    // The whole file, tail and length included, still matches the fixture.
    EXPECT_EQ(ReadFileBytes(driver), fixture.bytes());
}

TEST_F(SetupDialogTest, ValuesTypedButNotAppliedAreNotSaved) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_VID, "ABCD");
        // Position 5 is chosen but never applied with Update, so Yes writes the image as it was
        // loaded.
        ui.ChooseItem(IDC_PROTOCOL, 5);
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    EXPECT_EQ(ReadFileBytes(driver), before);
}

TEST_F(SetupDialogTest, AFailedSaveShowsItsMessageAndStillCloses) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    FaultyFileSystem files;
    CSetupDlg dialog(nullptr, files);

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        // Writes now fail on read-write opens; the read made at load time has already happened.
        files.Inject(Fault::writeFails, OpenMode::readWriteExisting);
        script.AnswerMessageBox(IDYES);
        script.AnswerMessageBox(IDOK);
        // IDYES for the question, then IDOK for the failure message; the dialog closes even so.
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage("Can not update driver's image.", MB_ICONEXCLAMATION | MB_OK);
    // Nothing was partly written: the file keeps its original bytes.
    EXPECT_EQ(ReadFileBytes(driver), before);
}

// Another program copies a newer driver over the file between Refer and Save: writing the
// old bytes over it would leave a mix of two drivers, so nothing is written, the save says
// it failed, and the dialog closes as after any failed save.
TEST_F(SetupDialogTest, AFileChangedSinceReferIsNotWrittenOver) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto newer = DriverFixture().capacity(16).entry(0x0781, 0x5567, 0x03).bytes();
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        // The file is replaced after the edit is applied and before Save is clicked.
        WriteFileBytes(driver, newer);
        script.AnswerMessageBox(IDYES);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage("Can not update driver's image.", MB_ICONEXCLAMATION | MB_OK);
    // The newer content is left exactly as the other program wrote it.
    EXPECT_EQ(ReadFileBytes(driver), newer);
}

// Marks `path` read-only, or writable again, as its system does: the read-only attribute on
// Windows, a mode without write bits elsewhere (which root could write through, were it not
// refused).
void SetWritable(const std::string& path, bool writable) {
    namespace fs = std::filesystem;
    // Making the file writable again adds back owner write only; making it read-only removes write
    // for owner, group and others alike.
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(path, writable ? fs::perms::owner_write : write,
                    writable ? fs::perm_options::add : fs::perm_options::remove);
}

TEST_F(SetupDialogTest, AReadOnlyDriverAndReportKeepTheirBytes) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    const std::string report = dir.file("list.txt");
    WriteFileBytes(report, {'o', 'l', 'd'});
    // With both files read-only, Text-out and Save each fail with their own message.
    SetWritable(driver, false);
    SetWritable(report, false);
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        script.ChooseFile(report);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDC_TEXT_OUT);
        ExpectLastMessage("Text-out failure.", MB_ICONEXCLAMATION | MB_OK);
        script.AnswerMessageBox(IDYES);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDOK);
    });
    // Write permission is restored right after Run, before any of the checks below.
    SetWritable(driver, true);
    SetWritable(report, true);

    EXPECT_EQ(result, IDOK);
    ExpectLastMessage("Can not update driver's image.", MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(ReadFileBytes(driver), before);
    // The failed Text-out did not truncate or touch the old report.
    EXPECT_EQ(ReadFileBytes(report), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(SetupDialogTest, CancelInTheFileDialogChangesNothing) {
    const std::string driver = WriteDriver(TwoEntries());
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        // A cancelled file dialog before any load leaves the blank screen as it was.
        const Screen atStart = Look(ui);
        script.CancelFileDialog();
        ui.Click(IDC_REFER);
        EXPECT_EQ(Look(ui), atStart);

        Refer(ui, driver);
        ui.ClickItem(IDC_ENTRY_LIST, 1);
        // Two typed digits that are never applied; a cancelled Refer must leave them on screen as
        // well.
        ui.ReplaceText(IDC_VID, "AB");  // typed, not applied
        const Screen loaded = Look(ui);
        script.CancelFileDialog();
        ui.Click(IDC_REFER);
        EXPECT_EQ(Look(ui), loaded);
        ui.Click(IDCANCEL);
    });

    // Two cancelled dialogs plus the one inside Refer, and a cancel raises no message box.
    ASSERT_EQ(script.FileDialogs().size(), 3u);
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
}

TEST_F(SetupDialogTest, TheReferDialogAsksForAnExistingDriverFile) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // Cancelling is enough here; only the request the dialog made is checked.
        script.CancelFileDialog();
        ui.Click(IDC_REFER);
        ui.Click(IDCANCEL);
    });

    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const auto& shown = script.FileDialogs().front();
    EXPECT_EQ(shown.request.title, "Select location of KESTRIN.SYS");
    ASSERT_EQ(shown.request.filters.size(), 3u);
    EXPECT_EQ(shown.request.filters[0].description, "KESTRIN Driver Files (kestrin.sys)");
    EXPECT_EQ(shown.request.filters[0].patterns, "kestrin.sys");
    EXPECT_EQ(shown.request.filters[1].description, "All Files (*.*)");
    EXPECT_EQ(shown.request.filters[1].patterns, "*.*");
    EXPECT_EQ(shown.request.filters[2].description, "Disk images (*.img;*.ima;*.vfd;*.vhd;*.iso)");
    EXPECT_EQ(shown.request.filters[2].patterns, "*.img;*.ima;*.vfd;*.vhd;*.iso");
    EXPECT_EQ(shown.request.defaultExtension, ".sys");
    EXPECT_TRUE(shown.request.open);
    EXPECT_TRUE(shown.request.initialName.empty());
    // OFN_FILEMUSTEXIST is set, and OFN_HIDEREADONLY is clear, so the dialog shows its read-only
    // check box.
    EXPECT_NE(shown.request.flags & OFN_FILEMUSTEXIST, 0u);
    EXPECT_EQ(shown.request.flags & OFN_HIDEREADONLY, 0u) << "the read-only option is offered";
    // The owner template id ties the file dialog to the setup dialog's resource.
    EXPECT_EQ(shown.ownerTemplateId, IDD_SETUP_DIALOG);
}

TEST_F(SetupDialogTest, TextOutReplacesAnExistingReportWithoutAsking) {
    const std::string driver = WriteDriver(DriverFixture().capacity(16));
    const std::string report = dir.file("list.txt");
    {
        std::ofstream old(report, std::ios::binary);
        // 5000 bytes is longer than the new report, so any tail left over from the old file would
        // show up in the comparison.
        old << std::string(5000, 'x');
    }
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        script.ChooseFile(report);
        script.AnswerMessageBox(IDOK);
        ui.Click(IDC_TEXT_OUT);
        ui.Click(IDCANCEL);
    });

    // A single message box, "Text-out done.", shows that no overwrite question was asked.
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    ExpectLastMessage("Text-out done.", MB_OK);
    // With capacity 16 and no entries, the report ends after NumberOfEntry = 0 and its blank line.
    EXPECT_EQ(ReadText(report),
              "***** DOS USB Driver PID/VID Setting List ****\r\n\r\n"
              "    File = \"" +
                  driver +
                  "\"\r\n\r\n"
                  "    TotalEntrySpace = 16\r\n"
                  "    NumberOfEntry   = 0\r\n\r\n");
    const auto& shown = script.FileDialogs().back();
    EXPECT_EQ(shown.request.title, "Select the Text-out file");
    ASSERT_EQ(shown.request.filters.size(), 2u);
    EXPECT_EQ(shown.request.filters[0].description, "Text Files (*.txt)");
    EXPECT_EQ(shown.request.filters[0].patterns, "*.txt");
    EXPECT_EQ(shown.request.defaultExtension, ".txt");
    // Neither flag is set, so the report need not exist and the read-only box is shown.
    EXPECT_EQ(shown.request.flags & (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY), 0u);
}

TEST_F(SetupDialogTest, AnInvalidImageShowsNoCapacityAndDisablesSaveAndTextOut) {
    const std::string good = WriteDriver(TwoEntries());
    const std::string plain = WriteDriver(DriverFixture().tableAt(std::nullopt), "PLAIN.SYS");
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, good);
        script.AnswerMessageBox(IDOK);
        Refer(ui, plain);
        // The rejected image shows a capacity of "0", while the path box keeps the rejected path.
        EXPECT_EQ(ui.Text(IDC_MAX_ENTRIES), "0");
        EXPECT_EQ(ui.Text(IDC_PATH), plain);
        EXPECT_FALSE(ui.IsEnabled(IDOK));
        EXPECT_FALSE(ui.IsEnabled(IDC_TEXT_OUT));
        // The earlier list stays, disabled.
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST).size(), 3u);
        EXPECT_FALSE(ui.IsEnabled(IDC_ENTRY_LIST));
        ui.Click(IDCANCEL);
    });
    ExpectLastMessage("Invalid driver's image.", MB_ICONEXCLAMATION | MB_OK);
}

TEST_F(SetupDialogTest, AnEmptyTableSelectsTheMarkerAndOffersAdd) {
    const std::string driver =
        WriteDriver(DriverFixture().capacity(16).slot(0, 0x1111, 0x2222, 0x02));
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // An empty table lists only the marker and selects it, so Add is offered at once.
        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST), ElementsAre("---- New entry ----"));
        EXPECT_EQ(ui.Selection(IDC_ENTRY_LIST), 0);
        EXPECT_EQ(ui.Text(IDC_UPDATE), "&Add");
        // The fields show whatever slot 0 holds even though it is not an entry: 0x1111, 0x2222,
        // and code 0x02 at position 5.
        EXPECT_EQ(ui.Text(IDC_VID), "1111");
        EXPECT_EQ(ui.Text(IDC_PID), "2222");
        EXPECT_EQ(ui.Selection(IDC_PROTOCOL), 5);  // "CB(Non interrupt)"
        ui.Click(IDCANCEL);
    });
}

TEST_F(SetupDialogTest, AWriteProtectedEntryCannotBeAppliedUntilAnotherIsSelected) {
    // Entries 0 and 2 are unprotected, entry 1 (0x83) is protected, and the zeroed slot 3 ends the
    // list before the marker.
    const std::string driver = WriteDriver(DriverFixture()
                                               .entry(0x0001, 0x0001, 0x03)
                                               .entry(0x0002, 0x0002, 0x83)
                                               .entry(0x0003, 0x0003, 0x01)
                                               .slot(3, 0x0000, 0x0000, 0x00));
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ClickItem(IDC_ENTRY_LIST, 1);
        // Selecting the protected entry checks the box and disables both the box and Update, while
        // VID, PID and protocol stay enabled.
        EXPECT_TRUE(ui.IsChecked(IDC_WRITE_PROTECT));
        EXPECT_FALSE(ui.IsEnabled(IDC_WRITE_PROTECT));
        EXPECT_FALSE(ui.IsEnabled(IDC_UPDATE));
        for (const int id : {IDC_VID, IDC_PID, IDC_PROTOCOL}) {
            EXPECT_TRUE(ui.IsEnabled(id)) << "control " << id;
        }
        // The disabled controls ignore the user.
        ui.ReplaceText(IDC_PID, "0077");
        ui.Click(IDC_WRITE_PROTECT);
        ui.Click(IDC_UPDATE);
        EXPECT_TRUE(ui.IsChecked(IDC_WRITE_PROTECT));
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST)[1], " VID_0002&PID_0002");

        // Selecting an unprotected entry enables the box and Update again.
        ui.ClickItem(IDC_ENTRY_LIST, 2);
        EXPECT_TRUE(ui.IsEnabled(IDC_WRITE_PROTECT));
        EXPECT_TRUE(ui.IsEnabled(IDC_UPDATE));

        ui.ClickItem(IDC_ENTRY_LIST, 1);
        // Moving from the protected entry straight to the marker unlocks them too, since the
        // marker's slot is not protected.
        ui.ClickItem(IDC_ENTRY_LIST, 3);  // the marker, its slot not protected
        EXPECT_TRUE(ui.IsEnabled(IDC_WRITE_PROTECT));
        EXPECT_TRUE(ui.IsEnabled(IDC_UPDATE));
        ui.Click(IDCANCEL);
    });

    // None of these clicks raises a message or changes the file.
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
    EXPECT_EQ(ReadFileBytes(driver), before);
}

TEST_F(SetupDialogTest, AWriteProtectedFirstEntryIsShownLockedRightAfterLoading) {
    const std::string driver =
        WriteDriver(DriverFixture().entry(0x0001, 0x0001, 0x83).entry(0x0002, 0x0002, 0x03));
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // Loading selects entry 0, so its protected state takes effect without any click.
        ASSERT_EQ(ui.Selection(IDC_ENTRY_LIST), 0);
        EXPECT_TRUE(ui.IsChecked(IDC_WRITE_PROTECT));
        EXPECT_FALSE(ui.IsEnabled(IDC_WRITE_PROTECT));
        EXPECT_FALSE(ui.IsEnabled(IDC_UPDATE));
        // Only the check box and Update are locked; the rest of the editing controls stay enabled.
        for (const int id : {IDC_ENTRY_LIST, IDC_VID, IDC_PID, IDC_PROTOCOL, IDC_TEXT_OUT, IDOK}) {
            EXPECT_TRUE(ui.IsEnabled(id)) << "control " << id;
        }
        ui.Click(IDCANCEL);
    });
}

TEST_F(SetupDialogTest, UpdateWithNothingSelectedInTheListDoesNothing) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_VID, "ABCD");
        ui.ReplaceText(IDC_PID, "0042");
        // No user gets the list there; the program can.
        dialog.GetDlgItemAs<CListBox>(IDC_ENTRY_LIST)->SetCurSel(-1);
        const Screen unselected = Look(ui);
        ASSERT_EQ(unselected.entry, -1);

        // With nothing selected, Update changes no control, raises nothing and applies nothing;
        // Yes then writes back the loaded bytes.
        ui.Click(IDC_UPDATE);
        EXPECT_EQ(Look(ui), unselected);
        EXPECT_THAT(script.MessageBoxes(), IsEmpty());
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    EXPECT_EQ(ReadFileBytes(driver), before) << "nothing was applied to the image";
}

TEST_F(SetupDialogTest, AnAddedEntryIsSelectedReformattedAndOffersUpdate) {
    const std::string driver = WriteDriver(TwoEntries());
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ClickItem(IDC_ENTRY_LIST, 2);
        ui.ReplaceText(IDC_VID, "1a");
        // Lower-case input shows as upper case as soon as it is typed.
        EXPECT_EQ(ui.Text(IDC_VID), "1A") << "the edit forces upper case";
        ui.ReplaceText(IDC_PID, "b");
        ui.ChooseItem(IDC_PROTOCOL, 4);
        ui.Click(IDC_WRITE_PROTECT);
        ui.Click(IDC_UPDATE);

        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST),
                    ElementsAre(" VID_1234&PID_0001", " VID_1234&PID_0002", " VID_001A&PID_000B",
                                "---- New entry ----"));
        // After Add the new entry is selected, so the button reads Update again and the fields
        // show the padded values.
        EXPECT_EQ(ui.Selection(IDC_ENTRY_LIST), 2);
        EXPECT_EQ(ui.Text(IDC_UPDATE), "&Update");
        EXPECT_EQ(ui.Text(IDC_VID), "001A");
        EXPECT_EQ(ui.Text(IDC_PID), "000B");
        EXPECT_EQ(ui.Selection(IDC_PROTOCOL), 4);
        // A write-protected entry, once shown, cannot be applied again.
        EXPECT_TRUE(ui.IsChecked(IDC_WRITE_PROTECT));
        // The entry was applied with the box checked, so it is now protected and Update is
        // disabled for it.
        EXPECT_FALSE(ui.IsEnabled(IDC_UPDATE));
        ui.Click(IDCANCEL);
    });
}

TEST_F(SetupDialogTest, AClickOnTheSelectedEntryShowsItsStoredFieldsAgain) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        const Screen stored = Look(ui);
        // Entry 0 is already selected after loading, so the later click lands on the current
        // selection.
        ASSERT_EQ(ui.Selection(IDC_ENTRY_LIST), 0);
        ui.ReplaceText(IDC_VID, "ABCD");
        ui.ReplaceText(IDC_PID, "99");
        ui.ChooseItem(IDC_PROTOCOL, 1);
        ui.Click(IDC_WRITE_PROTECT);
        ASSERT_NE(Look(ui), stored);

        // Clicking the selected entry again reloads its stored values and drops every change that
        // was not applied.
        ui.ClickItem(IDC_ENTRY_LIST, 0);
        EXPECT_EQ(Look(ui), stored) << "the typed values are gone";
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    EXPECT_EQ(ReadFileBytes(driver), before);
}

TEST_F(SetupDialogTest, APastedIdKeepsItsFirstFourDigitsAndApplies) {
    const std::string driver = WriteDriver(TwoEntries());
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_VID, "");
        ui.Paste(IDC_VID, "56781234");
        // Pasting eight digits keeps only the first four.
        EXPECT_EQ(ui.Text(IDC_VID), "5678");
        ui.ReplaceText(IDC_PID, "");
        ui.Paste(IDC_PID, "abcdef12");
        EXPECT_EQ(ui.Text(IDC_PID), "ABCD") << "upper case, as typed";
        ui.Click(IDC_UPDATE);
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST)[0], " VID_5678&PID_ABCD");
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    // Only the save question appeared; the paste and the update raised no message.
    EXPECT_THAT(script.MessageBoxes(), ::testing::SizeIs(1));
    // The applied entry keeps code 0x03 because no protocol was chosen; the rest of the table is
    // as loaded.
    EXPECT_EQ(ReadFileBytes(driver), DriverFixture()
                                         .capacity(16)
                                         .entry(0x5678, 0xABCD, 0x03)
                                         .entry(0x1234, 0x0002, 0x81)
                                         .slot(2, 0x0000, 0x0000, 0x00)
                                         .bytes());
}

TEST_F(SetupDialogTest, EachProtocolPositionWritesItsCode) {
    const std::string driver = WriteDriver(DriverFixture().capacity(16).slot(0, 0, 0, 0));
    CSetupDlg dialog;
    // The codes for positions 1 to 5, in that order.
    const std::uint8_t expected[] = {0x01, 0x41, 0x04, 0x03, 0x02};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        for (int position = 1; position <= 5; ++position) {
            // Each Add makes the list one item longer, so the marker sits at position - 1: index 0
            // on the first pass, index 4 on the last.
            ui.ClickItem(IDC_ENTRY_LIST, position - 1);  // the marker
            ASSERT_EQ(ui.Text(IDC_UPDATE), "&Add");
            ui.ReplaceText(IDC_VID, "AB");
            ui.ReplaceText(IDC_PID, std::to_string(position));
            ui.ChooseItem(IDC_PROTOCOL, position);
            // The slots past the first are the fixture's pattern; clear its write protect.
            if (ui.IsChecked(IDC_WRITE_PROTECT)) {
                ui.Click(IDC_WRITE_PROTECT);
            }
            ui.Click(IDC_UPDATE);
        }
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    // Built only for slotOffset, which gives the start of each of the five slots.
    DriverFixture written = DriverFixture().capacity(16);
    for (int i = 0; i < 5; ++i) {
        written.entry(0x00AB, static_cast<std::uint16_t>(i + 1), expected[i]);
    }
    const auto bytes = ReadFileBytes(driver);
    for (int i = 0; i < 5; ++i) {
        const std::size_t at = written.slotOffset(i);
        // Byte 4 of a slot holds the protocol code and byte 2 the PID, whose values 1 to 5 fit in
        // that one byte.
        EXPECT_EQ(bytes[at + 4], expected[i]) << "position " << i + 1;
        EXPECT_EQ(bytes[at + 2], i + 1);
    }
}

TEST_F(SetupDialogTest, ReloadingWithUnsavedEditsAsksNothing) {
    const std::string first = WriteDriver(TwoEntries());
    const std::string second =
        WriteDriver(DriverFixture().capacity(8).entry(0x0E0F, 0x0001, 0x02), "SECOND.SYS");
    const std::string plain = WriteDriver(DriverFixture().tableAt(std::nullopt), "PLAIN.SYS");
    const auto firstBefore = ReadFileBytes(first);
    const auto secondBefore = ReadFileBytes(second);
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, first);
        ui.ReplaceText(IDC_PID, "0042");
        ui.Click(IDC_UPDATE);

        // Loading a second file while an applied edit is unsaved asks nothing, and the edit is
        // dropped.
        Refer(ui, second);
        EXPECT_THAT(script.MessageBoxes(), IsEmpty());
        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST),
                    ElementsAre(" VID_0E0F&PID_0001", "---- New entry ----"));
        // The capacity box follows the newly loaded file.
        EXPECT_EQ(ui.Text(IDC_MAX_ENTRIES), "8");
        ui.ReplaceText(IDC_PID, "0043");
        ui.Click(IDC_UPDATE);

        // A failing reload asks nothing either; only its own message appears.
        script.AnswerMessageBox(IDOK);
        Refer(ui, plain);
        // A count of one shows that the failing reload raised only its own message.
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        ui.Click(IDCANCEL);
    });

    ExpectLastMessage("Invalid driver's image.", MB_ICONEXCLAMATION | MB_OK);
    // Neither applied edit reached its file.
    EXPECT_EQ(ReadFileBytes(first), firstBefore);
    EXPECT_EQ(ReadFileBytes(second), secondBefore);
}

TEST_F(SetupDialogTest, ALongPathNeitherBlocksUpdatesNorKeepsSaveFromClosing) {
    // A folder name of 150 characters pushes the full path past 128 characters.
    const std::string folder = dir.file(std::string(150, 'd'));
    std::filesystem::create_directory(folder);
    const std::string driver = TwoEntries().write(folder + "/KESTRIN.SYS");
    ASSERT_GT(driver.size(), 128u);
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        EXPECT_EQ(ui.Text(IDC_PATH), driver);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        // Update still works with a path this long.
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST)[0], " VID_1234&PID_0009");
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(script.MessageBoxes().size(), 1u) << "only the save question";
    const auto bytes = ReadFileBytes(driver);
    // Byte 2 of slot 0 now holds the value of PID 0009.
    EXPECT_EQ(bytes[TwoEntries().slotOffset(0) + 2], 0x09);
}

struct CancelWay {
    const char* name;
    // Dismisses the dialog one way; the name labels the test instance.
    std::function<void(DialogDriver&)> cancel;
};

void PrintTo(const CancelWay& way, std::ostream* out) {
    *out << way.name;
}

class SetupDialogCancelTest : public DialogTest, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(SetupDialogCancelTest, EndsAtOnceWithoutAQuestionAndLosesEdits) {
    const std::string driver = WriteDriver(TwoEntries());
    const auto before = ReadFileBytes(driver);
    CSetupDlg dialog;

    const int result = Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_PID, "0009");
        ui.Click(IDC_UPDATE);
        // Each way must end the dialog at once with IDCANCEL, with no prompt, leaving the applied
        // edit unsaved.
        GetParam().cancel(ui);
    });

    EXPECT_EQ(result, IDCANCEL);
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
    EXPECT_EQ(ReadFileBytes(driver), before);
}

// One instance per way of dismissing the dialog, each named after its name member.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, SetupDialogCancelTest,
    ::testing::Values(CancelWay{"CancelButton", [](DialogDriver& ui) { ui.Click(IDCANCEL); }},
                      CancelWay{"Escape", [](DialogDriver& ui) { ui.Press(Key::escape); }},
                      CancelWay{"CloseBox", [](DialogDriver& ui) { ui.CloseBox(); }}),
    [](const ::testing::TestParamInfo<CancelWay>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvex::test
