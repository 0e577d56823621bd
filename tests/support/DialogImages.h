// DialogImages: the disk images the dialog and image tests open on every system. On Linux
// they are built with the system's tools when asked for; the Windows tests, under Wine where
// those tools do not run, copy them from a folder built ahead on the Linux side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/DriverFixture.h"

namespace morvex::test {

// "one.img":   a 1.44 MB floppy: /KESTRIN.SYS (FloppyDriver) copied into 512-byte holes, so
//              its table crosses a cluster break, and /README.TXT.
// "two.img":   /DOS/KESTRIN.SYS (FloppyDriver, fragmented the same way) and /SMALL.SYS.
// "none.img":  /NOTABLE.SYS, a file without a table, and no driver.
// "dirty.img": one.img with the boot sector's dirty flag set, as Linux leaves it mounted.
inline constexpr std::string_view kDialogImages[] = {"one.img", "two.img", "none.img", "dirty.img"};

// A 70,000-byte driver whose table straddles offset 2048: slot 0 is bytes 2046-2053.
DriverFixture FloppyDriver();
// A second, smaller driver, told apart by its capacity and count.
DriverFixture SmallDriver();

// The image `name` (one of kDialogImages) written to `to`; returns `to`. Throws when it can
// not be had.
std::string PreparedImage(std::string_view name, const std::string& to);

// Where each 512-byte piece of /KESTRIN.SYS lies in `oneImage`, a copy of "one.img", in
// file order: the map an oracle needs that knows nothing of FAT.
std::vector<std::uint64_t> DriverPieces(const std::string& oneImage);

#ifndef _WIN32
// Builds every image of kDialogImages into `folder`, with one.img's pieces beside it
// ("one.img.pieces", one offset a line) for the Windows tests.
void BuildDialogImages(const std::string& folder);
#endif

}  // namespace morvex::test
