// Looking names up in an index, and the names a program looks up, read on the first lookup.
// Each way of reading a file has an object of its own (UsbIdsWholeIndex.cpp,
// UsbIdsSelection.cpp), so a program carries only the one its UsbNames constructor names.
#include "devices/UsbIds.h"

#include <algorithm>

namespace morvex::devices {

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
            names = m_read(candidate, m_devices);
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
