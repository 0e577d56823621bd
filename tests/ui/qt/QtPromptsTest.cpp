// The Qt backend's real prompts, unscripted: the message box, the open-file dialog and the
// popup menu as Qt shows them, answered by key and mouse.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>

#include "Resources.h"
#include "framework/Backend.h"
#include "framework/Constants.h"
#include "framework/FileDialog.h"
#include "support/DriverFixture.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using namespace fw;

// Runs `steps` on the modal window Qt shows next, from inside its loop; a window the steps
// leave open (a failed assertion) is closed, so that the test ends.
void OnNextModal(std::function<void(QWidget*)> steps) {
    // The steps are posted before the prompt is asked for, because the prompt's call blocks until
    // answered; they then run from inside the loop that shows the window.
    GetBackend().Post([steps = std::move(steps)] {
        // QPointer turns null if the steps delete the window, so the visibility check below never
        // touches a freed widget.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // A popup menu is not a modal widget, so the menu tests find their window only through
            // this second lookup.
            modal = QApplication::activePopupWidget();
        }
        // A failed assertion returns from the lambda only, before the steps run.
        ASSERT_NE(modal, nullptr) << "nothing modal is shown";
        steps(modal);
        // Steps cut short by a failed assertion leave the window open; closing it lets the
        // blocking prompt call return so the test can end.
        if (modal != nullptr && modal->isVisible()) {
            ADD_FAILURE() << "the steps left the window open";
            modal->close();
        }
    });
}

// Lists the names a file dialog currently shows, sorted so that comparisons ignore the view's
// order; the list is empty if Qt's own list view named "listView" is not found.
QStringList Shown(QFileDialog* dialog) {
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    if (view == nullptr) {
        return names;
    }
    // Only the rows under the root index count, which means the folder on view rather than
    // everything the model has loaded.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    names.sort();
    return names;
}

TEST(QtPromptsTest, TheQuestionBoxDefaultsToYesAndIgnoresEscape) {
    OnNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "caption");
        EXPECT_EQ(box->text(), "Save settings ?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        // Two buttons means Yes and No only, with no Cancel for Escape to map to.
        EXPECT_EQ(box->buttons().size(), 2);
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                  box->button(QMessageBox::Yes));
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible()) << "Escape does not answer";
        // Clicking No is what makes the MessageBox call below return IDNO.
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    EXPECT_EQ(GetBackend().MessageBox(
                  {nullptr, "Save settings ?", "caption", MB_ICONQUESTION | MB_YESNO}),
              IDNO);

    OnNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // Return presses the default button, Yes, so this call returns IDYES.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(GetBackend().MessageBox(
                  {nullptr, "Save settings ?", "caption", MB_ICONQUESTION | MB_YESNO}),
              IDYES);
}

// The ways a window can be closed without a button: the close box and Alt+F4 reach the
// window as the window system's close request; close() is the program's own.
struct CloseWay {
    const char* name;
    std::function<void(QMessageBox*)> close;
};

// Both following tests go through every way: a yes/no box must stay open under each of them, and
// an OK box must close under each.
const CloseWay kCloseWays[] = {
    {"the window system's close", [](QMessageBox* box) { box->windowHandle()->close(); }},
    {"QWidget::close", [](QMessageBox* box) { box->close(); }},
    {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
};

TEST(QtPromptsTest, OnlyItsButtonsAnswerAYesNoQuestion) {
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        OnNextModal([&way](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            way.close(box);
            // Delivers the close request before visibility is checked; without this the box would
            // look open whatever the close did.
            QApplication::processEvents();
            EXPECT_TRUE(box->isVisible()) << "the box is still asking";
            // Yes, not Qt's answer for a closed box (No): the answer is the button's.
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        EXPECT_EQ(GetBackend().MessageBox(
                      {nullptr, "Save settings ?", "caption", MB_ICONQUESTION | MB_YESNO}),
                  IDYES);
    }
}

TEST(QtPromptsTest, AnOkBoxClosesAsOkWhicheverWay) {
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        // Set inside the steps and read only after MessageBox returns, by which time the steps
        // have run.
        bool closed = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            way.close(box);
            QApplication::processEvents();
            closed = !box->isVisible();
        });
        EXPECT_EQ(GetBackend().MessageBox(
                      {nullptr, "Text-out done.", "caption", MB_ICONEXCLAMATION | MB_OK}),
                  IDOK);
        EXPECT_TRUE(closed);
    }
}

TEST(QtPromptsTest, MessageBoxIconsFollowTheType) {
    // Each MB_ type maps to the icon the box should carry; MB_OK without an icon flag gives no
    // icon.
    const std::pair<unsigned, QMessageBox::Icon> cases[] = {
        {MB_ICONEXCLAMATION | MB_OK, QMessageBox::Warning},
        {MB_OK, QMessageBox::NoIcon},
    };
    for (const auto& [type, icon] : cases) {
        // The icon is copied into the lambda under its own name instead of capturing the
        // structured binding.
        OnNextModal([icon = icon](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->buttons().size(), 1);
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(GetBackend().MessageBox({nullptr, "text", "caption", type}), IDOK);
    }
}

TEST(QtPromptsTest, TheFileDialogShowsTheFiltersAsWrittenAndMatchesRegardlessOfCase) {
    TempDir dir;
    // Of the three files, only KESTRIN.SYS matches the first filter; its written path is also the
    // dialog's initial name.
    const std::string driver = DriverFixture().write(dir.file("KESTRIN.SYS"));
    DriverFixture().write(dir.file("NOTES"));
    DriverFixture().write(dir.file("Boot.IMA"));

    FileDialogRequest request;
    request.title = res::text::kReferTitle;
    request.filters = CFileDialog::ParseFilter(res::text::kReferFilter);
    request.defaultExtension = res::text::kReferExtension;
    request.initialName = driver;
    // OFN_HIDEREADONLY is absent, so the dialog offers the read-only check box; the cancel test
    // sets it and gets none.
    request.flags = OFN_FILEMUSTEXIST;

    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select location of KESTRIN.SYS");
        // The suffix comes from defaultExtension.
        EXPECT_EQ(dialog->defaultSuffix(), "sys");
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 3);
        // The pattern stays lower case as written, yet KESTRIN.SYS is listed under it below, so
        // matching ignores case.
        EXPECT_EQ(types->itemText(0), "KESTRIN Driver Files (kestrin.sys)");
        EXPECT_EQ(types->itemText(1), "All Files (*.*)");
        EXPECT_EQ(types->itemText(2), "Disk images (*.img;*.ima;*.vfd;*.vhd;*.iso)");
        QCheckBox* readOnly = dialog->findChild<QCheckBox*>();
        ASSERT_NE(readOnly, nullptr) << "the read-only option is offered";

        // The folder is read in the background.
        (void)QTest::qWaitFor([&] { return !Shown(dialog).isEmpty(); });
        EXPECT_EQ(Shown(dialog), QStringList{"KESTRIN.SYS"});
        // Each Down moves the type box one item on, and so changes the filter.
        QTest::keyClick(types, Qt::Key_Down);  // as a user picks the second type
        (void)QTest::qWaitFor([&] { return Shown(dialog).size() > 1; });
        EXPECT_EQ(Shown(dialog), (QStringList{"Boot.IMA", "KESTRIN.SYS", "NOTES"}));
        QTest::keyClick(types, Qt::Key_Down);  // the disk images
        (void)QTest::qWaitFor([&] { return Shown(dialog).size() == 1; });
        EXPECT_EQ(Shown(dialog), QStringList{"Boot.IMA"});

        // Checked before accepting, so the answer carries readOnly set to true.
        readOnly->setChecked(true);
        dialog->selectFile(QString::fromStdString(driver));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Return in the name field accepts the dialog with the selected file.
        QTest::keyClick(name, Qt::Key_Return);
    });

    const auto chosen = GetBackend().FileDialog(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path, driver);
    EXPECT_TRUE(chosen->readOnly);
}

TEST(QtPromptsTest, CancellingTheFileDialogChoosesNothing) {
    FileDialogRequest request;
    request.title = res::text::kTextOutTitle;
    request.filters = CFileDialog::ParseFilter(res::text::kTextOutFilter);
    // With this flag the read-only check box is left out of the dialog.
    request.flags = OFN_HIDEREADONLY;
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QCheckBox*>(), nullptr) << "no read-only option asked for";
        // Escape cancels, so FileDialog returns an empty optional.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(GetBackend().FileDialog(request).has_value());
}

TEST(QtPromptsTest, ThePopupMenuAnswersTheChosenItem) {
    OnNextModal([](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_TRUE(actions[0]->isSeparator());
        EXPECT_EQ(actions[1]->text(), "&About...");
        // Clicks the centre of the item's rectangle, as a user would.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(actions[1]).center());
    });
    MenuRequest request;
    // Each item is given as flags, command id and text; the separator carries id 0.
    request.items = {{MF_SEPARATOR, 0, ""}, {MF_STRING, res::IDM_ABOUTBOX, "&About..."}};
    EXPECT_EQ(GetBackend().TrackMenu(request), res::IDM_ABOUTBOX);
}

// A grayed item is shown disabled and cannot be chosen; the others stay choosable.
TEST(QtPromptsTest, ThePopupMenuShowsAGrayedItemDisabled) {
    OnNextModal([](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_TRUE(actions[0]->isEnabled());
        EXPECT_FALSE(actions[1]->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(actions[1]).center());
        // Clicking a disabled item leaves the menu open; Escape then dismisses it, so TrackMenu
        // returns 0 because nothing was chosen.
        if (menu->isVisible()) {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    MenuRequest request;
    request.items = {{MF_STRING, res::IDM_ABOUTBOX, "&About..."},
                     {MF_STRING | MF_GRAYED, res::IDM_DEVICES, "Attached &devices..."}};
    EXPECT_EQ(GetBackend().TrackMenu(request), 0u);
}

}  // namespace
}  // namespace morvex::test
