// Vendor and product names from a usb.ids file, kept as the file's text plus a sorted index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::devices {

// The names one usb.ids text gives. Only the vendor list is indexed (the keyword sections
// after it are ignored); names are views into the kept text, UTF-8 as the file has them.
class UsbIdsIndex {
  public:
    UsbIdsIndex() = default;
    // Any text: what cannot be read as the vendor list gives no names.
    static UsbIdsIndex FromText(std::string text) noexcept;
    // A missing, unreadable or empty file gives an index without names. `file` is in the
    // system's 8-bit file-name encoding, as the core takes names.
    static UsbIdsIndex FromFile(const std::string& file) noexcept;

    std::optional<std::string_view> VendorName(std::uint16_t vid) const noexcept;
    std::optional<std::string_view> ProductName(std::uint16_t vid,
                                                std::uint16_t pid) const noexcept;
    std::size_t VendorCount() const noexcept { return m_vendors.size(); }
    std::size_t ProductCount() const noexcept { return m_products.size(); }

  private:
    // A name is a range of m_text; the key is the vid (vendors) or vid << 16 | pid (products).
    struct Entry {
        std::uint32_t key;
        std::uint32_t offset;
        std::uint32_t length;
    };
    static std::optional<std::string_view> Find(const std::vector<Entry>& entries,
                                                const std::string& text,
                                                std::uint32_t key) noexcept;
    void Build();

    std::string m_text;
    std::vector<Entry> m_vendors;
    std::vector<Entry> m_products;
};

// Where usb.ids is looked for, first found wins: on Linux the system's copies (hwdata, misc,
// usbutils); on Windows the copy beside the program, in `programFolder`. Defined by the
// system's device list.
std::vector<std::string> UsbIdsSearchPath(const std::string& programFolder);

// The names of the first usb.ids found among `candidates`, read once, on the first lookup:
// a program that never shows a name never reads the file. For one thread: the dialog and the
// command line each look names up on their only one.
class UsbNames {
  public:
    explicit UsbNames(std::vector<std::string> candidates);
    UsbNames(const UsbNames&) = delete;
    UsbNames& operator=(const UsbNames&) = delete;

    std::optional<std::string_view> VendorName(std::uint16_t vid) const noexcept;
    std::optional<std::string_view> ProductName(std::uint16_t vid,
                                                std::uint16_t pid) const noexcept;
    // The file the names came from; empty when none was found or it held no names.
    const std::string& Source() const;

  private:
    const UsbIdsIndex& Index() const noexcept;

    std::vector<std::string> m_candidates;
    mutable bool m_loaded = false;
    mutable UsbIdsIndex m_index;
    mutable std::string m_source;
};

}  // namespace morvex::devices
