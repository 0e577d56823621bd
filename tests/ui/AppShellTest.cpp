// The application shell: start and end with the dialog, the About box from the dialog's
// menu, the window icon, and the help command on F1.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogTest.h"
#include "app/SetupApp.h"
#include "framework/WinApp.h"
#include "ui/SetupDlg.h"

namespace morvex::test {
namespace {

using namespace fw;
using namespace res;
using fw::testing::Key;
namespace Modifier = fw::testing::Modifier;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::CSetupDlg;

// Help contexts that F1 is expected to send. The setup and About values are checked against
// recorded help requests, and HelpPageTest needs a section in the help page for all four. The
// picker's value is declared again in DevicePickerTest, so the two must agree.
constexpr unsigned kSetupHelpContext = 0x20000 + 102;
constexpr unsigned kAboutHelpContext = 0x20000 + 100;
constexpr unsigned kPickerHelpContext = 0x20000 + 104;
constexpr unsigned kChooserHelpContext = 0x20000 + 105;

using AppShellTest = DialogTest;

// The About box as it shows itself, checked once it is open.
void CheckAboutBox(DialogDriver& about) {
    // Checks the About box's title, both static texts in order, and OK as the default, focused
    // button. Every AboutBoxTest case, whichever way it then closes the box, fails if any of these
    // changes.
    EXPECT_EQ(about.Title(), "About MORVEX");
    EXPECT_THAT(about.StaticTexts(),
                ElementsAre("MORVEX Version 1.0", "Free software, without warranty."));
    EXPECT_EQ(about.Text(IDOK), "OK");
    EXPECT_TRUE(about.IsDefaultButton(IDOK));
    EXPECT_EQ(about.Focused(), IDOK);
}

// Pairs a printable name with one way of dismissing the About box. PrintTo and the name lambda in
// INSTANTIATE_TEST_SUITE_P let gtest show each case by that name.
struct AboutClose {
    const char* name;
    std::function<void(DialogDriver&)> close;
};

// gtest finds this overload by argument-dependent lookup and prints the parameter's name instead
// of its raw bytes.
void PrintTo(const AboutClose& way, std::ostream* out) {
    *out << way.name;
}

class AboutBoxTest : public DialogTest, public ::testing::WithParamInterface<AboutClose> {};

TEST_P(AboutBoxTest, OpensFromTheDialogsMenuAndReturnsToItUnchanged) {
    // A table with one entry is loaded first, so the round trip is checked against a dialog with a
    // loaded table and an entry list that is not empty.
    const std::string driver = WriteDriver(DriverFixture().entry(0x1234, 0x0001, 0x03));
    CSetupDlg dialog;

    Run(dialog, [&](DialogDriver& ui) {
        Refer(ui, driver);
        ui.ReplaceText(IDC_VID, "AB");
        const auto items = ui.Items(IDC_ENTRY_LIST);

        // The About box opens and closes during ui.ContextMenu(). Its steps and the menu answer
        // IDM_ABOUTBOX therefore have to be queued on `script` before the menu is opened.
        fw::testing::DriveNextDialog(script, [&](DialogDriver& about) {
            CheckAboutBox(about);
            GetParam().close(about);
        });
        script.ChooseMenuItem(IDM_ABOUTBOX);
        ui.ContextMenu();

        // After the About box closes, the setup dialog still runs, and the typed but unapplied VID
        // "AB", the entry list and OK's enabled state are as they were before.
        EXPECT_TRUE(dialog.IsRunning());
        EXPECT_EQ(ui.Text(IDC_VID), "AB");
        EXPECT_EQ(ui.Items(IDC_ENTRY_LIST), items);
        EXPECT_TRUE(ui.IsEnabled(IDOK));
        ui.Click(IDCANCEL);
    });

    // Exactly one menu was shown in the whole run, owned by the setup dialog's template. It has
    // three items: a separator, About, and the device picker's item.
    ASSERT_EQ(script.Menus().size(), 1u);
    const auto& menu = script.Menus().front();
    EXPECT_EQ(menu.ownerTemplateId, IDD_SETUP_DIALOG);
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].flags, MF_SEPARATOR);
    EXPECT_EQ(menu.items[1].flags, MF_STRING);
    EXPECT_EQ(menu.items[1].id, IDM_ABOUTBOX);
    EXPECT_EQ(menu.items[1].text, "&About...");
    // The device picker's item follows, offered since a table is loaded.
    EXPECT_EQ(menu.items[2].flags, MF_STRING);
    EXPECT_EQ(menu.items[2].id, IDM_DEVICES);
    EXPECT_EQ(menu.items[2].text, "Attached &devices...");
    // Neither the About round trip nor cancelling with the unapplied VID "AB" raised a message
    // box.
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
}

// One case per way out of the About box: OK button, Enter, Escape and the close box. Each case is
// named after its `name` field.
INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, AboutBoxTest,
    ::testing::Values(AboutClose{"OkButton", [](DialogDriver& about) { about.Click(IDOK); }},
                      AboutClose{"Enter", [](DialogDriver& about) { about.Press(Key::enter); }},
                      AboutClose{"Escape", [](DialogDriver& about) { about.Press(Key::escape); }},
                      AboutClose{"CloseBox", [](DialogDriver& about) { about.CloseBox(); }}),
    [](const ::testing::TestParamInfo<AboutClose>& info) { return std::string(info.param.name); });

// Menu ids that differ from IDM_ABOUTBOX only in their low four bits (| 0x3, | 0xF) must open the
// About box. IDM_ABOUTBOX - 1 and IDM_ABOUTBOX << 1 must not.
TEST_F(AppShellTest, TheAboutCommandIsKnownByAllButItsLowFourBits) {
    struct Case {
        unsigned id;
        bool opens;
    };
    const Case cases[] = {
        {IDM_ABOUTBOX, true},      {IDM_ABOUTBOX | 0x3, true}, {IDM_ABOUTBOX | 0xF, true},
        {IDM_ABOUTBOX - 1, false}, {IDM_ABOUTBOX << 1, false},
    };
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            // Prompts of this choice alone: the About box's steps stay unused when it
            // does not open.
            PromptScript choice;
            bool opened = false;
            fw::testing::DriveNextDialog(choice, [&](DialogDriver& about) {
                opened = true;
                about.Click(IDOK);
            });
            choice.ChooseMenuItem(c.id);
            ui.ContextMenu();
            EXPECT_EQ(opened, c.opens);
            // When the box does not open, its queued step is never used, and the fresh script
            // reports that as exactly one problem. When it opens, the step is used and no problem
            // is left.
            EXPECT_EQ(choice.Problems().size(), c.opens ? 0u : 1u);
            // Neither outcome closes the setup dialog, so the loop can go on to the next id.
            EXPECT_TRUE(dialog.IsRunning());
        }
        ui.Click(IDCANCEL);
    });
}

#ifndef _WIN32
// Keyboards without a Menu key have Shift+F10, the platform's other way to the menu (and so to
// "Attached devices..." and "About..."), whichever control has the focus. On Windows the items
// are in the window's system menu, which Alt+Space opens.
TEST_F(AppShellTest, ShiftF10OpensTheMenuFromAnyControl) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        for (const int focus : {IDC_REFER, IDCANCEL}) {
            SCOPED_TRACE("focus on control " + std::to_string(focus));
            // Menus are counted before each pass, so each press has to add exactly one menu, from
            // whichever control had the focus.
            const std::size_t before = script.Menus().size();
            // An answer of 0 dismisses the menu, so nothing opens and the loop goes on with the
            // same dialog.
            script.ChooseMenuItem(0);
            ui.Focus(focus);
            ui.Press(Key::f10, Modifier::shift);
            ASSERT_EQ(script.Menus().size(), before + 1);
            // The About command is the second item of every menu shown this way.
            EXPECT_EQ(script.Menus().back().items[1].id, IDM_ABOUTBOX);
        }
        ui.Click(IDCANCEL);
    });
}
#endif

TEST_F(AppShellTest, DismissingTheMenuOpensNothing) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // A menu answer of 0 means the menu was dismissed. The setup dialog stays the active
        // dialog, and only this one menu is recorded.
        script.ChooseMenuItem(0);
        ui.ContextMenu();
        EXPECT_EQ(CDialog::GetActiveDialog(), &dialog);
        ui.Click(IDCANCEL);
    });
    EXPECT_EQ(script.Menus().size(), 1u);
}

TEST_F(AppShellTest, TheDialogWearsTheProgramIcon) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        EXPECT_TRUE(ui.HasWindowIcon());
        ui.Click(IDCANCEL);
    });
}

// Describes one way to end the program. `end` closes the dialog, using the script to answer any
// prompt. `loadFirst` makes the dialog load a table before `end` runs; only the Save case sets it.
struct Ending {
    const char* name;
    int result;
    bool loadFirst;
    std::function<void(DialogDriver&, PromptScript&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class ProgramEndTest : public DialogTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(ProgramEndTest, TheProgramEndsWithTheDialog) {
    const std::string driver = WriteDriver(DriverFixture());
    app::CSetupApp app;
    int dialogsSeen = 0;

    // InitInstance shows the dialog itself, so the steps are queued before it is called and run
    // inside it.
    fw::testing::DriveNextDialog(script, [&](DialogDriver& ui) {
        ++dialogsSeen;
        EXPECT_EQ(app.m_pMainWnd, &ui.Dialog()) << "the dialog is the main window";
        if (GetParam().loadFirst) {
            Refer(ui, driver);
        }
        GetParam().end(ui, script);
    });

    // In both endings InitInstance returns false once the dialog has ended. The dialog is shown
    // exactly once, and afterwards neither a main window nor an active dialog remains.
    EXPECT_FALSE(app.InitInstance()) << "no message loop follows the dialog";
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(CDialog::GetActiveDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    SaveOrCancel, ProgramEndTest,
    ::testing::Values(Ending{"Save", IDOK, true,
                             [](DialogDriver& ui, PromptScript& script) {
                                 // Queues No as the answer to the message box that OK raises,
                                 // before OK is clicked.
                                 script.AnswerMessageBox(IDNO);
                                 ui.Click(IDOK);
                             }},
                      Ending{"Cancel", IDCANCEL, false,
                             [](DialogDriver& ui, PromptScript&) { ui.Click(IDCANCEL); }}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// AfxWinMain gets argc 3 and an argv ending in nullptr. The dialog still starts empty (no path, no
// entries, OK disabled), no file dialog opens, and the return value is 0.
TEST_F(AppShellTest, ArgumentsChangeNothing) {
    app::CSetupApp app;
    char program[] = "morvex";
    char option[] = "--verbose";
    char file[] = "KESTRIN.SYS";
    char* argv[] = {program, option, file, nullptr};

    fw::testing::DriveNextDialog(script, [&](DialogDriver& ui) {
        EXPECT_EQ(ui.Text(IDC_PATH), "");
        EXPECT_FALSE(ui.IsEnabled(IDOK));
        EXPECT_THAT(ui.Items(IDC_ENTRY_LIST), IsEmpty());
        ui.Click(IDCANCEL);
    });
    EXPECT_EQ(AfxWinMain(3, argv), 0);
    EXPECT_THAT(script.FileDialogs(), IsEmpty());
}

class HelpTest : public DialogTest {
  protected:
    // Writes a small page into the test directory and points the app at it. Help requests then
    // name a file that exists, which HelpThatCannotBeShownSaysSo shows is needed before the
    // desktop is asked at all.
    void SetUp() override {
        help = dir.file("morvex.html");
        std::ofstream(help) << "<!doctype html><title>help</title>";
        app.SetHelpFilePath(help);
    }

    app::CSetupApp app;
    std::string help;
};

TEST_F(HelpTest, F1ShowsTheHelpOfTheFocusedDialog) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        script.AnswerHelp(true);
        ui.Press(Key::f1);

        fw::testing::DriveNextDialog(script, [&](DialogDriver& about) {
            script.AnswerHelp(true);
            about.Press(Key::f1);
            about.Click(IDOK);
        });
        script.ChooseMenuItem(IDM_ABOUTBOX);
        ui.ContextMenu();
        ui.Click(IDCANCEL);
    });

    // Two requests, one per F1 press: the setup dialog's context, then the About box's. Each
    // carries the context of the dialog that received the key.
    ASSERT_EQ(script.HelpRequests().size(), 2u);
    EXPECT_EQ(script.HelpRequests()[0].file, help);
    EXPECT_EQ(script.HelpRequests()[0].context, kSetupHelpContext);
    EXPECT_EQ(script.HelpRequests()[1].context, kAboutHelpContext);
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
}

TEST_F(HelpTest, F1WithShiftCtrlOrAltDoesNothing) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // F1 is pressed with each modifier alone, and none of the three presses may reach the help
        // system or show a message.
        for (const unsigned modifiers : {Modifier::shift, Modifier::ctrl, Modifier::alt}) {
            ui.Press(Key::f1, modifiers);
        }
        ui.Click(IDCANCEL);
    });
    EXPECT_THAT(script.HelpRequests(), IsEmpty());
    EXPECT_THAT(script.MessageBoxes(), IsEmpty());
}

TEST_F(HelpTest, HelpThatCannotBeShownSaysSo) {
    CSetupDlg dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // First failure: the page exists, and the desktop is asked but refuses. The OK queued next
        // answers the warning that follows.
        script.AnswerHelp(false);  // the desktop cannot show it
        script.AnswerMessageBox(IDOK);
        ui.Press(Key::f1);
        ExpectLastMessage("ﾍﾙﾌﾟの起動に失敗しました。", MB_ICONEXCLAMATION | MB_OK);

        // Second failure: the page does not exist, so the desktop is never asked. The same warning
        // is shown and the dialog stays open.
        app.SetHelpFilePath(dir.file("missing.html"));
        script.AnswerMessageBox(IDOK);
        ui.Press(Key::f1);
        ExpectLastMessage("ﾍﾙﾌﾟの起動に失敗しました。", MB_ICONEXCLAMATION | MB_OK);
        EXPECT_TRUE(dialog.IsRunning());
        ui.Click(IDCANCEL);
    });
    EXPECT_EQ(script.HelpRequests().size(), 1u) << "a missing page is not offered to the desktop";
    EXPECT_EQ(script.MessageBoxes().size(), 2u);
}

// The default help path's file name is morvex_ui_tests.html, and the app name equals kAppName.
TEST_F(AppShellTest, TheHelpPageSitsBesideTheProgram) {
    app::CSetupApp app;
    EXPECT_EQ(std::filesystem::path(app.GetHelpFilePath()).filename(), "morvex_ui_tests.html");
    EXPECT_EQ(app.GetAppName(), kAppName);
}

// Reads the whole page at MORVEX_HELP_PAGE. It requires an element whose id is HelpAnchor(context)
// for each of the four contexts, so a dialog with a new help context also needs a new section in
// the page.
TEST(HelpPageTest, HasASectionForEachDialogsHelpContext) {
    std::ifstream in(MORVEX_HELP_PAGE);
    ASSERT_TRUE(in) << MORVEX_HELP_PAGE;
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const unsigned context :
         {kSetupHelpContext, kAboutHelpContext, kPickerHelpContext, kChooserHelpContext}) {
        EXPECT_NE(page.find("id=\"" + HelpAnchor(context) + '"'), std::string::npos)
            << HelpAnchor(context);
    }
}

// The expected origins follow (size - iconSize + 1) / 2 with C++ truncation. For example, (100 -
// 32 + 1) / 2 = 34, (33 - 32 + 1) / 2 = 1, and an icon larger than the window gives (10 - 32 + 1)
// / 2 = -21 / 2 = -10.
TEST(MinimizedIconOriginTest, CentresTheIconWithHalvesTruncatedTowardZero) {
    struct Case {
        int width, height, iconWidth, iconHeight, x, y;
    };
    for (const Case& c :
         {Case{100, 80, 32, 32, 34, 24}, Case{33, 33, 32, 32, 1, 1}, Case{32, 32, 32, 32, 0, 0},
          Case{10, 20, 32, 32, -10, -5}, Case{160, 31, 16, 16, 72, 8}}) {
        EXPECT_EQ(ui::MinimizedIconOrigin(c.width, c.height, c.iconWidth, c.iconHeight),
                  std::pair(c.x, c.y))
            << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace morvex::test
