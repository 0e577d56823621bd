// Reads the vendor list of usb.ids: every name, as a sorted index over the file's own text, or
// a few devices' names, read a piece at a time.
#include "devices/UsbIds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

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

// The name after the id: from the first non-blank to the last, CR and trailing blanks
// dropped; empty when there is none.
std::string_view NameAfter(std::string_view line, std::size_t from) {
    std::size_t begin = std::min(from, line.size());
    while (begin < line.size() && IsBlank(line[begin])) {
        ++begin;
    }
    std::size_t end = line.size();
    while (end > begin && IsBlank(line[end - 1])) {
        --end;
    }
    return line.substr(begin, end - begin);
}

// What one line of the vendor list says.
struct ListLine {
    enum class Kind { nothing, vendor, product, end };
    Kind kind = Kind::nothing;
    std::uint16_t id = 0;
    std::string_view name;  // empty: the line names nothing
};

ListLine ReadListLine(std::string_view line) {
    if (line.empty() || line[0] == '#' ||
        std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); })) {
        return {};
    }
    if (line[0] == '\t') {
        // Products of the vendor above; interfaces (two tabs) are not kept.
        if (line.size() > 1 && line[1] == '\t') {
            return {};
        }
        const auto pid = ReadId(line, 1);
        return pid ? ListLine{ListLine::Kind::product, *pid, NameAfter(line, 5)} : ListLine{};
    }
    const auto vid = ReadId(line, 0);
    if (!vid) {
        // The keyword sections (classes, languages ...) follow the vendors.
        return {ListLine::Kind::end, 0, {}};
    }
    // A vendor without a name still owns the products below it.
    return {ListLine::Kind::vendor, *vid, NameAfter(line, 4)};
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An open usb.ids and how many bytes it holds, or nothing when it cannot be opened or is
// larger than any usb.ids. C stdio, not streams: the Windows program stays free of the
// stream library's locale machinery.
std::optional<std::pair<File, std::size_t>> OpenUsbIds(const std::string& file) {
    File in(std::fopen(file.c_str(), "rb"));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long length = std::ftell(in.get());
    if (length < 0 || static_cast<unsigned long>(length) > kLargestFile ||
        std::fseek(in.get(), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return std::pair{std::move(in), static_cast<std::size_t>(length)};
}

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

// Hands `take` each line of what `read` gives, a piece at a time, until it returns false or
// the text ends; the last line needs no line end. `read(into, size)` gives the bytes it put
// at `into`, 0 at the end, nothing when reading failed, and then so does this.
template <class Read, class Take>
bool ForEachLineInPieces(std::size_t piece, Read read, Take take) {
    std::string buffer(std::max<std::size_t>(piece, 1), '\0');
    std::size_t held = 0;  // the start of a line whose end is not read yet
    for (;;) {
        if (held == buffer.size()) {
            // A line longer than a piece.
            buffer.resize(buffer.size() * 2);
        }
        const std::optional<std::size_t> got = read(buffer.data() + held, buffer.size() - held);
        if (!got) {
            return false;
        }
        if (*got == 0) {
            if (held > 0) {
                take(std::string_view(buffer.data(), held));
            }
            return true;
        }
        const std::size_t end = held + *got;
        std::size_t pos = 0;
        while (const void* found = std::memchr(buffer.data() + pos, '\n', end - pos)) {
            const auto stop =
                static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
            if (!take(std::string_view(buffer.data() + pos, stop - pos))) {
                return true;
            }
            pos = stop + 1;
        }
        held = end - pos;
        std::memmove(buffer.data(), buffer.data() + pos, held);
    }
}

}  // namespace

// The names of a few devices, gathered line by line: the first name of each id wins, as in
// the whole index.
class UsbIdsSelection {
  public:
    explicit UsbIdsSelection(std::span<const UsbDeviceIds> devices) {
        for (const UsbDeviceIds& device : devices) {
            m_vids.push_back(device.vid);
            m_keys.push_back(KeyOf(device.vid, device.pid));
        }
        SortUnique(m_vids);
        SortUnique(m_keys);
        m_vendorKept.assign(m_vids.size(), false);
        m_productKept.assign(m_keys.size(), false);
        m_left = m_vids.size() + m_keys.size();
    }

    // One line of the text; false once nothing further can change the names: the vendor list
    // has ended, or every name asked for is kept and the text is known to hold names.
    bool Take(std::string_view line) {
        // Most lines are products of vendors nobody asked for.
        if (!m_vendorWanted && !line.empty() && line[0] == '\t') {
            return true;
        }
        const ListLine read = ReadListLine(line);
        switch (read.kind) {
            case ListLine::Kind::nothing:
                return true;
            case ListLine::Kind::end:
                return false;
            case ListLine::Kind::vendor: {
                m_heldNames = m_heldNames || !read.name.empty();
                const auto at = std::lower_bound(m_vids.begin(), m_vids.end(), read.id);
                m_vendorWanted = at != m_vids.end() && *at == read.id;
                m_vendor = read.id;
                if (m_vendorWanted) {
                    Keep(m_index.m_vendors, m_vendorKept,
                         static_cast<std::size_t>(at - m_vids.begin()), read.id, read.name);
                }
                break;
            }
            case ListLine::Kind::product: {
                const std::uint32_t key = KeyOf(m_vendor, read.id);
                const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key);
                if (at != m_keys.end() && *at == key) {
                    Keep(m_index.m_products, m_productKept,
                         static_cast<std::size_t>(at - m_keys.begin()), key, read.name);
                }
                break;
            }
        }
        return m_left > 0 || !m_heldNames;
    }

    // Whether the text named any vendor, asked for or not: a file that did holds names.
    bool HeldNames() const noexcept { return m_heldNames; }

    UsbIdsIndex Names() && {
        const auto byKey = [](const auto& a, const auto& b) { return a.key < b.key; };
        std::sort(m_index.m_vendors.begin(), m_index.m_vendors.end(), byKey);
        std::sort(m_index.m_products.begin(), m_index.m_products.end(), byKey);
        return std::move(m_index);
    }

  private:
    template <class Id>
    static void SortUnique(std::vector<Id>& ids) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }

    static std::uint32_t KeyOf(std::uint16_t vid, std::uint16_t pid) {
        return static_cast<std::uint32_t>(vid) << 16 | pid;
    }

    void Keep(std::vector<UsbIdsIndex::Entry>& entries, std::vector<bool>& kept, std::size_t at,
              std::uint32_t key, std::string_view name) {
        if (kept[at] || name.empty() ||
            m_index.m_text.size() + name.size() >= std::numeric_limits<std::uint32_t>::max()) {
            return;
        }
        kept[at] = true;
        --m_left;
        entries.push_back({key, static_cast<std::uint32_t>(m_index.m_text.size()),
                           static_cast<std::uint32_t>(name.size())});
        m_index.m_text += name;
    }

    std::vector<std::uint16_t> m_vids;
    std::vector<std::uint32_t> m_keys;
    std::vector<bool> m_vendorKept;
    std::vector<bool> m_productKept;
    std::size_t m_left = 0;
    bool m_heldNames = false;
    bool m_vendorWanted = false;  // the vendor above was asked for; then m_vendor is it
    std::uint16_t m_vendor = 0;
    UsbIdsIndex m_index;
};

namespace {

// The names of `devices` in a file, and whether the file held names at all; nothing when it
// cannot be opened or read, or is larger than any usb.ids.
std::optional<std::pair<UsbIdsIndex, bool>> SelectFromFile(const std::string& file,
                                                           std::span<const UsbDeviceIds> devices,
                                                           std::size_t piece) {
    auto opened = OpenUsbIds(file);
    if (!opened) {
        return std::nullopt;
    }
    std::FILE* const in = opened->first.get();
    std::size_t left = opened->second;  // a file that grew is read as long as it was
    UsbIdsSelection selection(devices);
    const bool read = ForEachLineInPieces(
        piece,
        [&](char* into, std::size_t size) -> std::optional<std::size_t> {
            const std::size_t got = std::fread(into, 1, std::min(size, left), in);
            if (std::ferror(in) != 0) {
                return std::nullopt;
            }
            left -= got;
            return got;
        },
        [&](std::string_view line) { return selection.Take(line); });
    if (!read) {
        return std::nullopt;
    }
    const bool heldNames = selection.HeldNames();
    return std::pair{std::move(selection).Names(), heldNames};
}

}  // namespace

UsbIdsIndex UsbIdsIndex::FromText(std::string_view text, std::span<const UsbDeviceIds> devices,
                                  std::size_t piece) noexcept {
    try {
        UsbIdsSelection selection(devices);
        ForEachLineInPieces(
            piece,
            [&](char* into, std::size_t size) -> std::optional<std::size_t> {
                const std::size_t got = std::min(size, text.size());
                std::copy_n(text.data(), got, into);
                text.remove_prefix(got);
                return got;
            },
            [&](std::string_view line) { return selection.Take(line); });
        return std::move(selection).Names();
    } catch (...) {
        // Out of memory: no names rather than a failure.
        return UsbIdsIndex();
    }
}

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

UsbNames::UsbNames(std::vector<std::string> candidates, std::vector<UsbDeviceIds> devices)
    : m_candidates(std::move(candidates)), m_only(std::move(devices)) {}

const UsbIdsIndex& UsbNames::Index() const noexcept {
    if (m_loaded) {
        return m_index;
    }
    m_loaded = true;
    for (const std::string& candidate : m_candidates) {
        // The first file that can be read decides, even when it holds no names: a later
        // candidate is another system's copy, not a better one.
        std::optional<std::pair<UsbIdsIndex, bool>> names;
        try {
            if (m_only) {
                names = SelectFromFile(candidate, *m_only, kUsbIdsPiece);
            } else if (std::optional<std::string> text = ReadWholeFile(candidate)) {
                UsbIdsIndex index = UsbIdsIndex::FromText(std::move(*text));
                const bool heldNames = index.VendorCount() > 0;
                names.emplace(std::move(index), heldNames);
            }
        } catch (...) {
            return m_index;  // out of memory: no names
        }
        if (!names) {
            continue;
        }
        if (names->second) {
            try {
                m_source = candidate;
            } catch (...) {
                return m_index;
            }
            m_index = std::move(names->first);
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
