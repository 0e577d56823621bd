// Fuzz target: byte 0 the active configuration's value, the rest USB descriptor bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "devices/AttachedDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvex;
    using namespace morvex::devices;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t configuration = data[0];
    // A heap copy of exactly the bytes, so a read past them is an AddressSanitizer report.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const auto interfaces = ParseActiveInterfaces(bytes, configuration);

    // Every interface takes an interface descriptor of at least 9 bytes of its own.
    FUZZ_CHECK(interfaces.size() * 9 <= bytes.size());
    FUZZ_CHECK(configuration != 0 || interfaces.empty());

    // Fewer bytes never give more or other interfaces: a cut gives a prefix.
    const std::vector<std::uint8_t> half(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    const auto fewer = ParseActiveInterfaces(half, configuration);
    FUZZ_CHECK(fewer.size() <= interfaces.size());
    FUZZ_CHECK(std::equal(fewer.begin(), fewer.end(), interfaces.begin()));

    const auto suggestion = SuggestProtocol(interfaces);
    FUZZ_CHECK(suggestion.Choice().has_value() != suggestion.Reason().has_value());
    FUZZ_CHECK(suggestion.Choice() != ProtocolChoice::cbiFirmware);
    FUZZ_CHECK(suggestion.Choice() != ProtocolChoice::initializer);
    FUZZ_CHECK(HasMassStorageInterface(interfaces) ==
               (suggestion.Reason() != NoSuggestion::noMassStorage));
    return 0;
}
