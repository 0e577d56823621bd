// The setup dialog's texts for a disk image: the search that found no driver, and the
// chooser's line for each driver found.
#pragma once

#include <string>
#include <string_view>

#include "disk/DiskImage.h"

namespace morvex::res::text {

// The same words morvex-cli says when its search finds nothing.
inline constexpr std::string_view kNoDriverInImage =
    "No *.SYS file in the disk image holds a driver's table.";

}  // namespace morvex::res::text

namespace morvex::res {

// "Volume 1  /DOS/KESTRIN.SYS  capacity 16  count 4": what tells two drivers of one image
// apart, in the order morvex-cli find shows it.
inline std::string DriverLine(const disk::DriverCandidate& candidate) {
    std::string line = "Volume ";
    line += std::to_string(candidate.volume);
    line += "  ";
    line += candidate.path;
    line += "  capacity ";
    line += std::to_string(candidate.capacity);
    line += "  count ";
    line += std::to_string(candidate.count);
    return line;
}

}  // namespace morvex::res
