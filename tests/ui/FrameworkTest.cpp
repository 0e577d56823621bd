// The dialog framework on its own: data exchange and its length check, list boxes as the
// platform's, message maps, filter strings.
#include "DialogTest.h"
#include "framework/FileDialog.h"

namespace morvex::test {
namespace {

using namespace fw;
using fw::testing::Key;
namespace Modifier = fw::testing::Modifier;
using ::testing::ElementsAre;

// These ids tie kControls to the tests, which reach the two edits and the list only through them;
// kTemplateId is also the id the first test passes to ExpectLastMessage along with the length
// message.
constexpr int IDC_FIRST = 101;
constexpr int IDC_SECOND = 102;
constexpr int IDC_LIST = 103;
constexpr int kTemplateId = 900;

namespace cs = ControlStyle;
// Only IDC_LIST carries notify, and ExchangeDialog's message map turns its selection changes into
// OnSelChangeList calls; the OK and Cancel ids are the ones the tests click to end each run.
constexpr ControlTemplate kControls[] = {
    {IDC_FIRST, ControlKind::edit, {5, 5, 60, 12}, "", cs::tabStop | cs::border | cs::autoHScroll},
    {IDC_SECOND, ControlKind::edit, {5, 20, 60, 12}, "", cs::tabStop | cs::border},
    {IDC_LIST,
     ControlKind::listBox,
     {5, 35, 60, 40},
     "",
     cs::notify | cs::tabStop | cs::border | cs::vScroll | cs::noIntegralHeight},
    {IDOK, ControlKind::defPushButton, {70, 5, 40, 14}, "OK", cs::tabStop},
    {IDCANCEL, ControlKind::pushButton, {70, 22, 40, 14}, "Cancel", cs::tabStop},
};
constexpr DialogTemplate kTemplate{kTemplateId,
                                   "Exchange",
                                   {0, 0, 120, 80},
                                   "Tahoma",
                                   9,
                                   400,
                                   DialogStyle::popup | DialogStyle::caption | DialogStyle::sysMenu,
                                   kControls};

// m_strFirst and m_strSecond start with known values so a test can tell whether a read-back
// reached them; m_nLimit is read at every exchange, so a test may change it between UpdateData
// calls.
class ExchangeDialog : public CDialog {
  public:
    ExchangeDialog() : CDialog(kTemplate) {}

    std::string m_strFirst = "abc";
    std::string m_strSecond = "second";
    int m_nLimit = 10;
    int m_nSelChanges = 0;

    CListBox& List() { return *GetDlgItemAs<CListBox>(IDC_LIST); }

  protected:
    // The order is needed: DDV_MaxChars checks the value DDX_Text just read, and IDC_SECOND comes
    // after that check, so a refused first field stops the exchange before m_strSecond is touched.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_FIRST, m_strFirst);
        DDV_MaxChars(pDX, m_strFirst, m_nLimit);
        DDX_Text(pDX, IDC_SECOND, m_strSecond);
    }

    // The base runs first so the controls exist before List() is used; each AddString returns the
    // new item's index, and SetItemData stores 10, 20 or 30 there, giving "item 10", "item 20" and
    // "item 30" with their numbers as data.
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const int data : {10, 20, 30}) {
            List().SetItemData(List().AddString("item " + std::to_string(data)), data);
        }
        return true;
    }

    void OnSelChangeList() { ++m_nSelChanges; }

    // The entries chain to CDialog's map, so anything not matched here falls through to the base;
    // the function-local statics build the map once and share it across all instances.
    static const MessageMap* GetThisMessageMap() {
        static constexpr MessageMapEntry entries[] = {
            OnSelChange<&ExchangeDialog::OnSelChangeList>(IDC_LIST),
        };
        static const MessageMap map{CDialog::GetThisMessageMap(), entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

using FrameworkTest = DialogTest;

TEST_F(FrameworkTest, ATooLongTextIsRefusedAndStopsTheExchangeThere) {
    ExchangeDialog dialog;
    Run(dialog, [&](DialogDriver& ui) {
        ui.ReplaceText(IDC_FIRST, "abcdef");
        ui.ReplaceText(IDC_SECOND, "typed");
        // The limit is lowered only after the six characters are typed, so only the read-back
        // check can refuse them.
        dialog.m_nLimit = 4;

        script.AnswerMessageBox(IDOK);
        // The read-back stops at IDC_FIRST because six characters exceed four; the queued IDOK
        // answers the message box.
        EXPECT_FALSE(dialog.UpdateData(true));
        ExpectLastMessage("4 文字以内で入力してください。", MB_ICONEXCLAMATION | MB_OK,
                          kTemplateId);
        EXPECT_EQ(ui.Focused(), IDC_FIRST);
        EXPECT_EQ(ui.TextSelection(IDC_FIRST), std::pair(0, 6));
        EXPECT_EQ(dialog.m_strSecond, "second") << "fields after the failing one keep their values";

        // The framework's OK reads back first and stays open when that fails.
        script.AnswerMessageBox(IDOK);
        // OK fails the same check, so a second answer is queued; this is why two boxes are counted
        // at the end.
        ui.Click(IDOK);
        EXPECT_TRUE(dialog.IsRunning());

        // At 6 the six characters fit, so the exchange runs on to IDC_SECOND and m_strSecond takes
        // "typed".
        dialog.m_nLimit = 6;
        EXPECT_TRUE(dialog.UpdateData(true));
        EXPECT_EQ(dialog.m_strSecond, "typed");
        ui.Click(IDCANCEL);
    });
    EXPECT_EQ(script.MessageBoxes().size(), 2u);
}

TEST_F(FrameworkTest, ALimitRefusesTypingButKeepsALongerTextAlreadyThere) {
    ExchangeDialog dialog;
    // The limit is set before Run, so it is already in force when the dialog opens and typing
    // stops after four characters.
    dialog.m_nLimit = 4;
    Run(dialog, [&](DialogDriver& ui) {
        ui.ReplaceText(IDC_FIRST, "abcdefgh");
        EXPECT_EQ(ui.Text(IDC_FIRST), "abcd");

        // Text written by the program with UpdateData(false) is not cut to the limit; all nine
        // characters go in.
        dialog.m_strFirst = "123456789";
        dialog.UpdateData(false);
        EXPECT_EQ(ui.Text(IDC_FIRST), "123456789");
        // Where the caret sits after a program's text is the toolkit's; the user goes to the end.
        ui.Press(Key::end);
        ui.Press(Key::backspace);
        EXPECT_EQ(ui.Text(IDC_FIRST), "12345678") << "shortening is always allowed";
        ui.Click(IDCANCEL);
    });
}

TEST_F(FrameworkTest, APasteKeepsAsMuchAsFitsTheLimit) {
    struct Case {
        const char* name;
        std::string_view before;  // typed, the caret left behind it
        std::vector<std::pair<Key, unsigned>> keys;
        std::string_view pasted;
        std::string_view after;
        int caret;
    };
    const auto shift = Modifier::shift;
    // Each case gets room equal to the limit minus the text outside the selection. For example, in
    // "over a selection in the middle", Home then Right puts the caret after "1", and two
    // Shift+Right select "23". The room is 4 - 2 = 2, so only "ab" of "abcdef" goes in, giving
    // "1ab4" with the caret at 3. A full edit has room 0, so it takes nothing.
    const Case cases[] = {
        {"into an empty edit", "", {}, "12345678", "1234", 4},
        {"at the end", "12", {}, "3456", "1234", 4},
        {"before the text", "12", {{Key::home, 0}}, "abcd", "ab12", 2},
        {"over a selection in the middle",
         "1234",
         {{Key::home, 0}, {Key::right, 0}, {Key::right, shift}, {Key::right, shift}},
         "abcdef",
         "1ab4",
         3},
        {"over everything", "1234", {{Key::home, 0}, {Key::end, shift}}, "wxyz0", "wxyz", 4},
        {"into a full edit", "1234", {}, "5", "1234", 4},
    };
    ExchangeDialog dialog;
    dialog.m_nLimit = 4;
    Run(dialog, [&](DialogDriver& ui) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case replaces the whole text, so the cases don't depend on each other; the keys
            // only move the caret or extend the selection with shift before the paste.
            ui.ReplaceText(IDC_FIRST, c.before);
            for (const auto& [key, modifiers] : c.keys) {
                ui.Press(key, modifiers);
            }
            ui.Paste(IDC_FIRST, c.pasted);
            EXPECT_EQ(ui.Text(IDC_FIRST), c.after);
            EXPECT_EQ(ui.TextSelection(IDC_FIRST), std::pair(c.caret, c.caret))
                << "the caret follows what was pasted";
        }
        ui.Click(IDCANCEL);
    });
}

TEST_F(FrameworkTest, ListBoxesNotifyOnlyWhatTheUserChanges) {
    ExchangeDialog dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // A selection set by the program sends no notice; only the click and the Up key below
        // count.
        dialog.List().SetCurSel(1);
        EXPECT_EQ(dialog.m_nSelChanges, 0);

        ui.ClickItem(IDC_LIST, 2);
        EXPECT_EQ(dialog.m_nSelChanges, 1);
        EXPECT_EQ(dialog.List().GetCurSel(), 2);

        // No key or click leaves a single-selection list without a selection.
        ui.Focus(IDC_LIST);
        // Ctrl+Space must leave item 2 selected and add no notice, because the count is still one
        // before Up makes it two.
        ui.Press(Key::space, Modifier::ctrl);
        EXPECT_EQ(dialog.List().GetCurSel(), 2);

        ui.Press(Key::up);
        EXPECT_EQ(dialog.m_nSelChanges, 2);
        EXPECT_EQ(ui.Selection(IDC_LIST), 1);
        ui.Click(IDCANCEL);
    });
}

TEST_F(FrameworkTest, EveryClickOnAnItemNotifiesOnceTheSelectedOneToo) {
    ExchangeDialog dialog;
    Run(dialog, [&](DialogDriver& ui) {
        // The same item is clicked again on purpose: clicking the item already selected still
        // notifies, so six clicks give six notices.
        const int items[] = {0, 0, 2, 2, 2, 1};
        for (std::size_t click = 0; click < std::size(items); ++click) {
            ui.ClickItem(IDC_LIST, items[click]);
            EXPECT_EQ(dialog.m_nSelChanges, static_cast<int>(click) + 1) << "click " << click;
            EXPECT_EQ(dialog.List().GetCurSel(), items[click]);
        }
        ui.Click(IDCANCEL);
    });
}

TEST_F(FrameworkTest, ItemDataTravelsWithItsItem) {
    ExchangeDialog dialog;
    Run(dialog, [&](DialogDriver& ui) {
        CListBox& list = dialog.List();
        // After SetCurSel(1) the selected item is "item 20". Inserting at 0 shifts it to index 2,
        // and both its text and its data (20) move with it.
        list.SetCurSel(1);
        EXPECT_EQ(list.InsertString(0, "first"), 0);
        EXPECT_EQ(list.GetCurSel(), 2) << "the selected item moved down";
        EXPECT_EQ(list.GetItemData(2), 20);
        EXPECT_EQ(list.GetText(2), "item 20");

        // DeleteString returns how many items are left, 3 of 4; the deleted item was the selected
        // one, so GetCurSel answers LB_ERR.
        EXPECT_EQ(list.DeleteString(2), 3);
        EXPECT_EQ(list.GetCurSel(), LB_ERR) << "deleting the selected item leaves none";
        EXPECT_THAT(ui.Items(IDC_LIST), ElementsAre("first", "item 10", "item 30"));

        // Indexes 7 and 9 lie past the three items, so each call answers LB_ERR; none of the
        // program's changes in this test notified.
        EXPECT_EQ(list.GetItemData(7), LB_ERR);
        EXPECT_EQ(list.SetCurSel(7), LB_ERR);
        EXPECT_EQ(list.InsertString(9, "far"), LB_ERR);
        EXPECT_EQ(dialog.m_nSelChanges, 0);
        ui.Click(IDCANCEL);
    });
}

TEST_F(FrameworkTest, AGrayedMenuItemShowsButAnswersNoChoice) {
    constexpr unsigned IDM_THING = 0x0030;
    constexpr unsigned IDM_MISSING = 0x0040;
    ExchangeDialog dialog;
    Run(dialog, [&](DialogDriver& ui) {
        CMenu* menu = dialog.GetSystemMenu();
        ASSERT_NE(menu, nullptr);
        // The item is appended to the system menu; the menu that ui.ContextMenu opens is recorded
        // by the script with just this one item.
        menu->AppendMenu(MF_STRING, IDM_THING, "&Thing");

        struct Step {
            unsigned enable;
            int previous;
            unsigned flags;
            unsigned answer;
        };
        // Each step gives the state to set, the state EnableMenuItem must report as the previous
        // one, the flags the shown item carries, and what the menu answers when the script picks
        // it. Grayed and disabled items answer 0 even when chosen.
        const Step steps[] = {
            {MF_GRAYED, static_cast<int>(MF_ENABLED), MF_STRING | MF_GRAYED, 0},
            {MF_GRAYED, static_cast<int>(MF_GRAYED), MF_STRING | MF_GRAYED, 0},
            {MF_ENABLED, static_cast<int>(MF_GRAYED), MF_STRING, IDM_THING},
            {MF_DISABLED, static_cast<int>(MF_ENABLED), MF_STRING | MF_DISABLED, 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::Message() << "enable " << step.enable);
            EXPECT_EQ(menu->EnableMenuItem(IDM_THING, MF_BYCOMMAND | step.enable), step.previous);
            // The choice is queued before the menu opens so the script has it ready when the menu
            // asks.
            script.ChooseMenuItem(IDM_THING);
            ui.ContextMenu();
            ASSERT_FALSE(script.Menus().empty());
            ASSERT_EQ(script.Menus().back().items.size(), 1u);
            EXPECT_EQ(script.Menus().back().items[0].flags, step.flags);
            EXPECT_EQ(script.Menus().back().answer, step.answer);
        }
        // IDM_MISSING was never appended, so there is no previous state to return and the call
        // gives -1.
        EXPECT_EQ(menu->EnableMenuItem(IDM_MISSING, MF_BYCOMMAND | MF_GRAYED), -1);
        ui.Click(IDCANCEL);
    });
}

TEST(FileFilterTest, SplitsDescriptionPatternPairs) {
    struct Case {
        std::string_view filter;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // A pair is a description and the patterns after it, split at '|'. A trailing "||" only ends
    // the list, ';' stays inside one patterns string, a description with no pattern after it
    // ("Alone") is dropped, and an empty filter or one made only of bars yields nothing.
    const Case cases[] = {
        {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
         {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}}},
        {"KESTRIN Driver Files (kestrin.sys)|kestrin.sys||",
         {{"KESTRIN Driver Files (kestrin.sys)", "kestrin.sys"}}},
        {"Both|*.a;*.b", {{"Both", "*.a;*.b"}}},
        {"Dangling|*.x|Alone", {{"Dangling", "*.x"}}},
        {"", {}},
        {"||", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const FileFilter& filter : CFileDialog::ParseFilter(c.filter)) {
            pairs.emplace_back(filter.description, filter.patterns);
        }
        EXPECT_EQ(pairs, c.pairs) << c.filter;
    }
}

// Each case counts characters rather than bytes: "Größe" is 5 and each Japanese string is one per
// character; the last case of two escaped bytes expects 2.
TEST(CountCharsTest, CountsCodePoints) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", 0}, {"ABCD", 4}, {"Größe", 5}, {"文字", 2}, {"ﾍﾙﾌﾟ", 4}, {"\xFF\xFE", 2}};
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(CountChars(text), count) << text;
    }
}

// Message maps without any window: first matching entry wins, then the base's map.
class BaseTarget : public CCmdTarget {
  public:
    // Each handler appends its name, so the order of entries shows which handlers ran and in what
    // order.
    std::vector<std::string> calls;
    void OnBase() { calls.push_back("base"); }
    static const MessageMap* GetThisMessageMap() {
        static constexpr MessageMapEntry entries[] = {
            OnCommand<&BaseTarget::OnBase>(7, 0),
            OnCommand<&BaseTarget::OnBase>(8, 0),
        };
        static const MessageMap map{CCmdTarget::GetThisMessageMap(), entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

class DerivedTarget : public BaseTarget {
  public:
    void OnFirst() { calls.push_back("first"); }
    void OnSecond() { calls.push_back("second"); }
    // There are two entries for (7, 0): only the first, OnFirst, may run. The (7, 1) entry reaches
    // OnSecond, and id 8 appears only in BaseTarget's map.
    static const MessageMap* GetThisMessageMap() {
        static constexpr MessageMapEntry entries[] = {
            OnCommand<&DerivedTarget::OnFirst>(7, 0),
            OnCommand<&DerivedTarget::OnSecond>(7, 0),
            OnCommand<&DerivedTarget::OnSecond>(7, 1),
        };
        static const MessageMap map{BaseTarget::GetThisMessageMap(), entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

TEST(MessageMapTest, TheFirstMatchingEntryWinsThenTheBaseClassMap) {
    DerivedTarget target;
    // {7, 0} runs "first" and stops there, {7, 1} runs "second", and {8, 0} finds nothing here and
    // falls to BaseTarget's "base".
    EXPECT_TRUE(target.OnCmdMsg(MessageKind::command, {7, 0, 0}));
    EXPECT_TRUE(target.OnCmdMsg(MessageKind::command, {7, 1, 0}));
    EXPECT_TRUE(target.OnCmdMsg(MessageKind::command, {8, 0, 0}));
    // Id 9 is in neither map, and a sysCommand matches no OnCommand entry even for id 7, so both
    // return false and add nothing to calls.
    EXPECT_FALSE(target.OnCmdMsg(MessageKind::command, {9, 0, 0}));
    EXPECT_FALSE(target.OnCmdMsg(MessageKind::sysCommand, {7, 0, 0}));
    EXPECT_THAT(target.calls, ElementsAre("first", "second", "base"));
}

}  // namespace
}  // namespace morvex::test
