// Fuzz target: any bytes as a usb.ids text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "devices/UsbIds.h"

namespace {

// A name is one trimmed, non-empty line of the text.
void CheckName(std::optional<std::string_view> name) {
    if (!name) {
        return;
    }
    FUZZ_CHECK(!name->empty());
    FUZZ_CHECK(name->find('\n') == std::string_view::npos);
    for (const char end : {name->front(), name->back()}) {
        FUZZ_CHECK(end != ' ' && end != '\t' && end != '\r');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morvex::devices::UsbDeviceIds;
    using morvex::devices::UsbIdsIndex;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto index = UsbIdsIndex::FromText(text);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    FUZZ_CHECK(index.VendorCount() + index.ProductCount() <= lines);

    // Ids drawn from the input itself, so the fuzzer can steer lookups to names it wrote.
    std::vector<UsbDeviceIds> devices;
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        const auto vid = static_cast<std::uint16_t>(data[i] | data[i + 1] << 8);
        const auto pid = static_cast<std::uint16_t>(data[i + 2] | data[i + 3] << 8);
        CheckName(index.VendorName(vid));
        CheckName(index.ProductName(vid, pid));
        devices.push_back({vid, pid});
    }

    // Those devices named alone, read in pieces whose size the input also picks, have the
    // whole index's names.
    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 32;
    const auto few = UsbIdsIndex::FromText(text, devices, piece);
    for (const UsbDeviceIds& device : devices) {
        FUZZ_CHECK(few.VendorName(device.vid) == index.VendorName(device.vid));
        FUZZ_CHECK(few.ProductName(device.vid, device.pid) ==
                   index.ProductName(device.vid, device.pid));
    }
    FUZZ_CHECK(few.VendorCount() + few.ProductCount() <= 2 * devices.size());
    return 0;
}
