// PowerCutFileSystem: a file layer that records every write and sync of a save and replays
// the states a power cut could leave, and the judgement of such a state against the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "image/FileSystem.h"
#include "support/DriverFixture.h"

namespace morvex::test {

// One step a file went through: bytes written at an offset, or a sync.
struct FileStep {
    bool sync = false;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// What a file opened for writing held at its first open, and every step since.
struct FileJournal {
    std::vector<std::uint8_t> before;
    std::vector<FileStep> steps;
};

// Passes everything to `inner` and writes down, per path, what the files opened for writing
// went through. A medium is taken to write a 512-byte sector whole or not at all, and to
// keep nothing of what was written after the last completed sync, in any order: a state
// after a power cut is everything up to that sync plus any subset of the sectors written
// since.
class PowerCutFileSystem final : public FileSystem {
  public:
    // Beyond this many sector writes after one sync, not every subset is tried: every prefix
    // and a seeded sample of subsets are.
    static constexpr std::size_t kEverySubsetUpTo = 14;
    static constexpr std::size_t kSampledSubsets = 3000;

    explicit PowerCutFileSystem(FileSystem& inner = SystemFileSystem()) : m_inner(inner) {}

    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override;

    // The journal of `path`; empty when it was never opened for writing.
    const FileJournal& Journal(const std::string& path) const;

    // Calls `visit` with each state a power cut could have left `path` in (the untouched
    // file and the finished one among them) and words that say which one it is.
    void ForEachState(const std::string& path,
                      const std::function<void(std::span<const std::uint8_t> state,
                                               const std::string& how)>& visit) const;

  private:
    FileSystem& m_inner;
    std::map<std::string, std::shared_ptr<FileJournal>> m_journals;
};

// What a state after a power cut holds, judged against the file before and after the save.
enum class StateVerdict {
    oldTable,         // the file as it was
    newTable,         // the file as saved
    completeEntries,  // something between, whose count takes in only complete entries
    tornUpdate,       // an updated entry counted with part of its bytes old, part new
    broken,           // anything else: a stray byte, a counted entry never written ...
};

struct StateJudgement {
    StateVerdict verdict = StateVerdict::broken;
    int slot = -1;    // the torn or broken entry, where there is one
    std::string why;  // for broken states
};

StateJudgement JudgeState(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                          std::span<const std::uint8_t> state);

// Every state of one save, judged.
struct PowerCutSummary {
    int states = 0;
    std::map<StateVerdict, int> verdicts;
    std::set<int> tornSlots;
    std::vector<std::string> broken;  // "how: why", the first few

    int Count(StateVerdict verdict) const {
        const auto it = verdicts.find(verdict);
        return it == verdicts.end() ? 0 : it->second;
    }
};

// Runs ForEachState on `path` and judges every state against the journal's first bytes and
// `after` (the file as the save left it).
PowerCutSummary SimulatePowerCuts(const PowerCutFileSystem& files, const std::string& path,
                                  std::span<const std::uint8_t> after);

// The driver held by one state of the file a save wrote, when the driver is not that file
// itself but lies inside it (a disk image); empty when it cannot be read out.
using DriverBytesOf =
    std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> fileState)>;

// The same for a driver inside the file at `path`: each state's every byte must be the file's
// old one or its new one (a passing write anywhere, undone before the save ended, shows
// here), and the driver `driverOf` reads out of it is judged.
PowerCutSummary SimulatePowerCuts(const PowerCutFileSystem& files, const std::string& path,
                                  std::span<const std::uint8_t> after,
                                  const DriverBytesOf& driverOf);

// The verdicts every save must meet: no broken state; exactly the entries of `tears` seen
// torn (an update across a sector boundary must be seen to tear, or the cut never fell
// between its sectors); and both the old and the new table among the states, or only the
// old one when the save wrote nothing.
void ExpectOnlySafeStates(const PowerCutSummary& summary, const std::set<int>& tears = {},
                          bool wroteAnything = true);

// Three entries in a table at 480 of a 70,000-byte driver: the count lies in sector 0 and
// slots 2 onward in sector 1, so an appended entry and the count that takes it in go to
// different sectors, as they must for a power cut to tell the order of the writes.
//   0: 04B4 0001 BULK Only, 1: 1234 0002 CBI, 2: 0D7D 0100 CB(Non interrupt)
inline DriverFixture SectorSplitDriver() {
    return DriverFixture()
        .size(70000)
        .tableAt(480)
        .capacity(16)
        .entry(0x04B4, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x01)
        .entry(0x0D7D, 0x0100, 0x02);
}

// The slots of the table at `tableOffset` whose five written bytes lie across a sector
// boundary, among slots 0 ... slots-1: the only entries an update can leave torn.
std::set<int> SlotsAcrossSectors(std::size_t tableOffset, int slots);

}  // namespace morvex::test
