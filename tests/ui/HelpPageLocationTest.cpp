// Where the program finds its help page: beside itself first, then the installed data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/HelpPage.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// This is what a layout puts at a path: nothing, a small HTML file, or a directory of that name.
enum class Place { none, file, folder };

struct Layout {
    const char* name;
    Place beside;     // bin/morvex.html
    Place installed;  // share/morvex/morvex.html
    bool findsInstalled;
};

// Parent folders are created even for none, so the cases differ only in the last part of the path.
void Make(const std::string& path, Place place) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (place == Place::file) {
        std::ofstream(path) << "<!doctype html><title>help</title>";
    } else if (place == Place::folder) {
        std::filesystem::create_directory(path);
    }
}

class HelpPageLocationTest : public ::testing::TestWithParam<Layout> {};

TEST_P(HelpPageLocationTest, BesideTheProgramFirstThenItsDataFolder) {
    const Layout& layout = GetParam();
    TempDir dir;
    const std::string beside = dir.file("bin/morvex.html");
    Make(beside, layout.beside);
    Make(dir.file("share/morvex/morvex.html"), layout.installed);

    // By the cases above, a file beside the program wins, a directory counts as no page, and when
    // neither place holds a file the beside path comes back unchanged.
    const std::string found = app::FindHelpPage(beside);

    if (layout.findsInstalled) {
        // The installed path is built from the beside folder without normalising, so the string
        // keeps "bin/.."; equivalent confirms it names the same file.
        EXPECT_EQ(found, dir.file("bin/../share/morvex/morvex.html"));
        EXPECT_TRUE(std::filesystem::equivalent(found, dir.file("share/morvex/morvex.html")));
    } else {
        EXPECT_EQ(found, beside);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HelpPageLocationTest,
    ::testing::Values(Layout{"BuildTree", Place::file, Place::none, false},
                      Layout{"Installed", Place::none, Place::file, true},
                      Layout{"BothBesideWins", Place::file, Place::file, false},
                      Layout{"NeitherKeepsBesideForTheMessage", Place::none, Place::none, false},
                      Layout{"FolderBesideIsNoPage", Place::folder, Place::file, true},
                      Layout{"FolderInstalledIsNoPage", Place::none, Place::folder, false}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(HelpPageLocationTest, NamesWithoutAFolderAreKept) {
    // An empty string or a bare name has no folder to look beside, so it is returned exactly as
    // given.
    EXPECT_EQ(app::FindHelpPage(""), "");
    EXPECT_EQ(app::FindHelpPage("morvex-nowhere.html"), "morvex-nowhere.html");
}

}  // namespace
}  // namespace morvex::test
