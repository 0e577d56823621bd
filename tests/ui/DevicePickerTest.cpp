// The attached-device picker, opened from the setup dialog's menu with scripted devices: what
// it lists and says, and what OK, Cancel and Refresh do to the setup dialog and the driver.
#include <algorithm>
#include <fstream>

#include "DialogTest.h"
#include "app/SetupApp.h"
#include "support/AttachedDevices.h"
#include "ui/SetupDlg.h"

namespace morvex::test {
namespace {

using namespace fw;
using namespace res;
using devices::AttachedDevice;
using fw::testing::Key;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::CSetupDlg;

// Must equal the picker's context in AppShellTest's help-page check.
constexpr unsigned kPickerHelpContext = 0x20000 + 104;
constexpr int kMarkerOfOneEntry = 1;  // list position of "---- New entry ----" after one entry

// A device as a lister reports it: one mass-storage interface speaking `protocol`; names and
// strings unknown unless given.
struct DeviceRow {
    // Defaults give a Bulk-Only device at location "1-1" with IDs 0 and no names. Tests override
    // only the fields a case needs, using designated initializers.
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint8_t protocol = kBulkOnlyProtocol;
    std::optional<std::string> vendorName = {};
    std::optional<std::string> productName = {};
    std::optional<std::string> manufacturer = {};
    std::optional<std::string> product = {};
    std::string location = "1-1";
};

// Builds the AttachedDevice a lister would report, from the row's location, its two names, the
// device's own two strings, and one storage interface speaking row.protocol.
AttachedDevice Device(const DeviceRow& row) {
    return AttachedDeviceBuilder(row.vid, row.pid)
        .location(row.location)
        .names(row.vendorName, row.productName)
        .strings(row.manufacturer, row.product)
        .storage(row.protocol);
}

// What the user sees of the setup dialog's editing side.
struct Fields {
    // The setup dialog's editing state, as DialogDriver reads it: the entry list's items, the
    // selected entry, the VID and PID texts, the protocol selection index, the write-protect check
    // and the Update button's label. The defaulted == compares every field.
    std::vector<std::string> entries;
    int entry = -1;
    std::string vid;
    std::string pid;
    int protocol = -1;
    bool writeProtect = false;
    std::string applyLabel;

    bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& fields, std::ostream* out) {
    *out << "entry " << fields.entry << " of " << fields.entries.size() << ", VID \"" << fields.vid
         << "\", PID \"" << fields.pid << "\", protocol " << fields.protocol << ", protect "
         << fields.writeProtect << ", " << fields.applyLabel;
}

// The braced initializer follows the field order of Fields, so a field added there must be read
// here at the same position.
Fields Look(const DialogDriver& ui) {
    return {ui.Items(IDC_ENTRY_LIST), ui.Selection(IDC_ENTRY_LIST), ui.Text(IDC_VID),
            ui.Text(IDC_PID),         ui.Selection(IDC_PROTOCOL),   ui.IsChecked(IDC_WRITE_PROTECT),
            ui.Text(IDC_UPDATE)};
}

class DevicePickerTest : public DialogTest {
  protected:
    // Installs a device source that counts every call. A set `failure` wins and returns no devices
    // without touching `answers`. Otherwise `answers` is consumed front first, one list per call,
    // and after that `devices` is returned on every call. For example, answers = {{stick},
    // {reader, stick}, {reader}} gives those three lists on calls 1 to 3, then `devices`.
    void SetUp() override {
        dialog.SetDeviceSource({[this] {
                                    ++sourceCalls;
                                    if (failure) {
                                        return devices::DeviceListing{failure, {}};
                                    }
                                    if (answers.empty()) {
                                        return devices::DeviceListing{std::nullopt, devices};
                                    }
                                    auto next = answers.front();
                                    answers.erase(answers.begin());
                                    return devices::DeviceListing{std::nullopt, next};
                                },
                                {}});
    }

    // Chooses "Attached devices..." from the dialog's menu, with `steps` done in the picker.
    void OpenPicker(DialogDriver& ui, std::function<void(DialogDriver&)> steps) {
        // The picker opens and closes during ui.ContextMenu(), so its steps and the menu answer
        // are queued first.
        fw::testing::DriveNextDialog(script, std::move(steps));
        script.ChooseMenuItem(IDM_DEVICES);
        ui.ContextMenu();
    }

    // The table's entry (0x1234, 0x0001) with Bulk-Only and a slot after it that reads as a
    // CB(Non interrupt) entry, so the marker's fields are told apart from a device's.
    static DriverFixture OneEntry() {
        // Capacity 8 with one counted entry. The dialog's fields for the new entry are read from
        // slot 1's bytes; later tests expect the protocol selection 4 that this slot yields right
        // after a load.
        return DriverFixture()
            .capacity(8)
            .entry(0x1234, 0x0001, 0x03)
            .slot(1, 0x0000, 0x0000, 0x02);
    }

    // What the source returns once `answers` is used up and no failure is set. Tests assign it
    // before Run.
    std::vector<AttachedDevice> devices;
    // Set: the source cannot ask the system, and says why.
    std::optional<std::string> failure;
    // Lists the source gives, one per call, before it settles on `devices`.
    std::vector<std::vector<AttachedDevice>> answers;
    // Counts every call to the source, failures included, so tests can check when the picker asks
    // the system again.
    int sourceCalls = 0;
    // A member, so that SetUp can attach the device source before a test runs the dialog.
    CSetupDlg dialog;
};

TEST_F(DevicePickerTest, TheMenuItemIsOfferedOnlyWhileATableIsLoaded) {
    const std::string driver = WriteDriver(OneEntry());
    const std::string noTable = dir.file("NOTABLE.SYS");
    std::ofstream(noTable) << "no table in here";

    struct Step {
        const char* after;
        std::function<void(DialogDriver&)> act;
        bool offered;
    };
    // The steps run in this order against one dialog, each starting from the state the previous
    // step left. A cancelled file dialog keeps the loaded table; a file without a table or a
    // missing file withdraws it.
    const std::vector<Step> steps = {
        {"the start", [](DialogDriver&) {}, false},
        {"a file without a table",
         [&](DialogDriver& ui) {
             // Queues OK for the message box the failed load raises.
             script.AnswerMessageBox(IDOK);
             Refer(ui, noTable);
         },
         false},
        {"a load", [&](DialogDriver& ui) { Refer(ui, driver); }, true},
        {"a cancelled file dialog",
         [&](DialogDriver& ui) {
             script.CancelFileDialog();
             ui.Click(IDC_REFER);
         },
         true},
        {"a file that cannot be read",
         [&](DialogDriver& ui) {
             script.AnswerMessageBox(IDOK);
             Refer(ui, dir.file("MISSING.SYS"));
         },
         false},
        {"a load again", [&](DialogDriver& ui) { Refer(ui, driver); }, true},
    };

    Run(dialog, [&](DialogDriver& ui) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string("after ") + step.after);
            step.act(ui);
            // Calls are counted per step because only a picker that actually opens asks the
            // source.
            const int callsBefore = sourceCalls;
            if (step.offered) {
                OpenPicker(ui, [](DialogDriver& picker) { picker.Click(IDCANCEL); });
            } else {
                // A grayed item does not answer the click: no picker opens.
                script.ChooseMenuItem(IDM_DEVICES);
                ui.ContextMenu();
            }
            ASSERT_FALSE(script.Menus().empty());
            const auto& menu = script.Menus().back();
            ASSERT_EQ(menu.items.size(), 3u);
            EXPECT_EQ(menu.items[2].id, IDM_DEVICES);
            EXPECT_EQ(menu.items[2].text, "Attached &devices...");
            // The item is grayed exactly when no table is loaded. About is offered at every step.
            EXPECT_EQ(menu.items[2].flags, step.offered ? MF_STRING : MF_STRING | MF_GRAYED);
            EXPECT_EQ(menu.items[1].flags, MF_STRING) << "About is always offered";
            // The script chose IDM_DEVICES both times, but a grayed item's choice comes back as 0.
            EXPECT_EQ(menu.answer, step.offered ? IDM_DEVICES : 0u);
            EXPECT_EQ(sourceCalls, callsBefore + (step.offered ? 1 : 0));
            EXPECT_EQ(CDialog::GetActiveDialog(), &dialog);
        }
        ui.Click(IDCANCEL);
    });
}

TEST_F(DevicePickerTest, AnEmptyListSaysThatNoDeviceIsAttached) {
    const std::string driver = WriteDriver(OneEntry());
    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // Snapshot of the fields, so the empty picker can be shown to change nothing.
        const Fields before = Look(ui);
        OpenPicker(ui, [&](DialogDriver& picker) {
            EXPECT_EQ(picker.Title(), "Attached USB mass-storage devices");
            EXPECT_THAT(picker.StaticTexts(),
                        ElementsAre("USB mass-storage &devices attached now:"));
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), IsEmpty());
            EXPECT_EQ(picker.Text(IDC_DEVICE_NOTE), "No USB mass-storage device is attached.");
            EXPECT_EQ(picker.Text(IDC_REFRESH), "&Refresh");
            EXPECT_TRUE(picker.IsEnabled(IDC_REFRESH));
            // OK is disabled but stays the default button, so Enter does nothing and the picker
            // keeps running until Cancel.
            EXPECT_FALSE(picker.IsEnabled(IDOK)) << "nothing to take";
            EXPECT_TRUE(picker.IsDefaultButton(IDOK));
            picker.Press(Key::enter);
            EXPECT_TRUE(picker.Dialog().IsRunning()) << "Enter takes nothing either";
            picker.Click(IDCANCEL);
        });
        EXPECT_EQ(Look(ui), before);
        ui.Click(IDCANCEL);
    });
}

TEST_F(DevicePickerTest, EachLineShowsTheIdsTheNamesTheProtocolAndTheTableMark) {
    const std::string driver = WriteDriver(OneEntry());
    struct Case {
        DeviceRow device;
        std::string line;
    };
    // Each line is "VID_xxxx&PID_xxxx" in upper-case hex, then two spaces and the protocol name,
    // then "(in the table)" when the IDs match a table entry, then the names. A UAS device shows
    // no protocol name, and a vendor-protocol device shows only its IDs. The usb.ids names are
    // preferred, and each falls back to the device's own string. Strings are trimmed, control
    // characters become spaces, and strings that end up blank are dropped.
    const std::vector<Case> cases = {
        {{.vid = 0x0781,
          .pid = 0x5567,
          .vendorName = "SanDisk Corp.",
          .productName = "Cruzer Blade",
          .manufacturer = "SanDisk",
          .product = " Cruzer Blade "},
         "VID_0781&PID_5567  BULK Only  SanDisk Corp. Cruzer Blade"},
        // usb.ids knows neither: the device's own strings, trimmed, control characters blanked.
        {{.vid = 0xabcd,
          .pid = 0x00ef,
          .protocol = kCbiProtocol,
          .manufacturer = "  Generic ",
          .product = "Flash\tDisk\r\n"},
         "VID_ABCD&PID_00EF  CBI  Generic Flash Disk"},
        // Each name falls back on its own; text beyond ASCII comes through whole.
        {{.vid = 0x0a0b,
          .pid = 0x0001,
          .protocol = kCbProtocol,
          .vendorName = "Société Générale d'Électronique",
          .product = "Lecteur Ü"},
         "VID_0A0B&PID_0001  CB(Non interrupt)  Société Générale d'Électronique Lecteur Ü"},
        {{.vid = 0x0001, .pid = 0x0002, .manufacturer = "   ", .product = ""},
         "VID_0001&PID_0002  BULK Only"},
        // A product name alone would read as the vendor's.
        {{.vid = 0x0002, .pid = 0x0003, .productName = "Only A Product"},
         "VID_0002&PID_0003  BULK Only"},
        {{.vid = 0x1234, .pid = 0x0001, .manufacturer = "Table Corp"},
         "VID_1234&PID_0001  BULK Only  (in the table)  Table Corp"},
        {{.vid = 0x174c,
          .pid = 0x55aa,
          .protocol = kUasProtocol,
          .vendorName = "ASMedia Technology Inc.",
          .productName = "ASM1051E SATA 6Gb/s bridge"},
         "VID_174C&PID_55AA  ASMedia Technology Inc. ASM1051E SATA 6Gb/s bridge"},
        {{.vid = 0x1234, .pid = 0x0002, .protocol = kVendorProtocol}, "VID_1234&PID_0002"},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        // The order of `devices` is the order of the list, so `lines` lines up with the cases one
        // by one.
        devices.push_back(Device(c.device));
        lines.push_back(c.line);
    }

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            EXPECT_EQ(picker.Items(IDC_DEVICE_LIST), lines);
            // On open, the first device is selected and OK is enabled.
            EXPECT_EQ(picker.Selection(IDC_DEVICE_LIST), 0) << "the first device is selected";
            EXPECT_TRUE(picker.IsEnabled(IDOK));
            picker.Click(IDCANCEL);
        });
        ui.Click(IDCANCEL);
    });
}

// usb.ids' longest names as a user meets them: every line's IDs, protocol and mark lie inside
// the list at the template's width; the names run on past its edge, and the list scrolls
// sideways to them, until a refresh leaves only short lines.
TEST_F(DevicePickerTest, IdsProtocolAndMarkFitTheListAndLongNamesScroll) {
    const std::string driver = WriteDriver(OneEntry());
    const std::string bridges =
        "ASM1051E SATA 6Gb/s bridge, ASM1053E SATA 6Gb/s bridge, ASM1153 SATA 3Gb/s bridge, "
        "ASM1153E SATA 6Gb/s bridge";
    const AttachedDevice inTable =
        Device({.vid = 0x1234,
                .pid = 0x0001,
                .protocol = kCbProtocol,
                .vendorName = "JMicron Technology Corp. / JMicron USA Technology Corp.",
                .productName = bridges});
    const AttachedDevice uas = Device({.vid = 0x174c,
                                       .pid = 0x55aa,
                                       .protocol = kUasProtocol,
                                       .vendorName = "ASMedia Technology Inc.",
                                       .productName = bridges});
    // A short line first: the long ones must not be measured by it.
    const AttachedDevice stick = Device({.vid = 0x0781, .pid = 0x5567, .vendorName = "SanDisk"});
    // The first call returns the short line and both long ones. The Refresh later gets `devices`,
    // only the stick, without names.
    answers = {{stick, inTable, uas}};
    devices = {Device({.vid = 0x0781, .pid = 0x5567})};
    // The start of each line that has to fit. The UAS device has no protocol name, so its part is
    // the IDs alone. Each line must go on with two spaces and a name.
    const std::vector<std::string> fixedParts = {
        "VID_0781&PID_5567  BULK Only", "VID_1234&PID_0001  CB(Non interrupt)  (in the table)",
        "VID_174C&PID_55AA"};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            const auto lines = picker.Items(IDC_DEVICE_LIST);
            ASSERT_EQ(lines.size(), fixedParts.size());
            // Room for the borders and a vertical scroll bar.
            const int room = picker.ControlRect(IDC_DEVICE_LIST).width -
                             picker.MapDialogRect({0, 0, 16, 0}).width;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_TRUE(lines[i].starts_with(fixedParts[i] + "  ")) << lines[i];
                EXPECT_LE(picker.TextWidth(IDC_DEVICE_LIST, fixedParts[i]), room) << lines[i];
                // Only the first line fits whole; the two long-named lines run past `room`.
                EXPECT_EQ(picker.TextWidth(IDC_DEVICE_LIST, lines[i]) > room, i > 0) << lines[i];
            }
            // The list scrolls as far as its longest line, whichever comes first.
            const int longest = std::max(picker.TextWidth(IDC_DEVICE_LIST, lines[1]),
                                         picker.TextWidth(IDC_DEVICE_LIST, lines[2]));
            // The horizontal extent must reach the longest line, even though a shorter line was
            // added first.
            EXPECT_GE(picker.ScrollWidth(IDC_DEVICE_LIST), longest);

            picker.Click(IDC_REFRESH);
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), ElementsAre("VID_0781&PID_5567  BULK Only"));
            // After the refresh only the short line is left, and the extent no longer exceeds the
            // list's width.
            EXPECT_LE(picker.ScrollWidth(IDC_DEVICE_LIST),
                      picker.ControlRect(IDC_DEVICE_LIST).width)
                << "nothing to scroll to";
            picker.Click(IDCANCEL);
        });
        ui.Click(IDCANCEL);
    });
}

TEST_F(DevicePickerTest, TheNoteSaysWhatOkDoesAndWhyNoProtocolIsSuggested) {
    const std::string driver = WriteDriver(OneEntry());
    struct Case {
        DeviceRow device;
        std::string note;
    };
    // The note depends on two things. A known protocol yields a suggestion. IDs that are already
    // in the table make OK select that entry, even when the protocol is unknown, as the last case
    // shows. The last case differs from the earlier 0x1234:0x0001 device only in its protocol and
    // location.
    const std::vector<Case> cases = {
        {{.vid = 0x0781, .pid = 0x5567},
         "Suggested protocol: BULK Only. OK fills in its VID, PID and protocol; Add puts it in "
         "the table."},
        {{.vid = 0x0644, .pid = 0x0000, .protocol = kCbiProtocol},
         "Suggested protocol: CBI. OK fills in its VID, PID and protocol; Add puts it in the "
         "table."},
        {{.vid = 0x1234, .pid = 0x0001, .protocol = kCbProtocol},
         "Suggested protocol: CB(Non interrupt). OK selects its entry in the table."},
        {{.vid = 0x174c, .pid = 0x55aa, .protocol = kUasProtocol},
         "No protocol to suggest: the device speaks only UAS (USB Attached SCSI), which the "
         "driver does not. OK fills in its VID and PID; choose the protocol yourself."},
        {{.vid = 0x0bda, .pid = 0x0129, .protocol = kVendorProtocol},
         "No protocol to suggest: the device uses its vendor's own protocol. OK fills in its VID "
         "and PID; choose the protocol yourself."},
        {{.vid = 0x0001, .pid = 0x0001, .protocol = 0x51},
         "No protocol to suggest: the device states a protocol the driver does not know. OK "
         "fills in its VID and PID; choose the protocol yourself."},
        {{.vid = 0x1234, .pid = 0x0001, .protocol = 0x51, .location = "1-2"},
         "No protocol to suggest: the device states a protocol the driver does not know. OK "
         "selects its entry in the table."},
    };
    for (const Case& c : cases) {
        devices.push_back(Device(c.device));
    }

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            // Backwards, so every note comes from a selection the user changed.
            for (int i = static_cast<int>(cases.size()) - 1; i >= 0; --i) {
                // A click changes the selection, and the note is checked right after it.
                picker.ClickItem(IDC_DEVICE_LIST, i);
                EXPECT_EQ(picker.Text(IDC_DEVICE_NOTE), cases[static_cast<std::size_t>(i)].note)
                    << "device " << i;
            }
            picker.Click(IDCANCEL);
        });
        ui.Click(IDCANCEL);
    });
}

TEST_F(DevicePickerTest, OkOnADeviceInTheTableSelectsItsEntryAsAClickWould) {
    const std::string driver = WriteDriver(DriverFixture()
                                               .capacity(8)
                                               .entry(0x1234, 0x0001, 0x03)
                                               .entry(0x0781, 0x5567, 0x02)
                                               .entry(0x0781, 0x5567, 0x01));
    // The first device is not in the table, so the second one has to be clicked before OK.
    devices = {Device({.vid = 0x0951, .pid = 0x1666}),
               Device({.vid = 0x0781, .pid = 0x5567, .protocol = kBulkOnlyProtocol})};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // The typed VID is overwritten once the picker selects an entry, because the fields are
        // re-read from the table.
        ui.ReplaceText(IDC_VID, "FFFF");  // typed, not applied
        OpenPicker(ui, [&](DialogDriver& picker) {
            picker.ClickItem(IDC_DEVICE_LIST, 1);
            picker.Click(IDOK);
        });
        // The first entry with those IDs, its own protocol (not the suggestion), fields re-read.
        EXPECT_EQ(Look(ui), (Fields{{" VID_1234&PID_0001", " VID_0781&PID_5567",
                                     " VID_0781&PID_5567", "---- New entry ----"},
                                    1,
                                    "0781",
                                    "5567",
                                    5,
                                    false,
                                    "&Update"}));
        EXPECT_TRUE(ui.IsEnabled(IDC_UPDATE));
        ui.Click(IDCANCEL);
    });
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
}

struct NewDeviceCase {
    const char* name;
    bool addBeforeSave;
};

void PrintTo(const NewDeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class NewDeviceTest : public DevicePickerTest,
                      public ::testing::WithParamInterface<NewDeviceCase> {};

TEST_P(NewDeviceTest, OkFillsTheNewEntryAndOnlyAddPutsItInTheTable) {
    // The fixture is kept so the file on disk can be compared with its bytes after saving.
    const DriverFixture fixture = OneEntry();
    const std::string driver = WriteDriver(fixture);
    devices = {Device({.vid = 0x0644, .pid = 0x0a0c, .protocol = kCbiProtocol})};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            EXPECT_EQ(picker.Items(IDC_DEVICE_LIST),
                      std::vector<std::string>{"VID_0644&PID_0A0C  CBI"});
            picker.Press(Key::enter);  // OK is the default button
        });
        // OK selects the "New entry" marker and fills in the IDs and the suggested CBI protocol
        // (selection 1). The write protection stays off, and the label reads "&Add".
        EXPECT_EQ(Look(ui), (Fields{{" VID_1234&PID_0001", "---- New entry ----"},
                                    kMarkerOfOneEntry,
                                    "0644",
                                    "0A0C",
                                    1,
                                    false,
                                    "&Add"}));
        if (GetParam().addBeforeSave) {
            // Add inserts the device before the marker; the picker alone did not.
            ui.Click(IDC_UPDATE);
            EXPECT_THAT(
                ui.Items(IDC_ENTRY_LIST),
                ElementsAre(" VID_1234&PID_0001", " VID_0644&PID_0A0C", "---- New entry ----"));
        }
        // Yes to the save prompt, so the file is written in both cases.
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });

    ExpectLastMessage("Save settings ?", MB_ICONQUESTION | MB_YESNO);
    if (GetParam().addBeforeSave) {
        // With Add, slot 1 holds the new IDs and the entry count becomes 2. Without Add, the saved
        // bytes equal the fixture's.
        EXPECT_EQ(ReadFileBytes(driver), DriverFixture()
                                             .capacity(8)
                                             .entry(0x1234, 0x0001, 0x03)
                                             .slot(1, 0x0644, 0x0A0C, 0x01)
                                             .count(2)
                                             .bytes());
    } else {
        EXPECT_EQ(ReadFileBytes(driver), fixture.bytes()) << "the picker applied nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(SaveWithOrWithoutAdd, NewDeviceTest,
                         ::testing::Values(NewDeviceCase{"SaveRightAway", false},
                                           NewDeviceCase{"AddThenSave", true}),
                         [](const ::testing::TestParamInfo<NewDeviceCase>& info) {
                             return std::string(info.param.name);
                         });

// Whatever the protocol field showed (here the free slot's CB(Non interrupt), or a choice
// made before) is no choice for a device without a suggestion: "--- Ignore ---" until the
// user picks one, so that Add refuses instead of taking it silently.
TEST_F(DevicePickerTest, WithoutASuggestionTheProtocolIsIgnoreUntilTheUserChooses) {
    const DriverFixture fixture = OneEntry();
    const std::string driver = WriteDriver(fixture);
    devices = {Device({.vid = 0x174c, .pid = 0x55aa, .protocol = kUasProtocol})};
    const auto takeTheDevice = [](DialogDriver& picker) { picker.Click(IDOK); };
    // The index of "--- Ignore ---" in the protocol list. Add refuses a protocol at this index.
    constexpr int kIgnore = static_cast<int>(ProtocolChoice::ignore);

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // From another entry: the new entry is selected, its protocol not taken.
        ASSERT_EQ(ui.Selection(IDC_PROTOCOL), 4);
        OpenPicker(ui, takeTheDevice);
        EXPECT_EQ(Look(ui), (Fields{{" VID_1234&PID_0001", "---- New entry ----"},
                                    kMarkerOfOneEntry,
                                    "174C",
                                    "55AA",
                                    kIgnore,
                                    false,
                                    "&Add"}));
        // Add with Ignore is refused with one message box, which is answered with OK.
        script.AnswerMessageBox(IDOK);
        ui.Click(IDC_UPDATE);
        ExpectLastMessage("Invalid protocol type.", MB_ICONEXCLAMATION | MB_OK);

        // Already on the new entry: the write protection set there stays, the protocol not.
        ui.ChooseItem(IDC_PROTOCOL, 1);
        ui.Click(IDC_WRITE_PROTECT);
        OpenPicker(ui, takeTheDevice);
        EXPECT_EQ(Look(ui), (Fields{{" VID_1234&PID_0001", "---- New entry ----"},
                                    kMarkerOfOneEntry,
                                    "174C",
                                    "55AA",
                                    kIgnore,
                                    true,
                                    "&Add"}));

        // Chosen: Add takes it.
        ui.ChooseItem(IDC_PROTOCOL, static_cast<int>(ProtocolChoice::bulkOnly));
        ui.Click(IDC_UPDATE);
        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST),
                    ElementsAre(" VID_1234&PID_0001", " VID_174C&PID_55AA", "---- New entry ----"));
        ui.Click(IDCANCEL);
    });
    // The only message box is the refusal; Cancel closes without a save prompt.
    EXPECT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(ReadFileBytes(driver), fixture.bytes()) << "cancelled: nothing saved";
}

// A lister that cannot ask the system is not one that finds nothing: the note says so, and
// why; a Refresh that can ask lists again.
TEST_F(DevicePickerTest, AListerThatCannotAskSaysWhyInsteadOfNoDevice) {
    const std::string driver = WriteDriver(OneEntry());
    // The reason is shown after "The attached devices could not be read: ", followed by a period.
    failure = "/sys/bus/usb/devices: Permission denied";
    devices = {Device({.vid = 0x0781, .pid = 0x5567})};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), IsEmpty());
            EXPECT_EQ(picker.Text(IDC_DEVICE_NOTE),
                      "The attached devices could not be read: /sys/bus/usb/devices: Permission "
                      "denied.");
            EXPECT_FALSE(picker.IsEnabled(IDOK));

            // Once the failure is cleared, a Refresh lists `devices` and enables OK. A new failure
            // then empties the list and disables OK again.
            failure.reset();
            picker.Click(IDC_REFRESH);
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), ElementsAre("VID_0781&PID_5567  BULK Only"));
            EXPECT_TRUE(picker.IsEnabled(IDOK));

            failure = "error 13";
            picker.Click(IDC_REFRESH);
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), IsEmpty());
            EXPECT_EQ(picker.Text(IDC_DEVICE_NOTE),
                      "The attached devices could not be read: error 13.");
            EXPECT_FALSE(picker.IsEnabled(IDOK));
            picker.Click(IDCANCEL);
        });
        ui.Click(IDCANCEL);
    });
}

struct PickerClose {
    const char* name;
    std::function<void(DialogDriver&)> close;
};

void PrintTo(const PickerClose& way, std::ostream* out) {
    *out << way.name;
}

class PickerCancelTest : public DevicePickerTest,
                         public ::testing::WithParamInterface<PickerClose> {};

TEST_P(PickerCancelTest, ChangesNothing) {
    const DriverFixture fixture = OneEntry();
    const std::string driver = WriteDriver(fixture);
    devices = {Device({.vid = 0x0781, .pid = 0x5567}), Device({.vid = 0x1234, .pid = 0x0001})};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        // The PID "42" is typed but not applied. Selecting a device in the picker and then closing
        // it in any way must leave it.
        ui.ReplaceText(IDC_PID, "42");  // typed, not applied: still there afterwards
        const Fields before = Look(ui);
        OpenPicker(ui, [&](DialogDriver& picker) {
            picker.ClickItem(IDC_DEVICE_LIST, 1);
            GetParam().close(picker);
        });
        EXPECT_EQ(Look(ui), before);
        EXPECT_EQ(ui.Text(IDC_PID), "42");
        script.AnswerMessageBox(IDYES);
        ui.Click(IDOK);
    });
    // Saving afterwards writes back the fixture's bytes, so neither the picker nor the unapplied
    // PID reached the table.
    EXPECT_EQ(ReadFileBytes(driver), fixture.bytes());
}

// Covers every way of closing the picker without OK: the Cancel button, Escape and the close box.
INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, PickerCancelTest,
    ::testing::Values(PickerClose{"CancelButton", [](DialogDriver& p) { p.Click(IDCANCEL); }},
                      PickerClose{"Escape", [](DialogDriver& p) { p.Press(Key::escape); }},
                      PickerClose{"CloseBox", [](DialogDriver& p) { p.CloseBox(); }}),
    [](const ::testing::TestParamInfo<PickerClose>& info) { return std::string(info.param.name); });

TEST_F(DevicePickerTest, RefreshAsksTheSourceAgainAndKeepsTheSelectedDevice) {
    const std::string driver = WriteDriver(OneEntry());
    const AttachedDevice stick = Device({.vid = 0x0781, .pid = 0x5567});
    const AttachedDevice reader =
        Device({.vid = 0x0bda, .pid = 0x0129, .protocol = kCbiProtocol, .location = "2-1"});
    // The first three calls return these lists in order. A fourth call gets `devices`, which is
    // empty.
    answers = {{stick}, {reader, stick}, {reader}};
    devices = {};

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), ElementsAre("VID_0781&PID_5567  BULK Only"));
            EXPECT_EQ(sourceCalls, 1);

            picker.Click(IDC_REFRESH);
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST),
                        ElementsAre("VID_0BDA&PID_0129  CBI", "VID_0781&PID_5567  BULK Only"));
            // The stick moves from the first row to the second and stays selected.
            EXPECT_EQ(picker.Selection(IDC_DEVICE_LIST), 1) << "the stick stays selected";

            picker.Click(IDC_REFRESH);  // the stick is gone
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), ElementsAre("VID_0BDA&PID_0129  CBI"));
            // When the selected device is gone, the selection falls back to the first row, and the
            // note describes that device.
            EXPECT_EQ(picker.Selection(IDC_DEVICE_LIST), 0);
            EXPECT_EQ(picker.Text(IDC_DEVICE_NOTE),
                      "Suggested protocol: CBI. OK fills in its VID, PID and protocol; Add puts it "
                      "in the table.");

            picker.Click(IDC_REFRESH);  // everything unplugged
            EXPECT_THAT(picker.Items(IDC_DEVICE_LIST), IsEmpty());
            EXPECT_EQ(picker.Text(IDC_DEVICE_NOTE), "No USB mass-storage device is attached.");
            EXPECT_FALSE(picker.IsEnabled(IDOK));
            // One call for opening the picker and three for the Refreshes.
            EXPECT_EQ(sourceCalls, 4);

            // A new list for the next call, so a device can be taken after everything was
            // unplugged.
            answers = {{reader}};
            picker.Click(IDC_REFRESH);
            EXPECT_TRUE(picker.IsEnabled(IDOK)) << "a device to take again";
            picker.Click(IDOK);
        });
        EXPECT_EQ(ui.Text(IDC_VID), "0BDA");
        EXPECT_EQ(ui.Text(IDC_PID), "0129");
        ui.Click(IDCANCEL);
    });
    // A fifth call came from the last Refresh, and OK asked the source nothing more.
    EXPECT_EQ(sourceCalls, 5);
}

TEST_F(DevicePickerTest, F1ShowsThePickersHelp) {
    const std::string driver = WriteDriver(OneEntry());
    // An app whose help path points at an existing page, as in HelpTest. Without that page, F1
    // would show a warning instead of recording a request.
    app::CSetupApp app;
    const std::string help = dir.file("morvex.html");
    std::ofstream(help) << "<!doctype html><title>help</title>";
    app.SetHelpFilePath(help);

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        OpenPicker(ui, [&](DialogDriver& picker) {
            script.AnswerHelp(true);
            picker.Press(Key::f1);
            picker.Click(IDCANCEL);
        });
        ui.Click(IDCANCEL);
    });
    ASSERT_EQ(script.HelpRequests().size(), 1u);
    // The picker sends its own context, not the setup dialog's.
    EXPECT_EQ(script.HelpRequests()[0].context, kPickerHelpContext);
}

}  // namespace
}  // namespace morvex::test
