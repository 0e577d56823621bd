// Load and save (the dialog's, and through a held file) with the file layer failing at each of
// its steps in turn: the outcome, the state a failed load leaves, never a success that is not
// one, and nothing written when the check before the dialog's save fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/DriverImage.h"
#include "support/DriverFixture.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex {
namespace {

using test::DriverFixture;
using test::Fault;
using test::FaultyFileSystem;
using test::ReadFileBytes;
using test::TempDir;

// Transfers of 4 KiB make a 20,000-byte file take five reads or writes, so a fault can strike
// at the first, in the middle, at the last, and at the read that finds the end.
constexpr std::size_t kChunk = 4096;
constexpr int kFileSize = 20000;
constexpr int kMaxSteps = 16;

bool CanStrikeOnLoad(Fault fault) {
    return fault == Fault::openFails || fault == Fault::readFails ||
           fault == Fault::readStopsShort || fault == Fault::closeFails;
}

class LoadFaultStep : public testing::TestWithParam<Fault> {};

// The earlier image is loaded before each attempt, so the kept state is visible: a failed
// load keeps m_nTableOffset, and m_nLength unless only the close failed.
TEST_P(LoadFaultStep, FailsWithTheStateTheRulesGive) {
    const Fault fault = GetParam();
    TempDir dir;
    const auto earlier =
        DriverFixture().size(5000).tableAt(1234).entry(1, 2, 3).write(dir.file("A.SYS"));
    const auto chosen =
        DriverFixture().size(kFileSize).tableAt(700).entry(4, 5, 6).write(dir.file("B.SYS"));
    FaultyFileSystem files;
    files.LimitTransfers(kChunk);
    DriverImage image(files);
    ASSERT_EQ(image.AllocateBuffer(), BufferOutcome::ready);

    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(testing::Message() << FaultName(fault) << " at step " << nth);
        files.Inject(Fault::none);
        ASSERT_EQ(image.Load(earlier), LoadOutcome::loaded);
        files.Inject(fault, std::nullopt, nth);
        const LoadOutcome outcome = image.Load(chosen);
        if (files.struck() == 0) {
            // The step never came: an ordinary load.
            EXPECT_EQ(outcome, LoadOutcome::loaded);
            EXPECT_EQ(image.GetLength(), kFileSize);
            EXPECT_EQ(image.GetTableOffset(), 700);
            break;
        }
        switch (fault) {
            case Fault::readStopsShort: {
                // A read that stops early is the end of the file: the image is what arrived.
                const int delivered =
                    std::min(kFileSize, static_cast<int>(kChunk) * (nth - 1) + 2048);
                EXPECT_EQ(outcome, LoadOutcome::loaded);
                EXPECT_EQ(image.GetLength(), delivered);
                EXPECT_EQ(image.GetTableOffset(), 700);
                break;
            }
            case Fault::closeFails:
                EXPECT_EQ(outcome, LoadOutcome::readFailed);
                EXPECT_EQ(image.GetLength(), kFileSize);
                EXPECT_EQ(image.GetTableOffset(), 1234);
                break;
            default:
                EXPECT_EQ(outcome, LoadOutcome::readFailed);
                EXPECT_EQ(image.GetLength(), 5000);
                EXPECT_EQ(image.GetTableOffset(), 1234);
                break;
        }
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
    // A fault that belongs to loading struck at least once; the others never do.
    EXPECT_EQ(nth > 1, CanStrikeOnLoad(fault));
}

INSTANTIATE_TEST_SUITE_P(EveryFault, LoadFaultStep, testing::ValuesIn(test::kEveryFault),
                         test::FaultCaseName());

TEST(LoadFaultStep, AShortReadIsSavedBackWithoutLosingTheRest) {
    TempDir dir;
    const auto fixture = DriverFixture().size(kFileSize).tableAt(700).entry(4, 5, 6);
    const auto path = fixture.write(dir.file("K.SYS"));
    FaultyFileSystem files;
    files.LimitTransfers(kChunk);
    files.Inject(Fault::readStopsShort, OpenMode::readExisting, 2);
    DriverImage image(files);
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    ASSERT_EQ(image.GetLength(), 4096 + 2048);
    ASSERT_TRUE(image.SetEntry(0, 0xBEEF, 0xCAFE, 0x02));

    ASSERT_EQ(image.Save(path), SaveOutcome::saved);

    auto expected = fixture.bytes();
    std::copy_n(std::vector<std::uint8_t>{0xEF, 0xBE, 0xFE, 0xCA, 0x02}.begin(), 5,
                expected.begin() + static_cast<std::ptrdiff_t>(fixture.slotOffset(0)));
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// The save of a file held since the load, as morvex-cli makes it: opened for writing, SaveTo,
// closed.
SaveOutcome SaveThroughAHeldFile(FaultyFileSystem& files, DriverImage& image,
                                 const std::string& path) {
    auto file = files.Open(path, OpenMode::readWriteExisting);
    if (file == nullptr) {
        return SaveOutcome::writeFailed;
    }
    const SaveOutcome outcome = image.SaveTo(*file);
    const bool closed = file->Close();
    return outcome == SaveOutcome::saved && closed ? SaveOutcome::saved : SaveOutcome::writeFailed;
}

class HeldSaveFaultStep : public testing::TestWithParam<Fault> {};

// An update and an append, so the save writes a slot, syncs, writes another slot and the
// count, and syncs: a write that goes missing at any of these steps is caught by the
// read-back. After any failure the image is intact, the file holds no byte that is neither
// the old nor the edited one, and a later save puts the whole edit into the file.
TEST_P(HeldSaveFaultStep, IsWriteFailedAndLosesNothing) {
    const Fault fault = GetParam();
    TempDir dir;
    const auto original = DriverFixture().size(kFileSize).entry(1, 2, 3).bytes();
    const auto path = dir.file("K.SYS");

    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(testing::Message() << FaultName(fault) << " at step " << nth);
        FaultyFileSystem files;
        files.LimitTransfers(kChunk);
        DriverImage image(files);
        image.AllocateBuffer();
        test::WriteFileBytes(path, original);
        ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
        ASSERT_TRUE(image.SetEntry(0, 0xBEEF, 0xCAFE, 0x02));
        ASSERT_TRUE(image.SetEntry(1, 0x1111, 0x2222, 0x03));
        ASSERT_TRUE(image.IncrementCount());
        const auto span = image.Bytes();
        const std::vector<std::uint8_t> edited(span.begin(), span.end());

        files.Inject(fault, OpenMode::readWriteExisting, nth);
        const SaveOutcome outcome = SaveThroughAHeldFile(files, image, path);
        EXPECT_TRUE(std::ranges::equal(image.Bytes(), edited)) << "the image changed";
        const auto onDisk = ReadFileBytes(path);
        ASSERT_EQ(onDisk.size(), original.size()) << "the file changed its length";
        if (files.struck() == 0) {
            EXPECT_EQ(outcome, SaveOutcome::saved);
            EXPECT_EQ(onDisk, edited);
            break;
        }
        EXPECT_EQ(outcome, SaveOutcome::writeFailed);
        for (std::size_t i = 0; i < onDisk.size(); ++i) {
            ASSERT_TRUE(onDisk[i] == original[i] || onDisk[i] == edited[i])
                << "stray byte at " << i;
        }

        files.Inject(Fault::none);
        EXPECT_EQ(SaveThroughAHeldFile(files, image, path), SaveOutcome::saved);
        EXPECT_EQ(ReadFileBytes(path), edited);
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
    EXPECT_GT(nth, 1) << "the fault never struck during a save";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, HeldSaveFaultStep, testing::ValuesIn(test::kEveryFault),
                         test::FaultCaseName());

class SaveFaultStep : public testing::TestWithParam<Fault> {};

// The dialog's save opens the file again and reads it whole before writing (five reads of
// 4 KiB here): a fault up to then leaves the file exactly as it was. A fault later may leave
// a mix of the old and the edited bytes, but never a stray byte nor a save reported that the
// file does not hold.
TEST_P(SaveFaultStep, IsWriteFailedAndWritesNothingUnchecked) {
    const Fault fault = GetParam();
    constexpr int kCheckReads =
        (kFileSize + static_cast<int>(kChunk) - 1) / static_cast<int>(kChunk);
    TempDir dir;
    const auto original = DriverFixture().size(kFileSize).entry(1, 2, 3).bytes();
    const auto path = dir.file("K.SYS");

    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(testing::Message() << FaultName(fault) << " at step " << nth);
        test::WriteFileBytes(path, original);
        FaultyFileSystem files;
        files.LimitTransfers(kChunk);
        DriverImage image(files);
        image.AllocateBuffer();
        ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
        ASSERT_TRUE(image.SetEntry(0, 0xBEEF, 0xCAFE, 0x02));
        const auto span = image.Bytes();
        const std::vector<std::uint8_t> edited(span.begin(), span.end());

        files.Inject(fault, OpenMode::readWriteExisting, nth);
        const SaveOutcome outcome = image.Save(path);
        EXPECT_TRUE(std::ranges::equal(image.Bytes(), edited)) << "the image changed";
        const auto onDisk = ReadFileBytes(path);
        if (files.struck() == 0) {
            EXPECT_EQ(outcome, SaveOutcome::saved);
            EXPECT_EQ(onDisk, edited);
            break;
        }
        const bool beforeAnyWrite =
            fault == Fault::openFails ||
            ((fault == Fault::readFails || fault == Fault::readStopsShort) && nth <= kCheckReads);
        if (beforeAnyWrite) {
            EXPECT_EQ(outcome, SaveOutcome::writeFailed);
            EXPECT_EQ(onDisk, original) << "written although the check failed";
        } else {
            // Only changed bytes are written, so no fault that struck can go unnoticed.
            EXPECT_EQ(outcome, SaveOutcome::writeFailed);
            ASSERT_EQ(onDisk.size(), original.size()) << "the file changed its length";
            for (std::size_t i = 0; i < onDisk.size(); ++i) {
                ASSERT_TRUE(onDisk[i] == original[i] || onDisk[i] == edited[i])
                    << "stray byte at " << i;
            }
        }
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
    EXPECT_GT(nth, 1) << "the fault never struck during a save";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SaveFaultStep, testing::ValuesIn(test::kEveryFault),
                         test::FaultCaseName());

}  // namespace
}  // namespace morvex
