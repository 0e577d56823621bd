// File names taken apart as bytes, and the running program's own path.
#include <gtest/gtest.h>

#include <string>

#include "platform/Paths.h"

namespace morvex::platform {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

TEST(Paths, TakeANameApartAtTheLastSeparatorOfEitherKind) {
    struct Case {
        std::string path;
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {"/usr/bin/morvex", "/usr/bin", "morvex"},
        {"/morvex", "/", "morvex"},
        {"morvex", "", "morvex"},
        {"C:\\Program Files\\MORVEX\\MORVEX.EXE", "C:\\Program Files\\MORVEX", "MORVEX.EXE"},
        {"A:\\MORVEX.EXE", "A:", "MORVEX.EXE"},
        {"a/b\\c", "a/b", "c"},
        {"dir/", "dir", ""},
        // Bytes beyond ASCII (a name in a code page or UTF-8) are passed through as they are.
        {"/media/\xC3\xA9t\xE9/K.SYS", "/media/\xC3\xA9t\xE9", "K.SYS"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

TEST(Paths, PutANameInAFolderWithOneSeparator) {
    EXPECT_EQ(InFolder("", "usb.ids"), "usb.ids");
    EXPECT_EQ(InFolder("/", "usb.ids"), "/usb.ids");
    EXPECT_EQ(InFolder("A:\\", "usb.ids"), "A:\\usb.ids");
    EXPECT_EQ(InFolder("/usr/share/", "usb.ids"), "/usr/share/usb.ids");
    EXPECT_EQ(InFolder("/usr/share", "usb.ids"),
              std::string("/usr/share") + kSeparator + "usb.ids");
    EXPECT_EQ(InFolder("C:\\MORVEX", "usb.ids"),
              std::string("C:\\MORVEX") + kSeparator + "usb.ids");
}

// The test program's own file: its folder holds what the build put beside it.
TEST(Paths, TheProgramPathNamesThisProgram) {
    const std::string self = ProgramPath();
    ASSERT_FALSE(self.empty());
    const std::string name(FileNameOf(self));
    EXPECT_TRUE(name.starts_with("morvex_core_tests")) << self;
    EXPECT_FALSE(FolderOf(self).empty()) << self;
}

}  // namespace
}  // namespace morvex::platform
