// The descriptor walk over well-formed, truncated and hostile bytes, and the protocol
// suggestion drawn from the interfaces it finds.
#include <gtest/gtest.h>

#include "FakeUsb.h"
#include "devices/AttachedDevice.h"

namespace morvex::devices {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Short form for a UsbInterface, taking its fields in the order number, alternate, class,
// subclass, protocol.
UsbInterface If(std::uint8_t number, std::uint8_t alternate, std::uint8_t cls,
                std::uint8_t subclass, std::uint8_t protocol) {
    return UsbInterface{number, alternate, cls, subclass, protocol};
}

// Two configurations: 1 is vendor-specific, 2 a composite with a UAS drive (alternates 0 and
// 1) and an ATAPI interface.
Bytes TwoConfigurations() {
    // The layout is an 18-byte device descriptor, then configuration 1 at offset 18. That
    // configuration is 9 + 23 = 32 bytes. Configuration 2 starts at offset 50 and is 9 + 3 × 23 =
    // 78 bytes, so there are 128 bytes in all.
    return test::UsbDescriptors()
        .Device(0x174C, 0x55AA)
        .Configuration(1)
        .Interface(0, 0, 0xFF, 0xFF, 0xFF)
        .Configuration(2)
        .Interface(0, 0, 0x08, 0x06, 0x50)
        .Interface(0, 1, 0x08, 0x06, 0x62)
        .Interface(1, 0, 0x08, 0x02, 0x01)
        .Bytes();
}

// configuration is the bConfigurationValue taken as active. expected is the interfaces in the
// order the walk should meet them.
struct WalkCase {
    const char* title;
    Bytes bytes;
    std::uint8_t configuration;
    std::vector<UsbInterface> expected;
};

// Each case gives the bytes and the active value. The walk must keep only that configuration's
// interfaces, with every alternate setting, and must stop cleanly on bytes that break the layout.
TEST(ParseActiveInterfaces, KeepsEveryAlternateOfTheActiveConfigurationOnly) {
    const Bytes stick = test::UsbDescriptors()
                            .Device(0x0781, 0x5567)
                            .Configuration(1)
                            .Interface(0, 0, 8, 6, 0x50)
                            .Bytes();
    // A configuration whose wTotalLength runs past the next configuration's start.
    Bytes overlong = TwoConfigurations();
    // Offsets 2 and 3 of the first configuration (at 18) are its wTotalLength, set here to 0x0FFF
    // = 4095. That is far past configuration 2's start at 50. The case expects the walk to stop at
    // the next configuration descriptor anyway.
    overlong[18 + 2] = 0xFF;
    overlong[18 + 3] = 0x0F;
    // A class-specific descriptor of length 0 after the first interface's endpoints.
    const Bytes zeroLength = test::UsbDescriptors()
                                 .Device(1, 2)
                                 .Configuration(1)
                                 .Interface(0, 0, 8, 6, 0x50)
                                 .Raw({0, 0x24, 1, 2})
                                 .Interface(1, 0, 8, 2, 0x01)
                                 .Bytes();
    // A descriptor whose length reaches past the end.
    const Bytes pastEnd = test::UsbDescriptors()
                              .Device(1, 2)
                              .Configuration(1)
                              .Interface(0, 0, 8, 6, 0x50)
                              .Raw({200, 0x04, 1, 0, 2, 8, 6, 0x50, 0})
                              .Bytes();
    // An interface descriptor shorter than one: passed over, the next is kept.
    const Bytes shortInterface = test::UsbDescriptors()
                                     .Device(1, 2)
                                     .Configuration(1)
                                     .Raw({5, 0x04, 0, 0, 2})
                                     .Interface(1, 0, 8, 4, 0x00)
                                     .Bytes();
    // A configuration descriptor shorter than one, whose byte 5 would read as value 9 (the
    // interface's length): no configuration, so the interface after it belongs to none.
    const Bytes shortConfiguration = test::UsbDescriptors()
                                         .Device(1, 2)
                                         .Raw({5, 0x02, 0xFF, 0x00, 0x01})
                                         .Raw({9, 0x04, 0, 0, 2, 8, 6, 0x50, 0})
                                         .Bytes();
    // Configuration 9 in the short-configuration case is the value a full-length read would find.
    // The empty result shows it is not taken. Value 0 stands for an unconfigured device and gives
    // nothing.
    const std::vector<WalkCase> cases = {
        {"one Bulk-Only interface", stick, 1, {If(0, 0, 8, 6, 0x50)}},
        {"a short configuration descriptor is none", shortConfiguration, 9, {}},
        {"the active configuration is the first",
         TwoConfigurations(),
         1,
         {If(0, 0, 0xFF, 0xFF, 0xFF)}},
        {"the active configuration is the second, alternates kept",
         TwoConfigurations(),
         2,
         {If(0, 0, 8, 6, 0x50), If(0, 1, 8, 6, 0x62), If(1, 0, 8, 2, 0x01)}},
        {"no configuration has that value", TwoConfigurations(), 3, {}},
        {"unconfigured", stick, 0, {}},
        {"a total past the next configuration ends at it",
         overlong,
         1,
         {If(0, 0, 0xFF, 0xFF, 0xFF)}},
        {"a length of 0 ends the walk", zeroLength, 1, {If(0, 0, 8, 6, 0x50)}},
        {"a length of 0 at the start", Bytes{0, 1, 0, 2}, 1, {}},
        {"a length past the end", pastEnd, 1, {If(0, 0, 8, 6, 0x50)}},
        {"a short interface descriptor", shortInterface, 1, {If(1, 0, 8, 4, 0x00)}},
        {"no bytes", Bytes{}, 1, {}},
        {"one byte", Bytes{9}, 1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseActiveInterfaces(c.bytes, c.configuration), c.expected) << c.title;
    }
}

// Cuts the same 128 bytes at every length, from 0 to all of them. No cut may invent, reorder or
// lose an interface that a shorter cut already found.
TEST(ParseActiveInterfaces, BytesCutAnywhereGiveAPrefixOfTheInterfaces) {
    const Bytes full = TwoConfigurations();
    // Configuration 2 of the full bytes yields its three interfaces, which are the reference for
    // every shorter cut.
    const auto all = ParseActiveInterfaces(full, 2);
    ASSERT_EQ(all.size(), 3u);
    std::size_t previous = 0;
    // The bound is inclusive, so the last pass is the whole buffer and the first is an empty one.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        // A copy of exactly `cut` bytes, so AddressSanitizer sees any read past them.
        const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto found = ParseActiveInterfaces(part, 2);
        // Together with the equal check, found must be a prefix of all.
        ASSERT_LE(found.size(), all.size()) << cut;
        EXPECT_TRUE(std::equal(found.begin(), found.end(), all.begin())) << cut;
        // A longer cut never finds fewer interfaces than the cut before it.
        EXPECT_GE(found.size(), previous) << cut;
        previous = found.size();
    }
    // After the last, full-length cut all three interfaces have been found.
    EXPECT_EQ(previous, all.size());
}

// expected holds either a choice or a reason for having none, compared as a whole.
struct SuggestionCase {
    const char* title;
    std::vector<UsbInterface> interfaces;
    ProtocolSuggestion expected;
};

TEST(SuggestProtocol, PrefersBulkOnlyThenCbiThenCbAndSaysWhyWhenNone) {
    // The two lambdas wrap ProtocolSuggestion's two constructors, so each table row reads as
    // suggest(choice) or none(reason).
    const auto suggest = [](ProtocolChoice choice) { return ProtocolSuggestion(choice); };
    const auto none = [](NoSuggestion reason) { return ProtocolSuggestion(reason); };
    // The table fixes the preference: protocol 50h (Bulk-Only) wins over 00h (CBI), which wins
    // over 01h (CB), whatever order the interfaces come in. Only class 8 counts, so a keyboard or
    // a vendor class with 50h does not. UAS alone, a vendor-specific protocol (FFh) and other
    // protocols each have their own reason. An empty list gives noMassStorage.
    const std::vector<SuggestionCase> cases = {
        {"Bulk-Only stick", {If(0, 0, 8, 6, 0x50)}, suggest(ProtocolChoice::bulkOnly)},
        {"UFI floppy", {If(0, 0, 8, 4, 0x00)}, suggest(ProtocolChoice::cbi)},
        {"ATAPI CD without interrupt",
         {If(0, 0, 8, 2, 0x01)},
         suggest(ProtocolChoice::cbNonInterrupt)},
        {"UAS drive with a Bulk-Only alternate 0",
         {If(0, 1, 8, 6, 0x62), If(0, 0, 8, 6, 0x50)},
         suggest(ProtocolChoice::bulkOnly)},
        {"Bulk-Only before CBI, whichever interface comes first",
         {If(0, 0, 8, 6, 0x00), If(1, 0, 8, 6, 0x50)},
         suggest(ProtocolChoice::bulkOnly)},
        {"CBI before CB",
         {If(0, 0, 8, 4, 0x01), If(1, 0, 8, 4, 0x00)},
         suggest(ProtocolChoice::cbi)},
        {"a keyboard's protocols do not count",
         {If(0, 0, 3, 1, 0x00), If(1, 0, 8, 2, 0x01)},
         suggest(ProtocolChoice::cbNonInterrupt)},
        {"UAS only", {If(0, 0, 8, 6, 0x62)}, none(NoSuggestion::uasOnly)},
        {"vendor-specific protocol", {If(0, 0, 8, 6, 0xFF)}, none(NoSuggestion::vendorSpecific)},
        {"another protocol", {If(0, 0, 8, 6, 0x51)}, none(NoSuggestion::unknownProtocol)},
        {"a vendor class with protocol 50h",
         {If(0, 0, 0xFF, 6, 0x50)},
         none(NoSuggestion::noMassStorage)},
        {"no interface", {}, none(NoSuggestion::noMassStorage)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestProtocol(c.interfaces), c.expected) << c.title;
    }
}

// Tries all 256 protocols with four subclasses, 1024 single-interface lists in all.
TEST(SuggestProtocol, NeverSuggestsTheFirmwareOrInitializerChoices) {
    for (unsigned protocol = 0; protocol <= 0xFF; ++protocol) {
        for (const std::uint8_t subclass : {0x02, 0x04, 0x06, 0xFF}) {
            const UsbInterface one = If(0, 0, 8, subclass, static_cast<std::uint8_t>(protocol));
            // std::span(&one, 1) views the single interface in place, without building a vector.
            const auto suggestion = SuggestProtocol(std::span(&one, 1));
            // Exactly one of Choice and Reason holds a value: a suggestion is never both, and
            // never neither.
            EXPECT_NE(suggestion.Choice().has_value(), suggestion.Reason().has_value());
            // No descriptor makes these three choices come out, so a user must pick them by hand.
            EXPECT_NE(suggestion.Choice(), ProtocolChoice::cbiFirmware) << protocol;
            EXPECT_NE(suggestion.Choice(), ProtocolChoice::initializer) << protocol;
            EXPECT_NE(suggestion.Choice(), ProtocolChoice::ignore) << protocol;
        }
    }
}

}  // namespace
}  // namespace morvex::devices
