// The session every command loads and saves through, over a file layer that fails on cue:
// each failure of the held file ends in the dialog's message and status 1.
#include <sstream>

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "cli/DriverSession.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using cli::Access;
using cli::Console;
using cli::DriverSession;

// One fault scenario: the fault the file layer injects, the status Load must return, the status
// Save must return, and the exact text expected on the error stream.
struct SessionCase {
    Fault fault;  // struck on the file held for writing
    int loadStatus;
    // Checked only when Load returns 0; the readFails case stops at Load, so its 0 here is never
    // compared.
    int saveStatus;
    std::string err;
};

// Lets gtest name a case by its fault instead of dumping the struct's bytes.
void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << FaultName(c.fault);
}

class DriverSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(DriverSessionTest, EveryFailureOfTheHeldFileIsReported) {
    const SessionCase& c = GetParam();
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    FaultyFileSystem files;
    // The fault strikes only opens in readWriteExisting mode, so the strike count checked at the
    // end shows that the session did open the driver that way.
    files.Inject(c.fault, OpenMode::readWriteExisting);
    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err);
    DriverSession session(files);

    int status = session.Load(driver, Access::edit, console);
    EXPECT_EQ(status, c.loadStatus);
    // Save is tried only after a successful Load, so a case that fails at Load ends with just one
    // message.
    if (status == 0) {
        // A real change to slot 0 gives Save bytes to write; the ASSERT stops the case if the
        // in-memory edit itself is refused.
        ASSERT_TRUE(session.image().SetEntry(0, 0x0781, 0x5567, 0x03));
        status = session.Save(console);
        EXPECT_EQ(status, c.saveStatus);
    }

    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(out.str(), "");
    // Exactly one strike means the injected fault fired once, so each case exercises the failure
    // it names rather than a path that skipped it.
    EXPECT_EQ(files.struck(), 1);
    // Whatever failed, the live session holds the driver no longer: others may have it.
    EXPECT_NE(SystemFileSystem().Open(driver, OpenMode::readWriteExisting), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DriverSessionTest,
    ::testing::Values(
        // Readable but not writable: the edit is checked, the save refused.
        SessionCase{Fault::openFails, 0, 1, "morvex-cli: Can not update driver's image.\n"},
        SessionCase{Fault::readFails, 1, 0, "morvex-cli: Can not read driver's image.\n"},
        SessionCase{Fault::writeFails, 0, 1, "morvex-cli: Can not update driver's image.\n"},
        SessionCase{Fault::writeStopsShort, 0, 1, "morvex-cli: Can not update driver's image.\n"},
        SessionCase{Fault::syncFails, 0, 1, "morvex-cli: Can not update driver's image.\n"},
        SessionCase{Fault::closeFails, 0, 1, "morvex-cli: Can not update driver's image.\n"},
        SessionCase{Fault::readBackDiffers, 0, 1, "morvex-cli: Can not update driver's image.\n"},
        SessionCase{Fault::writeIgnored, 0, 1, "morvex-cli: Can not update driver's image.\n"}),
    [](const auto& info) { return std::string(FaultName(info.param.fault)); });

TEST(DriverSessionTest, ASaveWithNoFaultIsVerifiedAndReleasesTheFile) {
    TempDir dir;
    const DriverFixture fixture = StandardDriver();
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err);
    DriverSession session;

    ASSERT_EQ(session.Load(driver, Access::edit, console), 0);
    // An edit load that succeeds leaves the session able to save.
    EXPECT_TRUE(session.CanSave());
    ASSERT_TRUE(session.image().SetEntry(0, 0x0781, 0x5567, 0x03));
    EXPECT_EQ(session.Save(console), 0);

    // Once a save has succeeded, the session can no longer save.
    EXPECT_FALSE(session.CanSave());
    EXPECT_EQ(err.str(), "");
    // Only slot 0 may differ from the snapshot; the count and every other byte stay as loaded.
    EXPECT_TRUE(ReadFileBytes(driver) == WithSlot(before, fixture, 0, 0x0781, 0x5567, 0x03));
}

TEST(DriverSessionTest, AReadSessionNeverSaves) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err);
    DriverSession session;

    ASSERT_EQ(session.Load(driver, Access::read, console), 0);
    // The in-memory edit is allowed in a read session; only writing it back is refused.
    ASSERT_TRUE(session.image().SetEntry(0, 0x0781, 0x5567, 0x03));

    EXPECT_FALSE(session.CanSave());
    // A read session's save fails with status 1 and the same message as a failed update.
    EXPECT_EQ(session.Save(console), 1);
    EXPECT_EQ(err.str(), "morvex-cli: Can not update driver's image.\n");
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

}  // namespace
}  // namespace morvex::test
