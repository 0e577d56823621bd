// apply's write: the plan made again on what the held load reads, and a save that fails at
// any step leaving the driver whole, as it was (or saying that it may not be).
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

constexpr std::size_t kChunk = 16384;
constexpr int kMaxSteps = 40;

// BULK Only, CBI write-protected, CB; capacity 6.
DriverFixture Driver() {
    return DriverFixture()
        .size(kLongFile)
        .tableAt(kTableAt)
        .capacity(6)
        .entry(0x04B4, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x81)
        .entry(0x0ABC, 0x0010, 0x02);
}

// Slot 0 becomes CBI and 0781:5567 is added: two slots and the count change.
constexpr const char* kListing = R"({"entries": [
    {"vid": "04B4", "pid": "0001", "protocol": "cbi", "writeProtect": false},
    {"vid": "1234", "pid": "0002", "protocol": "cbi", "writeProtect": true},
    {"vid": "0ABC", "pid": "0010", "protocol": "cb", "writeProtect": false},
    {"vid": "0781", "pid": "5567", "protocol": "bulk", "writeProtect": false}]})";

std::vector<std::uint8_t> Applied(const DriverFixture& fixture) {
    auto bytes = WithSlot(fixture.bytes(), fixture, 0, 0x04B4, 0x0001, 0x01);
    bytes = WithSlot(bytes, fixture, 3, 0x0781, 0x5567, 0x03);
    return WithCount(bytes, fixture, 4);
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

class ApplySaveFaultTest : public ::testing::TestWithParam<Fault> {};

// Status 0 only with the whole plan on disk; otherwise status 1 and the driver as it was,
// unless the message says putting it back failed too.
TEST_P(ApplySaveFaultTest, LeavesNoPartOfThePlanApplied) {
    const Fault fault = GetParam();
    const DriverFixture fixture = Driver();
    const auto before = fixture.bytes();
    const auto applied = Applied(fixture);
    int struckAfterLoad = 0;

    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(::testing::Message() << FaultName(fault) << " at step " << nth);
        TempDir dir;
        const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
        const std::string wanted = dir.file("wanted.json");
        WriteText(wanted, kListing);
        FaultyFileSystem files;
        files.LimitTransfers(kChunk);
        files.Inject(fault, OpenMode::readWriteExisting, nth);
        CliEnvironment environment;
        environment.files = &files;

        const CliResult result = RunCli({"apply", wanted, driver}, environment);

        const auto after = ReadFileBytes(driver);
        ASSERT_EQ(after.size(), kLongFile);
        if (result.status == 0) {
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(after == applied) << "status 0 for a driver without the plan";
        }
        if (files.struck() == 0) {
            EXPECT_EQ(result.status, 0) << result.err;
            break;
        }
        if (result.status == 0) {
            continue;  // a lost write of bytes the file already held, or a short held load
        }
        EXPECT_EQ(result.status, 1);
        const std::string prefix = "morvex-cli: " + driver + ": ";
        const std::string partial = prefix +
                                    "Can not update driver's image. Putting the driver back failed "
                                    "too: it may hold part of the changes.\n";
        if (result.err == partial) {
            EXPECT_FALSE(FaultLeavesFileWritable(fault));
            for (std::size_t i = 0; i < after.size(); ++i) {
                ASSERT_TRUE(after[i] == before[i] || after[i] == applied[i])
                    << "stray byte at " << i;
            }
            continue;
        }
        const std::string putBack = prefix +
                                    "Can not update driver's image. The driver was put back as "
                                    "it was: nothing is applied.\n";
        if (result.err == putBack) {
            ++struckAfterLoad;
        } else if (!FaultLeavesFileWritable(fault)) {
            // The held load failed, or the file could only be read: nothing was tried.
            EXPECT_TRUE(result.err == prefix + "Can not read driver's image.\n" ||
                        result.err == prefix + "Can not update driver's image.\n")
                << result.err;
        } else {
            ADD_FAILURE() << "unexpected message: " << result.err;
        }
        EXPECT_TRUE(after == before) << "part of the plan is on disk";
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
    EXPECT_GT(nth, 1) << "the fault never struck";
    if (FaultLeavesFileWritable(fault)) {
        EXPECT_GT(struckAfterLoad, 0) << "the save never failed and was put back";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, ApplySaveFaultTest, ::testing::ValuesIn(kEveryFault),
                         FaultCaseName());

// Another writer changes the driver just before apply opens it for writing the `nth` time
// (the first: between apply's first read and its held load).
class ChangedMeanwhile final : public FileSystem {
  public:
    explicit ChangedMeanwhile(std::function<void()> change, int nth = 1)
        : m_change(std::move(change)), m_nth(nth) {}

    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override {
        if (mode == OpenMode::readWriteExisting && --m_nth == 0) {
            m_change();
        }
        return SystemFileSystem().Open(path, mode);
    }

  private:
    std::function<void()> m_change;
    int m_nth;
};

// A close that fails after a verified write releases the driver: it is opened again to be put
// back, but not over what another writer wrote meanwhile.
TEST(ApplySaveFault, PutsBackNothingOverAnotherWritersBytes) {
    TempDir dir;
    const std::string driver = Driver().write(dir.file("KESTRIN.SYS"));
    const std::string wanted = dir.file("wanted.json");
    WriteText(wanted, kListing);
    const DriverFixture other = Driver().slot(0, 0x04B4, 0x0001, 0x04);
    ChangedMeanwhile changing([&] { other.write(driver); }, 2);
    FaultyFileSystem files(changing);
    files.Inject(Fault::closeFails, OpenMode::readWriteExisting);
    CliEnvironment environment;
    environment.files = &files;

    const CliResult result = RunCli({"apply", wanted, driver}, environment);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: " + driver +
                              ": Can not update driver's image. Putting the driver back failed "
                              "too: it may hold part of the changes.\n");
    EXPECT_TRUE(ReadFileBytes(driver) == other.bytes());
}

struct MeanwhileCase {
    std::string name;
    std::function<DriverFixture()> other;  // what the other writer left
    int status;
    std::string out;                                      // the plan shown
    std::function<std::vector<std::uint8_t>()> expected;  // the driver afterwards
};

void PrintTo(const MeanwhileCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyChangedMeanwhileTest : public ::testing::TestWithParam<MeanwhileCase> {};

// It is the plan made on the held load that is shown and carried out, or refused.
TEST_P(ApplyChangedMeanwhileTest, ShowsAndCarriesOutThePlanOfTheHeldLoad) {
    const MeanwhileCase& c = GetParam();
    TempDir dir;
    const std::string driver = Driver().write(dir.file("KESTRIN.SYS"));
    const std::string wanted = dir.file("wanted.json");
    WriteText(wanted, kListing);
    ChangedMeanwhile files([&] { c.other().write(driver); });
    CliEnvironment environment;
    environment.files = &files;
    environment.workingDirectory = dir.path();

    const CliResult result = RunCli({"apply", wanted, "KESTRIN.SYS"}, environment);

    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(ReadFileBytes(driver) == c.expected());
}

DriverFixture AlreadyApplied() {
    return Driver().slot(0, 0x04B4, 0x0001, 0x01).entry(0x0781, 0x5567, 0x03);
}
DriverFixture OtherAdded() {
    return Driver().entry(0x0D7D, 0x0100, 0x03);
}
DriverFixture NowProtected() {
    return Driver().slot(0, 0x04B4, 0x0001, 0x83);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyChangedMeanwhileTest,
    ::testing::Values(
        MeanwhileCase{"NothingLeftToDo", AlreadyApplied, 0,
                      "= 0  VID_04B4&PID_0001  CBI\n"
                      "= 1  VID_1234&PID_0002  CBI                           (Write Protected)\n"
                      "= 2  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
                      "= 3  VID_0781&PID_5567  BULK Only\n"
                      "KESTRIN.SYS: 0 to add, 0 to change, 0 kept, 0 conflicts. No changes.\n",
                      [] { return AlreadyApplied().bytes(); }},
        MeanwhileCase{"TheAppendMovesOn", OtherAdded, 0,
                      "~ 0  VID_04B4&PID_0001  CBI                                              "
                      "(was BULK Only)\n"
                      "= 1  VID_1234&PID_0002  CBI                           (Write Protected)\n"
                      "= 2  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
                      "? 3  VID_0D7D&PID_0100  BULK Only\n"
                      "+ 4  VID_0781&PID_5567  BULK Only\n"
                      "KESTRIN.SYS: 1 to add, 1 to change, 1 kept, 0 conflicts\n",
                      [] {
                          const DriverFixture other = OtherAdded();
                          auto bytes = WithSlot(other.bytes(), other, 0, 0x04B4, 0x0001, 0x01);
                          return WithCount(WithSlot(bytes, other, 4, 0x0781, 0x5567, 0x03), other,
                                           5);
                      }},
        MeanwhileCase{"NowAConflict", NowProtected, 1,
                      "! 0  VID_04B4&PID_0001  CBI                           "
                      "                   (conflict: write-protected as BULK Only)\n"
                      "= 1  VID_1234&PID_0002  CBI                           (Write Protected)\n"
                      "= 2  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
                      "+ 3  VID_0781&PID_5567  BULK Only\n"
                      "KESTRIN.SYS: 1 to add, 0 to change, 0 kept, 1 conflicts. Nothing "
                      "written.\n",
                      [] { return NowProtected().bytes(); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test
