// The Qt backend's dialog font: the template's family by name, the system's font without it.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <string>

#include "framework/qt/QtFonts.h"

namespace morvex::test {
namespace {

TEST(QtDialogFontTest, TakesTheFamilyByNameAndTheSystemFontWithoutIt) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    struct Case {
        const char* family;
        bool present;  // whether the dialog gets the family itself
    };
    const Case cases[] = {
        {"Tahoma", MORVEX_TEST_HAS_TAHOMA},
        {"tahoma", MORVEX_TEST_HAS_TAHOMA},  // as the platform, without regard to case
        {"No Such Face Anywhere", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("family \"") + c.family + "\"");
        const QFont font = fw::qt::DialogFont(c.family, 9, QFont::Bold);
        if (c.present) {
            EXPECT_EQ(QFontInfo(font).family().toStdString(), "Tahoma");
        } else {
            // The system's font itself, not a stand-in the toolkit picks under the name.
            EXPECT_EQ(font.family().toStdString(), system.family().toStdString());
        }
        EXPECT_EQ(font.pointSize(), 9);
        EXPECT_EQ(font.weight(), QFont::Bold);
    }
}

}  // namespace
}  // namespace morvex::test
