// DriverImage: marker search, header checks, slot writes, failed loads, the checked save.
#include "image/DriverImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/DriverFixture.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex {
namespace {

using test::DriverFixture;
using test::FaultyFileSystem;
using test::ReadFileBytes;
using test::TempDir;

// A whole valid table (capacity 4, one entry) as raw bytes, to place after another marker.
std::vector<std::uint8_t> ValidTableBytes() {
    // The fixture file holds this table at 0x200; the copy below takes it from the marker on.
    const auto file = DriverFixture().tableAt(0x200).capacity(4).entry(1, 2, 3).bytes();
    const auto begin = file.begin() + 0x200;
    // 16 header bytes plus capacity 4 slots of 8 bytes each makes 48 bytes: the marker, header and
    // every slot, but nothing after them.
    return {begin, begin + 16 + 4 * 8};
}

// One search case. The name becomes the test's name through the lambda at the end of the
// instantiation, and the fixture is built afresh in each run.
struct SearchCase {
    const char* name;
    std::function<DriverFixture()> fixture;
    LoadOutcome outcome;
    // The offset GetTableOffset must report afterwards; it is 0 in every case where no table is
    // found.
    int tableOffset;
};

class MarkerSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(MarkerSearch, FindsTheFirstWholeMarker) {
    TempDir dir;
    const std::string path = GetParam().fixture().write(dir.file("KESTRIN.SYS"));
    DriverImage image;
    // Load needs the buffer, so it is allocated first; without one, Load reports readFailed (see
    // NothingWorksBeforeTheBufferExists).
    ASSERT_EQ(image.AllocateBuffer(), BufferOutcome::ready);
    EXPECT_EQ(image.Load(path), GetParam().outcome);
    EXPECT_EQ(image.GetTableOffset(), GetParam().tableOffset);
    // A table counts as loaded exactly when the outcome is loaded; noTable leaves IsLoaded false.
    EXPECT_EQ(image.IsLoaded(), GetParam().outcome == LoadOutcome::loaded);
}

// Only bytes before this offset are read: the cases around it show a marker or table reaching past
// byte 65536 is not found.
constexpr std::size_t k64K = 65536;

// Worked bounds: capacity 4 gives a 16 + 32 = 48-byte table, so at 65536 - 48 it ends exactly at
// byte 65536 and loads, while at 65536 - 47 it ends one byte over and is refused. Likewise, at 100
// with capacity 2 a 132-byte file holds all 32 bytes and loads, but a 131-byte file cuts the last
// slot.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerSearch,
    testing::Values(
        SearchCase{"at1234_secondMarkerIgnored",
                   [] { return DriverFixture().tableAt(1234).entry(1, 2, 3).extraMarker(3000); },
                   LoadOutcome::loaded, 1234},
        SearchCase{"atOffset0_countsAsAbsentEvenWithALaterMarker",
                   [] { return DriverFixture().tableAt(0).extraMarker(2000); },
                   LoadOutcome::noTable, 0},
        // The search stops at the first marker; it does not skip one at 0 for a later table.
        SearchCase{"atOffset0_countsAsAbsentEvenWithALaterValidTable",
                   [] { return DriverFixture().tableAt(0).bytesAt(2000, ValidTableBytes()); },
                   LoadOutcome::noTable, 0},
        SearchCase{
            "theSameLaterTableAloneIsFound",
            [] { return DriverFixture().tableAt(std::nullopt).bytesAt(2000, ValidTableBytes()); },
            LoadOutcome::loaded, 2000},
        SearchCase{"nonZeroTerminatorDoesNotMatch",
                   [] { return DriverFixture().tableAt(1234).terminator('1'); },
                   LoadOutcome::noTable, 0},
        SearchCase{"nonZeroTerminatorSkippedForALaterMarker",
                   [] {
                       // A 12-byte look-alike at 100 whose last byte is a space, not a zero, so
                       // the search passes it and stops at the real table at 2000.
                       return DriverFixture().tableAt(2000).bytesAt(
                           100, {'$', 'D', 'O', 'S', 'U', 'S', 'B', 'T', 'B', 'L', '0', ' '});
                   },
                   LoadOutcome::loaded, 2000},
        SearchCase{"emptyFile", [] { return DriverFixture().size(0).tableAt(std::nullopt); },
                   LoadOutcome::noTable, 0},
        SearchCase{"noMarker", [] { return DriverFixture().tableAt(std::nullopt); },
                   LoadOutcome::noTable, 0},
        SearchCase{"markerStraddlingByte65536",
                   [] { return DriverFixture().size(k64K + 4096).tableAt(k64K - 6); },
                   LoadOutcome::noTable, 0},
        SearchCase{"markerPast65536",
                   [] { return DriverFixture().size(k64K + 4096).tableAt(k64K + 100); },
                   LoadOutcome::noTable, 0},
        SearchCase{
            "tableEndingExactlyAtByte65536",
            [] { return DriverFixture().size(k64K + 10).capacity(4).tableAt(k64K - 16 - 32); },
            LoadOutcome::loaded, static_cast<int>(k64K - 48)},
        SearchCase{
            "tableOneByteOverByte65536",
            [] { return DriverFixture().size(k64K + 10).capacity(4).tableAt(k64K - 16 - 31); },
            LoadOutcome::noTable, 0},
        SearchCase{"slotsEndingAtEndOfFile",
                   [] { return DriverFixture().size(100 + 16 + 16).capacity(2).tableAt(100); },
                   LoadOutcome::loaded, 100},
        SearchCase{"slotsOneBytePastEndOfFile",
                   [] { return DriverFixture().size(100 + 16 + 15).capacity(2).tableAt(100); },
                   LoadOutcome::noTable, 0},
        SearchCase{"headerCutByEndOfFile",
                   [] { return DriverFixture().size(100 + 14).capacity(0).tableAt(100); },
                   LoadOutcome::noTable, 0},
        SearchCase{"capacityMinusOne", [] { return DriverFixture().rawHeader(0xFFFF, 0); },
                   LoadOutcome::noTable, 0},
        SearchCase{"countMinusOne", [] { return DriverFixture().rawHeader(16, 0xFFFF); },
                   LoadOutcome::noTable, 0},
        SearchCase{"countAboveCapacity", [] { return DriverFixture().rawHeader(4, 5); },
                   LoadOutcome::noTable, 0},
        SearchCase{"countEqualsCapacity",
                   [] { return DriverFixture().capacity(2).entry(1, 1, 3).entry(2, 2, 3); },
                   LoadOutcome::loaded, 0x200},
        SearchCase{"capacityZero", [] { return DriverFixture().capacity(0); }, LoadOutcome::loaded,
                   0x200}),
    [](const auto& info) { return std::string(info.param.name); });

// The header's capacity and count are read as signed 16-bit words: 0xFFFF becomes -1 and 0x8000
// becomes -32768. A negative capacity alone makes the table inconsistent.
TEST(EntryTable, ReadsSignExtendedWords) {
    const auto bytes = DriverFixture().rawHeader(0xFFFF, 0x8000).bytes();
    const EntryTable header = ReadEntryTable(bytes, 0x200);
    EXPECT_EQ(header.capacity, -1);
    EXPECT_EQ(header.count, -32768);
    EXPECT_FALSE(IsTableConsistent(bytes, 0x200));
}

TEST(DriverImage, ReadsHeaderAndEntries) {
    TempDir dir;
    const auto path = DriverFixture()
                          .capacity(16)
                          .entry(0x04B4, 0x0001, 0x03, {1, 2, 3})
                          .entry(0x1234, 0xABCD, 0xC1)
                          .write(dir.file("KESTRIN.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    EXPECT_EQ(image.GetCapacity(), 16);
    EXPECT_EQ(image.GetCount(), 2);
    // No size is set, so the length is the whole fixture file, 4096 bytes.
    EXPECT_EQ(image.GetLength(), 4096);
    EXPECT_EQ(image.GetEntry(0), (DeviceEntry{0x04B4, 0x0001, 0x03, {1, 2, 3}}));
    // An entry given without its last bytes gets the fixture's kDefaultRest in the file.
    EXPECT_EQ(image.GetEntry(1), (DeviceEntry{0x1234, 0xABCD, 0xC1, test::kDefaultRest}));
}

TEST(DriverImage, SlotAfterAFullTableReadsZeroPastTheBytesRead) {
    // Worked offsets: the file is 0x200 + 36 = 548 bytes and slot 2 starts at 0x200 + 16 + 2 * 8 =
    // 544, so bytes 544 to 547 are in the file and 548 to 551 are not.
    TempDir dir;
    // Capacity 2, full; the 8 bytes after the last slot: 4 in the file, 4 past its end.
    const auto fixture =
        DriverFixture().size(0x200 + 16 + 16 + 4).capacity(2).entry(1, 1, 3).entry(2, 2, 3);
    // This copies the fixture so that its slotOffset places the four bytes without the first
    // fixture being changed.
    const auto path = DriverFixture(fixture)
                          .bytesAt(fixture.slotOffset(2), {0x34, 0x12, 0x78, 0x56})
                          .write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    // The vid and pid read little-endian from 34 12 and 78 56. The flag and rest lie past the
    // bytes read and come back as zero.
    EXPECT_EQ(image.GetEntry(2), (DeviceEntry{0x1234, 0x5678, 0, {0, 0, 0}}));
    // An index far past the table, or a negative one, gives an all-default entry instead of
    // reading outside the buffer.
    EXPECT_EQ(image.GetEntry(1000), DeviceEntry{});
    EXPECT_EQ(image.GetEntry(-1), DeviceEntry{});
}

TEST(DriverImage, SetEntryWritesOnlyTheFirstFiveBytesOfTheSlot) {
    TempDir dir;
    const auto fixture = DriverFixture().capacity(4).entry(1, 2, 3).entry(4, 5, 6);
    const auto path = fixture.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);

    // A slot is 8 bytes. The write puts vid and pid, each little-endian, and then the flag byte.
    // The last three bytes keep the fixture's values, as the expected bytes below show.
    ASSERT_TRUE(image.SetEntry(1, 0xBEEF, 0xCAFE, 0x82));

    auto expected = fixture.bytes();
    const std::size_t at = fixture.slotOffset(1);
    expected[at] = 0xEF;
    expected[at + 1] = 0xBE;
    expected[at + 2] = 0xFE;
    expected[at + 3] = 0xCA;
    expected[at + 4] = 0x82;
    const auto bytes = image.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(DriverImage, WritesOutsideTheSlotsAreRefused) {
    TempDir dir;
    const auto fixture = DriverFixture().capacity(2).entry(1, 2, 3).entry(4, 5, 6);
    const auto path = fixture.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);

    // Refused writes must leave every byte as the fixture wrote it, as the comparison below
    // checks.
    EXPECT_FALSE(image.SetEntry(-1, 9, 9, 1));
    EXPECT_FALSE(image.SetEntry(2, 9, 9, 1));  // the slot after a full table
    EXPECT_FALSE(image.IncrementCount());      // count already equals capacity
    const auto bytes = image.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), fixture.bytes());
}

TEST(DriverImage, IncrementCountRaisesTheStoredWord) {
    TempDir dir;
    // A count of 255 is one short of a byte's range, so the increment must carry into the high
    // byte of the word.
    const auto path = DriverFixture().capacity(300).count(255).write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    ASSERT_TRUE(image.IncrementCount());
    EXPECT_EQ(image.GetCount(), 256);
    // 256 is stored little-endian at header offsets 14 and 15 as 00 01, which proves the count is
    // a 16-bit word.
    EXPECT_EQ(image.Bytes()[0x200 + 14], 0x00);
    EXPECT_EQ(image.Bytes()[0x200 + 15], 0x01);
}

// The dry run of the command line shows these ranges as what a save would write: they must
// be the fields, at the fixture's own idea of the layout, and cover every changed byte.
TEST(DriverImage, RecordsEachWrittenFieldOnceUntilTheNextLoad) {
    TempDir dir;
    // The table is placed at 0x345, not at the default 0x200, so each expected range depends on
    // the fixture's offsets rather than fixed numbers.
    const auto fixture = DriverFixture().tableAt(0x345).capacity(4).entry(1, 2, 3).entry(4, 5, 6);
    const auto path = fixture.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    EXPECT_TRUE(image.WritesSinceLoad().empty());

    ASSERT_TRUE(image.SetEntry(2, 0xBEEF, 0xCAFE, 0x82));
    ASSERT_TRUE(image.IncrementCount());
    // Writing slot 2 a second time keeps its first record: the record is listed in the order of
    // first write, with no duplicate.
    ASSERT_TRUE(image.SetEntry(2, 0xBEEF, 0xCAFE, 0x03));  // the same field again
    // The record is kept even though no byte changes: a write is recorded whether or not its bytes
    // differ.
    ASSERT_TRUE(image.SetEntry(0, 1, 2, 3));               // the bytes it held already
    EXPECT_FALSE(image.SetEntry(4, 9, 9, 9));              // refused: past the capacity
    // Two increments produce one count record, and the refused third adds nothing.
    ASSERT_TRUE(image.IncrementCount());
    EXPECT_FALSE(image.IncrementCount());  // refused: count 4 = capacity

    using Field = ImageWrite::Field;
    // Slot records cover the 5 bytes SetEntry writes. The count record uses index -1 and covers
    // the 2-byte word at header offset 14.
    const std::vector<ImageWrite> expected{
        {Field::slot, 2, {fixture.slotOffset(2), 5}},
        {Field::count, -1, {fixture.tableOffset() + 14, 2}},
        {Field::slot, 0, {fixture.slotOffset(0), 5}},
    };
    const auto writes = image.WritesSinceLoad();
    EXPECT_EQ(std::vector<ImageWrite>(writes.begin(), writes.end()), expected);

    const auto before = fixture.bytes();
    const auto after = image.Bytes();
    // Every byte that differs from the file as written must fall inside some recorded range.
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool covered = std::any_of(writes.begin(), writes.end(), [&](const ImageWrite& w) {
            return i >= w.bytes.offset && i < w.bytes.offset + w.bytes.size;
        });
        EXPECT_TRUE(covered || after[i] == before[i]) << "byte " << i << " changed unrecorded";
    }

    // A reload replaces the bytes the writes were made to; a load that opens nothing keeps them.
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    EXPECT_TRUE(image.WritesSinceLoad().empty());
    ASSERT_TRUE(image.SetEntry(1, 7, 7, 1));
    // The missing file fails before any bytes are replaced, so the one write made after the reload
    // stays recorded.
    EXPECT_EQ(image.Load(dir.file("none")), LoadOutcome::readFailed);
    EXPECT_EQ(image.WritesSinceLoad().size(), 1u);
}

TEST(DriverImage, NothingWorksBeforeTheBufferExists) {
    TempDir dir;
    const auto path = DriverFixture().entry(1, 2, 3).write(dir.file("K.SYS"));
    DriverImage image;
    // Each call fails without a buffer, and the file is compared below with a freshly built copy
    // to show the Save call wrote nothing.
    EXPECT_EQ(image.Load(path), LoadOutcome::readFailed);
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.Save(path), SaveOutcome::writeFailed);
    EXPECT_FALSE(image.SetEntry(0, 1, 1, 1));
    EXPECT_EQ(ReadFileBytes(path), DriverFixture().entry(1, 2, 3).bytes());
}

TEST(DriverImage, AllocateBufferReportsNoMemoryAndCanTryAgain) {
    int calls = 0;
    // The allocator returns null on its first call only, so the first AllocateBuffer fails and the
    // second succeeds.
    DriverImage image(SystemFileSystem(), [&calls](std::size_t size) {
        ++calls;
        return calls == 1 ? nullptr : std::make_unique<std::uint8_t[]>(size);
    });
    EXPECT_EQ(image.AllocateBuffer(), BufferOutcome::noMemory);
    EXPECT_EQ(image.AllocateBuffer(), BufferOutcome::ready);
    // The third call does not reach the allocator at all, as the count of 2 shows.
    EXPECT_EQ(image.AllocateBuffer(), BufferOutcome::ready);
    EXPECT_EQ(calls, 2);  // kept once obtained
}

// After a failed load the earlier image's offset stays, and its length unless the read
// itself went through.
TEST(DriverImage, FailedLoadKeepsTheEarlierState) {
    TempDir dir;
    const auto first =
        DriverFixture().size(5000).tableAt(1234).entry(1, 2, 3).write(dir.file("A.SYS"));
    // Both files differ from the first in length and table offset, so it is visible which of the
    // two states each failure keeps.
    const auto second = DriverFixture().size(3000).tableAt(700).write(dir.file("B.SYS"));
    FaultyFileSystem files;
    DriverImage image(files);
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(first), LoadOutcome::loaded);

    // Nothing was read, so the length and offset both stay those of A.SYS.
    EXPECT_EQ(image.Load(dir.file("missing.sys")), LoadOutcome::readFailed);
    EXPECT_EQ(image.GetLength(), 5000);
    EXPECT_EQ(image.GetTableOffset(), 1234);

    files.Inject(test::Fault::readFails);
    EXPECT_EQ(image.Load(second), LoadOutcome::readFailed);
    EXPECT_EQ(image.GetLength(), 5000);
    EXPECT_EQ(image.GetTableOffset(), 1234);

    // The read went through before the close failed, so the length becomes B.SYS's 3000 while the
    // offset stays at 1234.
    files.Inject(test::Fault::closeFails);
    EXPECT_EQ(image.Load(second), LoadOutcome::readFailed);
    EXPECT_EQ(image.GetLength(), 3000);
    EXPECT_EQ(image.GetTableOffset(), 1234);

    files.Inject(test::Fault::none);
    // With no fault the offset follows the new file, which shows the earlier failures did not
    // block later loads.
    EXPECT_EQ(image.Load(second), LoadOutcome::loaded);
    EXPECT_EQ(image.GetTableOffset(), 700);
}

TEST(DriverImage, NoTableAfterALoadedOneClearsTheOffset) {
    TempDir dir;
    const auto first = DriverFixture().tableAt(1234).write(dir.file("A.SYS"));
    const auto second = DriverFixture().tableAt(std::nullopt).size(100).write(dir.file("B.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(first), LoadOutcome::loaded);
    // Unlike a failed read, noTable resets the offset to 0 and takes the new file's length of 100.
    EXPECT_EQ(image.Load(second), LoadOutcome::noTable);
    EXPECT_EQ(image.GetTableOffset(), 0);
    EXPECT_EQ(image.GetLength(), 100);
    EXPECT_FALSE(image.IsLoaded());
}

TEST(DriverImage, SaveKeepsLengthAndEveryByteFrom65536On) {
    TempDir dir;
    // The file is 70536 bytes with its table at 40000, inside the first 65536 bytes.
    const auto fixture =
        DriverFixture().size(k64K + 5000).tableAt(40000).capacity(8).entry(1, 2, 3);
    const auto path = fixture.write(dir.file("BIG.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    // Only the first 65536 bytes are read, so the length stops there even though the file is
    // longer.
    EXPECT_EQ(image.GetLength(), static_cast<int>(k64K));
    ASSERT_TRUE(image.SetEntry(0, 0xAAAA, 0xBBBB, 0x01));

    ASSERT_EQ(image.Save(path), SaveOutcome::saved);

    // The expected file is the whole fixture, including its last 5000 bytes, with only slot 0's
    // five bytes replaced; the save must neither truncate nor change anything past the image.
    auto expected = fixture.bytes();
    const std::size_t at = fixture.slotOffset(0);
    std::copy_n(std::vector<std::uint8_t>{0xAA, 0xAA, 0xBB, 0xBB, 0x01}.begin(), 5,
                expected.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(DriverImage, SaveWritesOverTheStartOfALongerFileWithoutTruncating) {
    TempDir dir;
    const auto fixture = DriverFixture().size(3000).entry(1, 2, 3);
    const auto path = fixture.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    // The file grew after the load: the save replaces what was read and keeps the rest.
    auto grown = fixture.bytes();
    grown.resize(5000, 0x77);
    test::WriteFileBytes(path, grown);
    ASSERT_EQ(image.Save(path), SaveOutcome::saved);
    // No slot was edited, so the grown file must come back unchanged: its first 3000 bytes still
    // match what was read, and the 0x77 tail is kept.
    EXPECT_EQ(ReadFileBytes(path), grown);
}

// A file that lost its last byte is refused even when the byte before the cut equals the one
// a read of its first 4096 bytes left at the same place in a reused read buffer: only the
// count of bytes read tells the shorter file apart.
TEST(DriverImage, AFileThatReadsBackShortIsNotSavedOver) {
    TempDir dir;
    // kSize is 4200 bytes, which means a 4096-byte chunk followed by 104 more. After the cut, the
    // second chunk holds only 103 bytes.
    constexpr std::size_t kSize = 4096 + 104;
    const auto loaded = DriverFixture()
                            .size(kSize)
                            .capacity(4)
                            .entry(1, 2, 3)
                            .bytesAt(103, {0x5A})
                            .bytesAt(kSize - 1, {0x5A});
    const auto path = loaded.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    ASSERT_TRUE(image.SetEntry(0, 0xBEEF, 0xCAFE, 0x02));
    auto shortened = loaded.bytes();
    shortened.pop_back();
    test::WriteFileBytes(path, shortened);

    EXPECT_EQ(image.Save(path), SaveOutcome::writeFailed);
    // The refused save leaves the other program's shortened file exactly as it was.
    EXPECT_EQ(ReadFileBytes(path), shortened);
}

// What another program did to the file between the load and the dialog's save.
struct ChangeCase {
    const char* name;
    // The change edits a copy of the bytes as loaded, not the image with the test's edits. The
    // loaded fixture supplies the offsets.
    std::function<void(std::vector<std::uint8_t>& file, const DriverFixture& loaded)> change;
    // Whether the save must succeed; when it must not, the file has to stay exactly as changed.
    bool saved;
};

class ChangedSinceLoad : public testing::TestWithParam<ChangeCase> {};

// The file is read back under the save's lock first. Only a file that still holds the bytes
// read (a longer one too) is written; anything else keeps the other program's bytes whole.
TEST_P(ChangedSinceLoad, IsSavedOnlyWhenTheBytesReadAreStillThere) {
    TempDir dir;
    // Capacity 4, two entries: slots 2 and 3 are free; the table ends at 0x200 + 48.
    const auto loaded = DriverFixture().size(3000).capacity(4).entry(1, 2, 3).entry(4, 5, 6);
    const auto path = loaded.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    // The dialog's own edits: an update of slot 0 and an add into slot 2.
    ASSERT_TRUE(image.SetEntry(0, 0xBEEF, 0xCAFE, 0x02));
    // Adding into a free slot takes two calls: SetEntry on the next slot and then IncrementCount.
    ASSERT_TRUE(image.SetEntry(2, 0x0781, 0x5567, 0x03));
    ASSERT_TRUE(image.IncrementCount());
    auto file = loaded.bytes();
    GetParam().change(file, loaded);
    test::WriteFileBytes(path, file);

    const SaveOutcome outcome = image.Save(path);

    EXPECT_EQ(outcome, GetParam().saved ? SaveOutcome::saved : SaveOutcome::writeFailed);
    auto expected = file;
    if (GetParam().saved) {
        // On success the image overwrites the start of the file and any longer tail stays, as in
        // the grown case.
        std::ranges::copy(image.Bytes(), expected.begin());
    }
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// Only an unchanged or longer file is saved. Every other case changes one byte that was read,
// whether inside the table or outside it, for example at slotOffset(4) = 0x200 + 48, just past the
// last slot.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedSinceLoad,
    testing::Values(
        ChangeCase{"unchanged", [](auto&, const auto&) {}, true},
        ChangeCase{"grown", [](auto& file, const auto&) { file.resize(5000, 0x77); }, true},
        ChangeCase{"shortenedByOneByte", [](auto& file, const auto&) { file.pop_back(); }, false},
        ChangeCase{"emptied", [](auto& file, const auto&) { file.clear(); }, false},
        ChangeCase{"firstByte", [](auto& file, const auto&) { file[0] ^= 0xFF; }, false},
        ChangeCase{"lastByteRead", [](auto& file, const auto&) { file.back() ^= 0xFF; }, false},
        ChangeCase{"byteJustBeforeTheTable",
                   [](auto& file, const auto& loaded) { file[loaded.tableOffset() - 1] ^= 1; },
                   false},
        ChangeCase{"byteJustAfterTheLastSlot",
                   [](auto& file, const auto& loaded) { file[loaded.slotOffset(4)] ^= 1; }, false},
        ChangeCase{"marker",
                   [](auto& file, const auto& loaded) { file[loaded.tableOffset()] = '#'; }, false},
        ChangeCase{"count",
                   [](auto& file, const auto& loaded) { file[loaded.tableOffset() + 14] = 3; },
                   false},
        ChangeCase{"theEditedSlot",
                   [](auto& file, const auto& loaded) { file[loaded.slotOffset(0) + 4] = 0x01; },
                   false},
        ChangeCase{"aSlotLeftAlone",
                   [](auto& file, const auto& loaded) { file[loaded.slotOffset(1)] = 0x99; },
                   false},
        ChangeCase{"theUntouchedBytesOfASlot",
                   [](auto& file, const auto& loaded) { file[loaded.slotOffset(1) + 7] ^= 1; },
                   false},
        ChangeCase{"theLastFreeSlot",
                   [](auto& file, const auto& loaded) { file[loaded.slotOffset(3) + 2] = 0x42; },
                   false},
        ChangeCase{"anotherDriverCopiedOver",
                   [](auto& file, const auto&) {
                       // Another driver of the same size and table layout, with one entry where
                       // the loaded file had two and a byte at 100 that differs.
                       file = DriverFixture().size(3000).capacity(4).entry(1, 2, 3).bytes();
                       file[100] = 0x55;
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// After a save the file holds the saved table, and that is what the next save compares with.
TEST(DriverImage, SavesAgainAfterFurtherEdits) {
    TempDir dir;
    const auto fixture = DriverFixture().capacity(4).entry(1, 2, 3);
    const auto path = fixture.write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    ASSERT_TRUE(image.SetEntry(0, 7, 7, 1));
    // The first save succeeds, and the second save then compares the file with the bytes the first
    // one saved, not with those first loaded.
    ASSERT_EQ(image.Save(path), SaveOutcome::saved);
    ASSERT_TRUE(image.SetEntry(0, 8, 8, 2));
    EXPECT_EQ(image.Save(path), SaveOutcome::saved);
    const auto bytes = image.Bytes();
    EXPECT_EQ(ReadFileBytes(path), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // The image keeps the second edit after saving.
    EXPECT_EQ(image.GetEntry(0).vid, 8);
}

TEST(DriverImage, SavingToADeletedOrReplacedFileCreatesNothing) {
    TempDir dir;
    const auto path = DriverFixture().entry(1, 2, 3).write(dir.file("K.SYS"));
    DriverImage image;
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);

    std::filesystem::remove(path);
    // The save does not create the file again once it has been removed.
    EXPECT_EQ(image.Save(path), SaveOutcome::writeFailed);
    EXPECT_FALSE(std::filesystem::exists(path));

    std::filesystem::create_directory(path);
    // A directory in the file's place is refused and left as it is.
    EXPECT_EQ(image.Save(path), SaveOutcome::writeFailed);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(DriverImage, ReadsAndWritesThroughPartialTransfers) {
    TempDir dir;
    const auto fixture = DriverFixture().size(k64K + 100).tableAt(60000).entry(1, 2, 3);
    const auto path = fixture.write(dir.file("K.SYS"));
    FaultyFileSystem files;
    // Each read or write moves at most 7 bytes, so both the load and the save must loop over
    // partial transfers to cover all 65536 bytes.
    files.LimitTransfers(7);
    DriverImage image(files);
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    EXPECT_EQ(image.GetLength(), static_cast<int>(k64K));
    ASSERT_TRUE(image.SetEntry(0, 9, 9, 2));
    ASSERT_EQ(image.Save(path), SaveOutcome::saved);
    auto expected = fixture.bytes();
    const std::size_t at = fixture.slotOffset(0);
    // The two words go in little-endian, 9 as 09 00, followed by the flag 2.
    expected[at] = 9;
    expected[at + 1] = 0;
    expected[at + 2] = 9;
    expected[at + 3] = 0;
    expected[at + 4] = 2;
    EXPECT_EQ(ReadFileBytes(path), expected);
}

// Each value is one fault, injected into the file layer only after the load.
class SaveFault : public testing::TestWithParam<test::Fault> {};

// A save is reported only once the file is known to hold the image.
TEST_P(SaveFault, IsWriteFailed) {
    TempDir dir;
    const auto path = DriverFixture().entry(1, 2, 3).write(dir.file("K.SYS"));
    FaultyFileSystem files;
    DriverImage image(files);
    image.AllocateBuffer();
    ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
    ASSERT_TRUE(image.SetEntry(0, 7, 7, 1));
    // The fault is tied to opens in readWriteExisting mode, so the load already done is not
    // affected, and each step of the save, from open through read-back to close, is hit in turn.
    files.Inject(GetParam(), OpenMode::readWriteExisting);
    EXPECT_EQ(image.Save(path), SaveOutcome::writeFailed);
}

// Each fault, including a failed close after every byte was written, must turn into writeFailed.
INSTANTIATE_TEST_SUITE_P(EveryStep, SaveFault,
                         testing::Values(test::Fault::openFails, test::Fault::writeFails,
                                         test::Fault::writeStopsShort, test::Fault::syncFails,
                                         test::Fault::readFails, test::Fault::readStopsShort,
                                         test::Fault::readBackDiffers, test::Fault::closeFails),
                         test::FaultCaseName());

class LoadFault : public testing::TestWithParam<test::Fault> {};

// The image is new, so no earlier state could make IsLoaded true, and any failing step must leave
// it false.
TEST_P(LoadFault, IsReadFailed) {
    TempDir dir;
    const auto path = DriverFixture().entry(1, 2, 3).write(dir.file("K.SYS"));
    FaultyFileSystem files;
    files.Inject(GetParam());
    DriverImage image(files);
    image.AllocateBuffer();
    EXPECT_EQ(image.Load(path), LoadOutcome::readFailed);
    EXPECT_FALSE(image.IsLoaded());
}

// A load opens, reads and closes, so each of these three steps is failed in turn.
INSTANTIATE_TEST_SUITE_P(EveryStep, LoadFault,
                         testing::Values(test::Fault::openFails, test::Fault::readFails,
                                         test::Fault::closeFails),
                         test::FaultCaseName());

}  // namespace
}  // namespace morvex
