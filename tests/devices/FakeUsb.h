// Builders of fake USB devices: descriptor bytes as a device reports them, and sysfs trees
// laid out as the kernel lays them out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// Descriptor bytes: Device() first, then Configuration() and the Interface()s in it;
// each configuration's wTotalLength is filled in when the next starts or Bytes() is asked.
class UsbDescriptors {
  public:
    UsbDescriptors& Device(std::uint16_t vid, std::uint16_t pid);
    UsbDescriptors& Configuration(std::uint8_t value);
    // The interface descriptor and its two bulk endpoints.
    UsbDescriptors& Interface(std::uint8_t number, std::uint8_t alternate, std::uint8_t cls,
                              std::uint8_t subclass, std::uint8_t protocol);
    // Any bytes, e.g. a hostile descriptor.
    UsbDescriptors& Raw(std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> Bytes() const;

  private:
    void Close();
    std::vector<std::uint8_t> m_bytes;
    std::optional<std::size_t> m_configuration;
    std::uint8_t m_interfaces = 0;
};

struct FakeInterfaceFolder {
    std::uint8_t number = 0;
    std::uint8_t cls = 0x08;
    std::uint8_t subclass = 0x06;
    std::uint8_t protocol = 0x50;  // the current setting's, as the interface folder shows it
    std::string driver = "usb-storage";
};

struct FakeUsbDevice {
    std::string name;  // "1-1.2"
    std::optional<std::string> idVendor = "0781";
    std::optional<std::string> idProduct = "5567";
    std::string configurationValue = "1";
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::vector<std::uint8_t>> descriptors;
    std::vector<FakeInterfaceFolder> interfaces;
};

// A sysfs tree under `root`: devices/pci0000:00/0000:00:14.0/usbN/<name> folders with their
// attribute files and interface folders, and bus/usb/devices/<name> links to them.
class FakeSysfs {
  public:
    explicit FakeSysfs(std::filesystem::path root);
    void Add(const FakeUsbDevice& device);
    const std::filesystem::path& root() const { return m_root; }

  private:
    void Link(const std::filesystem::path& folder, const std::string& name);
    std::filesystem::path m_root;
};

}  // namespace morvex::test
