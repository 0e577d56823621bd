// Attached devices as a lister reports them, built for the tests. The suggestion is always
// the one SuggestProtocol draws from the interfaces, so no fixture can contradict the rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/AttachedDevice.h"

namespace morvex::test {

// Interface protocols of the mass-storage class, as descriptors state them.
inline constexpr std::uint8_t kCbiProtocol = 0x00;
inline constexpr std::uint8_t kCbProtocol = 0x01;
inline constexpr std::uint8_t kBulkOnlyProtocol = 0x50;
inline constexpr std::uint8_t kUasProtocol = 0x62;
inline constexpr std::uint8_t kVendorProtocol = 0xFF;

class AttachedDeviceBuilder {
  public:
    AttachedDeviceBuilder(std::uint16_t vid, std::uint16_t pid) {
        m_device.vid = vid;
        m_device.pid = pid;
        m_device.location = "1-1";
    }

    AttachedDeviceBuilder& location(std::string where) {
        m_device.location = std::move(where);
        return *this;
    }
    // The device's own strings.
    AttachedDeviceBuilder& strings(std::optional<std::string> manufacturer,
                                   std::optional<std::string> product) {
        m_device.manufacturer = std::move(manufacturer);
        m_device.product = std::move(product);
        return *this;
    }
    // The names usb.ids gives.
    AttachedDeviceBuilder& names(std::optional<std::string> vendorName,
                                 std::optional<std::string> productName) {
        m_device.vendorName = std::move(vendorName);
        m_device.productName = std::move(productName);
        return *this;
    }
    // A mass-storage interface (class 08) speaking `protocol`.
    AttachedDeviceBuilder& storage(std::uint8_t protocol, std::uint8_t subclass = 0x06,
                                   std::uint8_t number = 0, std::uint8_t alternate = 0) {
        return interface({number, alternate, devices::kMassStorageClass, subclass, protocol});
    }
    // Any interface, e.g. a keyboard's beside the storage.
    AttachedDeviceBuilder& interface(devices::UsbInterface usb) {
        m_device.interfaces.push_back(usb);
        return *this;
    }

    devices::AttachedDevice build() const {
        devices::AttachedDevice device = m_device;
        device.suggestion = devices::SuggestProtocol(device.interfaces);
        return device;
    }
    operator devices::AttachedDevice() const { return build(); }

  private:
    devices::AttachedDevice m_device;
};

}  // namespace morvex::test
