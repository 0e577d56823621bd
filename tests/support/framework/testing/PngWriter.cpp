// PNG files of 24-bit rows: stored (uncompressed) deflate blocks, which every reader takes.
#include "framework/testing/PngWriter.h"

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace morvex::fw::testing {
namespace {

// Appends `value` big-endian, the byte order PNG uses for lengths, sizes and checksums: 0x01020304
// becomes the bytes 01 02 03 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// Adler-32 of the uncompressed bytes, which closes the zlib stream; since `a` starts at 1, an
// empty input gives 1.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Bitwise CRC-32, one byte at a time; the caller passes the starting value and inverts the result
// itself.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The mask is all ones when the low bit is set and zero otherwise, so the polynomial
            // is XORed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc;
}

void Chunk(std::vector<std::uint8_t>& file, const char* type,
           const std::vector<std::uint8_t>& data) {
    Put32(file, static_cast<std::uint32_t>(data.size()));
    // The length counts only the data, and the CRC covers type and data but not the length, so
    // `start` is taken after it.
    const std::size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const std::uint32_t crc =
        Crc32(file.data() + start, file.size() - start, 0xFFFFFFFFu) ^ 0xFFFFFFFFu;
    Put32(file, crc);
}

}  // namespace

bool WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> raw;
    // Each row gets one filter-type byte ahead of its 3 * width pixel bytes; `rgb` must hold at
    // least width * height * 3 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3;
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width) * 3);
    }
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    // A stored block carries at most 65535 bytes: 70000 raw bytes become blocks of 65535 and 4465,
    // the second flagged last. The `at == 0` test still emits one empty final block when there are
    // no rows.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length >= raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(length & 0xFF));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        // Each block length is followed by its ones' complement, so a length of 7 is written 07 00
        // F8 FF.
        zlib.push_back(static_cast<std::uint8_t>(~length & 0xFF));
        zlib.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        if (last) {
            break;
        }
    }
    Put32(zlib, Adler32(raw));

    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB

    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", zlib);
    Chunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    out.close();
    // The stream converts to false if opening, writing or closing failed.
    return static_cast<bool>(out);
}

}  // namespace morvex::fw::testing
