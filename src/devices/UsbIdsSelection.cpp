// The names of a few devices from usb.ids, read a piece at a time: only their names are
// kept, and reading ends once no later line can change them.
#include "devices/UsbIds.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "devices/UsbIdsLines.h"

namespace morvex::devices {
namespace {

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
                                                           std::span<const UsbDeviceIds> devices) {
    auto opened = OpenUsbIds(file);
    if (!opened) {
        return std::nullopt;
    }
    std::FILE* const in = opened->first.get();
    std::size_t left = opened->second;  // a file that grew is read as long as it was
    UsbIdsSelection selection(devices);
    const bool read = ForEachLineInPieces(
        kUsbIdsPiece,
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

UsbNames::UsbNames(std::vector<std::string> candidates, std::vector<UsbDeviceIds> devices)
    : m_candidates(std::move(candidates)), m_devices(std::move(devices)), m_read(SelectFromFile) {}

}  // namespace morvex::devices
