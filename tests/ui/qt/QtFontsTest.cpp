// The Qt backend's dialog font: the template's family by name, the system's font without it.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/qt/QtFontConfig.h"
#include "framework/qt/QtFonts.h"
#include "support/DriverFixture.h"
#include "support/TempDir.h"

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

// The program's own font configuration: beside the program in a build tree, in the data folder
// of an installed program, the first that reads; nothing otherwise.
TEST(QtProgramFontConfigurationTest, IsFoundBesideTheProgramOrInItsDataFolder) {
    struct Case {
        const char* name;
        bool beside;     // bin/morvex-fonts.conf
        bool installed;  // share/morvex/fonts.conf
        bool folder;     // bin/morvex-fonts.conf is a folder
        const char* found;
    };
    const Case cases[] = {
        {"build tree", true, false, false, "bin/morvex-fonts.conf"},
        {"installed", false, true, false, "bin/../share/morvex/fonts.conf"},
        {"both: beside first", true, true, false, "bin/morvex-fonts.conf"},
        {"a folder of that name", false, true, true, "bin/../share/morvex/fonts.conf"},
        {"none", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("bin"));
        std::filesystem::create_directories(dir.file("share/morvex"));
        if (c.beside) {
            test::WriteFileBytes(dir.file("bin/morvex-fonts.conf"), {'<'});
        }
        if (c.folder) {
            std::filesystem::create_directories(dir.file("bin/morvex-fonts.conf"));
        }
        if (c.installed) {
            test::WriteFileBytes(dir.file("share/morvex/fonts.conf"), {'<'});
        }
        const std::string found = fw::qt::ProgramFontConfiguration(dir.file("bin/morvex"));
        EXPECT_EQ(found, *c.found == '\0' ? std::string() : dir.file(c.found));
    }
}

// Whoever starts the program may choose a configuration; the program's own is taken only
// when none was chosen.
TEST(QtProgramFontConfigurationTest, TakesTheProgramsOwnOnlyWhenNoneWasChosen) {
    const char* const before = std::getenv("FONTCONFIG_FILE");
    const std::optional<std::string> saved =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    test::TempDir dir;
    test::WriteFileBytes(dir.file("morvex-fonts.conf"), {'<'});

    ::setenv("FONTCONFIG_FILE", "/chosen.conf", 1);
    fw::qt::UseProgramFontConfiguration(dir.file("morvex"));
    EXPECT_STREQ(std::getenv("FONTCONFIG_FILE"), "/chosen.conf");

    ::unsetenv("FONTCONFIG_FILE");
    fw::qt::UseProgramFontConfiguration(dir.file("morvex"));
    ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("FONTCONFIG_FILE")), dir.file("morvex-fonts.conf"));

    if (saved) {
        ::setenv("FONTCONFIG_FILE", saved->c_str(), 1);
    } else {
        ::unsetenv("FONTCONFIG_FILE");
    }
}

}  // namespace
}  // namespace morvex::test
