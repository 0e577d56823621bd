// Every name of usb.ids' vendor list, as a sorted index over the file's own text.
#include <algorithm>
#include <limits>

#include "devices/UsbIds.h"
#include "devices/UsbIdsLines.h"

namespace morvex::devices {

UsbIdsIndex UsbIdsIndex::FromText(std::string text) noexcept {
    UsbIdsIndex index;
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return index;
    }
    try {
        index.m_text = std::move(text);
        index.Build();
    } catch (...) {
        // Out of memory while indexing: no names rather than a failure.
        return UsbIdsIndex();
    }
    return index;
}

namespace {

// The whole file, or nothing when it cannot be opened or read, is no regular file, or is
// larger than any usb.ids. The text is sized once from the file's length, so the heap holds
// the file and no more while the index is built.
std::optional<std::string> ReadWholeFile(const std::string& file) {
    auto opened = OpenUsbIds(file);
    if (!opened) {
        return std::nullopt;
    }
    std::string bytes(opened->second, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), opened->first.get());
    // A folder opens on some systems and then fails its first read; a file that shrank since
    // its length was taken gives what it still holds.
    if (std::ferror(opened->first.get()) != 0) {
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

// Every name of a file, and whether it held any; nothing when it cannot be read.
std::optional<std::pair<UsbIdsIndex, bool>> IndexFile(const std::string& file,
                                                      std::span<const UsbDeviceIds>) {
    std::optional<std::string> text = ReadWholeFile(file);
    if (!text) {
        return std::nullopt;
    }
    UsbIdsIndex index = UsbIdsIndex::FromText(std::move(*text));
    const bool heldNames = index.VendorCount() > 0;
    return std::pair{std::move(index), heldNames};
}

}  // namespace

UsbIdsIndex UsbIdsIndex::FromFile(const std::string& file) noexcept {
    try {
        std::optional<std::string> text = ReadWholeFile(file);
        if (!text || text->empty()) {
            return UsbIdsIndex();
        }
        return FromText(std::move(*text));
    } catch (...) {
        return UsbIdsIndex();
    }
}

void UsbIdsIndex::Build() {
    const std::string_view text = m_text;
    // One product per line at most: reserving for every line spares the vector's regrowth,
    // whose old and new blocks together would cost more than the slack.
    m_products.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

    const auto entryOf = [&](std::uint32_t key, std::string_view name) {
        return Entry{key, static_cast<std::uint32_t>(name.data() - text.data()),
                     static_cast<std::uint32_t>(name.size())};
    };
    std::optional<std::uint16_t> vendor;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const ListLine read = ReadListLine(text.substr(pos, end - pos));
        pos = end + 1;
        if (read.kind == ListLine::Kind::end) {
            break;
        }
        if (read.kind == ListLine::Kind::vendor) {
            vendor = read.id;
            if (!read.name.empty()) {
                m_vendors.push_back(entryOf(read.id, read.name));
            }
        } else if (read.kind == ListLine::Kind::product && vendor && !read.name.empty()) {
            m_products.push_back(
                entryOf(static_cast<std::uint32_t>(*vendor) << 16 | read.id, read.name));
        }
    }

    // The file is sorted; a copy that is not still works. The first of equal ids wins.
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    for (auto* entries : {&m_vendors, &m_products}) {
        if (!std::is_sorted(entries->begin(), entries->end(), byKey)) {
            std::stable_sort(entries->begin(), entries->end(), byKey);
        }
    }
}

UsbNames::UsbNames(std::vector<std::string> candidates)
    : m_candidates(std::move(candidates)), m_read(IndexFile) {}

}  // namespace morvex::devices
