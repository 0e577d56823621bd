// What the disk-image tests share: the driver they put in images, the edit they make through
// a file layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/DriverImage.h"
#include "support/DiskImages.h"
#include "support/DriverFixture.h"

namespace morvex::test {

// A 70,000-byte driver whose table straddles offset 2048, a cluster break for 512-byte and
// 2 KiB clusters alike: slot 0 is bytes 2046-2053.
inline DriverFixture ImageDriver() {
    return DriverFixture()
        .size(70000)
        .tableAt(2030)
        .capacity(16)
        .entry(0x1111, 0x2222, 0x01)
        .entry(0x3333, 0x4444, 0x02)
        .entry(0x5555, 0x6666, 0x03);
}

// The edit `add` and `update` make: slot 0 rewritten, one entry added, then the held save.
inline SaveOutcome EditDriver(FileSystem& files, const std::string& path) {
    DriverImage image(files);
    if (image.AllocateBuffer() != BufferOutcome::ready) {
        return SaveOutcome::writeFailed;
    }
    auto held = files.Open(path, OpenMode::readWriteExisting);
    if (held == nullptr || image.LoadFrom(*held) != LoadOutcome::loaded) {
        return SaveOutcome::writeFailed;
    }
    const int count = image.GetCount();
    if (!image.SetEntry(0, 0xABCD, 0xEF01, 0x04) || !image.SetEntry(count, 0x0BDA, 0x0129, 0x01) ||
        !image.IncrementCount()) {
        return SaveOutcome::writeFailed;
    }
    SaveOutcome outcome = image.SaveTo(*held);
    if (!held->Close()) {
        outcome = SaveOutcome::writeFailed;
    }
    return outcome;
}

// The driver's bytes after EditDriver on a plain copy of it at `scratch`.
inline std::vector<std::uint8_t> EditedPlainCopy(const std::vector<std::uint8_t>& driver,
                                                 const std::string& scratch) {
    WriteFileBytes(scratch, driver);
    EXPECT_EQ(EditDriver(SystemFileSystem(), scratch), SaveOutcome::saved);
    return ReadFileBytes(scratch);
}

}  // namespace morvex::test
