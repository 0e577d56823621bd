// The Linux device list: the attribute files of <root>/bus/usb/devices, no library, no
// privileges (every attribute read here is readable by any user).
#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "devices/SysfsDeviceList.h"

#include "devices/DeviceList.h"

namespace morvex::devices {
namespace {

namespace fs = std::filesystem;

// A descriptors attribute holds at most a few kilobytes; more is not one.
constexpr std::streamsize kLargestAttribute = 1 << 20;

std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::streamsize>(bytes.size()) > kLargestAttribute) {
            return std::nullopt;
        }
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// A text attribute without its line end; an empty one is unknown.
std::optional<std::string> ReadText(const fs::path& file) {
    auto text = ReadAttribute(file);
    if (!text) {
        return std::nullopt;
    }
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
    if (text->empty()) {
        return std::nullopt;
    }
    return text;
}

// A number attribute in `base`, blanks around it allowed (bNumInterfaces has a leading one);
// `digits` other than 0 asks for exactly that many.
std::optional<unsigned> ReadNumber(const fs::path& file, int base, unsigned largest,
                                   std::size_t digits = 0) {
    const auto text = ReadText(file);
    if (!text) {
        return std::nullopt;
    }
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin < end && *begin == ' ') {
        ++begin;
    }
    while (end > begin && end[-1] == ' ') {
        --end;
    }
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, base);
    if (begin == end || error != std::errc() || stop != end || value > largest ||
        (digits != 0 && static_cast<std::size_t>(end - begin) != digits)) {
        return std::nullopt;
    }
    return value;
}

// The numbers of a location ("1-1.2" → 1, 1, 2), so port 10 sorts after port 9.
std::vector<unsigned> LocationKey(const std::string& location) {
    std::vector<unsigned> key;
    unsigned value = 0;
    for (const char c : location) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
        } else {
            key.push_back(value);
            value = 0;
        }
    }
    key.push_back(value);
    return key;
}

std::optional<AttachedDevice> ReadDevice(const fs::path& folder, const std::string& name) {
    const auto vid = ReadNumber(folder / "idVendor", 16, 0xFFFF, 4);
    const auto pid = ReadNumber(folder / "idProduct", 16, 0xFFFF, 4);
    const auto configuration = ReadNumber(folder / "bConfigurationValue", 10, 0xFF);
    if (!vid || !pid || !configuration || *configuration == 0) {
        return std::nullopt;
    }
    // The interface folders' own protocol files show the current setting only (62h once uas
    // is bound); the descriptors show every alternate setting.
    const auto raw = ReadAttribute(folder / "descriptors");
    if (!raw) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw->data());
    AttachedDevice device;
    device.interfaces = ParseActiveInterfaces(std::span<const std::uint8_t>(bytes, raw->size()),
                                              static_cast<std::uint8_t>(*configuration));
    if (!HasMassStorageInterface(device.interfaces)) {
        return std::nullopt;
    }
    device.vid = static_cast<std::uint16_t>(*vid);
    device.pid = static_cast<std::uint16_t>(*pid);
    device.location = name;
    device.manufacturer = ReadText(folder / "manufacturer");
    device.product = ReadText(folder / "product");
    device.suggestion = SuggestProtocol(device.interfaces);
    return device;
}

}  // namespace

DeviceListing ListSysfsDevices(const fs::path& root) {
    DeviceListing listing;
    std::vector<AttachedDevice>& devices = listing.devices;
    try {
        std::error_code error;
        const fs::path folder = root / "bus" / "usb" / "devices";
        fs::directory_iterator it(folder, error);
        if (error) {
            std::error_code ignored;
            if (error == std::errc::no_such_file_or_directory &&
                fs::is_directory(root / "bus", ignored)) {
                return listing;  // no USB in this system
            }
            listing.failure = folder.string() + ": " + error.message();
            return listing;
        }
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            // Interfaces are named <device>:<configuration>.<interface>.
            const std::string name = it->path().filename().string();
            if (name.find(':') != std::string::npos) {
                continue;
            }
            if (auto device = ReadDevice(it->path(), name)) {
                devices.push_back(std::move(*device));
            }
        }
        std::sort(devices.begin(), devices.end(),
                  [](const AttachedDevice& a, const AttachedDevice& b) {
                      return LocationKey(a.location) < LocationKey(b.location);
                  });
    } catch (...) {
        // Out of memory, or a file system error the error_code overloads do not cover: what
        // was read is kept.
    }
    return listing;
}

DeviceListing ListAttachedDevices() {
    return ListSysfsDevices("/sys");
}

std::vector<std::string> UsbIdsSearchPath(const std::string& /*programFolder*/) {
    // hwdata's copy first (Fedora, Arch, and Debian with hwdata), then Debian's own two.
    return {"/usr/share/hwdata/usb.ids", "/usr/share/misc/usb.ids", "/var/lib/usbutils/usb.ids"};
}

}  // namespace morvex::devices
