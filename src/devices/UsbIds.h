// Vendor and product names from a usb.ids file, kept as the file's text plus a sorted index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex::devices {

// The ids of a device whose names are asked for.
struct UsbDeviceIds {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
};

// How much of a usb.ids file is read at a time when only a few devices are named.
inline constexpr std::size_t kUsbIdsPiece = 64u << 10;

class UsbIdsSelection;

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
    // Only the names of `devices`, each one's vendor and product: exactly what the whole
    // index gives for their ids, and nothing for any other. The text is read `piece` bytes at
    // a time and only these names are kept, so the whole text is never held, nor an index of
    // every name; reading ends once nothing further can change the answer. Any piece size
    // gives the same names.
    static UsbIdsIndex FromText(std::string_view text, std::span<const UsbDeviceIds> devices,
                                std::size_t piece = kUsbIdsPiece) noexcept;

    std::optional<std::string_view> VendorName(std::uint16_t vid) const noexcept;
    std::optional<std::string_view> ProductName(std::uint16_t vid,
                                                std::uint16_t pid) const noexcept;
    std::size_t VendorCount() const noexcept { return m_vendors.size(); }
    std::size_t ProductCount() const noexcept { return m_products.size(); }

  private:
    friend class UsbIdsSelection;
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
    // Names for `devices` alone; any other id has none. The file is read in pieces and only
    // their names are kept: a program that names a known handful of devices once (the command
    // line) starts faster and holds far less than with every name indexed.
    UsbNames(std::vector<std::string> candidates, std::vector<UsbDeviceIds> devices);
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
    std::vector<UsbDeviceIds> m_devices;
    // Reads one candidate: its names (every one, or those of m_devices) and whether it held
    // any; nothing when it cannot be read. Chosen by the constructor, so a program carries the
    // code of the reader it names and not the other (each has an object of its own).
    using Reader = std::optional<std::pair<UsbIdsIndex, bool>> (*)(
        const std::string& file, std::span<const UsbDeviceIds> devices);
    Reader m_read;
    mutable bool m_loaded = false;
    mutable UsbIdsIndex m_index;
    mutable std::string m_source;
};

}  // namespace morvex::devices
