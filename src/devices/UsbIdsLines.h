// How the usb.ids readers of this layer see the file: one line at a time, and an open file
// of bounded size. For the layer's own sources only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morvex::devices {

// What one line of the vendor list says.
struct ListLine {
    enum class Kind { nothing, vendor, product, end };
    Kind kind = Kind::nothing;
    std::uint16_t id = 0;
    std::string_view name;  // empty: the line names nothing
};

// One line of the vendor list, without its "\n"; a CR left before it counts as a blank.
ListLine ReadListLine(std::string_view line);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An open usb.ids and how many bytes it holds, or nothing when it cannot be opened or is
// larger than any usb.ids. C stdio, not streams: the Windows program stays free of the
// stream library's locale machinery.
std::optional<std::pair<File, std::size_t>> OpenUsbIds(const std::string& file);

}  // namespace morvex::devices
