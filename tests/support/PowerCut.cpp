// Recording a save's writes and syncs, replaying what a power cut could leave, and judging it.
#include "support/PowerCut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "image/DriverImage.h"
#include "image/EntryTable.h"

namespace morvex::test {
namespace {

// Wraps a writable handle. Into the shared journal it adds the bytes of each write and a marker
// for each sync that succeeded; reads, Close and Length pass through unrecorded.
class RecordingFile final : public FileHandle {
  public:
    RecordingFile(std::unique_ptr<FileHandle> inner, std::shared_ptr<FileJournal> journal)
        : m_inner(std::move(inner)), m_journal(std::move(journal)) {}

    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        return m_inner->ReadAt(offset, dest);
    }
    std::optional<std::size_t> WriteAt(std::uint64_t offset,
                                       std::span<const std::uint8_t> src) override {
        const auto put = m_inner->WriteAt(offset, src);
        // Only the bytes the inner handle reports taken are journaled, capped at src.size(). A
        // short write records just its prefix, and a failed or zero-byte write records nothing.
        if (put && *put > 0) {
            const auto taken = src.first(std::min(*put, src.size()));
            m_journal->steps.push_back({false, offset, {taken.begin(), taken.end()}});
        }
        return put;
    }
    bool Sync() override {
        // A sync that failed promises nothing: what came before it may still be lost.
        const bool synced = m_inner->Sync();
        if (synced) {
            // A sync step is where ForEachState makes every earlier write durable.
            m_journal->steps.push_back({true, 0, {}});
        }
        return synced;
    }
    bool Close() override { return m_inner->Close(); }
    std::optional<std::uint64_t> Length() override { return m_inner->Length(); }

  private:
    std::unique_ptr<FileHandle> m_inner;
    std::shared_ptr<FileJournal> m_journal;
};

// A run of bytes inside one sector: what the medium writes whole or not at all.
struct SectorWrite {
    std::uint64_t offset;
    // These bytes point into a journal step's bytes. They stay valid only while that journal lives
    // and its steps do not change.
    std::span<const std::uint8_t> bytes;
};

// A write past the end grows the file, as it would on a real file, with resize zero-filling any
// gap.
void Apply(std::vector<std::uint8_t>& file, const SectorWrite& write) {
    const auto at = static_cast<std::size_t>(write.offset);
    if (file.size() < at + write.bytes.size()) {
        file.resize(at + write.bytes.size());
    }
    std::copy(write.bytes.begin(), write.bytes.end(),
              file.begin() + static_cast<std::ptrdiff_t>(at));
}

std::array<std::uint8_t, 5> WrittenBytes(std::span<const std::uint8_t> file, std::size_t at) {
    std::array<std::uint8_t, 5> bytes{};
    // Copies five bytes from `at`, which must leave five bytes inside `file`.
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), bytes.size(), bytes.begin());
    return bytes;
}

}  // namespace

std::unique_ptr<FileHandle> PowerCutFileSystem::Open(const std::string& path, OpenMode mode) {
    auto inner = m_inner.Open(path, mode);
    // Failed opens and opens in the two read modes come back unwrapped and unrecorded.
    if (inner == nullptr || mode == OpenMode::readExisting || mode == OpenMode::readShared) {
        return inner;
    }
    auto& journal = m_journals[path];
    // Only the first writable open of a path reads its contents into `before`, in 4096-byte chunks
    // until a read fails or returns 0. Later opens share that journal, so `before` stays the file
    // as it was before any recorded write.
    if (journal == nullptr) {
        journal = std::make_shared<FileJournal>();
        std::uint8_t chunk[4096];
        for (std::uint64_t at = 0;;) {
            const auto got = ReadFully(*inner, at, chunk);
            if (!got || *got == 0) {
                break;
            }
            journal->before.insert(journal->before.end(), chunk, chunk + *got);
            at += *got;
        }
    }
    return std::make_unique<RecordingFile>(std::move(inner), journal);
}

const FileJournal& PowerCutFileSystem::Journal(const std::string& path) const {
    static const FileJournal kNone;
    const auto it = m_journals.find(path);
    // An unrecorded path gets one static empty journal, for which ForEachState visits only the
    // empty "before any write" state.
    return it == m_journals.end() ? kNone : *it->second;
}

void PowerCutFileSystem::ForEachState(
    const std::string& path,
    const std::function<void(std::span<const std::uint8_t>, const std::string&)>& visit) const {
    const FileJournal& journal = Journal(path);
    // `durable` is what every cut from here on must keep. It starts as the file before any write
    // and takes in the pending writes at each successful sync.
    std::vector<std::uint8_t> durable = journal.before;
    visit(durable, "before any write");
    std::vector<SectorWrite> pending;
    int syncs = 0;
    std::vector<std::uint8_t> state;

    // Every state the writes since the last sync can leave on top of what it made durable.
    const auto cutAmongPending = [&]() {
        const std::size_t n = pending.size();
        const auto visitSubset = [&](const std::vector<bool>& written) {
            state = durable;
            std::ostringstream how;
            how << "after sync " << syncs << ", sector writes";
            for (std::size_t i = 0; i < n; ++i) {
                if (written[i]) {
                    Apply(state, pending[i]);
                    how << ' ' << i;
                }
            }
            how << " of " << n;
            visit(state, how.str());
        };
        std::vector<bool> written(n);
        // Up to kEverySubsetUpTo pieces, every nonempty subset is visited: 3 pieces give 7 states.
        // The empty subset is skipped because it equals `durable`, which was already visited
        // before or as the previous full subset.
        if (n <= kEverySubsetUpTo) {
            for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
                for (std::size_t i = 0; i < n; ++i) {
                    written[i] = ((mask >> i) & 1) != 0;
                }
                visitSubset(written);
            }
            return;
        }
        // For larger n come the n prefixes, writes landing in issue order, ending with the full
        // set. Then kSampledSubsets random subsets follow.
        for (std::size_t prefix = 1; prefix <= n; ++prefix) {
            for (std::size_t i = 0; i < n; ++i) {
                written[i] = i < prefix;
            }
            visitSubset(written);
        }
        // The seed depends only on the sync count, so the same journal always yields the same
        // samples.
        std::mt19937 random(20261212u + static_cast<unsigned>(syncs));
        for (std::size_t sample = 0; sample < kSampledSubsets; ++sample) {
            for (std::size_t i = 0; i < n; ++i) {
                written[i] = (random() & 1) != 0;
            }
            visitSubset(written);
        }
    };
    const auto settle = [&]() {
        cutAmongPending();
        // The pending writes reach `durable` in issue order, so a later write to the same bytes
        // wins, as after a completed sync.
        for (const SectorWrite& write : pending) {
            Apply(durable, write);
        }
        pending.clear();
    };

    for (const FileStep& step : journal.steps) {
        if (step.sync) {
            settle();
            ++syncs;
            continue;
        }
        // Split at sector boundaries: each piece lands whole or not at all.
        for (std::size_t done = 0; done < step.bytes.size();) {
            const std::uint64_t at = step.offset + done;
            // Example: with 512-byte sectors, a 100-byte write at 500 becomes 12 bytes at 500 and
            // 88 at 512.
            const std::size_t room = kSectorSize - static_cast<std::size_t>(at % kSectorSize);
            const std::size_t size = std::min(room, step.bytes.size() - done);
            pending.push_back({at, std::span(step.bytes).subspan(done, size)});
            done += size;
        }
    }
    // Writes after the last sync, or in a run with no sync, are cut the same way.
    settle();
}

StateJudgement JudgeState(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                          std::span<const std::uint8_t> state) {
    const auto broken = [](std::string why, int slot = -1) {
        return StateJudgement{StateVerdict::broken, slot, std::move(why)};
    };
    // The checks run in order. A length change, or any byte neither old nor new, is broken. A
    // state equal to `before` or `after` is judged whole. Anything else is judged slot by slot
    // below.
    if (before.size() != after.size() || state.size() != after.size()) {
        return broken("the file changed its length");
    }
    for (std::size_t i = 0; i < state.size(); ++i) {
        if (state[i] != before[i] && state[i] != after[i]) {
            return broken("byte " + std::to_string(i) + " is neither the old nor the new one");
        }
    }
    if (std::ranges::equal(state, before)) {
        return {StateVerdict::oldTable, -1, {}};
    }
    if (std::ranges::equal(state, after)) {
        return {StateVerdict::newTable, -1, {}};
    }
    const std::size_t table = static_cast<std::size_t>(FindTableMarker(before));
    // The marker must sit at the same nonzero offset in `state` as in `before`. The old, new and
    // current tables are then all read from that one offset.
    if (table == 0 || FindTableMarker(state) != static_cast<std::int32_t>(table)) {
        return broken("the table moved");
    }
    const EntryTable was = ReadEntryTable(before, table);
    const EntryTable saved = ReadEntryTable(after, table);
    const EntryTable now = ReadEntryTable(state, table);
    // A count outside 0 up to the larger of the old and new counts is broken, whatever the slots
    // hold.
    if (now.count < 0 || now.count > std::max(was.count, saved.count)) {
        return broken("a count of " + std::to_string(now.count));
    }
    StateJudgement judgement{StateVerdict::completeEntries, -1, {}};
    for (int slot = 0; slot < now.count; ++slot) {
        const std::size_t at = SlotOffset(table, slot);
        const auto entry = WrittenBytes(state, at);
        // A slot passes when its bytes are the new ones, or the old ones for a slot the old table
        // already had.
        if (entry == WrittenBytes(after, at) ||
            (slot < was.count && entry == WrittenBytes(before, at))) {
            continue;
        }
        // A slot the old table did not have, counted but matching neither version, is broken.
        if (slot >= was.count) {
            return broken("entry " + std::to_string(slot) + " is counted but incomplete", slot);
        }
        // An old slot with mixed bytes is a tear. The loop goes on, so a later broken slot still
        // wins, and of several tears the last is kept.
        judgement = {StateVerdict::tornUpdate, slot, {}};
    }
    return judgement;
}

PowerCutSummary SimulatePowerCuts(const PowerCutFileSystem& files, const std::string& path,
                                  std::span<const std::uint8_t> after) {
    // With no extraction, the whole file is taken as the driver's bytes.
    return SimulatePowerCuts(files, path, after, [](std::span<const std::uint8_t> state) {
        return std::vector<std::uint8_t>(state.begin(), state.end());
    });
}

PowerCutSummary SimulatePowerCuts(const PowerCutFileSystem& files, const std::string& path,
                                  std::span<const std::uint8_t> after,
                                  const DriverBytesOf& driverOf) {
    PowerCutSummary summary;
    const auto& before = files.Journal(path).before;
    const auto driverBefore = driverOf(before);
    const auto driverAfter = driverOf(after);
    // The whole file is checked before the driver's bytes are read out and passed to JudgeState.
    const auto judge = [&](std::span<const std::uint8_t> state) -> StateJudgement {
        // The driver's own bytes are judged below; this catches a passing write anywhere else
        // (one undone before the save ended), which the driver read out of the state hides.
        if (state.size() != before.size() || after.size() != before.size()) {
            return {StateVerdict::broken, -1, "the file changed its length"};
        }
        // Images run to many MiB: whole blocks that hold the old bytes are passed at once.
        constexpr std::size_t kBlock = 4096;
        for (std::size_t block = 0; block < state.size(); block += kBlock) {
            const std::size_t n = std::min(kBlock, state.size() - block);
            // A block equal to the old bytes needs no byte-by-byte look.
            if (std::memcmp(state.data() + block, before.data() + block, n) == 0) {
                continue;
            }
            for (std::size_t i = block; i < block + n; ++i) {
                if (state[i] != before[i] && state[i] != after[i]) {
                    return {StateVerdict::broken, -1,
                            "byte " + std::to_string(i) + " of the file is neither old nor new"};
                }
            }
        }
        return JudgeState(driverBefore, driverAfter, driverOf(state));
    };
    files.ForEachState(path, [&](std::span<const std::uint8_t> state, const std::string& how) {
        ++summary.states;
        const StateJudgement judgement = judge(state);
        ++summary.verdicts[judgement.verdict];
        if (judgement.verdict == StateVerdict::tornUpdate) {
            summary.tornSlots.insert(judgement.slot);
        }
        // At most five broken states are described, which keeps the failure message short; all are
        // still counted.
        if (judgement.verdict == StateVerdict::broken && summary.broken.size() < 5) {
            summary.broken.push_back(how + ": " + judgement.why);
        }
    });
    return summary;
}

// Torn slots must equal `tears` exactly, neither more nor fewer.
void ExpectOnlySafeStates(const PowerCutSummary& summary, const std::set<int>& tears,
                          bool wroteAnything) {
    EXPECT_TRUE(summary.broken.empty()) << ::testing::PrintToString(summary.broken);
    EXPECT_EQ(summary.tornSlots, tears);
    // With writes, at least one state must be old and one new. With none, every visited state must
    // be old.
    if (wroteAnything) {
        EXPECT_GE(summary.Count(StateVerdict::oldTable), 1);
        EXPECT_GE(summary.Count(StateVerdict::newTable), 1);
    } else {
        EXPECT_EQ(summary.Count(StateVerdict::oldTable), summary.states);
    }
}

std::set<int> SlotsAcrossSectors(std::size_t tableOffset, int slots) {
    std::set<int> across;
    for (int slot = 0; slot < slots; ++slot) {
        const std::size_t first = SlotOffset(tableOffset, slot);
        // A slot counts when its first kRestOffset bytes fall in two sectors. Example: with
        // 512-byte sectors and more than two such bytes, a slot at 2046 spans sectors 3 and 4.
        if (first / kSectorSize != (first + kRestOffset - 1) / kSectorSize) {
            across.insert(slot);
        }
    }
    return across;
}

}  // namespace morvex::test
