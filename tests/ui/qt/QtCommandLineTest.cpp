// The program started with the toolkit's own options on its command line: the toolkit is
// handed none of them, while its environment variables keep working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStyle>
#include <cstdlib>
#include <string>

#include "Resources.h"
#include "app/SetupApp.h"
#include "framework/PromptScript.h"
#include "framework/WinApp.h"
#include "framework/testing/DialogDriver.h"

namespace morvex::test {
namespace {

using namespace fw;

TEST(QtCommandLineTest, TheToolkitsOptionsDoNothing) {
    // The platform comes from the environment; "-platform minimal" would outrank it.
    ASSERT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
    std::string words[] = {"morvex",  "-reverse",  "-style",        "windows",     "-platform",
                           "minimal", "-geometry", "200x100+30+40", "-widgetcount"};
    constexpr int kWords = static_cast<int>(std::size(words));
    char* argv[kWords + 1] = {};
    for (int i = 0; i < kWords; ++i) {
        argv[i] = words[i].data();
    }

    app::CSetupApp app;
    PromptScript script;
    bool shown = false;
    fw::testing::DriveNextDialog(script, [&](fw::testing::DialogDriver& ui) {
        shown = true;
        EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(QApplication::activeModalWidget()->layoutDirection(), Qt::LeftToRight);
        EXPECT_NE(QApplication::style()->name().toStdString(), "windows");
        EXPECT_EQ(QCoreApplication::arguments().join(' ').toStdString(), "morvex");
        ui.Click(IDCANCEL);
    });
    EXPECT_EQ(AfxWinMain(kWords, argv), 0);
    EXPECT_TRUE(shown);
    EXPECT_THAT(script.Problems(), ::testing::IsEmpty());
    for (int i = 0; i < kWords; ++i) {
        EXPECT_EQ(argv[i], words[i].data()) << "the program's own arguments stay as given";
    }
}

}  // namespace
}  // namespace morvex::test
