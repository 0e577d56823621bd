// The fake USB device builders.
#include "FakeUsb.h"

#include <fstream>
#include <stdexcept>

namespace morvex::test {

namespace fs = std::filesystem;

// Appends the 18-byte device descriptor. It must come before any configuration, since the tests
// expect the first configuration at offset 18. The vid and pid go low byte first at offsets 8 to
// 11: for example 0x0781 is stored as 0x81, 0x07.
UsbDescriptors& UsbDescriptors::Device(std::uint16_t vid, std::uint16_t pid) {
    const std::vector<std::uint8_t> device = {18,
                                              0x01,
                                              0x00,
                                              0x02,
                                              0,
                                              0,
                                              0,
                                              64,
                                              static_cast<std::uint8_t>(vid & 0xFF),
                                              static_cast<std::uint8_t>(vid >> 8),
                                              static_cast<std::uint8_t>(pid & 0xFF),
                                              static_cast<std::uint8_t>(pid >> 8),
                                              0x00,
                                              0x01,
                                              1,
                                              2,
                                              3,
                                              1};
    m_bytes.insert(m_bytes.end(), device.begin(), device.end());
    return *this;
}

// Before starting, it closes the configuration before this one. It then records where this one
// starts, so Close can later write its length and interface count. The value sits at offset 5, and
// offsets 2 to 4 stay zero until then.
UsbDescriptors& UsbDescriptors::Configuration(std::uint8_t value) {
    Close();
    m_configuration = m_bytes.size();
    const std::vector<std::uint8_t> configuration = {9, 0x02, 0, 0, 1, value, 0, 0x80, 50};
    m_bytes.insert(m_bytes.end(), configuration.begin(), configuration.end());
    return *this;
}

// Only alternate 0 adds to the interface count, so an interface with alternates counts once. For
// example, configuration 2 of DescriptorTest's TwoConfigurations has interface 0 (alternates 0 and
// 1) and interface 1, which gives 2. Each call appends 9 + 7 + 7 = 23 bytes.
UsbDescriptors& UsbDescriptors::Interface(std::uint8_t number, std::uint8_t alternate,
                                          std::uint8_t cls, std::uint8_t subclass,
                                          std::uint8_t protocol) {
    if (alternate == 0) {
        ++m_interfaces;
    }
    const std::vector<std::uint8_t> interface = {
        9, 0x04, number, alternate, 2, cls, subclass, protocol, 0,
        // bulk IN and bulk OUT endpoints
        7, 0x05, 0x81, 0x02, 0x00, 0x02, 0, 7, 0x05, 0x02, 0x02, 0x00, 0x02, 0};
    m_bytes.insert(m_bytes.end(), interface.begin(), interface.end());
    return *this;
}

// Raw bytes are appended as they are. They never add to the interface count, but they are counted
// in the open configuration's wTotalLength.
UsbDescriptors& UsbDescriptors::Raw(std::vector<std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// The total runs from the configuration's start to the current end, including any Raw bytes. It is
// stored low byte first at offsets 2 and 3, so one interface gives 9 + 23 = 32. With no
// configuration begun, only the count is reset.
void UsbDescriptors::Close() {
    if (m_configuration) {
        const std::size_t at = *m_configuration;
        const std::size_t total = m_bytes.size() - at;
        m_bytes[at + 2] = static_cast<std::uint8_t>(total & 0xFF);
        m_bytes[at + 3] = static_cast<std::uint8_t>(total >> 8);
        // bNumInterfaces: Wine's USB driver makes a node per interface only when it says more
        // than one.
        m_bytes[at + 4] = m_interfaces;
    }
    // The count starts again at zero so the next configuration counts only its own interfaces.
    m_interfaces = 0;
}

// Closing a copy leaves this builder's last configuration open. More can be appended after
// Bytes(), and the method stays const.
std::vector<std::uint8_t> UsbDescriptors::Bytes() const {
    UsbDescriptors copy = *this;
    copy.Close();
    return copy.m_bytes;
}

namespace {

// The stream is checked after the write, so a failure either to open or to write is thrown rather
// than leaving a missing or short file.
void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// Always two lowercase digits with a leading zero: 8 gives "08" and 0x50 gives "50".
std::string Hex2(std::uint8_t value) {
    static const char digits[] = "0123456789abcdef";
    return {digits[value >> 4], digits[value & 15]};
}

}  // namespace

// The bus/usb/devices folder is made at once, so a tree with no devices added still has one to
// list.
FakeSysfs::FakeSysfs(fs::path root) : m_root(std::move(root)) {
    fs::create_directories(m_root / "bus" / "usb" / "devices");
}

// The link is relative, so it resolves inside the tree wherever the temporary root is.
void FakeSysfs::Link(const fs::path& folder, const std::string& name) {
    fs::create_directory_symlink(fs::relative(folder, m_root / "bus" / "usb" / "devices"),
                                 m_root / "bus" / "usb" / "devices" / name);
}

// The bus number is the part of the name before the first '-', so "2-1.4" goes under usb2. That
// same number is written to busnum.
void FakeSysfs::Add(const FakeUsbDevice& device) {
    const std::string bus = device.name.substr(0, device.name.find('-'));
    const fs::path folder =
        m_root / "devices" / "pci0000:00" / "0000:00:14.0" / ("usb" + bus) / device.name;
    fs::create_directories(folder);
    // An absent optional writes no file at all, which is how tests make an attribute missing. A
    // present one gets a trailing newline.
    const auto text = [&](const char* attribute, const std::optional<std::string>& value) {
        if (value) {
            WriteFile(folder / attribute, *value + "\n");
        }
    };
    text("idVendor", device.idVendor);
    text("idProduct", device.idProduct);
    text("bConfigurationValue", device.configurationValue);
    text("busnum", bus);
    text("devnum", std::to_string(device.name.size()));
    // The count is padded with a leading blank, for example " 2\n". It comes from the interface
    // folders given, not from the descriptors.
    text("bNumInterfaces", " " + std::to_string(device.interfaces.size()));
    text("manufacturer", device.manufacturer);
    text("product", device.product);
    // The descriptor bytes are written raw, with no newline added.
    if (device.descriptors) {
        WriteFile(folder / "descriptors",
                  std::string(device.descriptors->begin(), device.descriptors->end()));
    }
    Link(folder, device.name);
    // Each interface folder is named <device>:<configuration>.<number>, for example "1-10:1.1".
    // Its class fields are written as two hex digits. Its driver link points to
    // bus/usb/drivers/<driver>, which is made if needed, and it gets its own link in
    // bus/usb/devices.
    for (const auto& interface : device.interfaces) {
        const std::string name =
            device.name + ":" + device.configurationValue + "." + std::to_string(interface.number);
        const fs::path inner = folder / name;
        fs::create_directories(inner);
        WriteFile(inner / "bInterfaceNumber", Hex2(interface.number) + "\n");
        WriteFile(inner / "bInterfaceClass", Hex2(interface.cls) + "\n");
        WriteFile(inner / "bInterfaceSubClass", Hex2(interface.subclass) + "\n");
        WriteFile(inner / "bInterfaceProtocol", Hex2(interface.protocol) + "\n");
        const fs::path driver = m_root / "bus" / "usb" / "drivers" / interface.driver;
        fs::create_directories(driver);
        fs::create_directory_symlink(fs::relative(driver, inner), inner / "driver");
        Link(inner, name);
    }
}

}  // namespace morvex::test
