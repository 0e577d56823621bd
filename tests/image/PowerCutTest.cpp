// The core's saves cut off by a power failure at every moment: each state the medium could
// be left in holds the old table, the new one, or one that counts only complete entries; an
// updated entry across a sector boundary is the one thing that can tear. And a save writes
// nothing but the bytes that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "image/DriverImage.h"
#include "support/DriverFixture.h"
#include "support/PowerCut.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

constexpr std::size_t kFileSize = 70000;

// Table at 492: slot 0's five written bytes are 508-512, across the first sector boundary.
DriverFixture FirstSlotAcrossSectors(int entries) {
    DriverFixture fixture = DriverFixture().size(kFileSize).tableAt(492).capacity(16);
    for (int i = 0; i < entries; ++i) {
        fixture.entry(static_cast<std::uint16_t>(0x100 + i), 0x0001, 0x03);
    }
    return fixture;
}

// Table at 497: the count is bytes 511-512, across the boundary, and 255 entries make the
// next append carry into its high byte.
DriverFixture CountAcrossSectors() {
    DriverFixture fixture = DriverFixture().size(kFileSize).tableAt(497).capacity(300);
    for (int i = 0; i < 255; ++i) {
        fixture.entry(static_cast<std::uint16_t>(0x100 + i), 0x0001, 0x03);
    }
    return fixture;
}

void Append(DriverImage& image, std::uint16_t vid, std::uint16_t pid, std::uint8_t code) {
    ASSERT_TRUE(image.SetEntry(image.GetCount(), vid, pid, code));
    ASSERT_TRUE(image.IncrementCount());
}

void Update(DriverImage& image, int slot, std::uint16_t vid, std::uint16_t pid, std::uint8_t code) {
    ASSERT_TRUE(image.SetEntry(slot, vid, pid, code));
}

void WriteProtect(DriverImage& image, int slot) {
    const DeviceEntry entry = image.GetEntry(slot);
    ASSERT_TRUE(image.SetEntry(slot, entry.vid, entry.pid, entry.code | kWriteProtectBit));
}

struct SaveCase {
    std::string name;
    std::function<DriverFixture()> fixture;
    std::function<void(DriverImage&)> edit;
    // The entries a power cut must be seen to tear (and no others may tear).
    std::set<int> tears;
    // Everything the save writes: five bytes per changed slot, two for a changed count.
    std::size_t bytesWritten;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

const SaveCase kSaves[] = {
    {"Append",
     SectorSplitDriver,
     [](DriverImage& image) { Append(image, 0x0781, 0x5567, 0x03); },
     {},
     7},
    {"Update",
     SectorSplitDriver,
     [](DriverImage& image) { Update(image, 2, 0x0BDA, 0x0109, 0x41); },
     {},
     5},
    {"WriteProtect", SectorSplitDriver, [](DriverImage& image) { WriteProtect(image, 0); }, {}, 5},
    {"SeveralEdits",
     SectorSplitDriver,
     [](DriverImage& image) {
         Update(image, 1, 0x1111, 0x2222, 0x04);
         WriteProtect(image, 2);
         Append(image, 0x0781, 0x5567, 0x03);
         Append(image, 0x05DC, 0xA400, 0x01);
     },
     {},
     22},
    {"UpdateToTheBytesItHeld",
     SectorSplitDriver,
     [](DriverImage& image) { Update(image, 1, 0x1234, 0x0002, 0x01); },
     {},
     0},
    {"NothingChanged", SectorSplitDriver, [](DriverImage&) {}, {}, 0},
    // The one exception: an updated entry whose bytes lie in two sectors can land half.
    {"UpdateAcrossSectors",
     [] { return FirstSlotAcrossSectors(1); },
     [](DriverImage& image) { Update(image, 0, 0xAAAA, 0xBBBB, 0x82); },
     {0},
     5},
    // An appended one cannot: it is not counted until it is complete.
    {"AppendAcrossSectors",
     [] { return FirstSlotAcrossSectors(0); },
     [](DriverImage& image) { Append(image, 0xAAAA, 0xBBBB, 0x03); },
     {},
     7},
    {"AppendWithTheCountAcrossSectors",
     CountAcrossSectors,
     [](DriverImage& image) { Append(image, 0xAAAA, 0xBBBB, 0x03); },
     {},
     7},
};

// The dialog's save (opens the file again, checks it, writes) and morvex-cli's (writes
// through the file it has held since the load).
enum class SaveWay { reopen, held };

class PowerCut : public ::testing::TestWithParam<SaveCase> {
  protected:
    // Loads the case's driver through `files`, edits, saves the way asked; the file after.
    std::vector<std::uint8_t> Save(SaveWay way, PowerCutFileSystem& files,
                                   const std::string& path) {
        GetParam().fixture().write(path);
        DriverImage image(files);
        image.AllocateBuffer();
        std::unique_ptr<FileHandle> held;
        if (way == SaveWay::held) {
            held = files.Open(path, OpenMode::readWriteExisting);
            EXPECT_NE(held, nullptr);
            EXPECT_EQ(image.LoadFrom(*held), LoadOutcome::loaded);
        } else {
            EXPECT_EQ(image.Load(path), LoadOutcome::loaded);
        }
        GetParam().edit(image);
        if (way == SaveWay::held) {
            EXPECT_EQ(image.SaveTo(*held), SaveOutcome::saved);
            EXPECT_TRUE(held->Close());
        } else {
            EXPECT_EQ(image.Save(path), SaveOutcome::saved);
        }
        auto expected = GetParam().fixture().bytes();
        std::copy(image.Bytes().begin(), image.Bytes().end(), expected.begin());
        const auto after = ReadFileBytes(path);
        EXPECT_EQ(after, expected) << "the save did not give the edited image";
        return after;
    }
};

TEST_P(PowerCut, LeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    for (const SaveWay way : {SaveWay::reopen, SaveWay::held}) {
        SCOPED_TRACE(way == SaveWay::reopen ? "reopened" : "held");
        TempDir dir;
        const std::string path = dir.file("KESTRIN.SYS");
        PowerCutFileSystem files;
        const auto after = Save(way, files, path);

        ExpectOnlySafeStates(SimulatePowerCuts(files, path, after), GetParam().tears,
                             GetParam().bytesWritten > 0);
    }
}

TEST_P(PowerCut, WritesOnlyTheBytesThatChanged) {
    TempDir dir;
    const std::string path = dir.file("KESTRIN.SYS");
    PowerCutFileSystem files;
    const auto after = Save(SaveWay::held, files, path);

    const FileJournal& journal = files.Journal(path);
    std::size_t written = 0;
    for (const FileStep& step : journal.steps) {
        written += step.bytes.size();
        // A field is written whole once any of its bytes changed, never when none did.
        const auto held = journal.before.begin() + static_cast<std::ptrdiff_t>(step.offset);
        EXPECT_TRUE(step.sync || !std::equal(step.bytes.begin(), step.bytes.end(), held))
            << "bytes at " << step.offset << " written though the file held them";
    }
    EXPECT_EQ(written, GetParam().bytesWritten);
    ASSERT_FALSE(journal.steps.empty());
    EXPECT_TRUE(journal.steps.back().sync) << "the last write was not made durable";
}

INSTANTIATE_TEST_SUITE_P(EverySave, PowerCut, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return info.param.name; });

// Only the torn update is let through: the same state judged for an append is broken.
TEST(JudgeState, AnEntryCountedBeforeItsBytesArrivedIsBroken) {
    const auto before = SectorSplitDriver().bytes();
    const auto after = SectorSplitDriver().entry(0x0781, 0x5567, 0x03).bytes();
    auto state = before;
    const std::size_t count = SectorSplitDriver().tableOffset() + kCountOffset;
    state[count] = after[count];
    const StateJudgement judgement = JudgeState(before, after, state);
    EXPECT_EQ(judgement.verdict, StateVerdict::broken);
    EXPECT_EQ(judgement.slot, 3);
}

// The replay itself: what the last sync made durable stays, and any subset of the sector
// writes since may have landed; a write across a boundary is two sector writes.
TEST(PowerCutFileSystem, ReplaysEverySubsetOfTheSectorWritesSinceTheLastSync) {
    TempDir dir;
    const std::string path = dir.file("data");
    WriteFileBytes(path, std::vector<std::uint8_t>(1024, 0));
    PowerCutFileSystem files;
    auto file = files.Open(path, OpenMode::readWriteExisting);
    ASSERT_NE(file, nullptr);
    const std::uint8_t across[] = {1, 2, 3, 4};  // bytes 510-513: sectors 0 and 1
    const std::uint8_t late[] = {9};
    ASSERT_TRUE(WriteFully(*file, 510, across));
    ASSERT_TRUE(file->Sync());
    ASSERT_TRUE(WriteFully(*file, 0, late));
    ASSERT_TRUE(file->Close());

    std::set<std::vector<std::uint8_t>> states;
    int visits = 0;
    files.ForEachState(path, [&](std::span<const std::uint8_t> state, const std::string&) {
        ++visits;
        states.emplace(state.begin(), state.end());
    });

    const auto with = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
        std::vector<std::uint8_t> state(1024, 0);
        for (const auto& [at, value] : bytes) {
            state[at] = value;
        }
        return state;
    };
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(states, (std::set<std::vector<std::uint8_t>>{
                          with({}),
                          with({{510, 1}, {511, 2}}),
                          with({{512, 3}, {513, 4}}),
                          with({{510, 1}, {511, 2}, {512, 3}, {513, 4}}),
                          with({{510, 1}, {511, 2}, {512, 3}, {513, 4}, {0, 9}}),
                      }));
}

// Too many sector writes for every subset: every prefix is still replayed, and a sample.
TEST(PowerCutFileSystem, ReplaysEveryPrefixOfALongRunOfWrites) {
    constexpr std::size_t kSectors = PowerCutFileSystem::kEverySubsetUpTo + 6;
    TempDir dir;
    const std::string path = dir.file("data");
    WriteFileBytes(path, std::vector<std::uint8_t>(kSectors * kSectorSize, 0));
    PowerCutFileSystem files;
    auto file = files.Open(path, OpenMode::readWriteExisting);
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> ones(kSectors * kSectorSize, 1);
    ASSERT_TRUE(WriteFully(*file, 0, ones));
    ASSERT_TRUE(file->Sync());
    ASSERT_TRUE(file->Close());

    std::set<std::size_t> prefixes;
    int visits = 0;
    files.ForEachState(path, [&](std::span<const std::uint8_t> state, const std::string&) {
        ++visits;
        const auto firstZero = std::find(state.begin(), state.end(), 0);
        if (std::all_of(firstZero, state.end(), [](std::uint8_t b) { return b == 0; })) {
            prefixes.insert(static_cast<std::size_t>(firstZero - state.begin()) / kSectorSize);
        }
    });

    EXPECT_EQ(visits, static_cast<int>(1 + kSectors + PowerCutFileSystem::kSampledSubsets));
    for (std::size_t sectors = 0; sectors <= kSectors; ++sectors) {
        EXPECT_TRUE(prefixes.contains(sectors)) << sectors << " sectors written";
    }
}

TEST(SlotsAcrossSectors, NamesEachSlotWhoseWrittenBytesMeetTwoSectors) {
    EXPECT_EQ(SlotsAcrossSectors(492, 70), (std::set<int>{0, 64}));
    EXPECT_EQ(SlotsAcrossSectors(480, 16), (std::set<int>{}));
    // Bytes 5-7 are never written: a slot whose boundary falls among them cannot tear.
    EXPECT_EQ(SlotsAcrossSectors(489, 4), (std::set<int>{}));
}

}  // namespace
}  // namespace morvex::test
