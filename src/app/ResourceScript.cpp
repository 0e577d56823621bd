// Writes the program's Win32 resource script (version record, string table, icons) and its
// .ico files from the resources as data; runs on the build machine, for windres.
//   resource-script <script.rc> <folder for the .ico files>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Resources.h"

namespace {

using morvex::fw::IconImage;
using morvex::fw::IconPixelIndex;
using morvex::fw::IconResource;

// A string as the resource compiler reads it: quotes doubled, backslashes escaped.
std::string Quoted(std::string_view text) {
    // Only double quotes and backslashes are changed: a"b\c becomes "a""b\\c", and any other byte,
    // newlines and UTF-8 included, passes through as it is.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The comma-separated form FILEVERSION and PRODUCTVERSION take: {1, 0, 0, 1} becomes 1,0,0,1.
std::string Version(const std::array<std::uint16_t, 4>& parts) {
    return std::to_string(parts[0]) + "," + std::to_string(parts[1]) + "," +
           std::to_string(parts[2]) + "," + std::to_string(parts[3]);
}

// Little-endian, as .ico and bitmap headers store numbers; only the low 16 bits of value are kept.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One 16-colour image as an .ico entry holds it: header, palette, colour rows and mask rows,
// each bottom-up and padded to 32 bits. Transparent pixels are colour 0 under a set mask bit.
std::vector<std::uint8_t> IconBitmap(const IconResource& icon, const IconImage& image) {
    const int side = image.size;
    // Rows are padded to whole 32-bit words: a 32-pixel side gives (128 + 31) / 32 * 4 = 16 colour
    // bytes and (32 + 31) / 32 * 4 = 4 mask bytes per row; a 16-pixel side gives 8 and 4.
    const int colourStride = ((side * 4 + 31) / 32) * 4;
    const int maskStride = ((side + 31) / 32) * 4;
    std::vector<std::uint8_t> out;
    // A 40-byte BITMAPINFOHEADER: its size, width, height, one plane, 4 bits per pixel, no
    // compression, image size, two zero resolutions, 16 palette entries used and 0 important.
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side * 2));  // colour and mask together
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>((colourStride + maskStride) * side));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    // Each palette value goes out low byte first with a zero fourth byte, so its low byte lands in
    // the blue slot of the blue, green, red, reserved palette entry.
    for (const std::uint32_t rgb : icon.palette) {
        out.push_back(static_cast<std::uint8_t>(rgb & 0xFF));
        out.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xFF));
        out.push_back(0);
    }
    auto pixel = [&image](int x, int y) { return IconPixelIndex(image, x, y); };
    // Bottom-up, so the first row stored is y = side - 1. An even x fills a byte's high nibble and
    // an odd x its low one: pixels 0 and 1 in colours 3 and 5 make 0x35.
    for (int y = side - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(colourStride), 0);
        for (int x = 0; x < side; ++x) {
            const int index = pixel(x, y) < 0 ? 0 : pixel(x, y);
            row[static_cast<std::size_t>(x / 2)] |=
                static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = side - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < side; ++x) {
            if (pixel(x, y) < 0) {
                // One bit per pixel, leftmost pixel in the top bit: x = 9 sets 0x40 in byte 1.
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> IconFile(const IconResource& icon) {
    // Every image is built first, so its byte count is known before the directory that records
    // sizes and offsets is written.
    std::vector<std::vector<std::uint8_t>> bitmaps;
    for (const IconImage& image : icon.images) {
        bitmaps.push_back(IconBitmap(icon, image));
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // an icon
    Put16(out, static_cast<std::uint32_t>(bitmaps.size()));
    // The first image starts after the 6-byte header and one 16-byte directory entry per image:
    // with two images at 38, and the second at 38 plus the first's size.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * bitmaps.size());
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const int side = icon.images[i].size;
        // The size fields are one byte each, and a side of 256 or more is written as 0, which the
        // .ico directory reads as 256.
        out.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
        out.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
        out.push_back(16);  // colours
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 4);
        Put32(out, static_cast<std::uint32_t>(bitmaps[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(bitmaps[i].size());
    }
    for (const auto& bitmap : bitmaps) {
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
    return out;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    // Failing to open or to write leaves the stream failed; it is checked only after close, so a
    // failure while flushing is caught too.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    if (!out) {
        std::fprintf(stderr, "resource-script: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 for wrong arguments, 1 when a file cannot be written, 0 otherwise.
    if (argc != 3) {
        std::fprintf(stderr, "usage: resource-script <script.rc> <icon folder>\n");
        return 2;
    }
    const std::string script = argv[1];
    const std::string folder = argv[2];
    const auto& version = morvex::res::Version();
    const unsigned language = version.language;

    std::ostringstream rc;
    // The language number is split as a Windows language identifier: primary language in its low
    // 10 bits, sublanguage in the 6 bits above; code page 65001 makes the resource compiler read
    // the texts as UTF-8.
    rc << "// The program's resources, written from res/ by ResourceScript.cpp; not edited.\n"
       << "#pragma code_page(65001)\n"
       << "LANGUAGE " << (language & 0x3FF) << ", " << (language >> 10) << "\n\n";

    // Each icon's .ico file is written before the script names it; the first one that fails ends
    // the run with status 1, and no script is written.
    for (const IconResource* icon : morvex::res::AllIcons()) {
        const std::string file = folder + "/icon-" + std::to_string(icon->id) + ".ico";
        const std::vector<std::uint8_t> bytes = IconFile(*icon);
        if (!WriteFile(file, std::string(bytes.begin(), bytes.end()))) {
            return 1;
        }
        rc << icon->id << " ICON " << Quoted(file) << "\n";
    }

    rc << "\nSTRINGTABLE\nBEGIN\n";
    for (const auto& entry : morvex::res::AllStrings()) {
        rc << "    " << entry.id << ", " << Quoted(entry.text) << "\n";
    }
    rc << "END\n\n";

    // "040904b0": the language and the code page of the texts, also the translation entry.
    const unsigned long block = std::stoul(std::string(version.stringBlock), nullptr, 16);
    rc << "1 VERSIONINFO\n"
       << "FILEVERSION " << Version(version.fileVersion) << "\n"
       << "PRODUCTVERSION " << Version(version.productVersion) << "\n"
       << "FILEFLAGSMASK 0x3F\nFILEFLAGS 0x0\nFILEOS 0x4\nFILETYPE 0x1\nFILESUBTYPE 0x0\n"
       << "BEGIN\n"
       << "    BLOCK \"StringFileInfo\"\n    BEGIN\n"
       << "        BLOCK " << Quoted(version.stringBlock) << "\n        BEGIN\n";
    // Written in this order, each value quoted as the string table's texts are.
    const std::pair<const char*, std::string_view> values[] = {
        {"CompanyName", version.companyName},       {"FileDescription", version.fileDescription},
        {"FileVersion", version.fileVersionText},   {"InternalName", version.internalName},
        {"LegalCopyright", version.legalCopyright}, {"OriginalFilename", version.originalFilename},
        {"ProductName", version.productName},       {"ProductVersion", version.productVersionText},
    };
    for (const auto& [name, value] : values) {
        rc << "            VALUE \"" << name << "\", " << Quoted(value) << "\n";
    }
    // The block text is read as hexadecimal and split in halves: the high 16 bits go out in hex
    // after 0x, the low 16 bits in decimal, and std::dec restores decimal; a text of ABCD0010
    // would give 0xabcd, 16.
    rc << "        END\n    END\n"
       << "    BLOCK \"VarFileInfo\"\n    BEGIN\n"
       << "        VALUE \"Translation\", 0x" << std::hex << (block >> 16) << ", " << std::dec
       << (block & 0xFFFF) << "\n"
       << "    END\n"
       << "END\n";

    // Status 1 when the script cannot be written; the icon files already written stay.
    return WriteFile(script, rc.str()) ? 0 : 1;
}
