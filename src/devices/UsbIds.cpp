// Reads the vendor list of usb.ids into a sorted index over the file's own text.
#include "devices/UsbIds.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace morvex::devices {
namespace {

// A larger file is not a usb.ids (the real one is under 1 MB); refusing it bounds the memory
// a stray file can take.
constexpr std::size_t kLargestFile = 64u << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Four hex digits at `at`, followed by a blank or the line's end.
std::optional<std::uint16_t> ReadId(std::string_view line, std::size_t at) {
    if (line.size() < at + 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = HexDigit(line[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<unsigned>(digit);
    }
    if (line.size() > at + 4 && !IsBlank(line[at + 4])) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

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
// larger than any usb.ids. C stdio, not streams: the Windows program stays free of the
// stream library's locale machinery. The text is sized once from the file's length, so the
// heap holds the file and no more while the index is built.
std::optional<std::string> ReadWholeFile(const std::string& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (std::fseek(in, 0, SEEK_END) == 0) {
        const long length = std::ftell(in);
        if (length >= 0 && static_cast<unsigned long>(length) <= kLargestFile &&
            std::fseek(in, 0, SEEK_SET) == 0) {
            std::string bytes(static_cast<std::size_t>(length), '\0');
            const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
            // A folder opens on some systems and then fails its first read; a file that
            // shrank since its length was taken gives what it still holds.
            if (std::ferror(in) == 0) {
                bytes.resize(got);
                text = std::move(bytes);
            }
        }
    }
    std::fclose(in);
    return text;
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

    // The name after the id: from the first non-blank to the last, CR and trailing blanks
    // dropped. Returns false when there is no name.
    const auto nameOf = [&](std::string_view line, std::size_t from, Entry& entry) {
        std::size_t begin = from;
        while (begin < line.size() && IsBlank(line[begin])) {
            ++begin;
        }
        std::size_t end = line.size();
        while (end > begin && IsBlank(line[end - 1])) {
            --end;
        }
        if (begin == end) {
            return false;
        }
        entry.offset = static_cast<std::uint32_t>(line.data() + begin - text.data());
        entry.length = static_cast<std::uint32_t>(end - begin);
        return true;
    };

    std::optional<std::uint16_t> vendor;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        if (line.empty() || line[0] == '#' ||
            std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); })) {
            continue;
        }
        if (line[0] == '\t') {
            // Products of the vendor above; interfaces (two tabs) are not kept.
            if (line.size() > 1 && line[1] == '\t') {
                continue;
            }
            const auto pid = ReadId(line, 1);
            Entry entry{};
            if (vendor && pid && nameOf(line, 5, entry)) {
                entry.key = static_cast<std::uint32_t>(*vendor) << 16 | *pid;
                m_products.push_back(entry);
            }
            continue;
        }
        vendor = ReadId(line, 0);
        if (!vendor) {
            // The keyword sections (classes, languages ...) follow the vendors.
            break;
        }
        Entry entry{};
        if (nameOf(line, 4, entry)) {
            entry.key = *vendor;
            m_vendors.push_back(entry);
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

std::optional<std::string_view> UsbIdsIndex::Find(const std::vector<Entry>& entries,
                                                  const std::string& text,
                                                  std::uint32_t key) noexcept {
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const Entry& e, std::uint32_t k) { return e.key < k; });
    if (it == entries.end() || it->key != key) {
        return std::nullopt;
    }
    return std::string_view(text).substr(it->offset, it->length);
}

std::optional<std::string_view> UsbIdsIndex::VendorName(std::uint16_t vid) const noexcept {
    return Find(m_vendors, m_text, vid);
}

std::optional<std::string_view> UsbIdsIndex::ProductName(std::uint16_t vid,
                                                         std::uint16_t pid) const noexcept {
    return Find(m_products, m_text, static_cast<std::uint32_t>(vid) << 16 | pid);
}

UsbNames::UsbNames(std::vector<std::string> candidates) : m_candidates(std::move(candidates)) {}

const UsbIdsIndex& UsbNames::Index() const noexcept {
    if (m_loaded) {
        return m_index;
    }
    m_loaded = true;
    for (const std::string& candidate : m_candidates) {
        // The first file that can be read decides, even when it holds no names: a later
        // candidate is another system's copy, not a better one.
        std::optional<std::string> text;
        try {
            text = ReadWholeFile(candidate);
        } catch (...) {
            return m_index;  // out of memory: no names
        }
        if (!text) {
            continue;
        }
        m_index = UsbIdsIndex::FromText(std::move(*text));
        if (m_index.VendorCount() > 0) {
            try {
                m_source = candidate;
            } catch (...) {
                m_index = UsbIdsIndex();
            }
        }
        return m_index;
    }
    return m_index;
}

std::optional<std::string_view> UsbNames::VendorName(std::uint16_t vid) const noexcept {
    return Index().VendorName(vid);
}

std::optional<std::string_view> UsbNames::ProductName(std::uint16_t vid,
                                                      std::uint16_t pid) const noexcept {
    return Index().ProductName(vid, pid);
}

const std::string& UsbNames::Source() const {
    Index();
    return m_source;
}

}  // namespace morvex::devices
