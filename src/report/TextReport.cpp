// Formatting and writing the text report.
#include "report/TextReport.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "editor/EntryEditor.h"

namespace morvex::TextReport {
namespace {

constexpr const char* kEndOfLine = "\r\n";

// The report replaces its file: aimed at the driver, by any name or link, it would wipe the
// very file it lists.
bool NamesTheDriver(const std::string& reportPath, const std::string& driverPath) {
    return NameTheSameFile(reportPath, driverPath);
}

// Reads the report back: "Text-out done." only once the file holds the report. (It cannot
// hold more: it was emptied under our lock before the write.)
bool HoldsExactly(FileHandle& file, std::span<const std::uint8_t> expected) {
    // The buffer is sized to the written bytes, read from offset 0. It matches only when the read
    // returned that full count and every byte is equal.
    std::vector<std::uint8_t> read(expected.size());
    const auto got = ReadFully(file, 0, read);
    return got && *got == expected.size() &&
           std::equal(expected.begin(), expected.end(), read.begin());
}

}  // namespace

// Unlisted codes and codes that decode to ignore both fall through to "Unknown".
const char* ProtocolLabel(std::uint8_t code) {
    switch (DecodeProtocol(code)) {
        case ProtocolChoice::cbi:
            return "CBI";
        case ProtocolChoice::cbiFirmware:
            return "CBI( with F/W download for KVOR-3 )";
        case ProtocolChoice::initializer:
            return "Initializer for KVOR-3";
        case ProtocolChoice::bulkOnly:
            return "BULK Only";
        case ProtocolChoice::cbNonInterrupt:
            return "CB( Non Interrupt Endpoint )";
        case ProtocolChoice::ignore:
            break;
    }
    return "Unknown";
}

std::string FormatReport(const DriverImage& image, const std::string& driverPath) {
    std::string out;
    // The 256 bytes cover the fixed header lines. Entry lines grow the string past that as needed.
    out.reserve(256 + driverPath.size());
    out += "***** DOS USB Driver PID/VID Setting List ****";
    out += kEndOfLine;
    out += kEndOfLine;
    out += "    File = \"" + driverPath + "\"";
    out += kEndOfLine;
    out += kEndOfLine;
    out += "    TotalEntrySpace = " + std::to_string(image.GetCapacity());
    out += kEndOfLine;
    out += "    NumberOfEntry   = " + std::to_string(image.GetCount());
    out += kEndOfLine;
    out += kEndOfLine;
    // Only the first GetCount slots are listed. The free space is given only as TotalEntrySpace.
    const int count = image.GetCount();
    for (int slot = 0; slot < count; ++slot) {
        const DeviceEntry entry = image.GetEntry(slot);
        // A space follows the protocol label even without write protection, so such lines end in a
        // space before CR LF.
        out += "    VID = " + FormatHex16(entry.vid) + "  PID = " + FormatHex16(entry.pid) +
               "    Protocol = " + ProtocolLabel(entry.code) + " " +
               (IsWriteProtected(entry.code) ? "(Write Protected)" : "");
        out += kEndOfLine;
    }
    return out;
}

ReportOutcome Write(const std::string& reportPath, const DriverImage& image,
                    const std::string& driverPath, FileSystem& files) {
    // Both refusals come before Open, so a refused report neither creates nor empties a file.
    if (!image.IsLoaded() || NamesTheDriver(reportPath, driverPath)) {
        return ReportOutcome::reportFailed;
    }
    // The text is built before the file is opened, so the file is replaced only once there is
    // something to write.
    const std::string text = FormatReport(image, driverPath);
    auto file = files.Open(reportPath, OpenMode::createOrReplace);
    if (file == nullptr) {
        return ReportOutcome::reportFailed;
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The && chain syncs only after a complete write and reads back only after a sync. The first
    // false skips the rest.
    const bool written = WriteFully(*file, 0, bytes) && file->Sync() && HoldsExactly(*file, bytes);
    // Close runs whatever the write gave, and a failed close fails the report as well.
    const bool closed = file->Close();
    return written && closed ? ReportOutcome::written : ReportOutcome::reportFailed;
}

}  // namespace morvex::TextReport
